// Catches on the sea: coins of the kind and count a win earns, fly to the winner's cannon and credit
// the winner on arrival; a fish already gone credits at once; a bomb chain once a message; a supply box
// ends the message; award plates and tip boxes; at most three tips; falling coins that always end.
#include <algorithm>
#include <regex>
#include <set>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "GameSceneFixture.h"
#include "engine/2d/Label.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/audio/NullAudio.h"
#include "engine/backend/OffscreenView.h"
#include "engine/particles/ParticleSystem.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/CoinMove.h"
#include "game/Fish.h"
#include "game/GameLayer.h"
#include "protocol/RoomRecords.h"
#include "support/Pixels.h"

using gametest::GameSceneTest;
using namespace gamemsg;

// Its own namespace: test files of a program are compiled together.
namespace catchtest {

namespace {

// The player's own seat. Records and awards with this chair belong to ownCannon(), so the second
// player is seated on chair 1 and the two cannot be mixed up.
constexpr uint16_t kOwnChair = 4;
constexpr uint8_t kSupplyBox = 19;

class CatchTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        layer = runGame();
        // A fatal failure in SetUp keeps the test body from running, so the tests use layer and
        // ownCannon() without checking them again.
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->ownCannon(), nullptr);
    }

    // Fish on screen at these server points.
    void swim(const std::vector<CMD_S_FishCreate>& fish) {
        announce(fish);
        step();
    }
    static CMD_S_FishCreate fishAt(int32_t index, uint8_t type, eng::Vec2 at, bool bomb = false,
                                   bool king = false) {
        CMD_S_FishCreate f = fishRecord(index, type, at, at + eng::Vec2(1, 0));
        f.bBomb = bomb ? 1 : 0;
        f.bKing = king ? 1 : 0;
        return f;
    }
    static bool live(int32_t index) { return GameDataMgr::getInstance()->m_fishList.count(index) != 0; }
    static int64_t coinsOf(uint32_t userID) {
        UserData* user = HallDataMgr::getInstance()->getUserData(userID);
        return user ? HallDataMgr::getInstance()->coinsOf(user->getUserID()) : -1;
    }
    // The game layer's children of a kind at a local order, the layers of the scene left out.
    template <class T> std::vector<T*> onLayer(int z) const {
        std::vector<T*> out;
        for (eng::Node* child : layer->getChildren())
            if (auto* t = dynamic_cast<T*>(child);
                t && child->getLocalZOrder() == z && !dynamic_cast<eng::Layer*>(child))
                out.push_back(t);
        return out;
    }
    // The server's score report of a user, as the room's connection delivers it.
    static void report(uint32_t userID, int64_t coins) {
        roommsg::UserScore r;
        r.userId = userID;
        r.score = coins;
        auto bytes = wire::write(roommsg::kUserScore, r);
        NetworkMgr::getInstance()->networkGRUser(roommsg::SUB_GR_USER_SCORE, bytes.data(),
                                                 static_cast<uint16_t>(bytes.size()));
    }
    // Another user seated at the player's table, with a cannon.
    Cannon* seat(uint32_t userID, uint16_t chair, int64_t coins) {
        UserData* user = addUser(userID, HallDataMgr::getInstance()->m_wTableID, chair, coins);
        layer->getCannonLayer()->OnUserEnter(user);
        return layer->getCannonLayer()->getCannonbypos(chair);
    }

    GameLayer* layer = nullptr;
};

} // namespace

