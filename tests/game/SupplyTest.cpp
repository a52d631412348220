// The supply box and its weapons in the game scene: each kind's effect at the seat and its tip on the
// winner's client and the others', the laser from arming to its beam and back to automatic shots, the
// laser records on the wire, the other seats' lasers, the bomb's explosions, the bomb fish's chain, and
// records for chairs that have no cannon.
#include <algorithm>
#include <cmath>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "GameSceneFixture.h"
#include "common/QVHelpers.h"
#include "engine/2d/Sprite.h"
#include "engine/audio/NullAudio.h"
#include "engine/backend/OffscreenView.h"
#include "engine/base/Director.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "game/Bullet.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/Fish.h"
#include "game/GameLayer.h"
#include "game/GameLodingLayer.h"
#include "support/Pixels.h"

using gametest::GameSceneTest;

// Its own namespace: test files of a program are compiled together.
namespace supplytest {

namespace {

// The fixture names this user "user7002" on screen, and the expected tips spell that name out, so
// the id and those strings change together.
constexpr uint32_t kOtherUser = 7002;
constexpr uint16_t kOtherChair = 1; // an upper seat, seen from the own chair 4
constexpr uint16_t kOwnChair = 4;
// start() seats nobody here. Two tests look for the literal text "chair 5" in the log, so a new
// value has to be carried into those strings.
constexpr uint16_t kEmptyChair = 5;

// The cases feed server records in through command() and then read the outcome from the scene's
// nodes, the cannon's mode, the recorded audio calls and the messages the client sent. The
// accessors go through gameLayer() without a null check, so each test asserts on start() before
// using them.
class SupplyTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        audio = eng::NullAudio::install();
    }

    // The game scene with the own cannon and another player's at chair 1.
    GameLayer* start() {
        // A scene of an earlier case ends the game state with it.
        if (gameLayer()) {
            // The old scene has to be gone before initgameMessage() sets the state up again. In
            // the other order the leaving scene would end the fresh state. The step lets the
            // change of scene happen.
            runScene(eng::Scene::create());
            step();
            GameDataMgr::getInstance()->initgameMessage();
            // Sitting down again asks for the game again.
            HallDataMgr::getInstance()->m_bStartGame = true;
            // It empties the frame and animation caches as it goes, too.
            GameLodingLayer::addSheetFrames();
            // The frames and the fish animations are both put back before runGame() builds the
            // next scene, since the cleared caches would leave it without them.
            GameLodingLayer::readFishAniam();
        }
        GameLayer* layer = runGame();
        if (!layer) return nullptr;
        // The user is registered first and then announced to the cannon layer, which puts the
        // cannon at the chair that other() looks up.
        UserData* other = addUser(kOtherUser, HallDataMgr::getInstance()->m_wTableID, kOtherChair, 9000);
        layer->getCannonLayer()->OnUserEnter(other);
        step();
        return layer;
    }
    Cannon* own() const { return gameLayer()->ownCannon(); }
    Cannon* other() const { return gameLayer()->getCannonLayer()->getCannonbypos(kOtherChair); }

    // Encodes the record with the wire layout and delivers it as a server command, so the decoding
    // is exercised too. What value means depends on the kind: seconds for the laser and the timed
    // modes, coins for kSupplyCoins.
    void supply(uint16_t chair, uint32_t kind, int64_t value) {
        CMD_S_Supply s;
        s.wChairID = chair;
        s.nSupplyType = kind;
        s.lValue = value;
        command(gamemsg::SUB_S_SUPPLY, wire::write(gamemsg::kSupply, s));
    }
    // x and y are in server coordinates. A test that compares them with something on screen
    // converts them with kToScreen first.
    void laser(uint16_t chair, int16_t x, int16_t y) {
        CMD_S_Laser l;
        l.wChairID = chair;
        l.nX = x;
        l.nY = y;
        command(gamemsg::SUB_S_LASER, wire::write(gamemsg::kLaser, l));
    }

