/*
 * Runs a Chipmunk space and keeps it in line with the bodies and their nodes. A step applies
 * waiting changes, copies node poses into the bodies, lets Chipmunk solve and call the contact
 * functions, applies what was queued meanwhile, and writes the poses of dynamic bodies back to
 * their nodes. While _locked is set the space must not change, so requests collect in _deferred
 * until flushDeferred passes them to syncBody. A body's _world says where it should be and its
 * _inSpace whether it is in a space now; syncBody brings the second into line with the first.
 */
#include "engine/physics/PhysicsWorld.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/2d/Node.h"
#include "engine/base/Log.h"
#include "engine/physics/PhysicsInternals.h"
#include "engine/physics/PhysicsScene.h"

namespace eng {

namespace {

// World position of the node's anchor point and its world angle (counter-clockwise radians).
void nodeWorldPose(const Node* node, Vec2& pos, float& angle) {
    AffineTransform t = node->getNodeToWorldTransform();
    pos = t.apply(node->getAnchorPointInPoints());
    // The angle is the direction of the transformed x axis, so uniform positive scale cancels out:
    // a = 0, b = 1 gives π/2.
    angle = std::atan2(t.b, t.a);
}

// The tolerances keep float rounding in the node transforms from counting as a move.
bool poseDiffers(const Vec2& a, float angleA, const Vec2& b, float angleB) {
    return std::fabs(a.x - b.x) > 1e-4f || std::fabs(a.y - b.y) > 1e-4f || std::fabs(angleA - angleB) > 1e-6f;
}

// Runs listeners over a retained copy, so that a callback may add or remove listeners.
template <typename F> void forListeners(const std::vector<EventListenerPhysicsContact*>& list, F&& fn) {
    std::vector<EventListenerPhysicsContact*> copy = list;
    for (auto* l : copy)
        l->retain();
    for (auto* l : copy) {
        // Looks in the live list too, so a listener removed by an earlier callback is skipped. One
        // added meanwhile is not in the copy and first hears the next event.
        if (l->isEnabled() && std::find(list.begin(), list.end(), l) != list.end()) fn(*l);
        l->release();
    }
}

} // namespace

EventListenerPhysicsContact* EventListenerPhysicsContact::create() {
    auto* l = new EventListenerPhysicsContact();
    l->autorelease();
    return l;
}

// ---------------------------------------------------------------- contact callbacks

cpBool PhysicsInternals::begin(cpArbiter* arb, cpSpace*, cpDataPointer data) {
    auto* world = static_cast<PhysicsWorld*>(data);
    CP_ARBITER_GET_SHAPES(arb, a, b);
    auto* sa = static_cast<PhysicsShape*>(cpShapeGetUserData(a));
    auto* sb = static_cast<PhysicsShape*>(cpShapeGetUserData(b));
    // False from begin makes Chipmunk ignore the pair until the shapes part. No state is stored on
    // this path, so separate has nothing to report.
    if (world->_destroying || !sa || !sb || !sa->_body || !sb->_body) return cpFalse;
    PhysicsBody* A = sa->_body;
    PhysicsBody* B = sb->_body;
    // A body taken out during this step gets no more callbacks.
    if (A->_world != world || B->_world != world) return cpFalse;
    // One side asking is enough for a contact, while a response needs both sides and at least one
    // dynamic body. With A in category 1 colliding with 2, and B in category 2 colliding with 1,
    // they collide; if B's collision mask is 0, they do not.
    const bool contact = (A->_category & B->_contactTest) || (B->_category & A->_contactTest);
    const bool collide =
        (A->_category & B->_collision) && (B->_category & A->_collision) && (A->_dynamic || B->_dynamic);
    if (!contact && !collide) return cpFalse;

    // The state lives from here until separate deletes it, or until the world's destructor does.
    auto* st = new ArbiterState();
    world->_impl->states.insert(st);
    cpArbiterSetUserData(arb, st);
    st->contactTest = contact;
    st->collide = collide;
    st->contact._shapeA = sa;
    st->contact._shapeB = sb;
    cpContactPointSet set = cpArbiterGetContactPointSet(arb);
    st->contact._normal = fromCp(set.normal);
    for (int i = 0; i < set.count; ++i)
        st->contact._points.push_back(fromCp(set.points[i].pointA));
    // A pair that only collides keeps `began` false, so its later phases call no listener.
    if (!contact) return cpTrue;

    // Set before the answers are known: a listener that refuses the contact still gets its
    // separate.
    st->began = true;
    st->contact._code = PhysicsContact::EventCode::BEGIN;
    bool result = true;
    forListeners(world->_listeners, [&](EventListenerPhysicsContact& l) {
        // Every enabled listener is asked, even after one has said no; a single false decides.
        if (l.onContactBegin && !l.onContactBegin(st->contact)) result = false;
    });
    if (!result) {
        st->collide = false;
        return cpFalse;
    }
    return cpTrue;
}

cpBool PhysicsInternals::preSolve(cpArbiter* arb, cpSpace*, cpDataPointer data) {
    auto* world = static_cast<PhysicsWorld*>(data);
    auto* st = static_cast<ArbiterState*>(cpArbiterGetUserData(arb));
    if (!st || world->_destroying) return cpFalse;
    PhysicsBody* A = st->contact._shapeA->_body;
    PhysicsBody* B = st->contact._shapeB->_body;
    // Listeners earlier in the same step may have removed a body, which clears its _world at once
    // although its shapes are still in the space.
    if (!A || !B || A->_world != world || B->_world != world) return cpFalse;
    // Listeners can only take the response away: where the masks allow none, answering true does
    // not bring it back.
    bool ok = st->collide;
    if (st->began) {
        st->contact._code = PhysicsContact::EventCode::PRESOLVE;
        PhysicsContactPreSolve solve;
        bool result = true;
        forListeners(world->_listeners, [&](EventListenerPhysicsContact& l) {
            if (l.onContactPreSolve && !l.onContactPreSolve(st->contact, solve)) result = false;
        });
        ok = ok && result && !solve.isIgnored();
    }
    return ok ? cpTrue : cpFalse;
}

void PhysicsInternals::postSolve(cpArbiter* arb, cpSpace*, cpDataPointer data) {
    auto* world = static_cast<PhysicsWorld*>(data);
    auto* st = static_cast<ArbiterState*>(cpArbiterGetUserData(arb));
    if (!st || !st->began || world->_destroying) return;
    PhysicsBody* A = st->contact._shapeA->_body;
    PhysicsBody* B = st->contact._shapeB->_body;
    if (!A || !B || A->_world != world || B->_world != world) return;
    st->contact._code = PhysicsContact::EventCode::POSTSOLVE;
    PhysicsContactPostSolve solve;
    forListeners(world->_listeners, [&](EventListenerPhysicsContact& l) {
        if (l.onContactPostSolve) l.onContactPostSolve(st->contact, solve);
    });
}

// Runs when shapes part and also when syncBody takes a touching shape out of the space. Membership
// is not tested, so a removed body still gets the separate it is owed.
void PhysicsInternals::separate(cpArbiter* arb, cpSpace*, cpDataPointer data) {
    auto* world = static_cast<PhysicsWorld*>(data);
    auto* st = static_cast<ArbiterState*>(cpArbiterGetUserData(arb));
    if (!st) return;
    cpArbiterSetUserData(arb, nullptr);
    if (st->began && !world->_destroying) {
        st->contact._code = PhysicsContact::EventCode::SEPARATE;
        forListeners(world->_listeners, [&](EventListenerPhysicsContact& l) {
            if (l.onContactSeparate) l.onContactSeparate(st->contact);
        });
    }
    // Taken out of the set before the delete, or the world's destructor would delete it a second
    // time.
    world->_impl->states.erase(st);
    delete st;
}

void PhysicsInternals::requestSync(PhysicsWorld* world, PhysicsBody* body) {
    if (world->_locked) {
        // A body is queued once however many changes it has, because syncBody works from its state
        // at that time, not from a list of changes. Added and removed within one step, it ends up
        // outside with nothing to do. The reference keeps it alive while it waits.
        if (std::find(world->_deferred.begin(), world->_deferred.end(), body) == world->_deferred.end()) {
            body->retain();
            world->_deferred.push_back(body);
        }
        return;
    }
    world->syncBody(body);
}

// ---------------------------------------------------------------- the world

namespace {

// Debian's Chipmunk is built with its debug checks, and its first space of every process prints two
// lines about it to stdout (printf, not its redirectable message function). They tell a player
// nothing: that first space is made with stdout on a pipe, and what it wrote goes to the debug log.
cpSpace* newSpaceQuietly() {
    static std::once_flag first;
    cpSpace* space = nullptr;
    std::call_once(first, [&space] {
        int ends[2];
        // Sends out text already buffered, which would otherwise end up in the pipe.
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        // Without a pipe the space is left null and made below with its output showing.
        // Non-blocking mode lets the read loop end once the pipe is empty.
        if (saved < 0 || pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
            if (saved >= 0) close(saved);
            return;
        }
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        space = cpSpaceNew();
        // The text may still sit in the stdio buffer, so it is flushed while stdout is still the
        // pipe.
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        std::string said;
        char buf[512];
        for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;)
            said.append(buf, static_cast<size_t>(n));
        close(ends[0]);
        size_t from = 0;
        for (size_t end; (end = said.find('\n', from)) != std::string::npos; from = end + 1)
            log(Debug, "Physics", "chipmunk: %s", said.substr(from, end - from).c_str());
        // A last piece without a newline is logged too: "a\nb" gives a in the loop and b here.
        if (from < said.size()) log(Debug, "Physics", "chipmunk: %s", said.substr(from).c_str());
    });
    return space ? space : cpSpaceNew();
}

} // namespace

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {}

