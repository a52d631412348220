// Polygon bodies for contact detection. A body is made of convex polygon shapes given in the space of
// the node it is attached to, relative to that node's anchor point. While attached, the body follows
// the node's world position and rotation every step, and it is part of the physics world of the
// node's PhysicsScene for as long as the node is in that scene; detaching or removing the node takes
// it out. Node scale is not applied to the shapes.
//
// Masks work per pair of bodies A and B:
//   contact reported   when (A.category & B.contactTest) or (B.category & A.contactTest)
//   collision response when (A.category & B.collision) and (B.category & A.collision)
// Defaults: category all bits, contact test none, collision all bits.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

struct cpBody;
struct cpShape;

namespace eng {

class Node;
class PhysicsBody;
class PhysicsWorld;

struct PhysicsMaterial {
    float density = 1.0f;
    float restitution = 0.0f;
    float friction = 0.0f;
    constexpr PhysicsMaterial() = default;
    constexpr PhysicsMaterial(float d, float r, float f) : density(d), restitution(r), friction(f) {}
};
inline constexpr PhysicsMaterial PHYSICSBODY_MATERIAL_DEFAULT{1.0f, 0.0f, 0.0f};

// One convex polygon of a body.
class PhysicsShape : public Ref {
public:
    PhysicsBody* getBody() const { return _body; }
    // The hull of the points given, in body space (offset applied).
    const std::vector<Vec2>& getPoints() const { return _points; }
    float getArea() const { return _area; }
    const PhysicsMaterial& getMaterial() const { return _material; }
    ~PhysicsShape() override;

private:
    friend class PhysicsBody;
    friend class PhysicsWorld;
    friend struct PhysicsInternals;
    PhysicsShape() = default;

    PhysicsBody* _body = nullptr;
    cpShape* _cp = nullptr;
    std::vector<Vec2> _points;
    float _area = 0;
    PhysicsMaterial _material;
    bool _inSpace = false;
};

class PhysicsBody : public Ref {
public:
    // An empty body; shapes are added with addPolygon.
    static PhysicsBody* create();
    // One polygon; nullptr (with a log line) when the points do not make a polygon.
    static PhysicsBody* createPolygon(const std::vector<Vec2>& points,
                                      const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                      const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createBox(const Size& size,
                                  const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                  const Vec2& offset = Vec2::ZERO);
    ~PhysicsBody() override;

    // Adds the convex hull of `points` (moved by offset). Fewer than three distinct points, points that
    // are not finite, or a hull without area give nullptr and a log line.
    PhysicsShape* addPolygon(const std::vector<Vec2>& points,
                             const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                             const Vec2& offset = Vec2::ZERO);
    void removeAllShapes();
    const std::vector<PhysicsShape*>& getShapes() const { return _shapes; }

    void setCategoryBitmask(uint32_t mask);
    uint32_t getCategoryBitmask() const { return _category; }
    void setContactTestBitmask(uint32_t mask);
    uint32_t getContactTestBitmask() const { return _contactTest; }
    void setCollisionBitmask(uint32_t mask);
    uint32_t getCollisionBitmask() const { return _collision; }

    // Dynamic bodies (the default) take part in collision responses; others are moved by their node only.
    void setDynamic(bool dynamic);
    bool isDynamic() const { return _dynamic; }
    void setGravityEnable(bool enable) { _gravity = enable; }
    bool isGravityEnabled() const { return _gravity; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

    // World space (scene points, y up); rotation clockwise in degrees, as for nodes. An attached body
    // takes both from its node at every step.
    void setPosition(const Vec2& p);
    Vec2 getPosition() const;
    void setRotation(float degrees);
    float getRotation() const;
    void setVelocity(const Vec2& v);
    Vec2 getVelocity() const;
    float getMass() const;

    // --- attachment ---
    // Attaches this body to `node`, replacing any body the node had. Retained by the node.
    void attachToNode(Node* node);
    // Detaches from the node (and so from the world).
    void removeFromNode();
    Node* getNode() const { return _node; }
    // The world the body is (or will be, after the current step) part of.
    PhysicsWorld* getWorld() const { return _world; }
    // The body attached to `node`, or nullptr.
    static PhysicsBody* getBodyOfNode(const Node* node);

private:
    friend class PhysicsWorld;
    friend struct PhysicsInternals;
    PhysicsBody();
    void applyMass();
    void masksChanged();
    void placedByHand();

    cpBody* _cp = nullptr;
    std::vector<PhysicsShape*> _shapes;
    uint32_t _category = 0xFFFFFFFFu;
    uint32_t _contactTest = 0;
    uint32_t _collision = 0xFFFFFFFFu;
    bool _dynamic = true;
    bool _gravity = true;
    int _tag = 0;
    Node* _node = nullptr; // not owned: the node owns the body through a hidden child
    Node* _holder = nullptr;
    PhysicsWorld* _world = nullptr;
    bool _inSpace = false;
    // Where the body was put from its node last time, to tell the node's moves from the solver's.
    bool _synced = false;
    Vec2 _syncedPos;
    float _syncedAngle = 0;
};

// Shorthands for game code: set (nullptr detaches) and get the body of a node.
void setPhysicsBody(Node* node, PhysicsBody* body);
inline PhysicsBody* getPhysicsBody(const Node* node) {
    return PhysicsBody::getBodyOfNode(node);
}

} // namespace eng
