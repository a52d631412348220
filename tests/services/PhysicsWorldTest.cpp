#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/physics/PhysicsScene.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;

// An octagon of about a small fish's size, centred on the node's anchor point.
std::vector<Vec2> octagon(float r) {
    std::vector<Vec2> p;
    for (int i = 0; i < 8; ++i) {
        // Eight steps of 45 degrees, given in radians, run counter-clockwise from (r, 0). Corners
        // lie r from the centre, side midpoints about 0.92 r. Corners fall on both axes, so two
        // octagons side by side on the x axis meet corner to corner at a distance of exactly 2r.
        float a = static_cast<float>(i) * 0.785398f;
        p.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return p;
}

// Adds a physics scene and a counting contact listener to the harness. Each test gets a new
// fixture object, so the counters start at zero without a reset here.
class PhysicsWorldTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The base resets the director and installs the view, so it has to come before a scene is
        // run.
        EngineFixture::SetUp();
        scene = PhysicsScene::create();
        runScene(scene);
        world = scene->getPhysicsWorld();
        listener = EventListenerPhysicsContact::create();
        // The return value decides whether the pair also gets a collision response. It is read
        // from `answer` at call time, so a test can change it without replacing the callback.
        listener->onContactBegin = [this](PhysicsContact& c) {
            ++begins;
            lastA = c.getNodeA();
            lastB = c.getNodeB();
            return answer;
        };
        listener->onContactPreSolve = [this](PhysicsContact&, PhysicsContactPreSolve&) {
            ++preSolves;
            return true;
        };
        listener->onContactSeparate = [this](PhysicsContact&) { ++separates; };
        world->addContactListener(listener);
    }

    // A node at `pos` on `parent` (the scene by default) carrying one polygon body.
    Node* bodyNode(const Vec2& pos, const std::vector<Vec2>& poly, uint32_t category, uint32_t test,
                   uint32_t collision, Node* parent = nullptr) {
        Node* n = Node::create();
        n->setContentSize(Size(40, 40));
        n->setAnchorPoint(Vec2(0.5f, 0.5f));
        n->setPosition(pos);
        PhysicsBody* b = PhysicsBody::createPolygon(poly);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. Callers must pass an outline that createPolygon() accepts.
        EXPECT_NE(b, nullptr);
        // Without gravity only the solver can move a body, so the position checks measure the
        // collision response alone.
        b->setGravityEnable(false);
        b->setCategoryBitmask(category);
        b->setContactTestBitmask(test);
        b->setCollisionBitmask(collision);
        // The body is attached before the node enters the scene; BodiesAttachAndDetachAtRunTime
        // covers the opposite order.
        setPhysicsBody(n, b);
        (parent ? parent : scene)->addChild(n);
        return n;
    }

    PhysicsScene* scene = nullptr;
    PhysicsWorld* world = nullptr;
    EventListenerPhysicsContact* listener = nullptr;
    int begins = 0, preSolves = 0, separates = 0;
    bool answer = false;
    Node* lastA = nullptr;
    Node* lastB = nullptr;
};

TEST_F(PhysicsWorldTest, ContactsFollowTheMasks) {
    struct Case {
        const char* name;
        uint32_t catA, testA, colA, catB, testB, colB;
        float distance;
        bool contact;
    } cases[] = {
        {"fish and bullet overlapping", 1, 2, 0, 2, 1, 0, 30, true},
        {"fish and bullet apart", 1, 2, 0, 2, 1, 0, 120, false},
        {"fish and bullet just apart", 1, 2, 0, 2, 1, 0, 41, false},
        {"two fish overlapping", 1, 2, 0, 1, 2, 0, 10, false},
        {"two bullets overlapping", 2, 1, 0, 2, 1, 0, 10, false},
        {"only one side tests the other", 1, 2, 0, 2, 0, 0, 10, true},
        {"categories outside both test masks", 4, 8, 0, 2, 1, 0, 10, false},
        {"collision masks only, no contact test", 1, 0, 2, 2, 0, 1, 10, false},
    };
    // The same whether the fish's category is kept apart or not.
    for (uint32_t apart : {0u, 1u}) {
        world->setApartCategories(apart);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (apart ? ", fish kept apart" : ""));
            begins = 0;
            lastA = lastB = nullptr;
            Node* a = bodyNode(Vec2(300, 300), octagon(20), c.catA, c.testA, c.colA);
            Node* b = bodyNode(Vec2(300 + c.distance, 300), octagon(20), c.catB, c.testB, c.colB);
            step(1.0f / 60, 3); // the scene steps its world from the director's frame
            EXPECT_EQ(begins, c.contact ? 1 : 0);
            if (c.contact) {
                EXPECT_TRUE((lastA == a && lastB == b) || (lastA == b && lastB == a));
            }
            a->removeFromParent();
            b->removeFromParent();
            step(1.0f / 60);
            EXPECT_TRUE(world->getAllBodies().empty());
        }
    }
}