PhysicsWorld* PhysicsWorld::create() {
    auto* w = new PhysicsWorld();
    if (!w->init()) {
        delete w;
        return nullptr;
    }
    w->autorelease();
    return w;
}

bool PhysicsWorld::init() {
    cpSpace* space = newSpaceQuietly();
    if (!space) return false;
    _impl->space = space;
    cpSpaceSetUserData(space, this);
    cpSpaceSetGravity(space, cpv(0, -98));
    // No other handler is registered, so this one serves all pairs; begin then decides by the
    // masks.
    cpCollisionHandler* h = cpSpaceAddDefaultCollisionHandler(space);
    h->beginFunc = PhysicsInternals::begin;
    h->preSolveFunc = PhysicsInternals::preSolve;
    h->postSolveFunc = PhysicsInternals::postSolve;
    h->separateFunc = PhysicsInternals::separate;
    h->userData = this;
    return true;
}

PhysicsWorld::~PhysicsWorld() {
    // Removing shapes below can still call separate; this flag lets it free the state without
    // calling listeners.
    _destroying = true;
    _locked = true;
    cpSpace* space = _impl->space;
    auto takeOut = [&](PhysicsBody* b) {
        for (PhysicsShape* s : b->_shapes)
            if (s->_inSpace) {
                cpSpaceRemoveShape(space, s->_cp);
                s->_inSpace = false;
            }
        if (b->_inSpace && cpBodyGetSpace(b->_cp) == space) {
            cpSpaceRemoveBody(space, b->_cp);
            b->_inSpace = false;
        }
    };
    for (PhysicsBody* b : _members) {
        takeOut(b);
        b->_world = nullptr;
    }
    // A body removed during a step has left _members but may still be in the space, and has to
    // come out before the space is freed.
    for (PhysicsBody* b : _deferred)
        if (b->_world == this || cpBodyGetSpace(b->_cp) == space) takeOut(b);
    for (ArbiterState* st : _impl->states)
        delete st;
    _impl->states.clear();
    cpSpaceFree(space);
    // Released last, since this may destroy a body and Chipmunk needs it out of the space by then.
    // A body in both lists holds one reference for each.
    for (PhysicsBody* b : _members)
        b->release();
    for (PhysicsBody* b : _deferred)
        b->release();
    for (auto* l : _listeners)
        l->release();
}

