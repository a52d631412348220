// Fish on their paths: the Bézier points, the segments' boundaries, a late start, the path's rotation
// and offset, the facing, the end of a path, the fast move to the nearest corner, death, and the body
// with the glow and badge of king and bomb fish.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ActorFixture.h"
#include "DataMgrSrc/GameDataMgr.h"
#include "common/QVHelpers.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/physics/PhysicsBody.h"
#include "game/Fish.h"
#include "server/game/Sea.h"

using gametest::ActorTest;

namespace {

// Path rotations (fRotation, RotatePoint) are given in radians, while the node rotations read back
// by getRotation are in degrees.
constexpr float kPi = 3.14159265358979f;

// The fish go into the live list of the shared GameDataMgr, keyed by index. A test that shows
// several fish therefore gives each its own index, or live() could not tell them apart.
class FishTest : public ActorTest {
protected:
    // A fish whose appear time lies `lateMs` in the past (negative: in the future), shown in `layer`.
    Fish* show(const CMD_S_FishCreate& record, eng::Node* layer, int64_t lateMs = -100000) {
        Fish* fish = Fish::create(record);
        GameDataMgr* game = GameDataMgr::getInstance();
        // A fish appears at enter time + create time + delay, so taking all three off the present
        // clock puts the appear time exactly lateMs ago. The default of -100000 puts it 100 s
        // ahead: the path then starts at 0 ms and moves only by the updates a test makes.
        game->setEnterTime(getsystemtomillisecond() - lateMs - record.unCreateTime - record.unAppearDelay);
        fish->dealproductime();
        fish->initAnim();
        // The fish type doubles as the z-order; the glow test relies on this when it expects a
        // type 3 glow at order 3.
        if (layer) layer->addChild(fish, record.nFishType);
        fish->initphysicsBody();
        GameDataMgr::putFish(game->m_fishList, fish);
        return fish;
    }
    static bool live(int32_t index) { return GameDataMgr::getInstance()->m_fishList.count(index) == 1; }
};

// The game's millisecond clock and the director's frame clock, both moved by hand.
struct HandClock {
    // 5,000,000,000 does not fit in 32 bits (at most 4,294,967,295), so a time cut short anywhere
    // on the way would show up as a wrong position.
    int64_t ms = 5'000'000'000;
    HandClock() {
        setMillisecondClock([this] { return ms; });
        eng::Director::getInstance()->setClock([this] { return static_cast<double>(ms) / 1000; });
        eng::Director::getInstance()->mainLoop(); // the frame clock starts here
    }
    // Both clock functions hold a pointer to this object, so they must be taken out before it
    // goes. Tests declare the clock inside their case loop, which gives each case a fresh start at
    // the same time.
    ~HandClock() {
        setMillisecondClock(nullptr);
        eng::Director::getInstance()->setClock(nullptr);
    }
    // One frame as long as the clock moved.
    void frame(int64_t advanceMs) {
        // The clock moves before the loop runs, because the director measures the frame as the
        // difference from the last reading.
        ms += advanceMs;
        eng::Director::getInstance()->mainLoop();
    }
};

// The tolerance holds for x and y separately, not for the distance between the points.
void expectNear(eng::Vec2 got, eng::Vec2 want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

} // namespace

TEST_F(FishTest, ASegmentBeginsAtItsBeginPointAndEndsAtItsEndPoint) {
    // The initialiser's order is begin, end, two control points, duration in ms. The second case
    // has control points far from the curve's ends, which must have no pull at t = 0 and t = 1;
    // the third begins and ends at the same point.
    struct Case {
        tagBezierPoint segment;
    } cases[] = {
        {line({0, 0}, {1280, 800}, 1000)},
        {{{-100.5, 33.25}, {900.75, -50}, {2000, 2000}, {-700, 400}, 5000}},
        {{{640, 400}, {640, 400}, {0, 0}, {1280, 800}, 1}},
    };
    for (const Case& c : cases) {
        const tagBezierPoint& s = c.segment;
        expectNear(Fish::PointOnCubicBezier(s, 0), eng::Vec2(s.BeginPoint.x, s.BeginPoint.y), 1e-3f, "t = 0");
        expectNear(Fish::PointOnCubicBezier(s, 1), eng::Vec2(s.EndPoint.x, s.EndPoint.y), 1e-3f, "t = 1");
    }
    // Between them the curve follows its control points: a straight line with evenly spaced keys is
    // walked evenly.
    expectNear(Fish::PointOnCubicBezier(line({0, 0}, {300, 600}, 1000), 0.5f), {150, 300}, 1e-3f, "middle");
}

TEST_F(FishTest, ASegmentIsLeftOnlyOnceItsTimeIsExceeded) {
    eng::Node* layer = sea();
    // The second segment starts well away from the end of the first, so the position alone tells
    // which segment the fish is on.
    Fish* fish =
        show(fishRecord(1, 2, {line({0, 0}, {100, 0}, 1000), line({500, 500}, {600, 500}, 1000)}), layer);
    ASSERT_EQ(fish->getElapsedTime(), 0);
    // This brings the elapsed time to exactly 1000 of 1000 ms. The limit is reached but not
    // exceeded, so the fish stays on segment 0, and server y 0 becomes screen y 800.
    fish->update(1.0f);
    EXPECT_EQ(fish->getSegmentIndex(), 0);
    EXPECT_EQ(fish->getElapsedTime(), 1000);
    expectNear(fish->getPosition(), {100, 800}, 1e-2f, "the end of the first segment at t = 1");
    // Now 1001 ms exceed the 1000, and the 1 ms left over is carried into the next segment: x =
    // 500 + 100 * 1 / 1000 = 500.1, y = 800 - 500 = 300.
    fish->update(0.001f);
    EXPECT_EQ(fish->getSegmentIndex(), 1);
    EXPECT_EQ(fish->getElapsedTime(), 1);
    expectNear(fish->getPosition(), {500.1f, 300}, 1e-2f, "1 ms into the second segment");
}

TEST_F(FishTest, FramesAddUpToTheClockThoughEachCountsWholeMilliseconds) {
    eng::Node* layer = sea();
    Fish* fish = show(fishRecord(1, 2, {line({0, 0}, {100, 0}, 10000)}), layer);
    // A frame is 16.67 ms. Cutting each to 16 would give 960 ms after 60 frames and rounding each
    // to 17 would give 1020, both outside the tolerance, so the fraction has to be carried from
    // frame to frame.
    for (int i = 0; i < 60; ++i)
        fish->update(1.0f / 60);
    EXPECT_NEAR(static_cast<double>(fish->getElapsedTime()), 1000, 1);
}

TEST_F(FishTest, AFishShownLateStartsWhereItShouldAlreadyBe) {
    eng::Node* layer = sea();
    Fish* fish = show(fishRecord(1, 2, {line({0, 400}, {1000, 400}, 10000)}), layer, 3000);
    EXPECT_GE(fish->getElapsedTime(), 3000);
    // The real clock runs on between setting the enter time and reading the elapsed time, so up to
    // 200 ms are allowed. At 1000 pixels in 10 s that is 20 pixels, the tolerance used for x
    // below.
    EXPECT_LT(fish->getElapsedTime(), 3200);
    // A frame of no length places the fish without moving it on: 3000 of 10000 ms along 1000
    // pixels is x = 300.
    fish->update(0);
    EXPECT_NEAR(fish->getPositionX(), 300, 20);
}

TEST_F(FishTest, AfterOneLongFrameAFishIsWhereTheClockAndTheServerSayItIs) {
    // A stall of two seconds reaches the fish as one frame of two seconds: it walks as far along its
    // path, across segments when it must, and stands where the game server reckons it.
    struct Case {
        const char* what;
        std::vector<tagBezierPoint> path;
        int64_t lateMs;
        float rotation = 0;
        int16_t offsetX = 0, offsetY = 0;
    } cases[] = {
        {"within a segment", {line({100, 400}, {1200, 400}, 10000)}, 0},
        {"across segments",
         {line({100, 100}, {400, 100}, 500),
          line({400, 100}, {400, 600}, 700),
          {{400, 600}, {900, 700}, {500, 200}, {800, 300}, 1500},
          line({900, 700}, {1200, 700}, 4000)},
         300},
        {"turned and moved",
         {line({100, 300}, {600, 300}, 1000), line({600, 300}, {600, 700}, 3000)},
         100,
         0.5f,
         40,
         -30},
    };
    eng::Node* layer = sea();
    int index = 0;
    for (const Case& c : cases) {
        HandClock clock;
        CMD_S_FishCreate record = fishRecord(++index, 2, c.path);
        record.fRotation = c.rotation;
        record.nOffsetX = c.offsetX;
        record.nOffsetY = c.offsetY;
        Fish* fish = show(record, layer, c.lateMs);
        clock.frame(2000);
        const int64_t ms = clock.ms - fish->getAppearTime();
        // Checks the set-up before the comparison: if the appear time were off, fish and server
        // could still agree on a moment the case did not mean.
        ASSERT_EQ(ms, c.lateMs + 2000);
        const auto server = server::Sea::position(record, ms);
        ASSERT_TRUE(server.has_value()) << c.what;
        // The server counts y downwards from the top of its 800 high area, the screen upwards,
        // hence 800 - y.
        expectNear(fish->getPosition(), {static_cast<float>(server->x), static_cast<float>(800 - server->y)},
                   0.05f, c.what);
        EXPECT_TRUE(live(index)) << c.what;
    }
}

TEST_F(FishTest, AFishWhosePathEndedDuringALongFrameLeavesAsItWouldHave) {
    // The path (1.5 s) ends inside the frame: the fish leaves the live fish and loses its body at
    // once, stands at its path's end and is as far into its one-second fading as the time says.
    struct Case {
        int64_t overMs;
        bool stillFading;
    } cases[] = {{300, true}, {1000, false}, {60000, false}};
    eng::Node* layer = sea();
    int index = 0;
    for (const Case& c : cases) {
        HandClock clock;
        Fish* fish = show(
            fishRecord(++index, 2, {line({100, 400}, {600, 400}, 500), line({600, 400}, {900, 100}, 1000)}),
            layer, 0);
        // The layer lets go of the fish when the fading ends, and the test still reads it
        // afterwards. The extra reference keeps it alive until the release below.
        fish->retain();
        clock.frame(1500 + c.overMs);
        EXPECT_FALSE(live(index)) << c.overMs;
        EXPECT_EQ(eng::getPhysicsBody(fish), nullptr);
        expectNear(fish->getPosition(), {900, 700}, 1e-2f, "the end of the path");
        // 300 ms past the end leaves 255 * 0.7 = 178.5. The overrun is capped at 1000 ms, so
        // longer ones expect 0 and not a negative opacity; the tolerance covers rounding to a
        // whole number.
        EXPECT_NEAR(fish->getOpacity(), 255 * (1 - std::min<int64_t>(c.overMs, 1000) / 1000.0), 1.5)
            << c.overMs;
        // The long frame itself does not settle whether the fish has gone. One short frame later a
        // fade that was already over has removed the fish, while the 300 ms case is only at 316
        // ms.
        clock.frame(16);
        EXPECT_EQ(fish->getParent() == layer, c.stillFading) << c.overMs;
        clock.frame(1000);
        EXPECT_EQ(fish->getParent(), nullptr) << c.overMs;
        fish->release();
    }
}

TEST_F(FishTest, AFishIsDueOnceTheClockReachesItsAppearTime) {
    CMD_S_FishCreate record = fishRecord(1, 2, {line({0, 0}, {100, 0}, 1000)});
    record.unCreateTime = 4000;
    record.unAppearDelay = 1000;
    Fish* fish = Fish::create(record);
    EXPECT_FALSE(fish->isCanAddtoScene()) << "no appear time yet";
    // The fish appears 4000 + 1000 = 5000 ms after the enter time, so 4000 ms after it there is
    // still a second to wait, which leaves room for the real clock running on.
    GameDataMgr::getInstance()->setEnterTime(getsystemtomillisecond() - 4000);
    fish->dealproductime();
    EXPECT_EQ(fish->getAppearTime(), GameDataMgr::getInstance()->getEnterTime() + 5000);
    EXPECT_FALSE(fish->isCanAddtoScene());
    // Puts the appear time exactly at the present: a fish is due when the clock equals its time,
    // not only once it is past. dealproductime has to run again to take in the new enter time.
    GameDataMgr::getInstance()->setEnterTime(getsystemtomillisecond() - 5000);
    fish->dealproductime();
    EXPECT_TRUE(fish->isCanAddtoScene());
}

TEST_F(FishTest, ThePathIsTurnedAboutItsFirstBeginPointThenMoved) {
    // The arguments are the centre, the angle in radians and the point to turn. A positive angle
    // leads from +x towards +y, so a quarter turn takes (200, 100) to (100, 200).
    expectNear(Fish::RotatePoint({100, 100}, kPi, {200, 100}), {0, 100}, 1e-3f, "half a turn");
    expectNear(Fish::RotatePoint({100, 100}, kPi / 2, {200, 100}), {100, 200}, 1e-3f, "a quarter");
    expectNear(Fish::RotatePoint({5, 5}, 0, {7, 9}), {7, 9}, 1e-6f, "none");

    eng::Node* layer = sea();
    CMD_S_FishCreate record =
        fishRecord(1, 2, {line({100, 100}, {300, 100}, 1000), line({300, 100}, {300, 300}, 1000)});
    record.fRotation = kPi;
    record.nOffsetX = 10;
    record.nOffsetY = 20;
    Fish* fish = show(record, layer);
    fish->update(0.5f);
    // (200, 100) turned about (100, 100) is (0, 100); the offset makes it (10, 120); on screen y is up.
    expectNear(fish->getPosition(), {10, 680}, 1e-2f, "first segment");
    // 1500 ms in all, so the fish is 500 ms into the second segment, at its middle (300, 200)
    // before the turn.
    fish->update(1.0f);
    // The second segment turns about the first segment's begin point too: (300, 200) -> (-100, 0).
    expectNear(fish->getPosition(), {-90, 780}, 1e-2f, "second segment");
}

TEST_F(FishTest, TheFishFacesTheWayItSwims) {
    // What counts is the movement on screen: going right, or straight up or down, sets the flip,
    // and going left clears it. With the view flipped, server right is screen left, which is why
    // the first four rows swap their results.
    struct Case {
        eng::Vec2 from, to;
        bool viewFlipped;
        bool flipped;
    } cases[] = {
        {{600, 400}, {700, 400}, false, true}, {{600, 400}, {500, 400}, false, false},
        {{600, 400}, {700, 400}, true, false}, {{600, 400}, {500, 400}, true, true},
        {{600, 400}, {600, 100}, false, true}, {{600, 400}, {600, 700}, true, true},
    };
    eng::Node* layer = sea();
    int index = 0;
    for (const Case& c : cases) {
        GameDataMgr::getInstance()->m_bViewFlipped = c.viewFlipped;
        Fish* fish = show(fishRecord(++index, 2, {line(c.from, c.to, 1000)}), layer);
        fish->update(0.1f);
        // The first update brings the fish onto its path, so it takes a second one before the last
        // and the new position both lie on the path and give its direction.
        fish->update(0.1f);
        EXPECT_EQ(fish->isFlippedX(), c.flipped)
            << "from (" << c.from.x << "," << c.from.y << ") to (" << c.to.x << "," << c.to.y
            << ") view flipped " << c.viewFlipped;
        // The rotation points from the last position to the new one.
        EXPECT_NEAR(fish->getRotation(),
                    GameDataMgr::getAngleByTwoPoint(fish->getPosition(), fish->getPreviousPosition()), 1e-3f);
    }
    // Swimming straight up the screen (server y falling) turns the fish to 0 degrees.
    GameDataMgr::getInstance()->m_bViewFlipped = false;
    Fish* up = show(fishRecord(99, 2, {line({600, 400}, {600, 100}, 1000)}), layer);
    up->update(0.1f);
    up->update(0.1f);
    EXPECT_NEAR(up->getRotation(), 0, 1e-3f);
}

TEST_F(FishTest, APathOfNoSegmentsEndsOnTheFirstFrame) {
    eng::Node* layer = sea();
    Fish* fish = show(fishRecord(5, 2, {}), layer);
    fish->retain();
    ASSERT_TRUE(live(5));
    // With no segment to walk, one frame is enough to end the path: the fish leaves the live list
    // and loses its body at once, but remains a child of the layer for the one-second fading.
    step();
    EXPECT_FALSE(live(5));
    EXPECT_EQ(eng::getPhysicsBody(fish), nullptr);
    EXPECT_EQ(fish->getParent(), layer) << "it fades first";
    advance(1.2f);
    EXPECT_EQ(fish->getParent(), nullptr);
    fish->release();
}

TEST_F(FishTest, APathThatRunsOutFadesTheFishAway) {
    eng::Node* layer = sea();
    Fish* fish = show(fishRecord(5, 2, {line({0, 0}, {100, 0}, 200), line({100, 0}, {200, 0}, 200)}), layer);
    fish->retain();
    // 300 ms is 100 ms into the second of two 200 ms segments. The next 0.2 s passes the total of
    // 400 ms, and 1.2 s more outlasts the one-second fading.
    advance(0.3f);
    EXPECT_TRUE(live(5));
    EXPECT_EQ(fish->getSegmentIndex(), 1);
    advance(0.2f);
    EXPECT_FALSE(live(5));
    advance(1.2f);
    EXPECT_EQ(fish->getParent(), nullptr);
    fish->release();
}

TEST_F(FishTest, AClaimOfMoreSegmentsThanTheRecordHoldsStopsAtTheTenth) {
    eng::Node* layer = sea();
    CMD_S_FishCreate record = fishRecord(5, 2, {});
    record.nBezierCount = 1000;
    // Fills all places the record has, so the walk has valid segments up to the tenth and can only
    // be stopped there by the corrected count.
    for (auto& s : record.TBezierPoint)
        s = line({0, 0}, {10, 0}, 10);
    Fish* fish = show(record, layer);
    EXPECT_EQ(fish->getFishData().nBezierCount, 10);
    // Ten segments of 10 ms last 100 ms, so a frame of 10 s runs past them all, and a walk that
    // followed the claimed 1000 would go on beyond the array.
    fish->update(10.0f);
    EXPECT_FALSE(live(5));
}

TEST_F(FishTest, ASegmentWithoutDurationGivesItsEndPoint) {
    eng::Node* layer = sea();
    Fish* fish = show(fishRecord(5, 2, {line({0, 0}, {100, 0}, 0), line({100, 0}, {200, 0}, 1000)}), layer);
    // 0 ms elapsed does not exceed a duration of 0, so the fish stays on segment 0, where elapsed
    // / duration would be 0 / 0. It gets the end point (100, 0) instead, which is (100, 800) on
    // screen.
    fish->update(0);
    EXPECT_EQ(fish->getSegmentIndex(), 0);
    expectNear(fish->getPosition(), {100, 800}, 1e-3f, "no division by a zero duration");
}

TEST_F(FishTest, AFastMoveLeavesByTheNearestCorner) {
    // The exits lie 200 outside a 1280 x 800 view: x is -200 or 1480, y is -200 or 1000. The first
    // case is the exact centre, equally far from all four, and the tie goes to the lower left.
    struct Case {
        eng::Vec2 at, exit;
    } cases[] = {
        {{640, 400}, {-200, -200}}, {{100, 100}, {-200, -200}},  {{1000, 100}, {1480, -200}},
        {{100, 700}, {-200, 1000}}, {{1000, 700}, {1480, 1000}},
    };
    eng::Node* layer = sea();
    for (const Case& c : cases) {
        Fish* fish = Fish::create(fishRecord(1, 2, {line({0, 0}, {100, 0}, 1000)}));
        fish->setPosition(c.at);
        layer->addChild(fish);
        fish->retain();
        fish->setFastMove();
        EXPECT_NEAR(fish->getRotation(), GameDataMgr::getAngleByTwoPoint(c.exit, c.at), 1e-3f);
        // Two seconds cover the whole move, and the fish is still in the layer at its exit; the
        // removal comes only in the 0.6 s after that.
        advance(2.0f);
        expectNear(fish->getPosition(), c.exit, 1,
                   "from (" + std::to_string(c.at.x) + "," + std::to_string(c.at.y) + ")");
        EXPECT_EQ(fish->getParent(), layer);
        advance(0.6f);
        EXPECT_EQ(fish->getParent(), nullptr);
        fish->release();
    }
}

TEST_F(FishTest, AFastMoveOffTheScreenOnlyFades) {
    eng::Node* layer = sea();
    Fish* fish = Fish::create(fishRecord(1, 2, {line({0, 0}, {100, 0}, 1000)}));
    // The fish is never given a position, so it still stands at kHiddenAt, outside the view.
    // Without a move it is gone after 0.6 s, where the fish above needed more than 2 s.
    layer->addChild(fish);
    fish->retain();
    fish->setFastMove();
    advance(0.6f);
    expectNear(fish->getPosition(), {Fish::kHiddenAt, Fish::kHiddenAt}, 1e-3f, "stays where it was");
    EXPECT_EQ(fish->getParent(), nullptr);
    fish->release();
}

TEST_F(FishTest, ACaughtFishLeavesTheSeaAfterItsDeath) {
    loadSheets();
    eng::Node* layer = sea();
    for (uint8_t type : {uint8_t(3), uint8_t(18)}) {
        // The type serves as index too, which keeps the two fish apart in the live list. The path
        // lasts 100 s, so leaving the layer within 1.5 s can only come from the death.
        Fish* fish = show(fishRecord(type, type, {line({100, 400}, {1200, 400}, 100000)}), layer);
        fish->retain();
        step();
        fish->deadDeal();
        EXPECT_FALSE(live(type));
        EXPECT_EQ(eng::getPhysicsBody(fish), nullptr);
        EXPECT_FALSE(fish->isMoving());
        advance(1.5f);
        EXPECT_EQ(fish->getParent(), nullptr) << "type " << int(type);
        fish->release();
    }
}

TEST_F(FishTest, TheBodyComesFromTheTypesOutline) {
    eng::Node* layer = sea();
    Fish* fish = show(fishRecord(1, 4, {line({100, 400}, {1200, 400}, 10000)}), layer);
    eng::PhysicsBody* body = eng::getPhysicsBody(fish);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getCategoryBitmask(), Fish::kCategory);
    EXPECT_EQ(body->getContactTestBitmask(), Fish::kContactTest);
    // With no collision bits the fish is not pushed about by what it meets; the contact test bits
    // are what get a hit reported.
    EXPECT_EQ(body->getCollisionBitmask(), 0u);
    EXPECT_FALSE(body->isGravityEnabled());
    EXPECT_EQ(fish->getGlow(), nullptr);
    EXPECT_EQ(fish->getBadge(), nullptr);
    EXPECT_EQ(fish->getTag(), Fish::kTag);
}

