// Cannons: the seat's labels, touch firing against the fire interval (and half of it in the fast
// mode), automatic firing, the coins each shot costs and the refusal when they run out, the shot
// reported to the server, other players' shots replayed from the queue, and the timed modes with
// their icon and countdown.
#include <algorithm>
#include <cmath>

#include "ActorFixture.h"
#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/audio/NullAudio.h"
#include "engine/events/EventDispatcher.h"
#include "engine/renderer/TextureCache.h"
#include "game/Bullet.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/Fish.h"

using gametest::ActorTest;

namespace {

// Seats single cannons on a bare sea node, without a CannonLayer, and drives them in two ways:
// through the clock with advance() and step(), which exercises the schedules, or by calling the
// scheduled methods by hand, which gives exactly one tick. Results are read from the shot count,
// the wallet and the bullets. Bets, interval and modes such as automatic locking come from the
// shared GameDataMgr, so a test sets them there before it fires.
class CannonTest : public ActorTest {
protected:
    // Index 0 selects the bet of 100, the cost per shot in the tests that do not change it.
    void SetUp() override {
        ActorTest::SetUp();
        GameScene& scene = GameDataMgr::getInstance()->sceneData();
        scene.nFireInterval = 300;
        scene.nBulletSpeed = 10000;
        scene.nMultiple = {100, 200, 500, 1000, 5000, 9900};
        scene.nMultipleIndex = 0;
    }
    // A cannon for a user at the player's table, standing at its seat in the layer.
    Cannon* seat(eng::Node* layer, UserData* user) {
        // The user comes first: the cannon learns its view position from him, and the seat's place
        // on screen is looked up by that position. The layer owns the cannon afterwards, and the
        // returned pointer is only borrowed.
        Cannon* cannon = Cannon::create();
        cannon->initwithUser(user);
        cannon->setPosition(CannonLayer::seatPosition(cannon->getPos()));
        layer->addChild(cannon, CannonLayer::kCannonZOrder);
        return cannon;
    }
    // Bullets are added beside the cannon, as children of the same layer, and one shot makes two
    // of them.
    static int bullets(eng::Node* layer) {
        int n = 0;
        for (eng::Node* child : layer->getChildren())
            if (child->getTag() == Bullet::kTag) ++n;
        return n;
    }
    // A missing label gives a readable mismatch instead of a crash.
    static std::string text(eng::Label* label) { return label ? label->getString() : "<none>"; }
};

} // namespace

TEST_F(CannonTest, EverySeatTheOwnOneTooShowsItsCoinsAndBet) {
    eng::Node* layer = sea();
    Cannon* own = seat(layer, addUser(kOwnID, 4, 1000, "me"));
    // The amount is far beyond 32 bits, so the whole path from wallet to label has to keep 64.
    Cannon* other = seat(layer, addUser(8002, 1, 123456789012LL, "他"));
    EXPECT_TRUE(own->isOwn());
    EXPECT_EQ(text(own->getScore()), "1000");
    EXPECT_EQ(text(own->getMultiple()), "100倍") << "the table's current bet";
    GameDataMgr::getInstance()->sceneData().nMultipleIndex = 2;
    // Changing the index alone leaves the label as it was; the cannon reads the current bet again
    // when told to.
    own->showOwnBet();
    EXPECT_EQ(text(own->getMultiple()), "500倍");
    HallDataMgr::getInstance()->wallet(kOwnID).report(880);
    // The label is not tied to the wallet either: it takes the new amount only on this call.
    own->showScore();
    EXPECT_EQ(text(own->getScore()), "880");
    EXPECT_EQ(text(own->getNickName()), "me");
    EXPECT_EQ(own->getPos(), 4u);
    EXPECT_FLOAT_EQ(own->getFort()->getRotation(), 0);

    EXPECT_EQ(other->getPos(), 1u);
    EXPECT_TRUE(other->isUpper());
    EXPECT_FLOAT_EQ(other->getFort()->getRotation(), 180) << "upper seats aim down";
    // The upper cannon is the lower one mirrored, so its fort is measured from the top edge of the
    // node.
    EXPECT_FLOAT_EQ(other->getFort()->getPositionY(), Cannon::kHeight - 65);
    EXPECT_EQ(text(other->getScore()), "123456789012");
    EXPECT_EQ(text(other->getMultiple()), "100倍");
    // Another player's bet is given as the amount itself, not as an index into the table.
    other->setMultiple(500);
    HallDataMgr::getInstance()->wallet(other->getUserID()).report(77);
    other->showScore();
    EXPECT_EQ(text(other->getMultiple()), "500倍");
    EXPECT_EQ(text(other->getScore()), "77");

    // A long nickname shows its start and an ellipsis inside the plate.
    Cannon* long_ = seat(layer, addUser(8003, 2, 5, "一位名字特别特别长的海豚玩家"));
    eng::Label* name = long_->getNickName();
    ASSERT_EQ(name->getLines().size(), 1u);
    // A result of 0 from this search means that the line starts with these characters.
    EXPECT_EQ(name->getLines()[0].rfind("一位名字", 0), 0u) << name->getLines()[0];
    EXPECT_NE(name->getLines()[0].find("…"), std::string::npos) << name->getLines()[0];
}

