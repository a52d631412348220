// A scene with a physics world that steps once per frame, after the nodes' updates and actions.
#pragma once

#include "engine/2d/Scene.h"
#include "engine/physics/PhysicsWorld.h"

namespace eng {

class PhysicsScene : public Scene {
public:
    static PhysicsScene* create();
    bool init() override;
    ~PhysicsScene() override;
    void onEnter() override;
    void onExit() override;

    PhysicsWorld* getPhysicsWorld() const { return _world; }
    // Off: the world steps only when step() is called by hand (tests).
    void setAutoStep(bool on) { _autoStep = on; }
    bool isAutoStep() const { return _autoStep; }

private:
    PhysicsWorld* _world = nullptr;
    bool _autoStep = true;
};

} // namespace eng
