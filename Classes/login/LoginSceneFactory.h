// The scenes on either side of the login: the login scene as start-up and the return paths make it (a
// scene whose child with tag 10 is the login layer), and the scene a completed login moves on to.
#pragma once

#include <functional>

namespace eng {
class Scene;
}

// A new login scene (autoreleased).
eng::Scene* createLoginScene();

// The scene that follows a login: the room list, unless another one is installed.
using RoomSceneFactory = std::function<eng::Scene*()>;
void setRoomSceneFactory(RoomSceneFactory factory);
eng::Scene* createRoomScene();
