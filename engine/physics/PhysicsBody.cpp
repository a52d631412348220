/*
 * Builds physics bodies from convex polygons and ties each one to a node through a hidden child.
 * Outline points are checked, reduced to a hull and turned into Chipmunk shapes, whose areas and
 * densities give the body its mass and moment. Attaching puts the holder child under the node, and
 * the holder's enter and exit then add the body to the scene's world and take it out. A shape
 * added or a dynamic flag changed while the body is in a world goes through that world, because
 * its space must not change during a step.
 */
#include "engine/physics/PhysicsBody.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/Node.h"
#include "engine/base/Log.h"
#include "engine/physics/PhysicsInternals.h"
#include "engine/physics/PhysicsWorld.h"

namespace eng {

namespace {

// The convex hull, counter-clockwise, without repeated or collinear points (monotone chain). Chipmunk's
// own hull reads past its array for some degenerate point sets, and outlines come from files.
std::vector<cpVect> convexHull(std::vector<cpVect> pts) {
    // Sorting by x, then y, puts equal points side by side for unique and gives both sweeps below
    // their order.
    std::sort(pts.begin(), pts.end(),
              [](const cpVect& a, const cpVect& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const cpVect& a, const cpVect& b) { return a.x == b.x && a.y == b.y; }),
              pts.end());
    if (pts.size() < 3) return pts;
    // Positive when o, a, b turn left: (0,0), (1,0), (1,1) gives 1. Zero means the three lie on
    // one line.
    auto cross = [](const cpVect& o, const cpVect& a, const cpVect& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<cpVect> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        // Popping on zero as well drops middle points: with (0,0), (1,0), (2,0) the point (1,0)
        // goes.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    // The upper chain runs back from the second-last point, as the last one already ends the lower
    // chain. The bound `lower` keeps the popping from eating into that chain. Points all on one
    // line end as two points, which addPolygon rejects.
    for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    hull.resize(k - 1); // the last point is the first again
    return hull;
}

const char* const kHolderName = "__physics_body__";

// The hidden child through which a node owns its body: its enter and exit are the node's joining and
// leaving the scene, its destruction the node's.
class PhysicsBodyHolder : public Node {
public:
    PhysicsBody* body = nullptr; // retained