// Climbs to the topmost ancestor. A node in no scene, or in one without physics, gives nullptr.
PhysicsWorld* PhysicsWorld::forNode(const Node* node) {
    const Node* n = node;
    while (n && n->getParent())
        n = n->getParent();
    auto* scene = dynamic_cast<const PhysicsScene*>(n);
    return scene ? scene->getPhysicsWorld() : nullptr;
}

void PhysicsWorld::setGravity(const Vec2& g) {
    if (std::isfinite(g.x) && std::isfinite(g.y)) cpSpaceSetGravity(_impl->space, toCp(g));
}
Vec2 PhysicsWorld::getGravity() const {
    return fromCp(cpSpaceGetGravity(_impl->space));
}

void PhysicsWorld::addBody(PhysicsBody* body) {
    if (!body || body->_world == this) return;
    // A body is in one world at a time. If the other world is stepping, it leaves that space only
    // after the step.
    if (body->_world) body->_world->removeBody(body);
    body->retain();
    // Set before noteMasks, which updates the filter of members only.
    body->_world = this;
    _members.push_back(body);
    noteMasks(body);
    PhysicsInternals::requestSync(this, body);
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (!body || body->_world != this) return;
    RefPtr<PhysicsBody> keep(body);
    // Cleared at once, so that the remaining contact callbacks of a running step skip the body;
    // the space itself follows through the sync.
    body->_world = nullptr;
    auto it = std::find(_members.begin(), _members.end(), body);
    if (it != _members.end()) {
        _members.erase(it);
        body->release();
    }
    PhysicsInternals::requestSync(this, body);
}

