// The scenes on either side of the login: the login scene as start-up and the return paths make it (a
// scene whose child with tag 10 is the login layer), and the scene a completed login moves on to.
#pragma once

#include <functional>

namespace eng {
class Scene;
}

// A new login scene (autoreleased).
eng::Scene* createLoginScene();

// The scene that follows a login (the room list), installed by the program at start-up: the login
// screen knows no lobby screen. Without one a login stays on the login scene.
using RoomSceneFactory = std::function<eng::Scene*()>;
void setRoomSceneFactory(RoomSceneFactory factory);
// A new scene of the installed factory, or null.
eng::Scene* createRoomScene();
