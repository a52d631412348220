// The player's message of a network failure that ends the session: a "系统提示" popup whose ensure
// button leads back to the login scene (from any other scene, through a 0.3 s fade).
#pragma once

#include <functional>
#include <string>

namespace eng {
class Scene;
}

// Shows `text` in a MODE_ENSURE popup titled "系统提示" with the return to the login scene.
void netShowFailure(const std::string& text);

// The tag of the login scene's layer: a running scene with a child of this tag is the login scene.
constexpr int kLoginLayerTag = 10;

// How to make a new login scene, installed by the program at start-up (and by the login screen): the
// screens below the login return to it through here. Without one, the ensure button only closes the
// popup.
using LoginSceneFactory = std::function<eng::Scene*()>;
void setLoginSceneFactory(LoginSceneFactory factory);
// A new login scene of the installed factory (autoreleased), or null.
eng::Scene* newLoginScene();

// Back to the login scene through a 0.3 s fade, unless it is already running.
void netReturnToLogin();