// The first shot falls at the touch itself, the others at full periods. In 0.95 s the normal
// cannon adds shots at 0.3, 0.6 and 0.9 s, four in all; the fast one fires every 0.15 s and adds
// six, seven in all. The big net keeps the normal pace.
TEST_F(CannonTest, AHeldTouchFiresAtOnceAndThenAtTheFireInterval) {
    struct Case {
        int32_t type;
        float seconds;
        int shots;
    } cases[] = {
        {kCannonNormal, 0.0f, 1},  {kCannonNormal, 0.32f, 2}, {kCannonNormal, 0.95f, 4},
        {kCannonFast, 0.0f, 1},    {kCannonFast, 0.16f, 2},   {kCannonFast, 0.95f, 7},
        {kCannonBigNet, 0.95f, 4},
    };
    for (const Case& c : cases) {
        eng::Node* layer = sea();
        UserData* me = addUser(kOwnID, 4, 1000000);
        Cannon* cannon = seat(layer, me);
        // Sixty seconds outlast every case, so the mode cannot end in the middle of the count.
        if (c.type != kCannonNormal) cannon->setCannonType(c.type, 60);
        cannon->shoot(eng::Vec2(640, 600), true);
        advance(c.seconds);
        EXPECT_EQ(cannon->getShotCount(), c.shots) << "type " << c.type << " after " << c.seconds << " s";
        // The mode changes the pace but not the price: seven fast shots cost 700.
        EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(me->getUserID()), 1000000 - 100LL * c.shots);
        cannon->shoot(eng::Vec2(640, 600), false);
        advance(1);
        EXPECT_EQ(cannon->getShotCount(), c.shots) << "the touch has ended";
    }
}

// The replay of other players runs at 0.25 s against the own 0.3 s, so a queue filled at the
// table's pace is emptied faster than it grows. The fast mode halves both.
TEST_F(CannonTest, ShotPeriodsFollowTheFireInterval) {
    eng::Node* layer = sea();
    Cannon* cannon = seat(layer, addUser(kOwnID, 4, 1000));
    EXPECT_FLOAT_EQ(cannon->ownShotPeriod(), 0.3f);
    EXPECT_FLOAT_EQ(cannon->otherShotPeriod(), 0.25f);
    cannon->setCannonType(kCannonFast, 10);
    EXPECT_FLOAT_EQ(cannon->ownShotPeriod(), 0.15f);
    EXPECT_FLOAT_EQ(cannon->otherShotPeriod(), 0.125f);
}

TEST_F(CannonTest, AMovingTouchOnlyReAimsTheFort) {
    eng::Node* layer = sea();
    Cannon* cannon = seat(layer, addUser(kOwnID, 4, 1000000));
    const eng::Vec2 at = cannon->getCannonPoint();
    cannon->shoot(at + eng::Vec2(100, 100), true);
    EXPECT_NEAR(cannon->getFort()->getRotation(), 45, 1e-3);
    // A further call with true while the touch is held counts as a move: it turns the fort at once
    // but neither fires nor restarts the interval.
    cannon->shoot(at + eng::Vec2(-100, 100), true);
    cannon->shoot(at + eng::Vec2(0, 100), true);
    EXPECT_EQ(cannon->getShotCount(), 1);
    EXPECT_NEAR(cannon->getFort()->getRotation(), 0, 1e-3);
    // Below the cannon's horizon the fort keeps its aim.
    cannon->shoot(at + eng::Vec2(100, -100), true);
    EXPECT_NEAR(cannon->getFort()->getRotation(), 0, 1e-3);
    EXPECT_TRUE(cannon->isHeld());
}

