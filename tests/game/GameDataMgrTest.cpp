// The game state: the two coordinate spaces on both sides of the table, the angle helper, the net
// colours, the auto-lock target, the body outline reader, the guarded views of the scene record and the
// values of a record no table can use.
#include <fish_art/ArtDir.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "DataMgrSrc/GameDataMgr.h"
#include "GameFixture.h"
#include "engine/physics/PhysicsBody.h"
#include "game/Bullet.h"
#include "game/Cannon.h"
#include "game/Fish.h"

using gametest::GameTest;

namespace {

// One row of the conversion table: the visible area the point is read on, the point, the mode,
// whether the view is turned round, and the point expected back.
struct ConvertCase {
    float w, h;
    eng::Vec2 in;
    int mode;
    bool flipped;
    eng::Vec2 out;
};

class GameStateTest : public GameTest {
protected:
    void visible(float w, float h) { setViewSize(w, h); }
    // Hands the fish to the live map through putFish, which takes its own reference, so the
    // returned pointer stays good while the fish is in m_fishList. The position is in screen
    // coordinates.
    Fish* liveFish(int32_t index, int32_t type, eng::Vec2 at) {
        Fish* fish = Fish::create(index, type);
        fish->setPosition(at);
        GameDataMgr::putFish(GameDataMgr::getInstance()->m_fishList, fish);
        return fish;
    }
};

} // namespace

// The server's sea is 1280 by 800 with y counted the other way from the screen's. On a 1152 by 648
// view, server (640, 200) scales to x 640 * 1152 / 1280 = 576 and y 200 * 648 / 800 = 162, which
// turned up is 648 - 162 = 486. Flipped, both axes are mirrored: 1152 - 576 = 576 and 648 - 486 =
// 162.
TEST_F(GameStateTest, CoordinatesOnBothSidesOfTheTable) {
    const ConvertCase cases[] = {
        // Screen to server on a visible area of the server's size.
        {1280, 800, {640, 400}, GameDataMgr::kToServer, false, {640, 400}},
        {1280, 800, {640, 400}, GameDataMgr::kToServer, true, {640, 400}},
        {1280, 800, {0, 0}, GameDataMgr::kToServer, false, {0, 800}},
        {1280, 800, {0, 0}, GameDataMgr::kToServer, true, {1280, 0}},
        {1280, 800, {100, 700}, GameDataMgr::kToServer, false, {100, 100}},
        {1280, 800, {100, 700}, GameDataMgr::kToServer, true, {1180, 700}},
        // Server to screen on the design area: scaled, y turned up, and turned round when flipped.
        {1152, 648, {0, 0}, GameDataMgr::kToScreen, false, {0, 648}},
        {1152, 648, {0, 0}, GameDataMgr::kToScreen, true, {1152, 0}},
        {1152, 648, {1280, 800}, GameDataMgr::kToScreen, false, {1152, 0}},
        {1152, 648, {640, 200}, GameDataMgr::kToScreen, false, {576, 486}},
        {1152, 648, {640, 200}, GameDataMgr::kToScreen, true, {576, 162}},
        {1152, 648, {576, 486}, GameDataMgr::kToServer, false, {640, 200}},
        {1152, 648, {576, 162}, GameDataMgr::kToServer, true, {640, 200}},
        // Other modes.
        {1152, 648, {300, 300}, 2, false, {0, 0}},
        {1152, 648, {300, 300}, -1, true, {0, 0}},
    };
    for (const ConvertCase& c : cases) {
        // The conversion takes no size argument and works from the current view, so the size has
        // to be set before each call.
        visible(c.w, c.h);
        const eng::Vec2 got = GameDataMgr::convertCoordinateSystem(c.in, c.mode, c.flipped);
        EXPECT_NEAR(got.x, c.out.x, 1e-3) << c.w << "x" << c.h << " (" << c.in.x << "," << c.in.y << ") mode "
                                          << c.mode << " flipped " << c.flipped;
        EXPECT_NEAR(got.y, c.out.y, 1e-3) << c.w << "x" << c.h << " (" << c.in.x << "," << c.in.y << ") mode "
                                          << c.mode << " flipped " << c.flipped;
    }
}