TEST_F(PhysicsWorldTest, FishKeptApartMeetStillBulletsAsTheySwim) {
    world->setApartCategories(1);
    bodyNode(Vec2(300, 300), octagon(10), 2, 1, 0); // the bullet
    Node* fish = bodyNode(Vec2(100, 300), octagon(15), 1, 2, 0);
    Node* other = bodyNode(Vec2(500, 300), octagon(15), 1, 2, 0);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 0);
    // Each fish swims onto the bullet, which stays where it is, and away again.
    for (Node* swimmer : {fish, other}) {
        const Vec2 from = swimmer->getPosition();
        swimmer->setPosition(300, 300);
        step(1.0f / 60, 2);
        swimmer->setPosition(from);
        step(1.0f / 60, 2);
    }
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(separates, 2);
    // Two fish on one another never meet, nor does a fish moved off the bullet by hand while apart.
    fish->setPosition(500, 300);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 2);
    // Asking for the fish's category back among the others changes nothing but the index.
    world->setApartCategories(0);
    other->setPosition(300, 300);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 3);
    EXPECT_FLOAT_EQ(PhysicsBody::getBodyOfNode(fish)->getMass(),
                    PhysicsBody::createPolygon(octagon(15))->getMass());
    world->setApartCategories(1);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 3);
    EXPECT_EQ(separates, 2);
}

TEST_F(PhysicsWorldTest, BodiesFollowTheirNodesWorldTransform) {
    // A thin bar that reaches the fish only when turned upright.
    std::vector<Vec2> bar = {{-60, -3}, {60, -3}, {60, 3}, {-60, 3}};
    // The fish's lowest corner is at y = 345. The bar lying flat ends at y = 303; turned by 90
    // degrees it spans y = 240 to 360 and overlaps the fish.
    Node* fish = bodyNode(Vec2(500, 360), octagon(15), 1, 2, 0);
    Node* bullet = bodyNode(Vec2(500, 300), bar, 2, 1, 0);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 0);
    bullet->setRotation(90);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 1);
    EXPECT_NEAR(PhysicsBody::getBodyOfNode(bullet)->getRotation(), 90, 1e-3);

    // Moving the node moves the body: the pair separates.
    bullet->setPosition(900, 100);
    step(1.0f / 60, 2);
    EXPECT_EQ(separates, 1);
    EXPECT_TRUE(PhysicsBody::getBodyOfNode(bullet)->getPosition().fuzzyEquals(Vec2(900, 100), 1e-3f));

    // A fish in a layer turned by 180 degrees (the flipped view) is where the screen shows it.
    Node* flipped = Node::create();
    flipped->setContentSize(Size(1152, 648));
    flipped->setAnchorPoint(Vec2(0.5f, 0.5f));
    flipped->setPosition(576, 324);
    flipped->setRotation(180);
    scene->addChild(flipped);
    fish->removeFromParent();
    // Half a turn about the layer's centre takes (x, y) to (1152 - x, 648 - y), so local (252,
    // 548) lands on (900, 100), where the bullet was left.
    Node* turnedFish = bodyNode(Vec2(1152 - 900, 648 - 100), octagon(15), 1, 2, 0, flipped);
    step(1.0f / 60, 2);
    // The first fish is gone, so the second begin can only come from the turned one.
    EXPECT_EQ(begins, 2);
    EXPECT_TRUE(PhysicsBody::getBodyOfNode(turnedFish)->getPosition().fuzzyEquals(Vec2(900, 100), 1e-2f));
}