// With 1000 coins and a bet of 500, exactly two shots can be paid. The third call must leave
// coins, shot count and spent total alone, and must also stop automatic firing, or the popup would
// come back at every interval.
TEST_F(CannonTest, EachShotCostsTheBetAndAShotTheCoinsCannotPayIsRefused) {
    eng::Node* layer = sea();
    GameDataMgr* game = GameDataMgr::getInstance();
    game->sceneData().nMultipleIndex = 2; // 500
    UserData* me = addUser(kOwnID, 4, 1000);
    Cannon* cannon = seat(layer, me);
    int changes = 0, autoChanges = 0;
    eng::EventDispatcher* events = eng::Director::getInstance()->getEventDispatcher();
    auto* a =
        events->addCustomEventListener("qvEvent_User_Data_Change", [&](eng::EventCustom*) { ++changes; });
    auto* b = events->addCustomEventListener("qvNd_Auto_Change", [&](eng::EventCustom*) { ++autoChanges; });
    // The shared flag and the cannon's own switch are separate; both are set here so that the
    // refusal can be seen to clear both.
    game->m_bAutoShoot = true;
    cannon->setAutoShoot(true);
    // Called by hand, one call is one shot: the interval lies in the schedule, which is not
    // running here.
    cannon->selfupdateshoot(0);
    EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(me->getUserID()), 500);
    EXPECT_EQ(game->getGameScene().lSpent, 500);
    EXPECT_EQ(bullets(layer), 2) << "a pair";
    cannon->selfupdateshoot(0);
    EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(me->getUserID()), 0)
        << "coins equal to the cost still fire";
    // One notice for each paid shot; the refused one below sends its own event about automatic
    // firing instead.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(popupShows("金币不足，请充值"));

    cannon->selfupdateshoot(0);
    EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(me->getUserID()), 0);
    EXPECT_EQ(cannon->getShotCount(), 2);
    EXPECT_EQ(game->getGameScene().lSpent, 1000);
    EXPECT_TRUE(popupShows("金币不足，请充值"));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_FALSE(cannon->getAutoShoot());
    EXPECT_FALSE(cannon->isScheduled(Cannon::kAutoShootKey));
    EXPECT_FALSE(game->m_bAutoShoot);
    EXPECT_FALSE(game->m_bAutoLock);
    EXPECT_EQ(autoChanges, 1);
    // The listeners write to local counters through references, so they must be gone before the
    // test returns.
    events->removeEventListener(a);
    events->removeEventListener(b);
}

TEST_F(CannonTest, AutomaticFiringRunsAtTheIntervalUntilSwitchedOff) {
    eng::Node* layer = sea();
    UserData* me = addUser(kOwnID, 4, 1000000);
    Cannon* cannon = seat(layer, me);
    cannon->setAutoShoot(true);
    advance(0.95f);
    // Automatic firing waits a full period before its first shot, so 0.95 s holds three shots
    // (0.3, 0.6 and 0.9 s), where a held touch would have made four.
    EXPECT_EQ(cannon->getShotCount(), 3);
    // Touches only aim while automatic firing runs.
    cannon->shoot(cannon->getCannonPoint() + eng::Vec2(0, 100), true);
    EXPECT_EQ(cannon->getShotCount(), 3);
    // The touch above was never ended, yet no shots follow: switching automatic firing off does
    // not hand over to a touch that only aimed.
    cannon->setAutoShoot(false);
    advance(1);
    EXPECT_EQ(cannon->getShotCount(), 3);
}

// Five seconds hold sixteen periods of 0.3 s. Paying them all back would fire a burst and take the
// coins for it, so the time beyond one shot is dropped.
TEST_F(CannonTest, AfterALongFrameFiringFiresOnceThenKeepsTheInterval) {
    // A stall reaches the cannon as one long frame: one shot for it, no burst on the frames after.
    for (bool held : {false, true}) {
        eng::Node* layer = sea();
        UserData* me = addUser(kOwnID, 4, 1000000);
        Cannon* cannon = seat(layer, me);
        if (held)
            cannon->shoot(eng::Vec2(640, 600), true);
        else
            cannon->setAutoShoot(true);
        // One for the held touch, which has fired already, and zero for automatic firing.
        const int before = cannon->getShotCount();
        step(5);
        EXPECT_EQ(cannon->getShotCount(), before + 1) << "held " << held;
        // Three frames are only 0.05 s, too short for another period, so a shot here would be a
        // left-over of the stall.
        step(1.0f / 60, 3);
        EXPECT_EQ(cannon->getShotCount(), before + 1) << "held " << held;
        advance(0.95f);
        // One second has passed since the stall, which holds three more periods; with the stall's
        // own shot that makes four.
        EXPECT_EQ(cannon->getShotCount(), before + 4) << "held " << held;
        EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(me->getUserID()),
                  1000000 - 100LL * cannon->getShotCount());
        // Both ways of firing are stopped, whichever of them this round used.
        cannon->setAutoShoot(false);
        cannon->shoot(eng::Vec2(640, 600), false);
    }
}