TEST_F(CatchTest, CoinsComeInTheKindAndCountTheWinEarns) {
    // In the copper rows a coin stands for 10 and in the silver rows for 100, the rest dropped: 95
    // gives 9 copper and 101 gives 1 silver. The kind changes just above 100 and just above 1000.
    // Scores of 5 and 0 still show one coin, and 999999 stops at ten. The fish type can override
    // this: type 14 shows ten gold coins for a score of only 5.
    const struct {
        int64_t score;
        int type;
        const char* frame;
        int count;
    } cases[] = {
        {95, 2, "copper_coin_0.png", 9},  {100, 2, "copper_coin_0.png", 10},
        {101, 2, "silver_coin_0.png", 1}, {1000, 2, "silver_coin_0.png", 10},
        {1001, 2, "gold_coin_0.png", 2},  {999999, 2, "gold_coin_0.png", 10},
        {5, 2, "copper_coin_0.png", 1},   {0, 2, "copper_coin_0.png", 1},
        {5, 14, "gold_coin_0.png", 10},   {999999, 19, "gold_coin_0.png", 10},
        {3000, 13, "gold_coin_0.png", 3},
    };
    eng::SpriteFrameCache* frames = eng::SpriteFrameCache::getInstance();
    for (const auto& c : cases) {
        // Boxes of the row before are still flying, since no time passes between rows, and would
        // spoil the count of one below.
        for (eng::Node* old : flyingCoins())
            old->removeFromParent();
        layer->showCoin(c.score, kOwnChair, eng::Vec2(500, 300), c.type);
        const std::vector<eng::Node*> shown = flyingCoins();
        ASSERT_EQ(shown.size(), 1u) << c.score;
        eng::Node* box = shown[0];
        // The height depends on the number of coins: more than five need the taller box, so 9
        // coins give 140 and 3 coins give 90.
        EXPECT_EQ(box->getContentSize().height, c.count > 5 ? 140 : 90) << c.score;
        std::vector<eng::Sprite*> coins;
        for (eng::Node* row : box->getChildren())
            for (eng::Node* coin : row->getChildren())
                if (auto* sprite = dynamic_cast<eng::Sprite*>(coin)) coins.push_back(sprite);
        EXPECT_EQ(static_cast<int>(coins.size()), c.count) << c.score << " type " << c.type;
        for (eng::Sprite* coin : coins) {
            // No frame has run since showCoin, so the coin animation still stands on its first
            // picture and the name ending in 0 can be compared.
            EXPECT_TRUE(coin->isFrameDisplayed(frames->getSpriteFrameByName(c.frame))) << c.score;
            // The bounding box includes the coin's scale, so this checks the width as drawn,
            // whatever the size of the picture.
            EXPECT_FLOAT_EQ(coin->getBoundingBox().size.width, 50) << c.score;
        }
        // The box's only text is the exact score, also where the number of coins is capped or
        // rounded.
        EXPECT_EQ(textsUnder(box), std::vector<std::string>{std::to_string(c.score)}) << c.score;
    }
}

TEST_F(CatchTest, TheFiguresAndCoinsOfNeighbouringCatchesDoNotOverlap) {
    // The figure and the coins of each catch whose figure shows, on the screen.
    auto figures = [this] {
        std::vector<eng::Rect> out;
        for (eng::Node* box : flyingCoins()) {
            if (!box->getChildByTag(GameLayer::kTagCoinFigure)) continue;
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (eng::Node* part : box->getChildren()) {
                const eng::Vec2 lo = part->convertToWorldSpace(eng::Vec2::ZERO);
                const eng::Vec2 hi = part->convertToWorldSpace(
                    eng::Vec2(part->getContentSize().width, part->getContentSize().height));
                x0 = std::min(x0, lo.x), y0 = std::min(y0, lo.y), x1 = std::max(x1, hi.x),
                y1 = std::max(y1, hi.y);
            }
            out.emplace_back(x0, y0, x1 - x0, y1 - y0);
        }
        return out;
    };
    auto apart = [](const std::vector<eng::Rect>& rects) {
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                if (rects[i].intersectsRect(rects[j])) return false;
        return true;
    };
    // One catch stands where its fish was.
    layer->showCoin(300, kOwnChair, eng::Vec2(500, 300), 2);
    ASSERT_EQ(figures().size(), 1u);
    EXPECT_EQ(flyingCoins()[0]->getPosition(), eng::Vec2(500, 300));
    // Three more of one net, a few points apart: each finds its own place.
    const eng::Vec2 points[] = {{500, 300}, {520, 310}, {480, 295}};
    for (const eng::Vec2& p : points)
        layer->showCoin(123456, kOwnChair, p, 5);
    ASSERT_EQ(figures().size(), 4u);
    EXPECT_TRUE(apart(figures()));
    advance(0.5f);
    EXPECT_TRUE(apart(figures())) << "they rise together";
    // Near the top of the screen the coins move down instead.
    advance(1.f);
    const float top = eng::Director::getInstance()->getVisibleSize().height;
    layer->showCoin(50, kOwnChair, eng::Vec2(300, top - 50), 2);
    layer->showCoin(50, kOwnChair, eng::Vec2(300, top - 50), 2);
    const std::vector<eng::Rect> high = figures();
    ASSERT_EQ(high.size(), 2u);
    EXPECT_TRUE(apart(high));
    EXPECT_LT(high[1].getMaxY(), high[0].getMinY());
}

