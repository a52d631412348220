// Engine-private glue between the physics classes and Chipmunk2D. Not for game code.
#pragma once

#include <chipmunk/chipmunk.h>

#include <unordered_set>

#include "engine/physics/PhysicsWorld.h"

namespace eng {

// What the world keeps per touching pair of shapes (Chipmunk arbiter).
struct ArbiterState {
    PhysicsContact contact;
    bool contactTest = false; // the masks ask for callbacks
    bool collide = false;     // the masks (and the begin answer) allow a collision response
    bool began = false;       // onContactBegin was delivered, so onContactSeparate is owed
};

struct PhysicsWorld::Impl {
    cpSpace* space = nullptr;
    std::unordered_set<ArbiterState*> states;
};

struct PhysicsInternals {
    static cpBool begin(cpArbiter* arb, cpSpace* space, cpDataPointer data);
    static cpBool preSolve(cpArbiter* arb, cpSpace* space, cpDataPointer data);
    static void postSolve(cpArbiter* arb, cpSpace* space, cpDataPointer data);
    static void separate(cpArbiter* arb, cpSpace* space, cpDataPointer data);
    static void requestSync(PhysicsWorld* world, PhysicsBody* body);
};

inline cpVect toCp(const Vec2& v) {
    return cpv(v.x, v.y);
}
inline Vec2 fromCp(cpVect v) {
    return Vec2(static_cast<float>(v.x), static_cast<float>(v.y));
}

} // namespace eng