// With automatic locking on, a tick without a target fires nothing and costs nothing. Once the
// locked index leads to a fish in the list, the fort turns to that fish and both bullets carry its
// index.
TEST_F(CannonTest, AutoLockFiresOnlyAtALiveLockedFish) {
    eng::Node* layer = sea();
    GameDataMgr* game = GameDataMgr::getInstance();
    UserData* me = addUser(kOwnID, 4, 1000000);
    Cannon* cannon = seat(layer, me);
    game->m_bAutoLock = true;
    cannon->setAutoShoot(true);
    cannon->selfupdateshoot(0);
    EXPECT_EQ(cannon->getShotCount(), 0) << "no locked fish";
    Fish* fish = Fish::create(31, 9);
    fish->setPosition(cannon->getCannonPoint() + eng::Vec2(200, 200));
    GameDataMgr::putFish(game->m_fishList, fish);
    // The lock is kept as an index, not as a pointer, so the cannon has to find the fish in the
    // list at each shot; that is why the fish was put there first.
    game->m_nLockFishIndex = 31;
    cannon->selfupdateshoot(0);
    EXPECT_EQ(cannon->getShotCount(), 1);
    EXPECT_NEAR(cannon->getFort()->getRotation(), 45, 1e-3);
    for (eng::Node* child : layer->getChildren())
        if (auto* b = dynamic_cast<Bullet*>(child)) {
            EXPECT_EQ(b->getFishIndex(), 31u);
        }
}

// The own user sits on chair 1 of a turned sea and so sees himself at position 4. The report must
// undo that view, because the other players' screens start from the server's coordinates.
TEST_F(CannonTest, EveryOwnShotIsReportedWithItsAimInServerSpace) {
    connectGameServer();
    GameDataMgr::getInstance()->m_bViewFlipped = true;
    eng::Node* layer = sea();
    GameDataMgr::getInstance()->setNetColorIndex(1);
    Cannon* cannon = seat(layer, addUser(kOwnID, 1, 1000000));
    ASSERT_EQ(cannon->getPos(), 4u);
    const eng::Vec2 at = cannon->getCannonPoint();
    cannon->shoot(at + eng::Vec2(0, 100), true);
    // Ended in the same frame, so that exactly one shot is sent and the single message can be
    // compared field by field.
    cannon->shoot(at + eng::Vec2(0, 100), false);
    ASSERT_TRUE(awaitSent(gamemsg::SUB_C_USER_FIRE, 1));
    const auto fire = sent(gamemsg::SUB_C_USER_FIRE);
    ASSERT_EQ(fire.size(), 1u);
    const std::vector<uint8_t>& p = fire[0].payload;
    ASSERT_EQ(p.size(), 20u);
    // The colour in the message stays the same whatever colour was chosen locally; the bullets on
    // screen are checked for the chosen one below.
    EXPECT_EQ(gametest::u32At(p, 0), 0xFFFF0000u);
    EXPECT_EQ(gametest::u32At(p, 4), 8u);
    EXPECT_EQ(gametest::u32At(p, 8), gamemsg::kNoFish);
    EXPECT_EQ(gametest::u32At(p, 12), 1u);
    // 625 points straight up from the fort, seen from the other side of the sea.
    const eng::Vec2 aim = at + eng::Vec2(0, 625);
    // Turning the view mirrors x across the width of 1280. For y the two subtractions from 800
    // cancel, so the height goes out unchanged.
    EXPECT_EQ(gametest::i16At(p, 16), static_cast<int16_t>(1280 - aim.x));
    EXPECT_EQ(gametest::i16At(p, 18), static_cast<int16_t>(800 - (800 - aim.y)));
    const auto effects = audio->callsOf("playEffect");
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects.back().file, "sound_res/SHELL_8.ogg");
    // The bullets carry the chosen net colour all the same.
    for (eng::Node* child : layer->getChildren())
        if (auto* b = dynamic_cast<Bullet*>(child)) {
            EXPECT_EQ(b->getNetColor(), eng::Color3B(0, 255, 0));
        }
}