TEST_F(CatchTest, CoinsCreditTheWinnerWhenTheyReachTheCannon) {
    Cannon* other = seat(7002, 1, 800);
    ASSERT_NE(other, nullptr);
    // Two fish for two winners, so that one message has to send coins to different cannons and
    // credit different users.
    swim({fishAt(1, 2, {640, 400}), fishAt(2, 3, {300, 300})});
    catches({{1, kOwnChair, 300, {}}, {2, 1, 40, {}}});
    EXPECT_FALSE(live(1));
    EXPECT_FALSE(live(2));
    // The tallies count at the catch itself, before time passes, while the score waits for the
    // coins to land.
    EXPECT_EQ(GameDataMgr::getInstance()->catchCount(kOwnChair, 2), 1u);
    EXPECT_EQ(GameDataMgr::getInstance()->catchCount(1, 3), 1u);

    // By 1.05 s both boxes are in flight, and at 2.25 s nothing has been credited to the player
    // yet. At 2.75 s both have landed, which brackets the moment of the credit.
    advance(1.05f);
    ASSERT_EQ(flyingCoins().size(), 2u);
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins);
    advance(1.2f);
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins);
    advance(0.5f);
    EXPECT_TRUE(flyingCoins().empty());
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins + 300);
    EXPECT_EQ(layer->getScoreLabel()->getString(), std::to_string(kOwnCoins + 300));
    EXPECT_EQ(coinsOf(7002), 840);
    EXPECT_EQ(other->getScore()->getString(), "840");
}

// The server reports a winner's coins right after its catch, before they land: the report holds the
// catch already, so their landing adds nothing, while coins of a catch the report did not count still
// credit.
TEST_F(CatchTest, CoinsLandingAfterTheServersScoreReportAreNotCountedTwice) {
    Cannon* other = seat(7002, 1, 800);
    ASSERT_NE(other, nullptr);
    swim({fishAt(1, 2, {640, 400}), fishAt(2, 3, {300, 300})});
    catches({{1, kOwnChair, 300, {}}, {2, 1, 40, {}}});
    // This report arrives before a single frame has run after the catch, the one for the other
    // seat half a second later. Both come before the landing and must cancel the credit that the
    // landing would bring.
    report(kOwnUser, kOwnCoins + 300);
    advance(0.5f);
    report(7002, 840);
    // Three seconds after the catch the coins have landed. If they were credited on top of the
    // report, the player would stand at 600 above the start instead of 300.
    advance(2.5f);
    EXPECT_TRUE(flyingCoins().empty());
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins + 300);
    EXPECT_EQ(layer->getScoreLabel()->getString(), std::to_string(kOwnCoins + 300));
    EXPECT_EQ(coinsOf(7002), 840);
    EXPECT_EQ(other->getScore()->getString(), "840");

    // A report that came before the catch does not hold it.
    swim({fishAt(3, 2, {640, 400})});
    catches({{3, kOwnChair, 50, {}}});
    advance(3);
    // The 350 is made of 300 from the earlier report and 50 credited by the landing of this catch.
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins + 350);
}

// A report can change the coins with nothing else on screen moving: a supply box's own win, which no
// coins bring, or a shot the server took after the report of a catch. The seats and the bar show it at
// once; while coins of a catch still fly to a seat, the report shows without them until they land.
TEST_F(CatchTest, ScoreReportsShowOnTheSeatsAndTheBarOnceNoCoinsFlyToThem) {
    Cannon* other = seat(7002, 1, 800);
    ASSERT_NE(other, nullptr);
    swim({fishAt(1, kSupplyBox, {640, 400})});
    catches({{1, kOwnChair, 100, {}}});
    report(kOwnUser, kOwnCoins + 100);
    report(7002, 760);
    EXPECT_EQ(layer->getScoreLabel()->getString(), std::to_string(kOwnCoins + 100));
    EXPECT_EQ(other->getScore()->getString(), "760");

    swim({fishAt(2, 2, {640, 400}), fishAt(3, 3, {300, 300})});
    catches({{2, kOwnChair, 300, {}}, {3, 1, 40, {}}});
    report(kOwnUser, kOwnCoins + 400);
    report(7002, 800);
    advance(1.5f);
    EXPECT_EQ(layer->getScoreLabel()->getString(), std::to_string(kOwnCoins + 100)) << "coins in the air";
    EXPECT_EQ(other->getScore()->getString(), "760");
    advance(1.5f);
    EXPECT_TRUE(flyingCoins().empty());
    EXPECT_EQ(layer->getScoreLabel()->getString(), std::to_string(kOwnCoins + 400));
    EXPECT_EQ(other->getScore()->getString(), "800");
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins + 400);
    EXPECT_EQ(coinsOf(7002), 800);
}

