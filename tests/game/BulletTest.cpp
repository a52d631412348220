// Bullets: free flight with its bounces at the edges (once, or for ever with the scene record's
// flag), locked flight that turns free when its fish goes, the pair's nets, and the net's position
// reported to the server in its own space from both sides of the table.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "ActorFixture.h"
#include "DataMgrSrc/GameDataMgr.h"
#include "common/QVHelpers.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Bullet.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/Fish.h"
#include "server/game/Sea.h"

using gametest::ActorTest;

namespace {

// The tests move linked pairs of bullets over a sea 1280 wide and 800 high, either by hand through
// nomalupdate() and update() or by whole frames through step() and advance(). At 1000 points a
// second a call with 0.02 s moves a bullet 20 points, which is how the cases below push one just
// over an edge.
class BulletTest : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        // 40000 thousandths of 25 points: 1000 points a second.
        GameDataMgr::getInstance()->sceneData().nBulletSpeed = 40000;
    }
    // A pair flying at `angle` from `at`, the first retained for the test.
    Bullet* pair(eng::Node* layer, float angle, eng::Vec2 at, bool own = false, uint32_t index = 1) {
        // Both bullets start with the same settings at the same point. The mutual setBbullet()
        // links below let one bullet's end take the twin along, and the twin is then lifted 20
        // points so that the two can be told apart.
        Bullet* a = Bullet::create(angle);
        Bullet* b = Bullet::create(angle);
        for (Bullet* x : {a, b}) {
            x->setType(Bullet::kNormal);
            x->setIndex(index);
            x->setIsSelf(own);
            x->setPosition(at);
            layer->addChild(x);
        }
        a->setBbullet(b);
        b->setBbullet(a);
        b->setPosition(at + eng::Vec2(0, 20));
        // Tests read the parent and position of bullets that have already left the layer, so the
        // pair needs references of its own besides the layer's.
        a->retain();
        b->retain();
        kept = {a, b};
        return a;
    }
    void TearDown() override {
        // Gives back the references taken in pair(); the list is then emptied so that no released
        // pointer stays in it.
        for (Bullet* b : kept)
            b->release();
        kept.clear();
        ActorTest::TearDown();
    }
    std::vector<Bullet*> kept;
};

} // namespace

TEST_F(BulletTest, ABulletFliesAtTheSceneRecordsSpeedAlongItsRotation) {
    eng::Node* layer = sea();
    Bullet* b = pair(layer, 90, {100, 400});
    EXPECT_FLOAT_EQ(b->getSpeed(), 1000);
    EXPECT_EQ(b->getTag(), Bullet::kTag);
    EXPECT_EQ(b->getFishIndex(), gamemsg::kNoFish);
    // Rotation counts clockwise from straight up, so 90 flies to the right: 0.1 s at 1000 points a
    // second takes x from 100 to 200 and leaves y at 400.
    b->nomalupdate(0.1f);
    EXPECT_NEAR(b->getPositionX(), 200, 1e-2);
    EXPECT_NEAR(b->getPositionY(), 400, 1e-2);

    // The fast type flies at twice the scene record's speed, so 1000 becomes 2000. The speed is
    // asked for after setType(), since it depends on the type.
    Bullet* fast = Bullet::create(0);
    fast->setType(Bullet::kFast);
    EXPECT_FLOAT_EQ(fast->getSpeed(), 2000);
}

