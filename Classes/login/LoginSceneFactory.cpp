#include "login/LoginSceneFactory.h"

#include "login/LoginLayer.h"

eng::Scene* createLoginScene() {
    return LoginLayer::createScene();
}