// The server takes a shot's bet before it tells the table of the shot, and the seat shows the shot a
// moment later: a report that came in between holds that bet already.
TEST_F(CatchTest, AnotherSeatsShotAReportHoldsAlreadyCostsNothingMore) {
    Cannon* other = seat(7002, 1, 800);
    ASSERT_NE(other, nullptr);
    CMD_S_Fire fire;
    fire.nBet = 10;
    fire.wChairID = 1;
    fire.nAimX = 640;
    fire.nAimY = 400;
    layer->messageFire(fire);
    layer->messageFire(fire);
    // Two bets of 10 bring 800 down to 780, and the report holds them before the seat has shown
    // either shot. Only the third shot may still cost something, which leaves 770; charging the
    // first two again would leave 750.
    report(7002, 780); // after both shots
    layer->messageFire(fire);
    advance(1);
    EXPECT_EQ(other->getShotCount(), 3);
    EXPECT_EQ(coinsOf(7002), 770);
    EXPECT_EQ(other->getScore()->getString(), "770");
}

TEST_F(CatchTest, AFishAlreadyGoneCreditsAtOnceWithoutCoins) {
    Cannon* other = seat(7002, 1, 800);
    ASSERT_NE(other, nullptr);
    // None of these fish was ever announced. Chair 2 has no user, so its 1000 must go to nobody
    // and must not disturb the two records before it.
    catches({{77, kOwnChair, 300, {}}, {78, 1, 25, {}}, {79, 2, 1000, {}}});
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins + 300);
    EXPECT_EQ(layer->getScoreLabel()->getString(), std::to_string(kOwnCoins + 300));
    EXPECT_EQ(other->getScore()->getString(), "825");
    // The wait covers a whole coin flight and would show a second credit that comes late.
    advance(3);
    EXPECT_TRUE(flyingCoins().empty());
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins + 300);
    EXPECT_EQ(coinsOf(7002), 825);
}

// The service may catch a fish a frame before its appear time here: the coins come at once and the fish
// never comes on, where every net on it would be a net over nothing to the service.
TEST_F(CatchTest, AFishCaughtBeforeItAppearsNeverComesOn) {
    CMD_S_FishCreate later = fishAt(80, 3, {640, 400});
    later.unAppearDelay = 500;
    swim({fishAt(81, 3, {300, 400}), later});
    ASSERT_TRUE(live(81));
    ASSERT_FALSE(live(80));
    catches({{80, kOwnChair, 40, {}}});
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins + 40);
    advance(1);
    EXPECT_FALSE(live(80)) << "the caught fish came on";
    EXPECT_EQ(GameDataMgr::getInstance()->m_waitFishes.count(80), 0u);
    EXPECT_TRUE(live(81));
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins + 40);
}

TEST_F(CatchTest, TwoBombFishInOneMessageStartTheChainOnce) {
    // The chain is observed through its debug line, so capturing has to start before the catches
    // are sent.
    captureLog(eng::Debug, true);
    swim({fishAt(1, 8, {400, 300}, true), fishAt(2, 8, {700, 300}, true), fishAt(3, 8, {900, 500})});
    catches({{1, kOwnChair, 100, {}}, {2, kOwnChair, 100, {}}});
    EXPECT_EQ(loggedCount(eng::Debug, "GameLayer", "the bomb chain starts"), 1);
    EXPECT_FALSE(live(1));
    EXPECT_FALSE(live(2));
    // The third fish is neither a bomb nor in the message, so the start of the chain must leave it
    // alone.
    EXPECT_TRUE(live(3));
    // The next message may start its own.
    swim({fishAt(4, 9, {400, 300}, true)});
    catches({{4, kOwnChair, 100, {}}});
    // The count runs on from the first message: one line from there and one from here make 2.
    EXPECT_EQ(loggedCount(eng::Debug, "GameLayer", "the bomb chain starts"), 2);
}