// A side edge negates the rotation and the top or bottom edge turns it into 180 minus itself, so
// 30 becomes -30 at the right edge and 150 at the top.
TEST_F(BulletTest, ABulletBouncesOffTheEdgeItLeavesBy) {
    struct Case {
        eng::Vec2 at;
        float rotation, bounced;
    } cases[] = {
        {{5, 400}, -30, 30},    // the left edge
        {{1275, 400}, 30, -30}, // the right edge
        {{640, 795}, 30, 150},  // the top
        {{640, 5}, 150, 30},    // the bottom
    };
    eng::Node* layer = sea();
    for (const Case& c : cases) {
        Bullet* b = pair(layer, c.rotation, c.at);
        // One step is 20 points. At rotation -30 that is 10 to the left and about 17 up, so the
        // first case goes from x = 5 to -5 and has to bounce; at the top, 795 becomes about 812.
        b->nomalupdate(0.02f);
        EXPECT_FLOAT_EQ(b->getRotation(), c.bounced) << c.rotation;
        EXPECT_TRUE(b->getIsTurn());
        EXPECT_TRUE(eng::Rect(0, 0, 1280, 800).containsPoint(b->getPosition())) << "back on the sea";
        const eng::Vec2 dir = b->getMoveDir();
        // The direction must follow the new rotation, or the bullet would point one way and fly
        // another. The factor turns degrees into radians; with 0 pointing up, x is the sine and y
        // the cosine.
        EXPECT_NEAR(dir.x, std::sin(c.bounced * 0.017453292f), 1e-4);
        EXPECT_NEAR(dir.y, std::cos(c.bounced * 0.017453292f), 1e-4);
    }
}

// The first exit uses up the single bounce. The second one ends the flight of the whole pair,
// including the twin, which has not been moved at all.
TEST_F(BulletTest, WithoutTheFlagTheSecondExitOpensBothNets) {
    eng::Node* layer = sea();
    Bullet* b = pair(layer, -90, {5, 400});
    Bullet* twin = b->getBbullet();
    // Flying left from x = 5, the bullet reaches -15 and turns round to 90. The second exit needs
    // that heading, because from 1275 only a flight to the right leaves the sea within 20 points.
    b->nomalupdate(0.02f);
    ASSERT_FLOAT_EQ(b->getRotation(), 90);
    b->setPosition(1275, 400);
    b->nomalupdate(0.02f);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(twin->getParent(), nullptr);
    // Two nets on the layer.
    int nets = 0;
    // Nets do not carry the bullets' tag, so the children without it are counted as nets.
    for (eng::Node* child : layer->getChildren())
        if (child->getTag() != Bullet::kTag) ++nets;
    EXPECT_EQ(nets, 2);
    advance(0.5f);
    EXPECT_EQ(layer->getChildrenCount(), 0u) << "the nets go after their pulse";
}

TEST_F(BulletTest, WithTheFlagABulletBouncesForEver) {
    GameDataMgr::getInstance()->sceneData().cbUnlimitedBounce = 1;
    eng::Node* layer = sea();
    Bullet* b = pair(layer, -90, {5, 400});
    for (int i = 0; i < 20; ++i) {
        // The side alternates with the heading: the bullet starts at 5 flying left, turns, is put
        // at 1275 flying right, turns again, and so on. Each of the 20 steps is therefore a real
        // exit.
        b->setPosition(i % 2 ? 1275 : 5, 400);
        b->nomalupdate(0.02f);
        ASSERT_EQ(b->getParent(), layer) << "exit " << i;
    }
    // And flying by itself for seconds it stays on the sea.
    advance(5);
    EXPECT_EQ(b->getParent(), layer);
    // The rectangle reaches 30 points beyond the sea on each side, since a bullet in free flight
    // may be looked at just as it crosses an edge.
    EXPECT_TRUE(eng::Rect(-30, -30, 1340, 860).containsPoint(b->getPosition()));
}