// Three shots arrive at once and wait in the queue. The bet label follows on arrival, while coins,
// bullets and shot count change only when a shot is replayed, one every 0.25 s.
TEST_F(CannonTest, OtherPlayersShotsAreReplayedFromTheQueue) {
    eng::Node* layer = sea();
    addUser(kOwnID, 4, 1000);
    UserData* other = addUser(8002, 1, 10000, "他");
    Cannon* cannon = seat(layer, other);
    CMD_S_Fire fire;
    fire.nBet = 300;
    fire.wChairID = 1;
    fire.nAimX = 640;
    fire.nAimY = 800;
    fire.cbNetRed = 10;
    fire.cbNetGreen = 20;
    fire.cbNetBlue = 30;
    for (int i = 0; i < 3; ++i)
        cannon->shoot(fire);
    EXPECT_EQ(text(cannon->getMultiple()), "300倍");
    EXPECT_EQ(cannon->getFireQueueSize(), 3u);
    EXPECT_EQ(cannon->getShotCount(), 0) << "replayed on the schedule, not at once";
    // Just past the first period of 0.25 s: one shot has been played, and 10000 - 300 leaves 9700.
    advance(0.27f);
    EXPECT_EQ(cannon->getShotCount(), 1);
    EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(other->getUserID()), 9700);
    EXPECT_EQ(text(cannon->getScore()), "9700");
    // By 0.77 s the periods at 0.5 and 0.75 s have passed too, so the queue is empty and the
    // schedule must have removed itself.
    advance(0.5f);
    EXPECT_EQ(cannon->getShotCount(), 3);
    EXPECT_EQ(cannon->getFireQueueSize(), 0u);
    EXPECT_FALSE(cannon->isScheduled(Cannon::kOtherShootKey));
    EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(other->getUserID()), 9100);
    for (eng::Node* child : layer->getChildren())
        if (auto* b = dynamic_cast<Bullet*>(child)) {
            EXPECT_FALSE(b->getIsSelf());
            EXPECT_EQ(b->getNetColor(), eng::Color3B(10, 20, 30));
        }
    // The aim (640, 800) of the server is the bottom centre of the screen: the upper seat fires down.
    EXPECT_GT(cannon->getFort()->getRotation(), 150);
    EXPECT_LT(cannon->getFort()->getRotation(), 210);
}

// The user's record disappears between seating and replay. There are no coins left to book, but
// the shot must still come out of the queue and show its two bullets.
TEST_F(CannonTest, AShotOfAShooterWhoHasLeftStillFlies) {
    eng::Node* layer = sea();
    Cannon* cannon = seat(layer, addUser(8002, 1, 10000));
    clearUsers();
    CMD_S_Fire fire;
    fire.nBet = 300;
    cannon->shoot(fire);
    // One tick of the replay, called directly instead of waiting for the period.
    cannon->updateshoot(0);
    EXPECT_EQ(cannon->getShotCount(), 1);
    EXPECT_EQ(bullets(layer), 2);
}

TEST_F(CannonTest, ATimedModeCountsDownOnItsIconAndEnds) {
    struct Case {
        int32_t type;
        const char* icon;
    } cases[] = {{kCannonBigNet, "game_res/im_icon_1.png"}, {kCannonFast, "game_res/im_icon_0.png"}};
    for (const Case& c : cases) {
        eng::Node* layer = sea();
        Cannon* cannon = seat(layer, addUser(kOwnID, 4, 1000));
        cannon->setCannonType(c.type, 10);
        EXPECT_EQ(cannon->getType(), c.type);
        auto* icon = dynamic_cast<eng::Sprite*>(cannon->getChildByTag(Cannon::kTagModeIcon));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->getTexture(), eng::TextureCache::getInstance()->addImage(c.icon));
        // The countdown is a child of the icon and carries the same tag, so it has to be looked up
        // on the icon and not on the cannon. It also disappears together with the icon.
        auto* count = dynamic_cast<eng::Label*>(icon->getChildByTag(Cannon::kTagModeIcon));
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->getString(), "10");
        // Each tick takes one second off and shows the rest, so ten seconds show 9 down to 1. The
        // tenth tick does not show a 0: it ends the mode, removes the icon and stops the schedule.
        for (int left = 9; left >= 1; --left) {
            cannon->typeTimeUpdate(1);
            EXPECT_EQ(count->getString(), std::to_string(left));
            EXPECT_EQ(cannon->getType(), c.type);
        }
        cannon->typeTimeUpdate(1);
        EXPECT_EQ(cannon->getType(), kCannonNormal) << "after ten ticks";
        EXPECT_EQ(cannon->getChildByTag(Cannon::kTagModeIcon), nullptr);
        EXPECT_FALSE(cannon->isScheduled(Cannon::kTypeTimeKey));
    }
}