TEST_F(CatchTest, EachCatchSoundsByItsTypeAndTheCoinsAsTheyFly) {
    eng::NullAudio* audio = eng::NullAudio::install();
    const struct {
        uint8_t type;
        bool king;
        // Regular expressions, because small fish and the type 17 have several sounds and any of
        // them may be played. The order counts too: a king fish of type 5 plays the light before
        // its own sound.
        std::vector<std::string> effects; // patterns
    } cases[] = {
        {0, false, {"sound_res/small_[0-5]\\.ogg"}},
        {6, false, {"sound_res/small_[0-5]\\.ogg"}},
        {5, true, {"sound_res/CoinLightMove\\.ogg", "sound_res/small_[0-5]\\.ogg"}},
        {7, false, {"sound_res/big_7\\.ogg"}},
        {13, false, {"sound_res/big_13\\.ogg"}},
        {16, false, {"sound_res/big_16\\.ogg"}},
        {17, false, {"sound_res/beauty_[0-3]\\.ogg"}},
        {18, false, {"sound_res/big_18\\.ogg"}},
        {19, false, {}},
    };
    int32_t index = 100;
    for (const auto& c : cases) {
        // A fresh index for each row keeps a new fish from being confused with one caught earlier.
        swim({fishAt(++index, c.type, {640, 400}, false, c.king)});
        // Cleared after the fish has appeared and right before the catch, so that sounds from the
        // row before do not count here.
        audio->clearCalls();
        catches({{index, kOwnChair, 500, {}}});
        std::vector<eng::NullAudio::Call> effects = audio->callsOf("playEffect");
        ASSERT_EQ(effects.size(), c.effects.size()) << int(c.type);
        for (size_t i = 0; i < effects.size(); ++i)
            EXPECT_TRUE(std::regex_match(effects[i].file, std::regex(c.effects[i])))
                << int(c.type) << ": " << effects[i].file;
        advance(1.05f);
        effects = audio->callsOf("playEffect");
        if (c.type == 19) {
            EXPECT_TRUE(effects.empty());
            continue;
        }
        // The list was not cleared since the catch, so it holds the catch sounds plus exactly one
        // for the coins: a king fish of type 5 comes to 3, a plain small fish to 2.
        ASSERT_EQ(effects.size(), c.effects.size() + 1) << int(c.type);
        EXPECT_EQ(effects.back().file, "sound_res/coinfly.ogg");
    }
}

TEST_F(CatchTest, ASupplyBoxEndsTheMessage) {
    swim({fishAt(1, 3, {300, 300}), fishAt(2, 19, {600, 300}), fishAt(3, 4, {900, 300})});
    Fish* box = GameDataMgr::getInstance()->m_fishList[2];
    // The catch takes the box off the sea and may drop its last reference. Holding it here keeps
    // the pointer valid for the check of its parent, and the release below gives it back.
    box->retain();
    // The supply box stands in the middle on purpose: the record before it must work in full, and
    // the one after it must be dropped, so fish 3 lives on and is not tallied.
    catches({{1, kOwnChair, 30, {}}, {2, kOwnChair, 0, {}}, {3, kOwnChair, 40, {}}});
    EXPECT_FALSE(live(1));
    EXPECT_FALSE(live(2));
    EXPECT_EQ(box->getParent(), nullptr);
    box->release();
    EXPECT_TRUE(live(3));
    GameDataMgr* game = GameDataMgr::getInstance();
    EXPECT_EQ(game->catchCount(kOwnChair, 3), 1u);
    EXPECT_EQ(game->catchCount(kOwnChair, 19), 1u);
    EXPECT_EQ(game->catchCount(kOwnChair, 4), 0u);
    advance(1.05f);
    // The single box belongs to fish 1; the supply box brings none and fish 3 was never caught.
    EXPECT_EQ(flyingCoins().size(), 1u);
}

TEST_F(CatchTest, ACatchOutsideTheTalliesStillKillsTheFish) {
    captureLog(eng::Info, true);
    GameDataMgr* game = GameDataMgr::getInstance();
    swim({fishAt(1, 5, {300, 300}), fishAt(2, 5, {600, 300})});
    // A fish of a type the tallies do not know, put on the sea by hand.
    Fish* odd = Fish::create(3, 25);
    ASSERT_NE(odd, nullptr);
    layer->getFishLayer()->addChild(odd);
    GameDataMgr::putFish(game->m_fishList, odd);
    // Each record misses the tallies in its own way: a chair one past the last, the highest 16-bit
    // chair, and a type beyond the known ones. The warning, once for each, must not stop the fish
    // from dying.
    catches({{1, 6, 100, {}}, {2, 0xFFFF, 100, {}}, {3, kOwnChair, 100, {}}});
    for (int32_t index : {1, 2, 3})
        EXPECT_FALSE(live(index)) << index;
    EXPECT_EQ(loggedCount(eng::Warn, "GameDataMgr", "outside the tallies"), 3);
    // Reads the 120 tallies of 6 chairs and 20 types, so a bad chair or type that was counted
    // under a valid one would be noticed.
    for (int chair = 0; chair < 6; ++chair)
        for (int type = 0; type < 20; ++type)
            EXPECT_EQ(game->catchCount(chair, type), 0u) << chair << " " << type;
    advance(3);
    // Coins only for the seat there is.
    EXPECT_EQ(coinsOf(kOwnUser), kOwnCoins + 100);
}