TEST_F(BulletTest, ALongFrameIsFlownAsShortOnesWouldHaveFlownIt) {
    // 1000 points a second to the right from the middle of a sea 1280 wide: the right edge is 640
    // away, the left one 1920.
    struct Case {
        float seconds;
        bool unlimited;
        bool flying;
        float x, rotation; // where a flying bullet is: a bounce may cost it up to 40 points
    } cases[] = {
        {1, false, true, 920, -90}, // bounced off the right edge, back on the sea
        {3, false, false, 0, 0},    // out again by the left edge: the nets open there
        {3, true, true, 1080, 90},  // bounced twice
        {600, true, true, 0, 0},    // ten minutes of bouncing: still on the sea
    };
    for (const Case& c : cases) {
        // pair() replaces the contents of kept, so the last case's references are given back
        // before the next pair is made.
        for (Bullet* x : kept)
            x->release();
        kept.clear();
        GameDataMgr::getInstance()->sceneData().cbUnlimitedBounce = c.unlimited;
        eng::Node* layer = sea();
        Bullet* b = pair(layer, 90, {640, 400});
        // With the twin resting at x = 640, its net cannot be mistaken for the one the moving
        // bullet opens at the left edge, and the twin cannot end the pair's flight first.
        b->getBbullet()->unscheduleUpdate(); // the twin waits where it is
        // The whole time arrives as one frame. 1 s is 640 points to the right edge and 360 back,
        // so x is 920. 3 s is 640 right, 1280 left and 1080 right again, so x is 1080 with
        // rotation 90; with a single bounce the flight ends at the left edge after 1920 points.
        step(c.seconds);
        const std::string what = std::to_string(c.seconds) + " s, unlimited " + std::to_string(c.unlimited);
        if (!c.flying) {
            EXPECT_EQ(b->getParent(), nullptr) << what;
            std::vector<eng::Node*> nets;
            for (eng::Node* child : layer->getChildren())
                if (child->getTag() != Bullet::kTag) nets.push_back(child);
            ASSERT_EQ(nets.size(), 2u) << what;
            // The bullet's net opens just past the edge, where the server looks for a spent bullet's
            // nets; the twin's where the twin waited.
            const float x = std::min(nets[0]->getPositionX(), nets[1]->getPositionX());
            EXPECT_LT(x, 0) << what;
            EXPECT_GT(x, -80) << what;
            continue;
        }
        ASSERT_EQ(b->getParent(), layer) << what;
        EXPECT_TRUE(b->getIsTurn());
        EXPECT_TRUE(eng::Rect(0, 0, 1280, 800).containsPoint(b->getPosition())) << what;
        // The flight is level, and bounces at the side edges must not change its height however
        // many there are.
        EXPECT_NEAR(b->getPositionY(), 400, 1e-2) << what;
        // The ten-minute case has no expected place in the table, because small losses at its many
        // bounces add up; it is checked for staying on the sea and at its height. For the short
        // cases, 90 points cover two bounces at up to 40 each.
        if (c.seconds < 10) {
            EXPECT_NEAR(b->getPositionX(), c.x, 90) << what;
            EXPECT_FLOAT_EQ(b->getRotation(), c.rotation) << what;
        }
    }
}

TEST_F(BulletTest, ALockedBulletReachesItsFishWhereTheFishIsAfterALongFrame) {
    eng::Node* layer = sea();
    // The bullet is fired before its fish shows; still it moves only after the fish has this frame.
    Bullet* b = pair(layer, 0, {100, 100});
    Bullet* twin = b->getBbullet();
    b->setFishIndex(42);
    twin->setFishIndex(42);
    // The path runs from x = 300 to 1100 in 4000 ms, so after 2 s the fish should be at 300 + 400
    // = 700.
    Fish* fish = Fish::create(fishRecord(42, 3, {line({300, 400}, {1100, 400}, 4000)}));
    GameDataMgr* game = GameDataMgr::getInstance();
    // The enter time is set before dealproductime(), so that the fish starts its path at the
    // present moment and not somewhere along it.
    game->setEnterTime(getsystemtomillisecond());
    fish->dealproductime();
    fish->initAnim();
    layer->addChild(fish);
    GameDataMgr::putFish(game->m_fishList, fish);
    // One ordinary frame with the fish in the list shows that the bullet is still under way, so
    // the arrival checked below belongs to the long frame.
    step();
    ASSERT_EQ(b->getParent(), layer);
    step(2);
    EXPECT_EQ(b->getParent(), nullptr);
    // Half-way along its path; the real clock ran a few milliseconds meanwhile.
    EXPECT_NEAR(fish->getPositionX(), 700, 10);
    // Compared with the fish's actual position and not with 700: a bullet that aimed at where the
    // fish stood before the long frame would end up hundreds of points behind.
    EXPECT_NEAR(b->getPositionX(), fish->getPositionX(), 1e-3);
    EXPECT_NEAR(b->getPositionY(), 400, 1e-3);
    GameDataMgr::clearFishes(game->m_fishList);
}