TEST_F(CannonTest, TheModeEndsByItselfOnTheClock) {
    eng::Node* layer = sea();
    Cannon* cannon = seat(layer, addUser(kOwnID, 4, 1000));
    cannon->setCannonType(kCannonBigNet, 3);
    // Half a second on either side of the end at 3 s, so rounding in the summed frame times cannot
    // decide the result.
    advance(2.5f);
    EXPECT_EQ(cannon->getType(), kCannonBigNet);
    advance(1.0f);
    EXPECT_EQ(cannon->getType(), kCannonNormal);
}

// fastDeal() blocks the own cannon for five seconds. A touch in that time is remembered as held
// but fires nothing and takes no coins.
TEST_F(CannonTest, AfterAFastMoveTheOwnCannonRestsFiveSeconds) {
    eng::Node* layer = sea();
    Cannon* cannon = seat(layer, addUser(kOwnID, 4, 1000000));
    cannon->fastDeal();
    cannon->shoot(cannon->getCannonPoint() + eng::Vec2(0, 100), true);
    advance(1);
    EXPECT_EQ(cannon->getShotCount(), 0);
    EXPECT_TRUE(cannon->isHeld()) << "the touch is still recorded";
    // Together with the second before, 5.1 s: just past the rest.
    advance(4.1f);
    EXPECT_TRUE(cannon->isCanShoot());
    // The old touch must end first; as long as it is held, another call with true would only aim.
    cannon->shoot(cannon->getCannonPoint() + eng::Vec2(0, 100), false);
    cannon->shoot(cannon->getCannonPoint() + eng::Vec2(0, 100), true);
    EXPECT_EQ(cannon->getShotCount(), 1);
}

TEST_F(CannonTest, AMultipleIndexOutsideTheBetTableFiresNothing) {
    eng::Node* layer = sea();
    UserData* me = addUser(kOwnID, 4, 1000);
    Cannon* cannon = seat(layer, me);
    // The table has six bets, so 5 is the last valid index and 6 the first outside. Without a bet
    // there is no price, so the shot is dropped before any coins are taken.
    GameDataMgr::getInstance()->sceneData().nMultipleIndex = 6;
    cannon->selfupdateshoot(0);
    EXPECT_EQ(cannon->getShotCount(), 0);
    EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(me->getUserID()), 1000);
    EXPECT_TRUE(logged(eng::Warn, "GameDataMgr", "multiple index 6"));
}

// A laser goes through two states: armed, with a light on the cannon, and firing. It leaves the
// first at a touch or when the box's seconds are over, and the second when the beam has gone.
// Ordinary shots wait through both.
TEST_F(CannonTest, AnArmedLaserFiresOnATouchOrByItselfAndFiringResumesAfterTheBeam) {
    loadSheets();
    eng::Node* layer = sea();
    Cannon* cannon = seat(layer, addUser(kOwnID, 4, 1000000));
    cannon->setAutoShoot(true);
    cannon->setCannonType(kCannonLaser, 3);
    EXPECT_EQ(cannon->getType(), kCannonLaser);
    EXPECT_NE(cannon->getChildByTag(Cannon::kTagLight), nullptr);
    advance(1);
    EXPECT_EQ(cannon->getShotCount(), 0) << "automatic shots wait while armed";
    cannon->setCannonType(kCannonLaser, 3); // a second box restarts the wait
    // 3.5 s after the first box but only 2.5 s after the second: still being armed shows that the
    // wait started anew.
    advance(2.5f);
    EXPECT_EQ(cannon->getType(), kCannonLaser);
    // Now 3.1 s after the second box, so the cannon has fired without a touch.
    advance(0.6f);
    EXPECT_EQ(cannon->getType(), kCannonLaserOn) << "fired by itself";
    EXPECT_EQ(cannon->getChildByTag(Cannon::kTagLight), nullptr);
    // The beam lasts about 2.3 s, so by now it has gone, and automatic firing, which was never
    // switched off, runs again.
    advance(2.4f);
    EXPECT_EQ(cannon->getType(), kCannonNormal);
    EXPECT_GE(cannon->getShotCount(), 1) << "automatic firing resumed";

    cannon->setAutoShoot(false);
    // Thirty seconds, so that only the touch can be what fires the beam.
    cannon->setCannonType(kCannonLaser, 30);
    cannon->shoot(cannon->getCannonPoint() + eng::Vec2(0, 100), true);
    EXPECT_EQ(cannon->getType(), kCannonLaserOn) << "a touch fires at once";
}