TEST_F(CatchTest, BigKingFishBurstAndThrowAFountainOfCoins) {
    swim({fishAt(1, 15, {640, 400}, false, true), fishAt(2, 12, {300, 300}, false, true)});
    catches({{1, kOwnChair, 5000, {}}, {2, kOwnChair, 200, {}}});
    // Both fish are kings, but only the one of type 15 starts a fountain; the one of type 12 just
    // bursts.
    EXPECT_EQ(onLayer<eng::ParticleSystem>(GameLayer::kZFountain).size(), 1u);
    // Held here so that every coin thrown is counted once, also those that have fallen already.
    std::set<CoinMove*> thrown;
    for (int frame = 0; frame < 60; ++frame) {
        step();
        for (CoinMove* coin : onLayer<CoinMove>(GameLayer::kZFountain))
            if (thrown.insert(coin).second) coin->retain();
        // Three bursts for each king fish, the last 0.45 s after the catch.
        if (frame == 30) {
            EXPECT_EQ(onLayer<eng::ParticleSystem>(GameLayer::kZBurst).size(), 6u);
        }
    }
    // The coins come from the fish above the plain types only.
    EXPECT_EQ(thrown.size(), 36u);
    for (CoinMove* coin : thrown)
        coin->release();
    advance(8);
    EXPECT_TRUE(onLayer<CoinMove>(GameLayer::kZFountain).empty());
    EXPECT_TRUE(onLayer<eng::ParticleSystem>(GameLayer::kZBurst).empty());
    EXPECT_TRUE(onLayer<eng::ParticleSystem>(GameLayer::kZFountain).empty());
}

TEST_F(CatchTest, FallingCoinsEndWhereverTheyStart) {
    const struct {
        float y;
        float speed;
        float gravity;
        bool toLeft;
    } cases[] = {
        {300, 3, 1.49f, true},
        {300, 11, 0.5f, false},
        // Too high and too light to fall below the end point before the fall turns.
        {640, 3, 0.5f, true},
        {2000, 5, 0.5f, false},
    };
    for (const auto& c : cases) {
        CoinMove* coin = CoinMove::create({500, c.y}, {500, -100}, c.speed, c.gravity, c.toLeft);
        ASSERT_NE(coin, nullptr);
        // A coin takes itself off the layer when it ends, so the test holds it to read its state
        // afterwards.
        coin->retain();
        layer->addChild(coin);
        // The sign of the step count goes with the side: 10 for a coin going left, -10 for one
        // going right.
        EXPECT_EQ(coin->getStepCount(), c.toLeft ? 10 : -10);
        eng::Vec2 last = coin->getPosition();
        bool climbed = false, wrongWay = false;
        // The limit of 600 frames turns a coin that would never end into a failed check of its
        // parent below, instead of a test that hangs.
        for (int frame = 0; frame < 600 && coin->getParent(); ++frame) {
            step();
            const eng::Vec2 now = coin->getPosition();
            climbed = climbed || now.y > last.y;
            // Standing still sideways is allowed; only a move against the given side counts as
            // wrong. The flags are gathered over the whole fall, so a row reports once and not in
            // each frame.
            wrongWay = wrongWay || (c.toLeft ? now.x > last.x : now.x < last.x);
            last = now;
        }
        EXPECT_FALSE(wrongWay) << c.y;
        EXPECT_EQ(coin->getParent(), nullptr) << c.y;
        EXPECT_FALSE(coin->isMoving()) << c.y;
        EXPECT_FALSE(climbed) << c.y;
        coin->release();
    }
}