    // The tips on screen: texts under the game layer that speak of the box.
    std::vector<std::string> tips() const {
        // A tip is recognised by the word for the supply box, so a tip worded without it would go
        // unseen here and an expectation of no tips would still hold.
        std::vector<std::string> out;
        for (const std::string& t : textsUnder(gameLayer()))
            if (t.find("补给箱") != std::string::npos) out.push_back(t);
        return out;
    }
    // Counts direct children of the game layer, not deeper descendants. The result is unsigned to
    // compare cleanly with literals such as 8u.
    size_t childrenTagged(int tag) const {
        const auto& kids = gameLayer()->getChildren();
        return static_cast<size_t>(
            std::count_if(kids.begin(), kids.end(), [tag](eng::Node* n) { return n->getTag() == tag; }));
    }
    std::vector<eng::Node*> tagged(int tag) const {
        std::vector<eng::Node*> out;
        for (eng::Node* n : gameLayer()->getChildren())
            if (n->getTag() == tag) out.push_back(n);
        return out;
    }
    // Looks through the calls recorded since the last clearCalls(), so a test that plays several
    // rounds clears them between rounds.
    bool played(const std::string& file) const {
        for (const auto& c : audio->callsOf("playEffect"))
            if (c.file == file) return true;
        return false;
    }
    // The opened box beside the seat: left of it, or right of it on view positions 1 and 3.
    static eng::Node* boxAt(Cannon* cannon) {
        // The box is told from the cannon's other children by its exact position. Comparing floats
        // with == works because these are small whole numbers. If the box is placed elsewhere,
        // these numbers must follow, or the box would seem to be missing.
        for (eng::Node* n : cannon->getChildren()) {
            const eng::Vec2 p = n->getPosition();
            if ((p.x == -40 || p.x == 170) && (p.y == -30 || p.y == Cannon::kHeight - 30)) return n;
        }
        return nullptr;
    }
    static int64_t coinsOf(uint32_t user) { return HallDataMgr::getInstance()->coinsOf(user); }

    eng::NullAudio* audio = nullptr;
};

} // namespace