TEST_F(PhysicsWorldTest, ContactAnsweredFalseLeavesBothBodiesUnmoved) {
    for (bool answerTrue : {false, true}) {
        answer = answerTrue;
        begins = preSolves = 0;
        // Masks that ask for both a contact and a collision response.
        Node* a = bodyNode(Vec2(400, 300), octagon(20), 1, 2, 2);
        // The centres are 20 apart and the radii are 20 each, so the pair starts deeply overlapped
        // and a working solver has to move it.
        Node* b = bodyNode(Vec2(420, 300), octagon(20), 2, 1, 1);
        PhysicsBody* ba = PhysicsBody::getBodyOfNode(a);
        PhysicsBody* bb = PhysicsBody::getBodyOfNode(b);
        step(1.0f / 60, 20);
        EXPECT_EQ(begins, 1);
        if (!answerTrue) {
            // The nodes are compared exactly: a refused contact must not write even a rounding
            // error back to them.
            EXPECT_EQ(a->getPosition(), Vec2(400, 300));
            EXPECT_EQ(b->getPosition(), Vec2(420, 300));
            EXPECT_TRUE(ba->getPosition().fuzzyEquals(Vec2(400, 300), 1e-4f));
            EXPECT_TRUE(bb->getPosition().fuzzyEquals(Vec2(420, 300), 1e-4f));
            // A contact refused at its begin does not reach pre-solve in the later frames either.
            EXPECT_EQ(preSolves, 0);
        } else {
            // The control: with a yes the solver pushes the overlapping pair apart, nodes included.
            EXPECT_LT(a->getPositionX(), 400);
            EXPECT_GT(b->getPositionX(), 420);
            EXPECT_GT(preSolves, 0);
        }
        a->removeFromParent();
        b->removeFromParent();
        step(1.0f / 60);
    }
}

TEST_F(PhysicsWorldTest, PreSolveIgnoreSkipsTheResponse) {
    // Pre-solve runs only for a contact accepted at its begin, so the default answer would leave
    // this test with nothing to ignore.
    answer = true;
    listener->onContactPreSolve = [this](PhysicsContact&, PhysicsContactPreSolve& solve) {
        ++preSolves;
        solve.ignore();
        return false;
    };
    Node* a = bodyNode(Vec2(400, 300), octagon(20), 1, 2, 2);
    Node* b = bodyNode(Vec2(420, 300), octagon(20), 2, 1, 1);
    step(1.0f / 60, 10);
    EXPECT_EQ(begins, 1);
    // Ignoring lasts for one step, and the pair stays overlapped, so pre-solve is asked again each
    // frame. Ten frames must give at least nine calls.
    EXPECT_GE(preSolves, 9);
    EXPECT_EQ(a->getPosition(), Vec2(400, 300));
    EXPECT_EQ(b->getPosition(), Vec2(420, 300));
}

TEST_F(PhysicsWorldTest, NodesRemovedInsideTheCallbackAreSafe) {
    // As the game does: a bullet touching two fish at once opens its net and leaves the scene.
    Node* bullet = bodyNode(Vec2(300, 300), octagon(10), 2, 1, 0);
    // Both fish overlap the bullet in the same step. They overlap each other too, but category 1
    // is not in their test mask 2, so that pair stays silent.
    Node* fish1 = bodyNode(Vec2(290, 300), octagon(15), 1, 2, 0);
    Node* fish2 = bodyNode(Vec2(310, 300), octagon(15), 1, 2, 0);
    Node* twin = bodyNode(Vec2(700, 300), octagon(10), 2, 1, 0);
    listener->onContactBegin = [&](PhysicsContact& c) {
        ++begins;
        Node* n = c.getNodeA() == bullet || c.getNodeB() == bullet ? bullet : nullptr;
        EXPECT_NE(n, nullptr);
        if (twin) twin->removeFromParent(); // freed right here: nothing holds it any more
        // Cleared at once, so that a further call of this callback would not use the freed node.
        twin = nullptr;
        bullet->removeFromParent();
        return false;
    };
    listener->onContactSeparate = [&](PhysicsContact& c) {
        ++separates;
        // Still alive here (its last reference is the frame's autorelease pool), but out of the scene.
        Node* gone = c.getNodeA() == bullet ? c.getNodeA() : c.getNodeB();
        EXPECT_EQ(gone, bullet);
        EXPECT_EQ(gone->getParent(), nullptr);
        EXPECT_TRUE(c.getNodeA() == fish1 || c.getNodeB() == fish1 || c.getNodeA() == fish2 ||
                    c.getNodeB() == fish2);
    };
    step(1.0f / 60, 3);
    EXPECT_EQ(begins, 1); // the second fish's contact with the removed bullet is not reported
    // Only the two fish remain; the bullet and its twin both left during the callback.
    EXPECT_EQ(world->getAllBodies().size(), 2u);
    EXPECT_EQ(separates, 1); // the one contact that began ends when the bullet leaves
}