TEST_F(CatchTest, FourTipsLeaveThreeTheNewestLowest) {
    const float top = eng::Director::getInstance()->getVisibleSize().height;
    for (const char* text : {"一", "二", "三", "四"})
        layer->showTips(std::string(text));
    // Leaves time for the tips to grow to full size and slide to their places, which the checks
    // below expect to be finished.
    advance(0.3f);
    const std::vector<eng::Node*>& tips = layer->getTips();
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_EQ(onLayer<eng::Node>(GameLayer::kZTip).size(), 3u);
    const char* texts[] = {"二", "三", "四"};
    for (size_t i = 0; i < tips.size(); ++i) {
        EXPECT_EQ(textsUnder(tips[i]), std::vector<std::string>{texts[i]}) << i;
        // The oldest tip left stands 120 below the top and each newer one 60 lower: 120, 180 and
        // 240 for the three.
        EXPECT_FLOAT_EQ(tips[i]->getPositionY(), top - 120 - 60 * static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(tips[i]->getScaleX(), 1) << i;
    }
    advance(6);
    EXPECT_TRUE(layer->getTips().empty());
    EXPECT_TRUE(onLayer<eng::Node>(GameLayer::kZTip).empty());
}

TEST_F(CatchTest, AwardsShowThePlateAndBigOnesTheTipBox) {
    Cannon* other = seat(7002, 1, 800);
    ASSERT_NE(other, nullptr);
    const uint16_t table = HallDataMgr::getInstance()->m_wTableID;
    // Plate and tip box are decided apart. A multiple of 30 shows only the plate and 50 adds the
    // tip; chair 2 has no cannon, so it gets the tip without a plate; another table shows neither.
    // A kind that is not known leaves its label empty but keeps the box. A supply box at a
    // multiple of 10 gives its short tip only on the player's own seat and only for the fish kind.
    const struct {
        uint16_t table;
        uint16_t chair;
        uint8_t type;
        int32_t multiple;
        int32_t kind;
        bool plate;
        std::vector<std::string> tip; // empty: no tip box
    } cases[] = {
        {table, kOwnChair, 5, 30, kAwardFish, true, {}},
        {table,
         kOwnChair,
         5,
         50,
         kAwardFish,
         true,
         {"本桌玩家", "王者", "捕中了河豚鱼,获得", "50倍 1234分数！", "实力超群！！！"}},
        {table,
         1,
         14,
         501,
         kAwardLaser,
         true,
         {"本桌玩家", "王者", "使用激光，获得", "501倍 1234分数！", "超神了！！！"}},
        {table,
         1,
         19,
         60,
         kAwardSupplyBomb,
         true,
         {"本桌玩家", "王者", "击中宝箱炸弹，获得", "60倍 1234分数！", "运气爆表！！！"}},
        {table,
         1,
         8,
         80,
         kAwardBombFish,
         true,
         {"本桌玩家", "王者", "击中炸弹鱼，获得", "80倍 1234分数！", "实力超群！！！"}},
        {table, 1, 8, 80, 5, true, {"本桌玩家", "王者", "", "80倍 1234分数！", "实力超群！！！"}},
        {table, kOwnChair, 19, 10, kAwardFish, true, {"恭喜你捕中了补给箱，获得", "10倍 1234分数！"}},
        {table, 1, 19, 10, kAwardFish, true, {}},
        {table, kOwnChair, 19, 10, kAwardLaser, true, {}},
        {table,
         2,
         5,
         100,
         kAwardFish,
         false,
         {"本桌玩家", "王者", "捕中了河豚鱼,获得", "100倍 1234分数！", "实力超群！！！"}},
        {static_cast<uint16_t>(table + 1), kOwnChair, 5, 100, kAwardFish, false, {}},
    };
    for (const auto& c : cases) {
        // A tip of the row before has to run out first, or a row that expects none would find it.
        if (!layer->getTips().empty()) advance(5.5f);
        ASSERT_TRUE(layer->getTips().empty());
        // Plates may outlast a row, so they are removed by hand; a plate left over would pass for
        // one of the new award.
        layer->ownCannon()->removeChildByTag(Cannon::kTagAward);
        other->removeChildByTag(Cannon::kTagAward);

        CMD_S_AwardTip award;
        award.wTableID = c.table;
        award.wChairID = c.chair;
        award.szNickName = "王者";
        award.nFishType = c.type;
        award.nMultiple = c.multiple;
        award.lScore = 1234;
        award.nKind = c.kind;
        command(SUB_S_AWARD_TIP, wire::write(kAwardTip, award));

        // For chair 2 the other player's cannon is looked at, which shows that an award for an
        // empty seat does not end up on a neighbour.
        Cannon* at = c.chair == kOwnChair ? layer->ownCannon() : other;
        eng::Node* plate = at->getChildByTag(Cannon::kTagAward);
        EXPECT_EQ(plate != nullptr, c.plate) << c.multiple << " kind " << c.kind;
        if (plate) {
            EXPECT_EQ(textsUnder(plate), std::vector<std::string>{"1234"});
        }
        if (c.tip.empty()) {
            EXPECT_TRUE(layer->getTips().empty()) << c.multiple << " kind " << c.kind;
            continue;
        }
        ASSERT_EQ(layer->getTips().size(), 1u) << c.multiple << " kind " << c.kind;
        eng::Node* box = layer->getTips()[0];
        EXPECT_EQ(textsUnder(box), c.tip) << c.multiple << " kind " << c.kind;
        // The labels in a row with 5 points between them and 30 at either end.
        float x = 30;
        for (eng::Node* label : box->getChildren()) {
            if (!dynamic_cast<eng::Label*>(label)) continue;
            EXPECT_FLOAT_EQ(label->getPositionX(), x);
            x += label->getContentSize().width + 5;
        }
        // The gap of 5 is added after the last label as well, so x already stands past it and the
        // box ends 35 points beyond that label's right edge.
        EXPECT_FLOAT_EQ(box->getContentSize().width, x + 30);
    }
}

TEST_F(CatchTest, TheAwardPlateGrowsStaysAndGoes) {
    CMD_S_AwardTip award;
    award.wTableID = HallDataMgr::getInstance()->m_wTableID;
    award.wChairID = kOwnChair;
    award.lScore = 98765;
    award.nMultiple = 20;
    Cannon* own = layer->ownCannon();
    layer->messageAwardTip(award);
    eng::Node* plate = own->getChildByTag(Cannon::kTagAward);
    ASSERT_NE(plate, nullptr);
    // Keeps the first plate alive after it is replaced. Otherwise the second could be created at
    // the same address and the comparison of the two pointers would mean nothing.
    plate->retain();
    EXPECT_EQ(plate->getPosition(), eng::Vec2(44, 196));
    // Read before a frame has run, so this is the size the plate starts from; 0.4 s later it has
    // grown to full size.
    EXPECT_FLOAT_EQ(plate->getScale(), 0.1f);
    advance(0.4f);
    EXPECT_FLOAT_EQ(plate->getScale(), 1);
    // A second award replaces the first plate.
    layer->messageAwardTip(award);
    ASSERT_NE(own->getChildByTag(Cannon::kTagAward), nullptr);
    EXPECT_NE(own->getChildByTag(Cannon::kTagAward), plate);
    EXPECT_EQ(plate->getParent(), nullptr);
    plate->release();
    // Counted from the second award, whose plate has to go by itself.
    advance(4.8f);
    EXPECT_EQ(own->getChildByTag(Cannon::kTagAward), nullptr);
}

namespace {

// The catch as the player sees it, off screen: written to the build folder to be looked at.
class CatchPictureTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        view = eng::OffscreenView::create("catch", eng::Size(1152, 648));
        ASSERT_NE(view, nullptr);
        eng::Director::getInstance()->setOpenGLView(view);
    }
    eng::OffscreenView* view = nullptr;
};

} // namespace