// Each row runs in a scene of its own, so a mode, tip or explosion left by one row cannot satisfy
// or spoil the next. The row gives the state right after the record. The later checks, after half
// a second and after five more, are the same for all rows.
TEST_F(SupplyTest, EachKindHasItsEffectAtTheSeatAndItsTipOnTheWinnersClientAndTheOthers) {
    const std::string me = "user7001", them = "user7002";
    // Tips are compared character by character, punctuation included: the others' laser tip ends
    // in an ASCII "!" where the winner's has the full-width mark and goes on. Another seat's laser
    // box leaves its cannon in kCannonNormal, as the box record alone does not arm it.
    const struct {
        uint32_t kind;
        bool mine; // the box is the own chair's
        int64_t value;
        std::string tip; // empty: no tip
        int32_t type;    // the winner's cannon mode afterwards
        int64_t coinsGained;
        const char* sound; // an effect the box plays, or null
    } cases[] = {
        {gamemsg::kSupplyLaser, true, 20, me + " 击中补给箱打出了激光！秒杀利器！赶快使用！", kCannonLaser, 0,
         "sound_res/SMALL_BEGIN.ogg"},
        {gamemsg::kSupplyLaser, false, 20, them + " 击中补给箱打出了激光！秒杀利器!", kCannonNormal, 0,
         nullptr},
        {gamemsg::kSupplyBomb, true, 0, me + " 击中补给箱打出了炸弹！轰！！！！！", kCannonNormal, 0,
         "sound_res/combo.ogg"},
        {gamemsg::kSupplyBomb, false, 0, them + " 击中补给箱打出了炸弹！轰！！！！！", kCannonNormal, 0,
         "sound_res/combo.ogg"},
        {gamemsg::kSupplySpeedUp, false, 10, them + " 击中补给箱打出了加速！所有子弹速度翻倍！", kCannonFast,
         0, nullptr},
        {gamemsg::kSupplyStrengthen, true, 10, me + " 击中补给箱打出了强化！所有鱼网范围扩大！",
         kCannonBigNet, 0, nullptr},
        {gamemsg::kSupplyCoins, true, 500, "", kCannonNormal, 500, nullptr},
        {gamemsg::kSupplyCoins, false, 500, "", kCannonNormal, 500, nullptr},
        {gamemsg::kSupplyNothing, true, 0, "很遗憾！补给箱里面什么都没有！", kCannonNormal, 0,
         "sound_res/SmashFail.ogg"},
        {gamemsg::kSupplyNothing, false, 0, "", kCannonNormal, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.mine ? " mine" : " theirs"));
        ASSERT_NE(start(), nullptr);
        // Cleared after start(), so sounds from the previous row or from building the scene do not
        // count for this one.
        audio->clearCalls();
        Cannon* winner = c.mine ? own() : other();
        ASSERT_NE(winner, nullptr);
        const uint32_t user = c.mine ? kOwnUser : kOtherUser;
        // The check is on the difference, so it does not depend on how many coins the player
        // starts with.
        const int64_t before = coinsOf(user);

        supply(c.mine ? kOwnChair : kOtherChair, c.kind, c.value);
        EXPECT_NE(boxAt(winner), nullptr);
        EXPECT_EQ(winner->getType(), c.type);
        EXPECT_EQ(coinsOf(user) - before, c.coinsGained);
        // Comparing the whole list also proves that no second tip appeared beside the expected
        // one.
        EXPECT_EQ(tips(), c.tip.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.tip});
        if (c.sound) {
            EXPECT_TRUE(played(c.sound)) << c.sound;
        }
        // Checked for every row, including those with no sound listed: the failure sound belongs
        // to the own empty box and must stay silent when another player's box is empty.
        EXPECT_EQ(played("sound_res/SmashFail.ogg"), c.kind == gamemsg::kSupplyNothing && c.mine);

        // Half a second is enough for all eight explosions of a bomb to be on the layer and too
        // short for them to have gone.
        advance(0.5f);
        EXPECT_EQ(childrenTagged(GameLayer::kTagBomb), c.kind == gamemsg::kSupplyBomb ? 8u : 0u);
        // The box has gone after its four seconds; the explosions burst and go too.
        advance(5);
        EXPECT_EQ(boxAt(winner), nullptr);
        EXPECT_EQ(childrenTagged(GameLayer::kTagBomb), 0u);
    }
}

// The same record gives a different text depending on whose chair it names, and nothing at all for
// a chair without a player. A fresh scene for each case keeps the previous tip out of the list.
TEST_F(SupplyTest, TheBoxIsAnnouncedToTheWinnerAndNamedToTheOthers) {
    const struct {
        uint16_t chair;
        std::vector<std::string> tips;
    } cases[] = {
        {kOwnChair, {"获得一个补给箱！击中可能获得大量奖励哟！赶快击杀！"}},
        {kOtherChair, {"user7002 获得了一个补给箱！羡慕吧，继续努力，你也可能得到！"}},
        {kEmptyChair, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chair);
        ASSERT_NE(start(), nullptr);
        command(gamemsg::SUB_S_SUPPLY_TIP, wire::write(gamemsg::kSupplyTip, CMD_S_SupplyTip{c.chair}));
        EXPECT_EQ(tips(), c.tips);
    }
}