void PhysicsWorld::removeAllBodies() {
    // removeBody erases from _members, so the loop needs its own copy.
    std::vector<PhysicsBody*> copy = _members;
    for (PhysicsBody* b : copy)
        removeBody(b);
}

std::vector<PhysicsBody*> PhysicsWorld::getAllBodies() const {
    return _members;
}

void PhysicsWorld::addContactListener(EventListenerPhysicsContact* listener) {
    if (!listener || std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end()) return;
    listener->retain();
    _listeners.push_back(listener);
}

void PhysicsWorld::removeContactListener(EventListenerPhysicsContact* listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it == _listeners.end()) return;
    _listeners.erase(it);
    listener->release();
}

void PhysicsWorld::removeAllContactListeners() {
    // The list is emptied before the releases, so a destructor run by one of them sees no
    // half-cleared list.
    std::vector<EventListenerPhysicsContact*> old;
    old.swap(_listeners);
    for (auto* l : old)
        l->release();
}

bool PhysicsWorld::keptApart(const PhysicsBody* body) const {
    // Such a body needs no pair with another one kept apart, so nothing is lost when those pairs
    // are never tested. With _apart = 6, category 2, contact test 8 and collision 0 it qualifies;
    // with contact test 4 it does not, as 4 is itself an apart category.
    return body->_category != 0 && (body->_category & ~_apart) == 0 && (body->_contactTest & _apart) == 0 &&
           body->_collision == 0;
}

// In Chipmunk's terms a body kept apart is static: its shapes live in the index that is never paired
// with itself, and the world moves them there from the node before each step.
void PhysicsWorld::resyncIfApartChanged(PhysicsBody* body) {
    if (body->_world != this || !body->_inSpace) return;
    if (keptApart(body) != (cpBodyGetType(body->_cp) == CP_BODY_TYPE_STATIC))
        PhysicsInternals::requestSync(this, body);
}

void PhysicsWorld::setApartCategories(uint32_t categories) {
    if (categories == _apart) return;
    _apart = categories;
    std::vector<PhysicsBody*> copy = _members;
    for (PhysicsBody* b : copy)
        resyncIfApartChanged(b);
}