TEST_F(CatchPictureTest, CoinsFlyToTheCannonUnderTheAwardPlate) {
    GameLayer* layer = runGame();
    ASSERT_NE(layer, nullptr);
    UserData* other = addUser(7002, HallDataMgr::getInstance()->m_wTableID, 1, 80000);
    layer->getCannonLayer()->OnUserEnter(other);
    announce({fishRecord(1, 15, {640, 330}, {660, 330}), fishRecord(2, 3, {300, 260}, {310, 260}),
              fishRecord(3, 9, {900, 420}, {905, 420}), fishRecord(4, 12, {420, 520}, {430, 520}),
              fishRecord(5, 1, {1000, 250}, {1010, 250})});
    // On the sea and swimming.
    advance(0.2f);
    catches({CMD_S_CatchFish{1, kOwnChair, 6400, {}}, CMD_S_CatchFish{2, 1, 60, {}}});
    CMD_S_AwardTip award;
    award.wTableID = HallDataMgr::getInstance()->m_wTableID;
    award.wChairID = kOwnChair;
    award.szNickName = "user7001";
    award.nFishType = 15;
    award.nMultiple = 64;
    award.lScore = 6400;
    award.nKind = kAwardFish;
    command(SUB_S_AWARD_TIP, wire::write(kAwardTip, award));
    layer->showTips(std::string("获得一个补给箱！击中可能获得大量奖励哟！赶快击杀！"));
    // The big fish's fountain first, then the coins on their way.
    advance(0.3f);
    EXPECT_TRUE(view->saveScreenshot(std::string(FISH_BINARY_DIR) + "/catch-fountain.png"));
    advance(1.1f);

    eng::RefPtr<eng::Image> shot(view->captureImage());
    ASSERT_TRUE(shot);
    const std::string path = std::string(FISH_BINARY_DIR) + "/catch-coins.png";
    EXPECT_TRUE(view->saveScreenshot(path));
    // The plate over the own seat, the coins of both catches in the air, both tips under the top.
    Cannon* own = layer->ownCannon();
    eng::Node* plate = own->getChildByTag(Cannon::kTagAward);
    ASSERT_NE(plate, nullptr);
    const eng::Vec2 plateAt = own->convertToWorldSpace(plate->getPosition());
    EXPECT_GT(plateAt.y + plate->getBoundingBox().size.height / 2, 0) << path;
    EXPECT_LT(plateAt.y + plate->getBoundingBox().size.height / 2, 648) << path;
    EXPECT_EQ(flyingCoins().size(), 2u);
    EXPECT_EQ(layer->getTips().size(), 2u);
    const test::Px sea = test::pixelAt(shot.get(), 20, 330);
    EXPECT_TRUE(test::differs(test::pixelAt(shot.get(), plateAt.x, plateAt.y), sea)) << path;
}

} // namespace catchtest
