// A Chipmunk2D space holding the bodies of one scene. Each step: attached bodies take their nodes'
// world transforms, the space is simulated, contact listeners are called, and dynamic bodies that the
// solver moved move their nodes. Bodies added or removed during a step are applied after it.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"

namespace eng {

class Node;

class PhysicsWorld : public Ref {
public:
    static PhysicsWorld* create();
    ~PhysicsWorld() override;

    // The world of the PhysicsScene that `node` is in, or nullptr.
    static PhysicsWorld* forNode(const Node* node);

    void setGravity(const Vec2& g);
    Vec2 getGravity() const;

    // Bodies without a node are added and removed by hand; attached bodies come and go with their node.
    void addBody(PhysicsBody* body);
    void removeBody(PhysicsBody* body);
    void removeAllBodies();
    // Bodies that are members (including those whose joining waits for the step to end).
    std::vector<PhysicsBody*> getAllBodies() const;

    // Bodies whose categories all lie in `categories`, that collide with nothing and test contacts
    // against none of these categories, are kept in an index apart that only the other bodies query:
    // they can never meet one another, so they are never paired, and a crowd of them (the fish of a sea)
    // costs a step in proportion to its size instead of its square. Contacts with the other bodies are
    // as before. Such a body is moved by its node only (its mass reads as infinite). None by default.
    void setApartCategories(uint32_t categories);
    uint32_t getApartCategories() const { return _apart; }

    // Retained until removed. Called in the order added.
    void addContactListener(EventListenerPhysicsContact* listener);
    void removeContactListener(EventListenerPhysicsContact* listener);
    void removeAllContactListeners();
    size_t getContactListenerCount() const { return _listeners.size(); }

    // Advances the world by dt seconds (nothing happens for dt <= 0).
    void step(float dt);
    // True while step() runs (inside contact callbacks).
    bool isLocked() const { return _locked; }

    struct Impl;

private:
    friend class PhysicsBody;
    friend struct PhysicsInternals;
    PhysicsWorld();
    bool init();

    // Makes the space agree with the body's membership, type and shapes (after the step when locked).
    void syncBody(PhysicsBody* body);
    void flushDeferred();
    void noteMasks(PhysicsBody* body);
    bool keptApart(const PhysicsBody* body) const;
    void resyncIfApartChanged(PhysicsBody* body);
    void applyFilter(PhysicsBody* body);
    void pullFromNodes();
    void pushToNodes();

    std::unique_ptr<Impl> _impl;
    std::vector<PhysicsBody*> _members;                   // retained; logical membership
    std::vector<PhysicsBody*> _deferred;                  // retained; to sync after the step
    std::vector<EventListenerPhysicsContact*> _listeners; // retained
    // For each category bit, the categories of the bodies that test contacts against it: lets the space
    // reject pairs no mask cares about before the narrow phase.
    uint32_t _testedBy[32] = {};
    uint32_t _apart = 0;
    bool _filtersDirty = false;
    bool _locked = false;
    bool _destroying = false;
};

} // namespace eng