    // Outside a physics scene forNode gives nullptr and the body stays without a world until a
    // later enter.
    void onEnter() override {
        Node::onEnter();
        if (!body) return;
        if (PhysicsWorld* w = PhysicsWorld::forNode(this)) w->addBody(body);
    }
    void onExit() override {
        if (body && body->getWorld()) body->getWorld()->removeBody(body);
        Node::onExit();
    }
    ~PhysicsBodyHolder() override {
        if (body) body->removeFromNode();
    }
};

// Chipmunk calls this for a body when it integrates velocities. Turning gravity off replaces only
// the gravity vector; damping and applied forces still act.
void updateVelocity(cpBody* b, cpVect gravity, cpFloat damping, cpFloat dt) {
    auto* body = static_cast<PhysicsBody*>(cpBodyGetUserData(b));
    cpBodyUpdateVelocity(b, body && body->isGravityEnabled() ? gravity : cpvzero, damping, dt);
}

// The size limit also turns away finite but huge coordinates, beyond ten million either way.
bool finite(const Vec2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e7f && std::fabs(p.y) < 1e7f;
}

} // namespace

PhysicsShape::~PhysicsShape() {
    if (_cp) cpShapeFree(_cp);
}

PhysicsBody::PhysicsBody() {
    // Mass 1 and an infinite moment are also what applyMass falls back to, so a body without
    // shapes is valid and does not spin.
    _cp = cpBodyNew(1.0, INFINITY);
    cpBodySetUserData(_cp, this);
    cpBodySetVelocityUpdateFunc(_cp, updateVelocity);
}

PhysicsBody::~PhysicsBody() {
    // Neither in a space (the world retains its members) nor attached (the holder retains the body).
    for (PhysicsShape* s : _shapes) {
        // Someone else may still hold the shape, so its back pointer must not outlive the body.
        s->_body = nullptr;
        s->release();
    }
    cpBodyFree(_cp);
}

PhysicsBody* PhysicsBody::create() {
    auto* b = new PhysicsBody();
    b->autorelease();
    return b;
}

PhysicsBody* PhysicsBody::createPolygon(const std::vector<Vec2>& points, const PhysicsMaterial& material,
                                        const Vec2& offset) {
    PhysicsBody* b = create();
    if (!b->addPolygon(points, material, offset)) return nullptr;
    return b;
}

PhysicsBody* PhysicsBody::createBox(const Size& size, const PhysicsMaterial& material, const Vec2& offset) {
    // Half extents put the box around the body's origin: 4 by 2 gives corners at ±2 and ±1. A zero
    // side has no area and gives nullptr.
    float w = size.width / 2, h = size.height / 2;
    return createPolygon({{-w, -h}, {-w, h}, {w, h}, {w, -h}}, material, offset);
}

PhysicsShape* PhysicsBody::addPolygon(const std::vector<Vec2>& points, const PhysicsMaterial& material,
                                      const Vec2& offset) {
    if (points.size() < 3) {
        log(Warn, "PhysicsBody", "polygon with %zu points rejected", points.size());
        return nullptr;
    }
    std::vector<cpVect> verts;
    verts.reserve(points.size());
    for (const Vec2& p : points) {
        Vec2 q = p + offset;
        if (!finite(q)) {
            log(Warn, "PhysicsBody", "polygon with a point that is not a number rejected");
            return nullptr;
        }
        verts.push_back(toCp(q));
    }
    const std::vector<cpVect> hull = convexHull(std::move(verts));
    double area = hull.size() >= 3 ? cpAreaForPoly(static_cast<int>(hull.size()), hull.data(), 0.0) : 0.0;
    // The negated comparison also rejects an area that is NaN.
    if (hull.size() < 3 || !(area > 1e-6)) {
        log(Warn, "PhysicsBody", "polygon without area rejected (%zu points)", points.size());
        return nullptr;
    }
    auto* shape = new PhysicsShape();
    shape->_body = this;
    shape->_material = material;
    shape->_area = static_cast<float>(area);
    for (const cpVect& v : hull)
        shape->_points.push_back(fromCp(v));
    // The raw call skips Chipmunk's own hull, so it relies on the convex, counter-clockwise order
    // that convexHull returns.
    shape->_cp = cpPolyShapeNewRaw(_cp, static_cast<int>(hull.size()), hull.data(), 0.0);
    cpShapeSetUserData(shape->_cp, shape);
    cpShapeSetElasticity(shape->_cp, material.restitution);
    cpShapeSetFriction(shape->_cp, material.friction);
    _shapes.push_back(shape);
    // In a world the sync puts the shape into the space and updates the mass, after the step if
    // one is running.
    if (_world)
        PhysicsInternals::requestSync(_world, this);
    else
        applyMass();
    return shape;
}

void PhysicsBody::removeAllShapes() {
    // Tests _inSpace, not _world: a body removed during a step has no world any more, but its
    // shapes stay in the space until the step ends.
    if (_inSpace) {
        log(Warn, "PhysicsBody",
            "shapes cannot be removed while the body is in a world; remove the body first");
        return;
    }
    for (PhysicsShape* s : _shapes) {
        s->_body = nullptr;
        s->release();
    }
    _shapes.clear();
    applyMass();
}

void PhysicsBody::applyMass() {
    // Chipmunk accepts a mass only for dynamic bodies.
    if (!_dynamic || cpBodyGetType(_cp) != CP_BODY_TYPE_DYNAMIC) return;
    double mass = 0, moment = 0;
    for (PhysicsShape* s : _shapes) {
        // A negative density counts as zero. A 4 by 2 box of density 1 has mass 8 and moment 8 *
        // (16 + 4) / 12, about 13.3.
        double m = std::max(0.0f, s->_material.density) * s->_area;
        std::vector<cpVect> v;
        for (const Vec2& p : s->_points)
            v.push_back(toCp(p));
        mass += m;
        if (m > 0) moment += cpMomentForPoly(m, static_cast<int>(v.size()), v.data(), cpvzero, 0.0);
    }
    if (!(mass > 0) || !std::isfinite(mass)) mass = 1.0;
    if (!(moment > 0) || !std::isfinite(moment)) moment = INFINITY;
    cpBodySetMass(_cp, mass);
    cpBodySetMoment(_cp, moment);
}

void PhysicsBody::masksChanged() {
    // Without a world nothing needs updating; addBody reads the masks when the body joins.
    if (_world) _world->noteMasks(this);
}

void PhysicsBody::setCategoryBitmask(uint32_t mask) {
    _category = mask;
    masksChanged();
}
void PhysicsBody::setContactTestBitmask(uint32_t mask) {
    _contactTest = mask;
    masksChanged();
}
void PhysicsBody::setCollisionBitmask(uint32_t mask) {
    _collision = mask;
    masksChanged();
}

void PhysicsBody::setDynamic(bool dynamic) {
    if (dynamic == _dynamic) return;
    _dynamic = dynamic;
    if (_world) {
        PhysicsInternals::requestSync(_world, this);
    } else if (!_inSpace) {
        cpBodySetType(_cp, dynamic ? CP_BODY_TYPE_DYNAMIC : CP_BODY_TYPE_KINEMATIC);
        applyMass();
    }
}

void PhysicsBody::setPosition(const Vec2& p) {
    if (!finite(p)) return;
    cpBodySetPosition(_cp, toCp(p));
    placedByHand();
}
Vec2 PhysicsBody::getPosition() const {
    return fromCp(cpBodyGetPosition(_cp));
}
void PhysicsBody::setRotation(float degrees) {
    if (!std::isfinite(degrees)) return;
    // Nodes turn clockwise in degrees, Chipmunk counter-clockwise in radians, so 90 becomes -π/2.
    cpBodySetAngle(_cp, -degreesToRadians(degrees));
    placedByHand();
}

void PhysicsBody::placedByHand() {
    // A body kept apart is found in its index only where it was put there.
    if (_world && _inSpace && cpBodyGetType(_cp) == CP_BODY_TYPE_STATIC) {
        // The index cannot be changed during a step; the queued sync reindexes static bodies
        // afterwards.
        if (_world->isLocked())
            PhysicsInternals::requestSync(_world, this);
        else
            cpSpaceReindexShapesForBody(cpBodyGetSpace(_cp), _cp);
    }
}
float PhysicsBody::getRotation() const {
    return -radiansToDegrees(static_cast<float>(cpBodyGetAngle(_cp)));
}
void PhysicsBody::setVelocity(const Vec2& v) {
    if (finite(v) && _dynamic) cpBodySetVelocity(_cp, toCp(v));
}
Vec2 PhysicsBody::getVelocity() const {
    return fromCp(cpBodyGetVelocity(_cp));
}
float PhysicsBody::getMass() const {
    return static_cast<float>(cpBodyGetMass(_cp));
}

void PhysicsBody::attachToNode(Node* node) {
    if (node == _node) return;
    // removeFromNode gives up the old holder's reference, which may be the last one.
    RefPtr<PhysicsBody> keep(this);
    removeFromNode();
    if (!node) return;
    if (PhysicsBody* old = getBodyOfNode(node)) old->removeFromNode();
    auto* holder = new PhysicsBodyHolder();
    holder->setName(kHolderName);
    holder->setVisible(false);
    holder->body = this;
    retain(); // the holder's
    // Both links are set before addChild, since that call can run onEnter and bring the body into
    // a world.
    _node = node;
    _holder = holder;
    node->addChild(holder); // joins the world now when the node is already in a physics scene
    holder->release();
}

void PhysicsBody::removeFromNode() {
    if (!_holder) return;
    RefPtr<PhysicsBody> keep(this);
    auto* holder = static_cast<PhysicsBodyHolder*>(_holder);
    // With the links cleared first, the holder's onExit and destructor find no body and do not
    // come back here. The world removal below is therefore done by hand.
    holder->body = nullptr;
    _holder = nullptr;
    _node = nullptr;
    if (_world) _world->removeBody(this);
    // The holder may be going away on its own (its destructor called us); then it has no parent.
    if (holder->getParent()) holder->removeFromParent();
    // Makes the next attachment take its pose from the new node instead of comparing with the old
    // one.
    _synced = false;
    release(); // the holder's
}

PhysicsBody* PhysicsBody::getBodyOfNode(const Node* node) {
    if (!node) return nullptr;
    for (Node* c : node->getChildren())
        if (auto* h = dynamic_cast<PhysicsBodyHolder*>(c)) return h->body;
    return nullptr;
}

void setPhysicsBody(Node* node, PhysicsBody* body) {
    if (!node) return;
    if (body)
        body->attachToNode(node);
    else if (PhysicsBody* old = PhysicsBody::getBodyOfNode(node))
        old->removeFromNode();
}

} // namespace eng
