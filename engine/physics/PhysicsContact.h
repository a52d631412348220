// Contact callbacks between two bodies' shapes. Listeners are added to a PhysicsWorld; they run on the
// main thread inside PhysicsWorld::step. Nodes and bodies may be removed from inside a callback: the
// world applies the removal after the step, and further callbacks of that step skip such bodies.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/physics/PhysicsBody.h"

namespace eng {

class PhysicsContact {
public:
    enum class EventCode { NONE, BEGIN, PRESOLVE, POSTSOLVE, SEPARATE };

    PhysicsShape* getShapeA() const { return _shapeA; }
    PhysicsShape* getShapeB() const { return _shapeB; }
    PhysicsBody* getBodyA() const { return _shapeA->getBody(); }
    PhysicsBody* getBodyB() const { return _shapeB->getBody(); }
    // The bodies' nodes; nullptr once a body has been detached.
    Node* getNodeA() const { return getBodyA()->getNode(); }
    Node* getNodeB() const { return getBodyB()->getNode(); }
    EventCode getEventCode() const { return _code; }
    // Contact points (world space) and the normal from A to B, as found when the contact began.
    const std::vector<Vec2>& getContactPoints() const { return _points; }
    const Vec2& getNormal() const { return _normal; }

private:
    friend class PhysicsWorld;
    friend struct PhysicsInternals;
    PhysicsShape* _shapeA = nullptr;
    PhysicsShape* _shapeB = nullptr;
    EventCode _code = EventCode::NONE;
    std::vector<Vec2> _points;
    Vec2 _normal;
};

class PhysicsContactPreSolve {
public:
    // No collision response for this step.
    void ignore() { _ignored = true; }
    bool isIgnored() const { return _ignored; }

private:
    bool _ignored = false;
};

class PhysicsContactPostSolve {};

class EventListenerPhysicsContact : public Ref {
public:
    static EventListenerPhysicsContact* create();

    // False: no collision response for as long as the shapes touch (pre- and post-solve are skipped,
    // separate still comes).
    std::function<bool(PhysicsContact& contact)> onContactBegin;
    // False (or ignore()): no collision response in this step.
    std::function<bool(PhysicsContact& contact, PhysicsContactPreSolve& solve)> onContactPreSolve;
    std::function<void(PhysicsContact& contact, const PhysicsContactPostSolve& solve)> onContactPostSolve;
    std::function<void(PhysicsContact& contact)> onContactSeparate;

    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }

private:
    EventListenerPhysicsContact() = default;
    bool _enabled = true;
};

} // namespace eng
