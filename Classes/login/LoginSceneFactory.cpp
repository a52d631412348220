/*
 * Makes the login scene and, through a maker kept in a function-local static usable even during
 * static initialisation, the scene that follows login.
 */
#include "login/LoginSceneFactory.h"

#include <utility>

#include "login/LoginLayer.h"

namespace {

RoomSceneFactory& roomFactory() {
    static RoomSceneFactory factory;
    return factory;
}

} // namespace

eng::Scene* createLoginScene() {
    return LoginLayer::createScene();
}

void setRoomSceneFactory(RoomSceneFactory factory) {
    roomFactory() = std::move(factory);
}

eng::Scene* createRoomScene() {
    return roomFactory() ? roomFactory()() : nullptr;
}