TEST_F(SupplyTest, TheArmedLaserWaitsTheBoxsSecondsARepeatedBoxRestartsTheWaitAndShotsResumeAfterTheBeam) {
    ASSERT_NE(start(), nullptr);
    Cannon* cannon = own();
    cannon->setAutoShoot(true);
    advance(1);
    // Taken just before the box arrives. The later equality checks against it show that not one
    // automatic shot slips out while armed or firing.
    const int32_t before = cannon->getShotCount();
    EXPECT_GT(before, 0);

    supply(kOwnChair, gamemsg::kSupplyLaser, 3);
    ASSERT_EQ(cannon->getType(), kCannonLaser);
    EXPECT_NE(cannon->getChildByTag(Cannon::kTagLight), nullptr) << "the glow";
    advance(2);
    supply(kOwnChair, gamemsg::kSupplyLaser, 3); // restarts the wait
    advance(2);
    EXPECT_EQ(cannon->getType(), kCannonLaser);
    EXPECT_EQ(cannon->getShotCount(), before) << "no automatic shots while armed";
    advance(1.2f);
    EXPECT_EQ(cannon->getType(), kCannonLaserOn) << "fired by itself";
    EXPECT_EQ(cannon->getChildByTag(Cannon::kTagLight), nullptr);
    EXPECT_TRUE(played("sound_res/PROP_ARMOUR_PIERCING.ogg"));
    advance(2);
    EXPECT_EQ(cannon->getShotCount(), before) << "nor while the beam is out";
    advance(0.4f);
    EXPECT_EQ(cannon->getType(), kCannonNormal);
    EXPECT_GT(cannon->getShotCount(), before) << "automatic shots resume";
    EXPECT_TRUE(awaits(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_LASER));
    // The second box restarts a wait that is already running, yet it still sends its own begin
    // record, hence the count of two.
    EXPECT_TRUE(awaits(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_BEGIN_LASER, 2)) << "one for each box";
}

// The box grants 30 seconds, far longer than the test runs, so the touch is what fires the laser
// and not the end of the wait.
TEST_F(SupplyTest, ATouchFiresTheArmedLaserAtOnceAndTheRecordsCarryTheCannonAndTheBeam) {
    ASSERT_NE(start(), nullptr);
    Cannon* cannon = own();
    supply(kOwnChair, gamemsg::kSupplyLaser, 30);
    ASSERT_EQ(cannon->getType(), kCannonLaser);
    const eng::Vec2 from = cannon->getCannonPoint();
    const eng::Vec2 aim = from + eng::Vec2(150, 200);
    touchDown(aim);
    // Checked between press and release: the press itself fires, and the release has no part in
    // it.
    EXPECT_EQ(cannon->getType(), kCannonLaserOn);
    touchUp(aim);
    const float r = cannon->getFort()->getRotation();
    EXPECT_NEAR(r, GameDataMgr::getAngleByTwoPoint(aim, from), 0.01f) << "the fort turned to the touch";

    ASSERT_TRUE(awaits(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_BEGIN_LASER));
    const auto begin = got(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_BEGIN_LASER).front().payload;
    ASSERT_EQ(begin.size(), 4u);
    wire::Drop drop;
    const auto b = wire::read(gamemsg::kBeginLaser, begin.data(), begin.size(), drop);
    ASSERT_TRUE(b);
    // Just the range is pinned, 200 up to 399, and no exact values, so the test does not depend on
    // which ones are sent.
    for (const int16_t v : {b->nX, b->nY}) {
        EXPECT_GE(v, 200);
        EXPECT_LT(v, 400);
    }

    ASSERT_TRUE(awaits(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_LASER));
    const auto bytes = got(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_LASER).front().payload;
    // The twelve bytes hold the cannon's point, the beam's point and the time. A change in the
    // layout's size shows here before the fields are read.
    ASSERT_EQ(bytes.size(), 12u);
    const auto l = wire::read(gamemsg::kLaserRequest, bytes.data(), bytes.size(), drop);
    ASSERT_TRUE(l);
    const bool flipped = GameDataMgr::getInstance()->m_bViewFlipped;
    const eng::Vec2 c = GameDataMgr::convertCoordinateSystem(from, GameDataMgr::kToServer, flipped);
    // The fort's rotation is 0 when pointing up and grows clockwise, while cos and sin count
    // anticlockwise from the right, hence 90 - r. For this aim, 150 right and 200 up, r is about
    // 36.87 and the 50-unit step comes to about (30, 40).
    const float rad = (90 - r) * 3.14159265f / 180;
    const eng::Vec2 beam = GameDataMgr::convertCoordinateSystem(
        from + eng::Vec2(std::cos(rad), std::sin(rad)) * 50, GameDataMgr::kToServer, flipped);
    // The cast drops the fraction, as the record carries whole numbers. The beam's point gets a
    // tolerance of 1 instead, because a tiny difference in the trigonometry can tip the dropped
    // fraction over to the neighbouring number.
    EXPECT_EQ(l->nCannonX, static_cast<int16_t>(c.x));
    EXPECT_EQ(l->nCannonY, static_cast<int16_t>(c.y));
    EXPECT_NEAR(l->nBeamX, beam.x, 1);
    EXPECT_NEAR(l->nBeamY, beam.y, 1);
    const uint64_t since = getsystemtomillisecond() - GameDataMgr::getInstance()->getEnterTime();
    EXPECT_LE(l->unTime, since);
    // The record must be less than five seconds old. The 5000 is added on the left because the
    // values are unsigned: with since at 800, since - 5000 would wrap round to a huge number.
    EXPECT_GT(l->unTime + 5000, since);
}