TEST_F(FishTest, KingAndBombFishWearAGlowAndABadge) {
    loadSheets();
    eng::Node* layer = sea();
    // Each row sets just one of the two flags. The badge's frame name carries the fish type, 3
    // here, as well as its kind.
    struct Case {
        uint8_t king, bomb;
        eng::Color3B glow;
        const char* badge;
    } cases[] = {{1, 0, eng::Color3B::YELLOW, "fish_3_yd_crown.png"},
                 {0, 1, eng::Color3B::RED, "fish_3_bomb_0.png"}};
    int index = 0;
    for (const Case& c : cases) {
        CMD_S_FishCreate record = fishRecord(++index, 3, {line({100, 400}, {1200, 400}, 10000)});
        record.bKing = c.king;
        record.bBomb = c.bomb;
        Fish* fish = show(record, layer);
        ASSERT_NE(fish->getGlow(), nullptr) << c.badge;
        // The glow hangs in the layer beside the fish, not under it, so it does not inherit the
        // fish's movement and has to be moved, turned and removed by itself. The badge is a child
        // of the fish.
        EXPECT_EQ(fish->getGlow()->getParent(), layer);
        EXPECT_EQ(fish->getGlow()->getLocalZOrder(), 3);
        EXPECT_EQ(fish->getGlow()->getColor(), c.glow);
        EXPECT_FLOAT_EQ(fish->getGlow()->getScale(), 1.5f);
        EXPECT_GE(fish->getGlow()->getChildrenCount(), c.bomb ? 2u : 1u);
        ASSERT_NE(fish->getBadge(), nullptr);
        EXPECT_EQ(fish->getBadge()->getParent(), fish);
        EXPECT_TRUE(fish->getBadge()->isFrameDisplayed(
            eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(c.badge)));
        step();
        // The glow keeps to the fish, turned and facing with it.
        expectNear(fish->getGlow()->getPosition(), fish->getPosition(), 1e-3f, "glow follows");
        EXPECT_FLOAT_EQ(fish->getGlow()->getRotation(), fish->getRotation());
        EXPECT_EQ(fish->getGlow()->isFlippedX(), fish->isFlippedX());
        EXPECT_EQ(fish->getBadge()->isFlippedX(), fish->isFlippedX());
        // After the death getGlow returns null, so the test keeps its own pointer and a reference
        // to see that the glow has really left the layer.
        eng::Sprite* glow = fish->getGlow();
        glow->retain();
        fish->deadDeal();
        EXPECT_EQ(fish->getGlow(), nullptr);
        EXPECT_EQ(fish->getBadge(), nullptr);
        EXPECT_EQ(glow->getParent(), nullptr);
        glow->release();
    }
}