TEST_F(BulletTest, ALockedBulletSteersToItsFishAndTurnsFreeWhenTheFishGoes) {
    eng::Node* layer = sea();
    Fish* fish = Fish::create(42, 3);
    fish->setPosition(640, 700);
    GameDataMgr::putFish(GameDataMgr::getInstance()->m_fishList, fish);

    Bullet* b = pair(layer, 0, {100, 100});
    b->setFishIndex(42);
    // Without a physics body there can be no contact, so fish in between do not stop the bullet on
    // its way to the locked one.
    EXPECT_EQ(eng::getPhysicsBody(b), nullptr) << "a locked bullet passes through other fish";
    b->update(0.01f);
    // From (100, 100) the fish is 540 to the right and 600 up, which is about 42 degrees clockwise
    // from straight up.
    EXPECT_NEAR(b->getRotation(), GameDataMgr::getAngleByTwoPoint({640, 700}, {100, 100}), 0.5f);
    EXPECT_EQ(b->getFishIndex(), 42u);

    // Caught by someone else.
    GameDataMgr::clearFishes(GameDataMgr::getInstance()->m_fishList);
    // The update looks for fish 42 in the list, no longer finds it, drops the lock and gives the
    // bullet the body it did without while locked.
    b->update(0.01f);
    EXPECT_EQ(b->getFishIndex(), gamemsg::kNoFish);
    eng::PhysicsBody* body = eng::getPhysicsBody(b);
    ASSERT_NE(body, nullptr) << "free again, any fish can stop it";
    EXPECT_EQ(body->getCategoryBitmask(), Bullet::kCategory);
    EXPECT_EQ(body->getContactTestBitmask(), Bullet::kContactTest);
    // A collision mask of 0 lets contacts be reported without the physics pushing bullet or fish
    // aside.
    EXPECT_EQ(body->getCollisionBitmask(), 0u);
}

TEST_F(BulletTest, ALockedBulletTurnsFreeWhenItsFishLeavesTheScreen) {
    eng::Node* layer = sea();
    Fish* fish = Fish::create(42, 3);
    // x = 1300 lies beyond the 1280 wide sea. The fish is still in the list, so it is its position
    // that makes the bullet let go.
    fish->setPosition(1300, 700);
    GameDataMgr::putFish(GameDataMgr::getInstance()->m_fishList, fish);
    Bullet* b = pair(layer, 0, {100, 100});
    b->setFishIndex(42);
    b->update(0.01f);
    EXPECT_EQ(b->getFishIndex(), gamemsg::kNoFish);
}