// _testedBy[i] gathers the categories of bodies that test for bit i: category 4 with contact test
// 2 adds 4 to _testedBy[1]. Bits are only added here, so a mask narrowed later leaves the filters
// wider than needed, and begin sorts out the extra pairs.
void PhysicsWorld::noteMasks(PhysicsBody* body) {
    for (int i = 0; i < 32; ++i)
        if ((body->_contactTest >> i) & 1u) {
            uint32_t grown = _testedBy[i] | body->_category;
            if (grown != _testedBy[i]) {
                _testedBy[i] = grown;
                // Other bodies' filters may depend on the new bit; step refreshes them all
                // together.
                _filtersDirty = true;
            }
        }
    if (body->_world == this) {
        applyFilter(body);
        resyncIfApartChanged(body);
    }
}

void PhysicsWorld::applyFilter(PhysicsBody* body) {
    // Chipmunk drops a pair unless each side's mask meets the other's category, but a contact may
    // be wanted by one side only. If A has category 1 and contact test 2, and B has category 2
    // with both masks 0, _testedBy[1] adds 1 to B's mask and the pair gets through to begin.
    uint32_t mask = body->_contactTest | body->_collision;
    for (int i = 0; i < 32; ++i)
        if ((body->_category >> i) & 1u) mask |= _testedBy[i];
    cpShapeFilter filter = cpShapeFilterNew(CP_NO_GROUP, body->_category, mask);
    for (PhysicsShape* s : body->_shapes)
        cpShapeSetFilter(s->_cp, filter);
}

void PhysicsWorld::syncBody(PhysicsBody* body) {
    cpSpace* space = _impl->space;
    cpBody* b = body->_cp;
    const bool member = body->_world == this;
    cpSpace* current = cpBodyGetSpace(b);
    if (current && current != space) {
        // Still leaving another world, which finishes its step first; try again after ours.
        if (member) PhysicsInternals::requestSync(this, body);
        return;
    }
    // Removing shapes can call separate listeners, which may ask for more changes: those wait.
    const bool wasLocked = _locked;
    _locked = true;
    if (member) {
        cpBodyType want = keptApart(body)  ? CP_BODY_TYPE_STATIC
                          : body->_dynamic ? CP_BODY_TYPE_DYNAMIC
                                           : CP_BODY_TYPE_KINEMATIC;
        // The type comes before applyMass, which does nothing unless Chipmunk already has the body
        // as dynamic.
        if (cpBodyGetType(b) != want) cpBodySetType(b, want);
        body->applyMass();
        applyFilter(body);
        if (!body->_inSpace) {
            cpSpaceAddBody(space, b);
            body->_inSpace = true;
        }
        // The flag on each shape lets a repeated sync add just the new ones, such as a polygon
        // given to a body already in the space.
        for (PhysicsShape* s : body->_shapes)
            if (!s->_inSpace) {
                cpSpaceAddShape(space, s->_cp);
                s->_inSpace = true;
            }
        // Placed by hand while the step ran.
        if (want == CP_BODY_TYPE_STATIC) cpSpaceReindexShapesForBody(space, b);
    } else if (body->_inSpace) {
        for (PhysicsShape* s : body->_shapes)
            if (s->_inSpace) {
                cpSpaceRemoveShape(space, s->_cp);
                s->_inSpace = false;
            }
        cpSpaceRemoveBody(space, b);
        body->_inSpace = false;
        // The pose is taken from the node afresh when the body next joins a world.
        body->_synced = false;
        // Being kept apart depends on this world's categories, so a body that was static here gets
        // back its own type and mass.
        cpBodyType want = body->_dynamic ? CP_BODY_TYPE_DYNAMIC : CP_BODY_TYPE_KINEMATIC;
        if (cpBodyGetType(b) != want) cpBodySetType(b, want);
        body->applyMass();
    }
    _locked = wasLocked;
    // Changes that separate listeners asked for above were queued, and are applied now.
    if (!_locked) flushDeferred();
}

void PhysicsWorld::flushDeferred() {
    // Each round may queue more (listeners reacting to separations); a bound keeps a ping-pong finite.
    for (int round = 0; round < 16 && !_deferred.empty(); ++round) {
        std::vector<PhysicsBody*> batch;
        // Requests made while this batch runs go to the emptied queue and leave the loop
        // undisturbed.
        batch.swap(_deferred);
        for (PhysicsBody* b : batch) {
            PhysicsWorld* other = b->_world;
            syncBody(b);
            // A body that moved to another world during our step joins it now.
            if (other && other != this) PhysicsInternals::requestSync(other, b);
            // Gives back the reference from requestSync, last because it may destroy the body.
            b->release();
        }
    }
    if (!_deferred.empty())
        log(Warn, "PhysicsWorld", "body changes still pending after the step; applied next step");
}