TEST_F(PhysicsWorldTest, BodiesAttachAndDetachAtRunTime) {
    Node* fish = bodyNode(Vec2(300, 300), octagon(20), 1, 2, 0);
    Node* bullet = Node::create();
    bullet->setPosition(310, 300);
    scene->addChild(bullet);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 0);
    // The bullet node has no body yet, so the fish's is the only one in the world.
    EXPECT_EQ(world->getAllBodies().size(), 1u);

    PhysicsBody* body = PhysicsBody::createPolygon(octagon(5));
    body->setCategoryBitmask(2);
    body->setContactTestBitmask(1);
    body->setCollisionBitmask(0);
    setPhysicsBody(bullet, body); // the node is already in the scene: the body joins at once
    EXPECT_EQ(body->getWorld(), world);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 1);

    setPhysicsBody(bullet, nullptr); // a locked bullet passes through fish
    EXPECT_EQ(PhysicsBody::getBodyOfNode(bullet), nullptr);
    step(1.0f / 60, 2);
    EXPECT_EQ(separates, 1);

    PhysicsBody* again = PhysicsBody::createPolygon(octagon(5));
    again->setCategoryBitmask(2);
    again->setContactTestBitmask(1);
    again->setCollisionBitmask(0);
    // A new body on the same node counts as a new contact, even though the two nodes have met
    // before.
    setPhysicsBody(bullet, again);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 2);

    // Out of the scene and back in.
    RefPtr<Node> keep(fish);
    // Leaving the parent drops its reference; `keep` holds the fish alive until it is added again.
    fish->removeFromParent();
    // The body leaves the world at once, while the separation is reported by the next step.
    EXPECT_EQ(world->getAllBodies().size(), 1u);
    step(1.0f / 60, 2);
    EXPECT_EQ(separates, 2);
    scene->addChild(fish);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 3);
}