TEST_F(BulletTest, ALockedBulletOpensTheNetsOnReachingItsFish) {
    for (bool flipped : {false, true}) {
        GameDataMgr::getInstance()->m_bViewFlipped = flipped;
        eng::Node* layer = sea();
        Fish* fish = Fish::create(42, 3);
        // In the turned fish layer this fish shows at (1280, 800) - its position.
        fish->setPosition(flipped ? eng::Vec2(1280 - 110, 800 - 120) : eng::Vec2(110, 120));
        GameDataMgr::putFish(GameDataMgr::getInstance()->m_fishList, fish);
        Bullet* b = pair(layer, 0, {100, 100});
        Bullet* twin = b->getBbullet();
        b->setFishIndex(42);
        // The fish is about 22 points away and the bullet may fly 100 in this step. It has to stop
        // on the fish instead of flying past; in the turned view it must first convert the fish's
        // (1170, 680) to (110, 120) on the screen.
        b->update(0.1f);
        EXPECT_EQ(b->getParent(), nullptr) << "flipped " << flipped;
        EXPECT_EQ(twin->getParent(), nullptr);
        EXPECT_NEAR(b->getPositionX(), 110, 1e-3);
        EXPECT_NEAR(b->getPositionY(), 120, 1e-3);
        // The twin is brought to the fish as well, 5 points right of and 2 above the first bullet,
        // so the two nets do not lie exactly on each other.
        EXPECT_NEAR(twin->getPositionX(), 115, 1e-3);
        EXPECT_NEAR(twin->getPositionY(), 122, 1e-3);
        // The next pass uses index 42 again, so this pass's fish has to leave the list first.
        GameDataMgr::clearFishes(GameDataMgr::getInstance()->m_fishList);
        for (Bullet* x : kept)
            x->release();
        kept.clear();
    }
}

// The server's y counts down from the top, so (100, 700) becomes (100, 100). Seen from the other
// side both axes are turned as well, giving 1280 - 100 = 1180 and 700. Fractions are cut off: 800
// - 400.9 = 399.1 becomes 399. Values beyond 16 bits stop at the limit and do not wrap: 800 -
// 90000 becomes -32768.
TEST_F(BulletTest, TheNetIsReportedInServerSpaceFromBothSidesOfTheTable) {
    struct Case {
        eng::Vec2 screen;
        bool flipped;
        int16_t x, y;
    } cases[] = {
        {{100, 700}, false, 100, 100},
        {{100, 700}, true, 1180, 700},
        {{640.9f, 400.9f}, false, 640, 399},
        {{0, 0}, true, 1280, 0},
        {{-40000, 90000}, false, -32768, -32768},
    };
    GameDataMgr::getInstance()->setEnterTime(getsystemtomillisecond() - 1234);
    for (const Case& c : cases) {
        GameDataMgr::getInstance()->m_bViewFlipped = c.flipped;
        const CMD_C_CatchFish r = Bullet::catchRecord(9, c.screen);
        EXPECT_EQ(r.unBulletIndex, 9u);
        EXPECT_EQ(r.nNetX, c.x) << c.screen.x << "," << c.screen.y << " flipped " << c.flipped;
        EXPECT_EQ(r.nNetY, c.y) << c.screen.x << "," << c.screen.y << " flipped " << c.flipped;
        // The record's time is the milliseconds since the enter time, here at least 1234. The
        // upper bound leaves one second for a slow run.
        EXPECT_GE(r.unTime, 1234u);
        EXPECT_LT(r.unTime, 2234u);
    }
}

TEST_F(BulletTest, EachOwnNetTellsTheServerWhereItOpened) {
    connectGameServer();
    eng::Node* layer = sea();
    GameDataMgr::getInstance()->m_bViewFlipped = true;
    // Flying up from (100, 680): each net opens 20 points ahead of its bullet.
    Bullet* b = pair(layer, 0, {100, 680}, true, 77);
    // A different x for the twin makes the two reports distinguishable: turned round, 100 becomes
    // 1180 and 120 becomes 1160.
    b->getBbullet()->setPosition(120, 680);
    b->fallingnet();
    b->getBbullet()->fallingnet();
    // A second call on a bullet whose net is already open must not send another report.
    b->fallingnet();
    ASSERT_TRUE(awaitSent(gamemsg::SUB_C_CATCH_FISH, 2));
    // Further frames run after the two expected messages, so that a surplus third one would have
    // time to arrive and be counted.
    step(1.0f / 60, 10);
    const auto nets = sent(gamemsg::SUB_C_CATCH_FISH);
    ASSERT_EQ(nets.size(), 2u) << "one net per bullet";
    const int16_t xs[] = {1180, 1160};
    for (size_t i = 0; i < nets.size(); ++i) {
        // The record is packed without gaps: a 4 byte bullet index, two 2 byte coordinates at
        // offsets 4 and 6, and a 4 byte time.
        ASSERT_EQ(nets[i].payload.size(), 12u);
        EXPECT_EQ(gametest::u32At(nets[i].payload, 0), 77u);
        EXPECT_EQ(gametest::i16At(nets[i].payload, 4), xs[i]);
        EXPECT_EQ(gametest::i16At(nets[i].payload, 6), 700);
    }
}