// The own cannon fires from the touch or the countdown, so a record naming the own chair must not
// fire it again. Beams are counted as extra children of the cannon layer, which is why its child
// count is taken before any record arrives.
TEST_F(SupplyTest, AnotherSeatsLaserTurnsItsFortAndShowsItsBeamTheOwnAndEmptyChairsAreIgnored) {
    ASSERT_NE(start(), nullptr);
    const size_t layerKids = gameLayer()->getCannonLayer()->getChildrenCount();
    laser(kOwnChair, 640, 400);
    EXPECT_EQ(own()->getType(), kCannonNormal);
    // Emptied first, so that the message found next comes from the record for the empty chair.
    clearLog();
    laser(kEmptyChair, 640, 400);
    EXPECT_TRUE(logContains("chair 5, which has no cannon"));
    EXPECT_EQ(gameLayer()->getCannonLayer()->getChildrenCount(), layerKids);

    Cannon* cannon = other();
    // The record's point is converted the way the client has to do it, view flip included, so the
    // expected angle is measured on screen.
    const eng::Vec2 aim = GameDataMgr::convertCoordinateSystem(eng::Vec2(640, 400), GameDataMgr::kToScreen,
                                                               GameDataMgr::getInstance()->m_bViewFlipped);
    laser(kOtherChair, 640, 400);
    EXPECT_EQ(cannon->getType(), kCannonLaserOn);
    EXPECT_NEAR(cannon->getFort()->getRotation(),
                GameDataMgr::getAngleByTwoPoint(aim, cannon->getCannonPoint()), 0.01f);
    EXPECT_EQ(gameLayer()->getCannonLayer()->getChildrenCount(), layerKids + 1) << "the beam";
    laser(kOtherChair, 100, 100); // a second shot during the beam changes nothing
    EXPECT_EQ(gameLayer()->getCannonLayer()->getChildrenCount(), layerKids + 1);
    // Longer than the beam lasts, so the mode is back to normal and the beam's node has left the
    // layer.
    advance(2.5f);
    EXPECT_EQ(cannon->getType(), kCannonNormal);
    EXPECT_EQ(gameLayer()->getCannonLayer()->getChildrenCount(), layerKids);
    EXPECT_TRUE(got(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_LASER).empty()) << "only the own laser is reported";
}