// The pace of the own shots before, during and after a timed mode, with a held touch and with automatic
// firing: three seconds each at the table's interval of 300 ms are ten shots, twenty in the fast mode,
// and ten again once the mode has ended (the service refuses shots faster than its interval).
TEST_F(CannonTest, TheOwnCannonKeepsTheTablesPaceBeforeDuringAndAfterATimedMode) {
    struct Case {
        const char* how;
        bool held;
        int32_t mode;
        int during; // shots in the mode's three seconds
    } cases[] = {
        {"held, speed-up", true, kCannonFast, 20},
        {"automatic, speed-up", false, kCannonFast, 20},
        {"held, strengthening", true, kCannonBigNet, 10},
        {"automatic, strengthening", false, kCannonBigNet, 10},
    };
    for (const Case& c : cases) {
        eng::Node* layer = sea();
        Cannon* cannon = seat(layer, addUser(kOwnID, 4, 100000000));
        if (c.held)
            cannon->shoot(eng::Vec2(640, 600), true);
        else
            cannon->setAutoShoot(true);
        // Shots in the next three seconds, the fastest gap between two of them too.
        auto window = [&](float& fastest) {
            const int start = cannon->getShotCount();
            int last = start;
            float since = 0;
            bool shot = false;
            fastest = 1e9f;
            for (int frame = 0; frame < 180; ++frame) {
                step();
                since += 1.0f / 60;
                if (cannon->getShotCount() == last) continue;
                if (shot) fastest = std::min(fastest, since);
                shot = true;
                since = 0;
                last = cannon->getShotCount();
            }
            return cannon->getShotCount() - start;
        };
        float gap = 0;
        const int before = window(gap);
        // One shot of tolerance, because the window may start anywhere within a period.
        EXPECT_NEAR(before, 10, 1) << c.how;
        // Shots fall on frames, so a gap may measure one frame short of the interval: about 0.283
        // s is still accepted, while the fast mode's 0.15 s is not.
        EXPECT_GE(gap, 0.3f - 1.0f / 60 - 1e-4f) << c.how;
        cannon->setCannonType(c.mode, 3);
        const int during = window(gap);
        EXPECT_NEAR(during, c.during, 1) << c.how;
        // The window just measured is as long as the mode, so the last tick may not have come yet;
        // a quarter of a second more lets it through.
        step(1.0f / 60, 15); // the countdown's last tick
        ASSERT_EQ(cannon->getType(), kCannonNormal) << c.how;
        const int after = window(gap);
        EXPECT_NEAR(after, 10, 1) << c.how << ": the mode's pace outlived it";
        EXPECT_GE(gap, 0.3f - 1.0f / 60 - 1e-4f) << c.how;
        cannon->setAutoShoot(false);
        cannon->shoot(eng::Vec2(640, 600), false);
    }
}

// Taps quicker than the interval fire no quicker than it: each tap's own shot waits for the period.
TEST_F(CannonTest, QuickTapsFireNoFasterThanTheInterval) {
    eng::Node* layer = sea();
    Cannon* cannon = seat(layer, addUser(kOwnID, 4, 1000000));
    for (int tap = 0; tap < 30; ++tap) {
        cannon->shoot(eng::Vec2(640, 600), true);
        step(1.0f / 60, 3);
        cannon->shoot(eng::Vec2(640, 600), false);
        step(1.0f / 60, 3);
    }
    // Three seconds of taps every 0.1 s: at most the ten shots the interval allows.
    EXPECT_LE(cannon->getShotCount(), 11);
    EXPECT_GE(cannon->getShotCount(), 9);
}