TEST_F(BulletTest, OnlyOwnNetsOnTheSeaAreReported) {
    connectGameServer();
    eng::Node* layer = sea();
    Bullet* other = pair(layer, 0, {100, 680}, false);
    other->fallingnet();
    // This bullet is the player's own but was never added to a layer, so the missing parent alone
    // has to keep its net from being reported.
    Bullet* gone = Bullet::create(0);
    gone->setIsSelf(true);
    gone->fallingnet();
    Bullet* own = pair(layer, 0, {300, 300}, true, 5);
    own->getBbullet()->setIsSelf(false); // flies on; only the first net counts here
    own->fallingnet();
    ASSERT_TRUE(awaitSent(gamemsg::SUB_C_CATCH_FISH, 1));
    step(1.0f / 60, 10);
    const auto nets = sent(gamemsg::SUB_C_CATCH_FISH);
    ASSERT_EQ(nets.size(), 1u);
    // Index 5 was given to the last pair alone, so it proves which of the three nets was sent.
    EXPECT_EQ(gametest::u32At(nets[0].payload, 0), 5u);
}

TEST_F(BulletTest, TheNetShowsTheChosenColourAndTheTypesSize) {
    eng::Node* layer = sea();
    Bullet* b = pair(layer, 0, {300, 300});
    b->setNetColor(eng::Color3B(0, 255, 0));
    b->fallingnet();
    Bullet* big = Bullet::create(0);
    big->setType(Bullet::kBigNet);
    big->setPosition(600, 300);
    layer->addChild(big);
    big->fallingnet();
    std::vector<eng::Node*> nets;
    for (eng::Node* child : layer->getChildren())
        if (child->getTag() != Bullet::kTag) nets.push_back(child);
    ASSERT_EQ(nets.size(), 2u);
    // Scale times content width is the width on the screen, which keeps the check independent of
    // the size of the net's picture. The big type shows one and a half times the normal width.
    EXPECT_NEAR(nets[0]->getScale() * nets[0]->getContentSize().width, Bullet::kNetWidth, 1e-2);
    EXPECT_NEAR(nets[1]->getScale() * nets[1]->getContentSize().width, Bullet::kNetWidth * 1.5f, 1e-2);
    EXPECT_NEAR(nets[0]->getPositionY(), 320, 1e-3) << "20 points ahead";
    EXPECT_EQ(nets[0]->getLocalZOrder(), 1);
    ASSERT_EQ(nets[0]->getChildrenCount(), 1u);
    // The chosen colour is carried by the net's single child, not read from the net node itself.
    EXPECT_EQ(nets[0]->getChildren()[0]->getColor(), eng::Color3B(0, 255, 0));
}