// A shot record may arrive while the seat's cannon is in either laser mode. The bullets must then
// look and collide as usual, and the shot must not end the mode.
TEST_F(SupplyTest, AnotherSeatsShotsReplayedDuringItsLaserShowAndHitLikeAnyShot) {
    const struct {
        const char* laser;
        int32_t type;
    } cases[] = {{"armed", kCannonLaser}, {"firing", kCannonLaserOn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.laser);
        ASSERT_NE(start(), nullptr);
        Cannon* cannon = other();
        // Arms the other cannon directly, since a laser box for another seat leaves that cannon in
        // its normal mode. The laser record then takes it on to firing in the second case.
        gameLayer()->messageBeginLaster(kOtherChair);
        if (c.type == kCannonLaserOn) laser(kOtherChair, 640, 400);
        ASSERT_EQ(cannon->getType(), c.type);
        CMD_S_Fire fire;
        fire.nBet = 10;
        fire.wChairID = kOtherChair;
        fire.nAimX = 640;
        fire.nAimY = 400;
        command(gamemsg::SUB_S_FIRE, wire::write(gamemsg::kFire, fire));
        advance(0.3f);
        ASSERT_EQ(cannon->getType(), c.type);
        int shown = 0;
        for (eng::Node* n : gameLayer()->getCannonLayer()->getChildren()) {
            auto* bullet = dynamic_cast<Bullet*>(n);
            // The layer also holds cannons and perhaps a beam, so anything that is not a bullet of
            // this seat is passed over.
            if (!bullet || bullet->getPos() != cannon->getPos()) continue;
            ++shown;
            EXPECT_NE(eng::getPhysicsBody(bullet), nullptr);
            // The cache returns the texture already loaded for a path, so comparing pointers tells
            // whether a sprite shows this picture.
            eng::Texture2D* picture = eng::TextureCache::getInstance()->addImage("game_res/im_bullet.png");
            const auto& kids = bullet->getChildren();
            EXPECT_TRUE(std::any_of(kids.begin(), kids.end(), [picture](eng::Node* kid) {
                auto* sprite = dynamic_cast<eng::Sprite*>(kid);
                return sprite && sprite->getTexture() == picture;
            }));
        }
        // One shot record gives two bullets. The count also guards the loop above, whose checks
        // would pass unnoticed if no bullet were found.
        EXPECT_EQ(shown, 2);
    }
}

TEST_F(SupplyTest, ARecordForAChairWithoutACannonShowsNothing) {
    ASSERT_NE(start(), nullptr);
    const size_t kids = gameLayer()->getChildrenCount();
    for (uint32_t kind : {gamemsg::kSupplyLaser, gamemsg::kSupplyBomb, gamemsg::kSupplyCoins}) {
        clearLog();
        supply(kEmptyChair, kind, 500);
        EXPECT_TRUE(logContains("chair 5, which has no cannon")) << kind;
    }
    // The explosions of a bomb are on the layer by this time when the chair has a cannon, so a
    // late one would be caught by the child count.
    advance(0.5f);
    EXPECT_EQ(gameLayer()->getChildrenCount(), kids);
    EXPECT_TRUE(tips().empty());
}

// The speed-up lasts 2 seconds, the laser 4 and the strengthening 1. After 3 seconds both timed
// modes have run out while the laser is still armed; had either countdown reset the cannon, it
// would be normal by now. At 4.2 the laser's own wait has ended and it fires.
TEST_F(SupplyTest, TheLaserReplacesATimedModeAndATimedModeWaitsForTheLaser) {
    ASSERT_NE(start(), nullptr);
    Cannon* cannon = own();
    supply(kOwnChair, gamemsg::kSupplySpeedUp, 2);
    ASSERT_EQ(cannon->getType(), kCannonFast);
    supply(kOwnChair, gamemsg::kSupplyLaser, 4);
    EXPECT_EQ(cannon->getChildByTag(Cannon::kTagModeIcon), nullptr);
    supply(kOwnChair, gamemsg::kSupplyStrengthen, 1);
    advance(3);
    EXPECT_EQ(cannon->getType(), kCannonLaser) << "neither countdown ends the armed laser";
    advance(1.2f);
    EXPECT_EQ(cannon->getType(), kCannonLaserOn);
}