// A laser box whose content comes while the own beam fires is kept: the cannon arms again when the beam
// has gone and fires as the first one did, by itself after the box's seconds or at a touch.
TEST_F(CannonTest, ALaserWonDuringTheOwnBeamArmsAgainAfterIt) {
    loadSheets();
    for (bool touch : {false, true}) {
        eng::Node* layer = sea();
        Cannon* cannon = seat(layer, addUser(kOwnID, 4, 1000000));
        cannon->setAutoShoot(true);
        cannon->setCannonType(kCannonLaser, 10);
        // The touch is spent on the beam: it starts before the ten seconds are over and does not
        // count as a shot.
        cannon->shoot(cannon->getCannonPoint() + eng::Vec2(0, 100), true);
        ASSERT_EQ(cannon->getType(), kCannonLaserOn);
        advance(1);
        // The beam goes on undisturbed and the cannon's type does not change; the new box with its
        // three seconds is only remembered until the beam has gone.
        cannon->setCannonType(kCannonLaser, 3); // the second box, mid-beam
        EXPECT_EQ(cannon->getType(), kCannonLaserOn);
        // 2.5 s after the beam's start, so it has ended and the kept box has armed the cannon
        // without any further call.
        advance(1.5f);
        EXPECT_EQ(cannon->getType(), kCannonLaser) << "armed again after the beam";
        EXPECT_NE(cannon->getChildByTag(Cannon::kTagLight), nullptr);
        // Automatic firing was on the whole time, but the gap between the beam and the second
        // arming must not let a shot through.
        EXPECT_EQ(cannon->getShotCount(), 0) << "no automatic shots while armed";
        if (touch) {
            cannon->shoot(cannon->getCannonPoint() + eng::Vec2(0, 100), true);
            EXPECT_EQ(cannon->getType(), kCannonLaserOn) << "a touch fires it";
        } else {
            // 0.2 s and 2.6 s make 2.8 s of waiting, still short of three; the next 0.3 s pass the
            // mark. Had the wait run from the box's arrival during the beam, the cannon would have
            // fired already.
            advance(2.6f); // the beam ended 0.2 s ago: three seconds from then
            EXPECT_EQ(cannon->getType(), kCannonLaser);
            advance(0.3f);
            EXPECT_EQ(cannon->getType(), kCannonLaserOn) << "fired by itself after the box's seconds";
        }
        advance(2.4f);
        EXPECT_EQ(cannon->getType(), kCannonNormal);
        EXPECT_GE(cannon->getShotCount(), 1) << "automatic firing resumed after the second beam";
        cannon->setAutoShoot(false);
    }
}

// A held touch whose cannon arms a laser: the touch fires the beam, and once the beam has gone the cannon
// fires on only if the finger is still down; a touch that ended while the laser was armed or its beam
// showed leaves no shots behind (the service would take their bets).
TEST_F(CannonTest, AfterTheBeamAHeldTouchFiresOnAndAnEndedOneDoesNot) {
    loadSheets();
    struct Case {
        const char* how;
        bool endsArmed;  // the touch's end fires the beam
        bool endsInBeam; // moved to fire it, then ended while it shows
        bool firesAfter;
    } cases[] = {
        {"ended while armed", true, false, false},
        {"ended during the beam", false, true, false},
        {"held through the beam", false, false, true},
    };
    for (const Case& c : cases) {
        eng::Node* layer = sea();
        Cannon* cannon = seat(layer, addUser(kOwnID, 4, 1000000));
        const eng::Vec2 aim = cannon->getCannonPoint() + eng::Vec2(0, 100);
        cannon->shoot(aim, true);
        ASSERT_EQ(cannon->getShotCount(), 1) << c.how;
        cannon->setCannonType(kCannonLaser, 30);
        // For the case that ends while armed this is the end of the touch, for the others a move;
        // both fire the beam.
        cannon->shoot(aim, !c.endsArmed);
        ASSERT_EQ(cannon->getType(), kCannonLaserOn) << c.how << ": the touch fires the beam";
        if (c.endsInBeam) cannon->shoot(aim, false);
        // Longer than the beam by about 0.7 s, which leaves a held touch time for at least one
        // more shot and would expose unwanted ones.
        advance(3);
        ASSERT_EQ(cannon->getType(), kCannonNormal) << c.how;
        EXPECT_EQ(cannon->isHeld(), c.firesAfter) << c.how;
        // The one shot from before the laser is always there, so only a count above 1 means that
        // firing went on after the beam.
        EXPECT_EQ(cannon->getShotCount() > 1, c.firesAfter)
            << c.how << ": " << cannon->getShotCount() << " shots";
        cannon->shoot(aim, false);
    }
}
