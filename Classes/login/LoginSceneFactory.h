// The login scene, as start-up and the return paths make it: a scene whose child with tag 10 is the
// login layer.
#pragma once

namespace eng {
class Scene;
}

// A new login scene (autoreleased).
eng::Scene* createLoginScene();