TEST_F(SupplyTest, ACaughtBombFishLinksTheOtherFishOfItsTypeOnScreen) {
    ASSERT_NE(start(), nullptr);
    // Four fish share type 3, but number 6 is off the screen, so three can be linked. The start
    // and end of each path are one unit apart, which keeps the fish practically still while
    // positions are compared.
    announce({fishRecord(1, 3, {400, 400}, {400, 401}), fishRecord(2, 3, {800, 300}, {800, 301}),
              fishRecord(3, 3, {300, 600}, {300, 601}), fishRecord(4, 5, {600, 600}, {600, 601}),
              fishRecord(5, 7, {900, 500}, {900, 501}),
              fishRecord(6, 3, {-300, 400}, {-300, 401})}); // off the screen
    step(1.0f / 60, 2);
    GameDataMgr* game = GameDataMgr::getInstance();
    ASSERT_EQ(game->m_fishList.size(), 6u);
    GameLayer* layer = gameLayer();

    // Neither call may leave anything behind: the first has no partner to link to, the second
    // names an index that no fish has.
    layer->showLight(5, 4);  // alone of its type
    layer->showLight(3, 99); // not on screen
    EXPECT_EQ(childrenTagged(GameLayer::kTagBombBall), 0u);
    EXPECT_EQ(childrenTagged(GameLayer::kTagBombLight), 0u);

    layer->showLight(3, 1);
    // Three fish with two balls each make 6. The caught fish is the centre and gets no beam to
    // itself, so two others with two beams each make 4.
    EXPECT_EQ(childrenTagged(GameLayer::kTagBombBall), 6u) << "two balls on each of three fish";
    EXPECT_EQ(childrenTagged(GameLayer::kTagBombLight), 4u) << "two beams to each of two fish";
    const eng::Vec2 centre = game->m_fishList[1]->getPosition(), to = game->m_fishList[2]->getPosition();
    bool found = false;
    for (eng::Node* n : tagged(GameLayer::kTagBombLight)) {
        // Beams to the third fish have another midpoint and are skipped. The found flag keeps the
        // test from passing when no beam matches at all.
        if (n->getPosition().distance((centre + to) * 0.5f) > 0.5f) continue;
        found = true;
        EXPECT_NEAR(n->getRotation(), GameDataMgr::getAngleByTwoPoint(centre, to), 0.01f);
        // The beam is stretched to reach from fish to fish: a scale of 1 covers 256 units, so two
        // fish 512 apart would need a scale of 2.
        EXPECT_NEAR(n->getScaleY(), centre.distance(to) / 256, 0.001f);
        EXPECT_EQ(n->getLocalZOrder(), GameLayer::kZBombChain);
    }
    EXPECT_TRUE(found) << "a beam halfway between the caught fish and another";

    // The first chain is still playing, so the second adds its six balls to the six already there.
    layer->showLight(3, 2); // a second bomb fish of the type
    EXPECT_EQ(childrenTagged(GameLayer::kTagBombBall), 12u);
    advance(2);
    EXPECT_EQ(childrenTagged(GameLayer::kTagBombBall), 0u) << "the balls play three times and go";
    EXPECT_EQ(childrenTagged(GameLayer::kTagBombLight), 0u) << "the beams five times";
}