// Both directions must use the same size and the same flip, or the errors would not cancel. The
// two wide sizes scale x and y by different factors, 0.9 and 0.81 on 1152 by 648, so a mixed-up
// axis shows here. The tolerance is wider than in the table above because two float scalings add
// up their rounding.
TEST_F(GameStateTest, APointToTheServerAndBackIsThePoint) {
    for (const eng::Size size : {eng::Size(1280, 800), eng::Size(1152, 648), eng::Size(1366, 768)}) {
        visible(size.width, size.height);
        for (bool flipped : {false, true})
            for (const eng::Vec2 p : {eng::Vec2(0, 0), eng::Vec2(17.5f, 600), eng::Vec2(1100, 33)}) {
                const eng::Vec2 server =
                    GameDataMgr::convertCoordinateSystem(p, GameDataMgr::kToServer, flipped);
                const eng::Vec2 back =
                    GameDataMgr::convertCoordinateSystem(server, GameDataMgr::kToScreen, flipped);
                EXPECT_NEAR(back.x, p.x, 1e-2) << size.width << " flipped " << flipped;
                EXPECT_NEAR(back.y, p.y, 1e-2) << size.width << " flipped " << flipped;
            }
    }
}

// The angle is that of the first point seen from the second, with 0 straight up and clockwise
// positive. (105, 205) from (100, 200) is an offset of (5, 5), hence 45. Left comes out as -90 and
// not 270, and straight down as 180 and not -180.
TEST_F(GameStateTest, AnglesTurnAnUpwardNodeClockwise) {
    const struct {
        eng::Vec2 a, b;
        float degrees;
    } cases[] = {
        {{0, 10}, {0, 0}, 0},     {{10, 0}, {0, 0}, 90},       {{0, -10}, {0, 0}, 180},
        {{-10, 0}, {0, 0}, -90},  {{10, 10}, {0, 0}, 45},      {{105, 205}, {100, 200}, 45},
        {{-10, 10}, {0, 0}, -45}, {{576, 0}, {576, 324}, 180},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(GameDataMgr::getAngleByTwoPoint(c.a, c.b), c.degrees, 1e-3)
            << "(" << c.a.x << "," << c.a.y << ") from (" << c.b.x << "," << c.b.y << ")";
}

// Indexes 0 to 4 have a colour each; whatever else is tried here, above the range or negative,
// gives white.
TEST_F(GameStateTest, NetColours) {
    const struct {
        int index;
        eng::Color3B colour;
    } cases[] = {{0, {0, 0, 255}},   {1, {0, 255, 0}},     {2, {255, 0, 255}},   {3, {255, 0, 0}},
                 {4, {255, 255, 0}}, {5, {255, 255, 255}}, {7, {255, 255, 255}}, {-1, {255, 255, 255}}};
    GameDataMgr* game = GameDataMgr::getInstance();
    for (const auto& c : cases) {
        game->setNetColorIndex(c.index);
        const eng::Color3B got = game->getNetColor();
        EXPECT_TRUE(got == c.colour) << "index " << c.index;
    }
}

// Type decides first and distance to the centre only breaks a tie between equal types. Fish 3 and
// 4 have the highest types, 9 and 12, so either would win if fish off the screen were not left
// out.
TEST_F(GameStateTest, TheLockTargetIsTheHighestTypeOnScreenNearestTheCentre) {
    GameDataMgr* game = GameDataMgr::getInstance();
    EXPECT_EQ(game->selectMaxFish(), GameDataMgr::kNoFish);

    liveFish(1, 3, {20, 20});     // far from the centre (576, 324)
    liveFish(2, 5, {1100, 600});  // anywhere on screen
    liveFish(3, 9, {-40, 300});   // off screen: not a candidate
    liveFish(4, 12, {600, 1000}); // off screen too
    EXPECT_EQ(game->selectMaxFish(), 2);

    liveFish(5, 5, {600, 300}); // the same type, nearer the centre
    EXPECT_EQ(game->selectMaxFish(), 5);
    // Offsets of (24, -24) and (-24, 24) give the same distance, so a fish must be strictly nearer
    // to take over. Otherwise the lock would pass to the later of two equal fish.
    liveFish(6, 5, {552, 348}); // as near as fish 5 (both 33.9 from it): the earlier stays
    EXPECT_EQ(game->selectMaxFish(), 5);

    // The sea has to be empty of higher types first. A search that starts its best type at 0 and
    // asks for a greater one would miss fish 7.
    GameDataMgr::clearFishes(game->m_fishList);
    liveFish(7, 0, {576, 324}); // type 0 counts as a target too
    EXPECT_EQ(game->selectMaxFish(), 7);
}

TEST_F(GameStateTest, TheGameIsEmptiedWhenItsSceneCloses) {
    GameDataMgr* game = GameDataMgr::getInstance();
    // Held by the test as well, so that its reference count can still be read after the game has
    // let go of it.
    eng::RefPtr<Fish> waiting(Fish::create(1, 2));
    GameDataMgr::putFish(game->m_waitFishes, waiting.get());
    liveFish(2, 2, {10, 10});
    game->m_bAutoShoot = game->m_bAutoLock = game->m_bViewFlipped = true;
    game->setNetColorIndex(3);
    game->initgameMessage();
    ASSERT_NE(game->getGameMessage(), nullptr);
    EXPECT_EQ(waiting->getReferenceCount(), 3); // the test, the autorelease pool, the map
    // The count falling from 3 to 2 shows that the map's reference is released, not merely the
    // entry dropped.
    game->clearGameData();
    EXPECT_EQ(waiting->getReferenceCount(), 2);
    EXPECT_TRUE(game->m_waitFishes.empty());
    EXPECT_TRUE(game->m_fishList.empty());
    EXPECT_FALSE(game->m_bAutoShoot || game->m_bAutoLock || game->m_bViewFlipped);
    EXPECT_EQ(game->getGameMessage(), nullptr);
    EXPECT_EQ(game->getNetColorIndex(), 3); // survives from one game to the next
}

TEST_F(GameStateTest, IndexesOutsideTheSceneRecordsArraysAreIgnored) {
    GameDataMgr* game = GameDataMgr::getInstance();
    GameScene scene;
    // Bets run 10, 20 and so on to 60, so each value tells its index: index 2 must read 30 and
    // index 5 must read 60.
    for (size_t i = 0; i < scene.nMultiple.size(); ++i)
        scene.nMultiple[i] = static_cast<int32_t>(10 * (i + 1));
    scene.lScoreOverride[5] = 777;
    // This field is not taken over from the record given to setGameScene: it reads 0 afterwards.
    scene.lSpent = 99;
    scene.nMultipleIndex = 2;
    game->setGameScene(scene);
    EXPECT_EQ(game->getGameScene().lSpent, 0);
    EXPECT_EQ(game->currentBet(), 30);
    EXPECT_EQ(game->betOf(5), 60);
    EXPECT_EQ(game->scoreOverride(5), 777);

    const GameScene before = game->getGameScene();
    // Only the lines of the refused calls below may be counted, so earlier ones are cleared away.
    clearLog();
    EXPECT_EQ(game->betOf(6), 0);
    EXPECT_EQ(game->scoreOverride(6), 0);
    EXPECT_EQ(game->scoreOverride(-1), 0);
    game->clearScoreOverride(6);
    // Each pair has one index out of range and the other valid, so both the chair and the type
    // have to be checked. Valid chairs end at 5 and valid types at 19.
    const struct { int chair, type; } outside[] = {{6, 0}, {-1, 0}, {0, 20}, {0, -1}, {65535, 3}};
    for (const auto& c : outside)
        EXPECT_FALSE(game->addCatch(c.chair, c.type)) << c.chair << "," << c.type;
    // One line for each refused call: one betOf, two scoreOverride, one clearScoreOverride and
    // five addCatch make nine.
    EXPECT_EQ(logLines().size(), 9u);
    // Comparing the written bytes covers every field the record's layout carries at once, so a
    // stray write by a refused call would show wherever it landed.
    EXPECT_EQ(wire::write(gamemsg::kGameScene, before),
              wire::write(gamemsg::kGameScene, game->getGameScene()));

    // The last valid chair and type together, to catch a bound that is one too low. Catches of the
    // same type add up.
    EXPECT_TRUE(game->addCatch(5, 19));
    EXPECT_TRUE(game->addCatch(5, 19));
    EXPECT_EQ(game->catchCount(5, 19), 2u);
    game->clearScoreOverride(5);
    EXPECT_EQ(game->scoreOverride(5), 0);
}

// Speed is held to 1000 to 200000, the interval to 50 to 10000, and a bet to at least 1 with no
// upper limit. The limits themselves pass unchanged and without a line. Each value that is moved
// logs one line: 999 and 49 beside a good bet become 1000 and 50 with two lines.
TEST_F(GameStateTest, ValuesOfTheSceneRecordNoTableCanUseAreHeldToTheNearestOneCanWithALine) {
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t speed, interval, bet;
        int32_t heldSpeed, heldInterval, heldBet;
        size_t lines;
    } cases[] = {
        {16000, 300, 10, 16000, 300, 10, 0},
        {1000, 50, 1, 1000, 50, 1, 0},
        {200000, 10000, kHigh, 200000, 10000, kHigh, 0},
        {0, 0, 0, 1000, 50, 1, 3},
        {-5, -1, -100, 1000, 50, 1, 3},
        {kLow, kLow, kLow, 1000, 50, 1, 3},
        {999, 49, 10, 1000, 50, 10, 2},
        {200001, 10001, 10, 200000, 10000, 10, 2},
        {kHigh, kHigh, 10, 200000, 10000, 10, 2},
    };
    GameDataMgr* game = GameDataMgr::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.interval << " " << c.bet);
        GameScene scene;
        scene.nBulletSpeed = c.speed;
        scene.nFireInterval = c.interval;
        // The other five bets are valid, so the bet adds at most one line to the count, and
        // betOf(0) shows that holding one bet leaves its neighbours alone.
        scene.nMultiple = {10, 10, 10, 10, 10, c.bet};
        clearLog();
        game->setGameScene(scene);
        EXPECT_EQ(game->getGameScene().nBulletSpeed, c.heldSpeed);
        EXPECT_EQ(game->getGameScene().nFireInterval, c.heldInterval);
        EXPECT_EQ(game->betOf(5), c.heldBet);
        EXPECT_EQ(game->betOf(0), 10);
        EXPECT_EQ(logLines().size(), c.lines);
        // What the sea does with it: bullets fly, shots keep a pace.
        eng::RefPtr<Bullet> bullet(Bullet::create(0));
        // A speed of 16000 gives 16000 / 1000 * 25 = 400. An unheld 0 would leave the bullet
        // standing still.
        EXPECT_FLOAT_EQ(bullet->getSpeed(), static_cast<float>(c.heldSpeed) / 1000 * 25);
        eng::RefPtr<Cannon> cannon(Cannon::create());
        // The record counts in milliseconds and the cannon in seconds: 300 becomes 0.3, and the
        // lowest interval, 50, still leaves 0.05 between shots.
        EXPECT_FLOAT_EQ(cannon->ownShotPeriod(), static_cast<float>(c.heldInterval) / 1000);
    }
}

