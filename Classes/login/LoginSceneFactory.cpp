#include "login/LoginSceneFactory.h"

#include "engine/2d/Scene.h"

// Until the login screen exists, start-up shows an empty layer in its place, with the tag that the
// rest of the client recognises the login scene by.
eng::Scene* createLoginScene() {
    eng::Scene* scene = eng::Scene::create();
    eng::Layer* layer = eng::Layer::create();
    scene->addChild(layer, 0, 10);
    return scene;
}