void PhysicsWorld::pullFromNodes() {
    for (PhysicsBody* body : _members) {
        if (!body->_node || !body->_inSpace) continue;
        Vec2 pos;
        float angle;
        nodeWorldPose(body->_node, pos, angle);
        // A pose with NaN or infinity is skipped and the body keeps its last one.
        if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(angle)) continue;
        // A dynamic body the node has not moved since the last step keeps what the solver gave it; one
        // kept apart stays where it is in its index.
        const bool apart = cpBodyGetType(body->_cp) == CP_BODY_TYPE_STATIC;
        if ((body->_dynamic || apart) && body->_synced &&
            !poseDiffers(pos, angle, body->_syncedPos, body->_syncedAngle))
            continue;
        cpBodySetPosition(body->_cp, toCp(pos));
        cpBodySetAngle(body->_cp, angle);
        // Chipmunk does not refresh static shapes during a step, so contacts would be looked for
        // at the old place.
        if (apart) cpSpaceReindexShapesForBody(_impl->space, body->_cp);
        body->_synced = true;
        // The pose is remembered for two comparisons: the next pull sees whether the node moved,
        // and pushToNodes whether the solver moved the body.
        body->_syncedPos = pos;
        body->_syncedAngle = angle;
    }
}

void PhysicsWorld::pushToNodes() {
    for (PhysicsBody* body : _members) {
        Node* node = body->_node;
        if (!node || !body->_dynamic || !body->_inSpace || !body->_synced) continue;
        Vec2 pos = fromCp(cpBodyGetPosition(body->_cp));
        float angle = static_cast<float>(cpBodyGetAngle(body->_cp));
        // Where the solver changed nothing the node is left alone, so rounding cannot make it
        // drift.
        if (!poseDiffers(pos, angle, body->_syncedPos, body->_syncedAngle)) continue;
        Vec2 cur;
        float curAngle;
        nodeWorldPose(node, cur, curAngle);
        if (Node* parent = node->getParent()) {
            // Node positions are in the parent's space, so both world points are converted first.
            // Under a parent scaled by 2, a world move of 10 becomes 5.
            Vec2 delta = parent->convertToNodeSpace(pos) - parent->convertToNodeSpace(cur);
            node->setPosition(node->getPosition() + delta);
        } else {
            node->setPosition(node->getPosition() + (pos - cur));
        }
        // Angles grow counter-clockwise and node rotation clockwise: a gain of π/2 lowers the
        // rotation by 90.
        node->setRotation(node->getRotation() - radiansToDegrees(angle - curAngle));
        // The node now matches the body, so the next pull does not take this write for a move by
        // the game.
        body->_syncedPos = pos;
        body->_syncedAngle = angle;
    }
}

void PhysicsWorld::step(float dt) {
    if (_locked) return; // a step from inside a callback
    // Comes before the check of dt, so a step of zero still applies waiting changes.
    flushDeferred();
    if (!(dt > 0) || !std::isfinite(dt)) return;
    // After a long pause the world advances a quarter second at most: a dt of 1 counts as 0.25.
    if (dt > 0.25f) dt = 0.25f;
    // A listener may drop the last outside reference to the world during the step.
    RefPtr<PhysicsWorld> keep(this);
    if (_filtersDirty) {
        _filtersDirty = false;
        for (PhysicsBody* b : _members)
            applyFilter(b);
    }
    pullFromNodes();
    _locked = true;
    cpSpaceStep(_impl->space, dt);
    _locked = false;
    // Runs after unlocking, so changes reach the space, and before pushToNodes, so bodies removed
    // in callbacks no longer move their nodes.
    flushDeferred();
    pushToNodes();
}

} // namespace eng