// --- body outlines ---

namespace {

// Three bodies: one with two polygons and a second fixture that must be ignored, one whose polygon
// list has no key and holds an unreadable point, and one without fixtures. The metadata entry
// stands beside the bodies and is no body itself.
const char* const kOutline = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>metadata</key>
  <dict><key>format</key><integer>1</integer></dict>
  <key>bodies</key>
  <dict>
    <key>test_square</key>
    <dict>
      <key>anchorpoint</key><string>{ 0.5,0.5 }</string>
      <key>fixtures</key>
      <array>
        <dict>
          <key>density</key><real>2</real>
          <key>polygons</key>
          <array>
            <array><string>{ -10.0000,-10.0000 }</string><string>{ 10.0000,-10.0000 }</string>
                   <string>{ 10.0000,10.0000 }</string><string>{ -10.0000,10.0000 }</string></array>
            <array><string>{ 10.0000,0.0000 }</string><string>{ 30.0000,0.0000 }</string>
                   <string>{ 20.0000,15.5000 }</string></array>
          </array>
        </dict>
        <dict>
          <key>polygons</key>
          <array><array><string>{ 0,0 }</string><string>{ 99,0 }</string><string>{ 0,99 }</string></array></array>
        </dict>
      </array>
    </dict>
    <key>test_bad_point</key>
    <dict>
      <key>fixtures</key>
      <array><dict><array><array><string>{ 0,0 }</string><string>nonsense</string><string>{ 5,0 }</string>
        <string>{ 0,5 }</string></array></array></dict></array>
    </dict>
    <key>test_no_fixture</key>
    <dict><key>anchorpoint</key><string>{ 0.5,0.5 }</string></dict>
  </dict>
</dict>
</plist>
)";

} // namespace