TEST_F(BulletTest, AFreeBulletTouchesAFishButALockedOnePassesThrough) {
    struct Case {
        bool locked;
        int contacts;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        eng::Node* layer = sea();
        auto* world = eng::PhysicsWorld::forNode(layer);
        ASSERT_NE(world, nullptr);
        int contacts = 0;
        auto* listener = eng::EventListenerPhysicsContact::create();
        // The engine may name the two bodies in either order, so both are accepted. Returning
        // false asks for no collision response; the test needs the count alone.
        listener->onContactBegin = [&](eng::PhysicsContact& contact) {
            const int a = contact.getNodeA()->getTag(), b = contact.getNodeB()->getTag();
            EXPECT_TRUE((a == Fish::kTag && b == Bullet::kTag) || (a == Bullet::kTag && b == Fish::kTag));
            ++contacts;
            return false;
        };
        world->addContactListener(listener);
        // 100 points in 100000 ms is about a thousandth of a point per millisecond, so the fish
        // practically stays on the bullet during the few frames.
        Fish* fish = Fish::create(fishRecord(7, 4, {line({600, 400}, {700, 400}, 100000)}));
        fish->setPosition(600, 400);
        layer->addChild(fish);
        fish->initphysicsBody();
        Bullet* b = Bullet::create(90);
        b->setType(Bullet::kNormal);
        if (c.locked) b->setFishIndex(99);
        b->setPosition(600, 400);
        // Besides holding the bullet still, this keeps the lock: no fish 99 exists, and an update
        // would notice that and turn the bullet free.
        b->unscheduleUpdate();
        layer->addChild(b);
        step(1.0f / 60, 2);
        world->step(1.0f / 60);
        EXPECT_EQ(contacts, c.contacts) << "locked " << c.locked;
        // The listener refers to a counter that ends with this pass, so it has to be removed
        // before the next one.
        world->removeContactListener(listener);
    }
}

// The service takes a shot's two nets as one pair only within its reach of each other. A pair that meets
// a corner splits: one bullet bounces off the top, its twin off the side, each net opens ahead of its own
// bullet, and the first to leave again opens both while the other is still a frame's flight behind.
// Shots from every lower seat at every fifth of a degree, at the table's speed and twice it, fly to their
// end: each pair's nets stay within the reach.
TEST_F(BulletTest, TheNetsOfEveryFreeShotStayWithinTheServicesPairReach) {
    GameDataMgr::getInstance()->sceneData().nBulletSpeed = 24000; // the service's own: 600 points a second
    setViewSize(1152, 648); // a wide phone's screen: its height stretches the most into the service's
    eng::Node* layer = sea();
    double farthest = 0;
    for (uint16_t chair = 3; chair <= 5; ++chair) {
        Cannon* cannon = Cannon::create();
        cannon->initwithUser(addUser(kOwnID + chair, chair, 1000000));
        cannon->setPosition(CannonLayer::seatPosition(cannon->getPos()));
        layer->addChild(cannon);
        for (int32_t type : {Bullet::kNormal, Bullet::kFast})
            for (int fifth = -449; fifth <= 449; ++fifth) {
                const float angle = static_cast<float>(fifth) / 5;
                cannon->setCannonType(type == Bullet::kFast ? kCannonFast : kCannonNormal, 60);
                cannon->getFort()->setRotation(angle);
                ASSERT_TRUE(cannon->productbullet(false, gamemsg::kNoFish, eng::Color3B::RED));
                std::vector<Bullet*> flying;
                for (eng::Node* child : layer->getChildren())
                    if (auto* b = dynamic_cast<Bullet*>(child)) flying.push_back(b);
                ASSERT_EQ(flying.size(), 2u);
                for (int frame = 0; frame < 600 && flying[0]->getParent(); ++frame)
                    for (Bullet* b : flying)
                        if (b->getParent()) b->nomalupdate(1.0f / 60);
                std::vector<eng::Vec2> nets;
                for (eng::Node* child : std::vector<eng::Node*>(layer->getChildren()))
                    if (child != cannon) {
                        nets.push_back(GameDataMgr::convertCoordinateSystem(child->getPosition(),
                                                                            GameDataMgr::kToServer, false));
                        child->removeFromParent();
                    }
                ASSERT_EQ(nets.size(), 2u) << "chair " << chair << ", " << angle << "°";
                const double apart = nets[0].distance(nets[1]);
                farthest = std::max(farthest, apart);
                EXPECT_LE(apart, server::Sea::kPairReach)
                    << "chair " << chair << ", type " << type << ", " << angle << "°";
            }
        cannon->removeFromParent();
    }
    std::cout << "[ figures  ] nets of a pair at most " << farthest << " apart" << std::endl;
}
