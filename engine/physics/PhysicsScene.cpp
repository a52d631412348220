/*
 * Ties a physics world's life and stepping to a scene: init creates and retains the world, onEnter
 * schedules its step with the world as the key, and onExit and the destructor unschedule with that
 * same key.
 */
#include "engine/physics/PhysicsScene.h"

#include <climits>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"

namespace eng {

PhysicsScene* PhysicsScene::create() {
    return createRef<PhysicsScene>();
}

bool PhysicsScene::init() {
    if (!Scene::init()) return false;
    _world = PhysicsWorld::create();
    if (!_world) return false;
    // create() returns an autoreleased world; this reference keeps it until the destructor's
    // release.
    _world->retain();
    return true;
}

PhysicsScene::~PhysicsScene() {
    if (_world) {
        Director::getInstance()->getScheduler()->unscheduleUpdate(_world);
        _world->release();
    }
}

void PhysicsScene::onEnter() {
    Scene::onEnter();
    // After the nodes' own updates and the actions, so bodies see this frame's positions.
    PhysicsWorld* world = _world;
    Director::getInstance()->getScheduler()->scheduleUpdate(
        [this, world](float dt) {
            if (_autoStep) world->step(dt);
        },
        world, INT_MAX - 1, false);
}

void PhysicsScene::onExit() {
    Director::getInstance()->getScheduler()->unscheduleUpdate(_world);
    Scene::onExit();
}

} // namespace eng