TEST_F(GameStateTest, TheBodyReaderTakesTheFirstFixtureOfEachBody) {
    const std::string path = tempDir() + "outline.plist";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << kOutline;
    GameDataMgr* game = GameDataMgr::getInstance();
    clearLog();
    game->readBodyPlist(path);
    EXPECT_TRUE(logContains("metadata"));
    const auto& bodies = game->bodies();
    ASSERT_TRUE(bodies.count("test_square"));
    const auto& square = bodies.at("test_square");
    ASSERT_EQ(square.size(), 2u); // the second fixture is not read
    ASSERT_EQ(square[0].size(), 4u);
    EXPECT_FLOAT_EQ(square[0][1].x, 10);
    EXPECT_FLOAT_EQ(square[0][1].y, -10);
    ASSERT_EQ(square[1].size(), 3u);
    EXPECT_FLOAT_EQ(square[1][2].y, 15.5f);
    ASSERT_TRUE(bodies.count("test_bad_point"));
    EXPECT_EQ(bodies.at("test_bad_point")[0].size(), 3u); // the broken point left out
    EXPECT_FALSE(bodies.count("test_no_fixture"));

    // Each polygon of the outline becomes one shape, so the square and the triangle give two.
    eng::PhysicsBody* body = game->getBodyByName("test_square");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getShapes().size(), 2u);
    EXPECT_FALSE(body->isGravityEnabled());

    // A name already read is not replaced.
    std::string other = kOutline;
    // The text found is 17 characters long, and its first occurrence is the first corner of
    // test_square. Had the second reading replaced the body, its x would be -50.
    other.replace(other.find("-10.0000,-10.0000"), 17, "-50.0000,-50.0000");
    std::ofstream(path) << other;
    game->readBodyPlist(path);
    EXPECT_FLOAT_EQ(game->bodies().at("test_square")[0][0].x, -10);

    clearLog();
    EXPECT_EQ(game->getBodyByName("no_such_body"), nullptr);
    EXPECT_TRUE(logContains("no_such_body没有该物体数据"));
}