TEST_F(PhysicsWorldTest, BadPolygonsAreRefusedWithALogLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Vec2> points;
    } cases[] = {{"no points", {}},
                 {"two points", {{0, 0}, {10, 0}}},
                 {"all on one line", {{0, 0}, {5, 0}, {10, 0}, {20, 0}}},
                 {"all the same point", {{3, 3}, {3, 3}, {3, 3}}},
                 {"not a number", {{0, 0}, {nan, 10}, {10, 0}}},
                 {"infinite", {{0, 0}, {std::numeric_limits<float>::infinity(), 10}, {10, 0}}}};
    for (const Case& c : cases) {
        // Emptied for each row, so that a warning from an earlier outline cannot satisfy this
        // one's check.
        clearLog();
        EXPECT_EQ(PhysicsBody::createPolygon(c.points), nullptr) << c.name;
        EXPECT_TRUE(logged(eng::Warn, "PhysicsBody")) << c.name;
    }
    // A body whose only outline was refused is just an empty body: no contacts, no crash.
    PhysicsBody* empty = PhysicsBody::create();
    EXPECT_EQ(empty->addPolygon({{1, 1}}), nullptr);
    Node* n = Node::create();
    setPhysicsBody(n, empty);
    scene->addChild(n);
    // This body tests for every category at the same point, so only the missing shape can explain
    // the absence of a contact.
    bodyNode(Vec2(0, 0), octagon(20), 1, 0xFFFFFFFF, 0);
    step(1.0f / 60, 2);
    EXPECT_EQ(begins, 0);
    // A concave outline becomes its hull.
    PhysicsBody* hull = PhysicsBody::createPolygon({{0, 0}, {10, 0}, {5, 2}, {10, 10}, {0, 10}});
    ASSERT_NE(hull, nullptr);
    // The point (5, 2) lies inside the square formed by the other four, so the hull drops it.
    EXPECT_EQ(hull->getShapes()[0]->getPoints().size(), 4u);
    // Repeated and collinear points, as broken outline files give them, leave a clean hull.
    const struct {
        std::vector<Vec2> points;
        // Corners expected in the hull; 0 means the outline must be refused. The first row has
        // every point on y = -10. In the second, (5, 0) and (0, 5) lie on edges and the repeats
        // collapse, leaving four.
        size_t corners;
    } degenerate[] = {
        {{{-10, -10}, {10, -10}, {0, -10}, {10, -10}, {-10, -10}}, 0},
        {{{0, 0}, {10, 0}, {10, 0}, {5, 0}, {10, 10}, {10, 10}, {0, 10}, {0, 5}, {0, 0}}, 4},
        {{{0, 0}, {0, 0}, {1, 1}, {1, 1}, {2, 0}}, 3},
    };
    for (const auto& d : degenerate) {
        PhysicsBody* b = PhysicsBody::createPolygon(d.points);
        if (d.corners == 0) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        ASSERT_NE(b, nullptr) << d.corners;
        EXPECT_EQ(b->getShapes()[0]->getPoints().size(), d.corners);
        // The triangle row is listed clockwise, so the area must come out positive whichever way
        // the outline runs.
        EXPECT_GT(b->getShapes()[0]->getArea(), 0);
    }
}

TEST_F(PhysicsWorldTest, StandaloneWorldWithBodiesPlacedByHand) {
    PhysicsWorld* own = PhysicsWorld::create();
    own->setGravity(Vec2(0, 0));
    int hits = 0;
    auto* l = EventListenerPhysicsContact::create();
    // The comma operator counts the hit and then returns false, so the boxes are reported but not
    // pushed apart.
    l->onContactBegin = [&](PhysicsContact&) { return ++hits, false; };
    own->addContactListener(l);
    PhysicsBody* a = PhysicsBody::createBox(Size(10, 10));
    PhysicsBody* b = PhysicsBody::createBox(Size(10, 10));
    a->setContactTestBitmask(1);
    b->setCategoryBitmask(1);
    a->setPosition(Vec2(0, 0));
    b->setPosition(Vec2(50, 0));
    own->addBody(a);
    own->addBody(b);
    own->step(1.0f / 60);
    EXPECT_EQ(hits, 0);
    // The boxes are 10 wide: centres 50 apart leave a gap of 40, centres 5 apart overlap by 5.
    b->setPosition(Vec2(5, 0));
    own->step(1.0f / 60);
    EXPECT_EQ(hits, 1);
    own->removeBody(b);
    EXPECT_EQ(own->getAllBodies().size(), 1u);
    // Steps once more after a touching body was removed, to show that the world copes with the
    // ended pair.
    own->step(1.0f / 60);
}

} // namespace

// Debian's debug build of Chipmunk greets the first space of a process on stdout; a player's console
// must not carry it, the debug log does. A process of its own, so that its first space is the one looked at.
TEST(PhysicsWorldConsoleTest, TheFirstWorldOfAProcessPrintsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            eng::setLogLevel(eng::Debug);
            testing::internal::CaptureStdout();
            eng::PhysicsWorld* world = eng::PhysicsWorld::create();
            const std::string out = testing::internal::GetCapturedStdout();
            std::fprintf(stderr, world && out.empty() ? "stdout clean\n" : "stdout got: %s\n", out.c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "Physics: chipmunk: Initializing cpSpace.*stdout clean");
}