TEST_F(SupplyTest, TheLaserBeamsTheBombAndTheChainShowOnTheSea) {
    eng::OffscreenView* view = eng::OffscreenView::create("supply", eng::Size(1152, 648));
    ASSERT_NE(view, nullptr);
    // The view is set before start(), so the scene is built and drawn for its 1152 by 648 size,
    // and the pixels read later match scene coordinates.
    eng::Director::getInstance()->setOpenGLView(view);
    ASSERT_NE(start(), nullptr);
    announce({fishRecord(1, 3, {640, 300}, {640, 301}), fishRecord(2, 3, {1000, 200}, {1000, 201}),
              fishRecord(3, 3, {250, 250}, {250, 251}), fishRecord(4, 6, {400, 150}, {400, 151})});
    step();
    // Draws one more frame, so the picture shows the state after the last change, then saves it to
    // a file and returns the same view as an image for the pixel checks.
    const auto shoot = [&](const std::string& name) {
        step();
        const std::string file = std::string(FISH_BINARY_DIR) + "/supply-" + name + ".png";
        EXPECT_TRUE(view->saveScreenshot(file)) << file;
        return view->captureImage();
    };

    // The own laser towards the upper left, the other seat's towards the lower right.
    supply(kOwnChair, gamemsg::kSupplyLaser, 30);
    const eng::Vec2 from = own()->getCannonPoint();
    tap(from + eng::Vec2(-200, 300));
    laser(kOtherChair, 900, 700);
    // Well inside the beam's life of more than two seconds, so both seats' beams are out when the
    // picture is taken.
    advance(0.6f);
    eng::Image* beams = shoot("laser");
    ASSERT_NE(beams, nullptr);
    const float rad = (90 - own()->getFort()->getRotation()) * 3.14159265f / 180;
    // A point 200 units out from the muzzle along the barrel, worked out from the fort's rotation
    // and not from the tapped point, so beam and barrel are checked against each other.
    const eng::Vec2 along = from + eng::Vec2(std::cos(rad), std::sin(rad)) * 200;
    const test::Px beam = test::pixelAt(beams, along.x, along.y);
    EXPECT_GT(beam.r + beam.g + beam.b, 400) << "the beam is bright along the barrel";
    // Lets both beams end, so their light cannot pass for the lightning in the next picture.
    advance(2.5f);

    gameLayer()->showLight(3, 1);
    advance(0.1f);
    eng::Image* chain = shoot("chain");
    ASSERT_NE(chain, nullptr);
    GameDataMgr* game = GameDataMgr::getInstance();
    const eng::Vec2 mid = (game->m_fishList[1]->getPosition() + game->m_fishList[2]->getPosition()) * 0.5f;
    const test::Px link = test::pixelAt(chain, mid.x, mid.y);
    // Blue is left out of the sum, so a purely blue background cannot reach the threshold however
    // bright it is.
    EXPECT_GT(link.r + link.g, 300) << "the lightning halfway between two fish";
    advance(2);

    supply(kOtherChair, gamemsg::kSupplyBomb, 0);
    advance(0.5f);
    // For the bomb the test asks for a picture and a saved file, with no check of its pixels.
    EXPECT_NE(shoot("bomb"), nullptr);
}

// Both fish carry the bomb flag and share a type, and one message reports both as caught. Calling
// showLight() once for each would lay a second set of balls over the first, as the earlier chain
// test shows with its 12.
TEST_F(SupplyTest, TwoBombFishCaughtInOneMessageChainOnce) {
    ASSERT_NE(start(), nullptr);
    CMD_S_FishCreate bombA = fishRecord(1, 3, {400, 400}, {400, 401});
    CMD_S_FishCreate bombB = fishRecord(2, 3, {800, 300}, {800, 301});
    bombA.bBomb = bombB.bBomb = 1;
    announce({bombA, bombB, fishRecord(3, 3, {300, 600}, {300, 601})});
    step(1.0f / 60, 2);
    ASSERT_EQ(GameDataMgr::getInstance()->m_fishList.size(), 3u);
    std::vector<uint8_t> bytes;
    for (int32_t index : {1, 2}) {
        CMD_S_CatchFish c;
        c.nFishIndex = index;
        c.wChairID = kOtherChair;
        c.lScore = 100;
        const std::vector<uint8_t> one = wire::write(gamemsg::kCatchFish, c);
        // The message's payload is simply the catch records one after another, so the encoded
        // bytes are joined without a count or separator.
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    command(gamemsg::SUB_S_CATCH_FISH, bytes);
    // The single chain covers three fish, so 3 times 2 balls, and below it 2 times 2 beams.
    EXPECT_EQ(childrenTagged(GameLayer::kTagBombBall), 6u) << "one chain: from the first to the other two";
    EXPECT_EQ(childrenTagged(GameLayer::kTagBombLight), 4u);
}

} // namespace supplytest