// Covers text that is empty, not XML, lacking a dictionary or lacking its second entry, and bodies
// of the wrong kind or without a name. None may add an entry, nor may a file that does not exist.
TEST_F(GameStateTest, BrokenOutlineFilesAddNothing) {
    GameDataMgr* game = GameDataMgr::getInstance();
    // The manager is shared by the tests and may already hold outlines, so the count is compared
    // with this one and not with zero.
    const size_t before = game->bodies().size();
    const char* const broken[] = {
        "",
        "not xml at all <",
        "<plist/>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><key>a</key><dict/><key>b</key><array/></dict></plist>",
        "<plist><dict><key>a</key><dict/><key>b</key><dict><key>x</key><string/></dict></dict></plist>",
        "<plist><dict><key>a</key><dict/><key>b</key><dict><key/><dict/></dict></dict></plist>",
    };
    for (const char* text : broken)
        game->readBodyPlistContent(text, "broken");
    game->readBodyPlist(tempDir() + "missing.plist");
    EXPECT_EQ(game->bodies().size(), before);
}

TEST_F(GameStateTest, TheGeneratedArtHasABodyForEveryFishTypeAndTheBullet) {
    GameDataMgr* game = GameDataMgr::getInstance();
    // These relative names are found through the search path that the fixture's SetUp points at
    // the generated art.
    for (const char* file : {"game_res/fish_0.plist", "game_res/fish_1.plist", "game_res/fish_2.plist"})
        game->readBodyPlist(file);
    // Types 0 to 19 are the same range that addCatch accepts. The three files together must cover
    // them, whichever file a type is in.
    for (int type = 0; type < 20; ++type) {
        eng::RefPtr<eng::PhysicsBody> body(game->getBodyByType(type));
        ASSERT_TRUE(body) << "fish type " << type;
        EXPECT_FALSE(body->getShapes().empty()) << "fish type " << type;
    }
    EXPECT_NE(game->getBodyByName("im_bullet"), nullptr);
}
