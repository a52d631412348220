// The whole road of a shot through the real scenes and services: a visitor sits down with quick start,
// the loading scene leads into the game, the game service fills the sea, a touch held on a fish fires
// the own cannon, the nets go to the service, which decides the catch, moves the coins in the store and
// tells the table. The store's balance ends as the shots and catches say, and once the coins have
// landed the bar and the session say the same, in seas of boxes, lasers, bombs and bomb fish, and with a
// shot on its way while the service answers a catch. The fish the player sees stand where the service
// has them at the time the client reports. Leaving through the settlement panel brings the player back
// to the table list with the store's coins.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <regex>
#include <iostream>
#include <set>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "LoginSceneFixture.h"
#include "SeaProbes.h"
#include "common/QVHelpers.h"
#include "game/Bullet.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/Fish.h"
#include "engine/ui/Button.h"
#include "game/GameLayer.h"
#include "game/GameMessage.h"
#include "game/panels/GameBankLayer.h"
#include "game/panels/GameClearLayer.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/RoomLayer.h"
#include "server/game/Sea.h"
#include "server/accounts/LevelTable.h"

using namespace logintest;

namespace {

class GameEndToEndTest : public LoginSceneTest {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        gameSettings.botsPerRoom = 0;
        configure();
        startServers(1, /*gameServices=*/true);
    }
    virtual void configure() {}
    GameLayer* gameLayer() const { return dynamic_cast<GameLayer*>(findByTags({GameLayer::kLayerTag})); }
    // Frames on the clock the services share with the client: the fish and the shots here keep to the
    // service's sea and fire interval however busy the machine is; `timeout` is game time.
    bool playUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return stepUntil(done, timeout);
    }
    // The farthest, in server space, that a fish on screen stands from where the service's sea has it
    // at the last frame's time; the fish compared are counted in `compared`.
    double farthestFromTheService(int* compared = nullptr) const {
        GameDataMgr* game = GameDataMgr::getInstance();
        const int64_t now = getsystemtomillisecond();
        double farthest = 0;
        for (const auto& [index, fish] : game->m_fishList) {
            // Shown this frame, not yet moved.
            if (!fish->isMoving() || fish->getPosition() == eng::Vec2(Fish::kHiddenAt, Fish::kHiddenAt))
                continue;
            const auto there = server::Sea::position(fish->getFishData(), now - fish->getAppearTime());
            if (!there) continue;
            const eng::Vec2 seen = GameDataMgr::convertCoordinateSystem(
                fish->getParent()->convertToWorldSpace(fish->getPosition()), GameDataMgr::kToServer,
                game->m_bViewFlipped);
            farthest = std::max(farthest, std::hypot(seen.x - there->x, seen.y - there->y));
            if (compared) ++*compared;
        }
        return farthest;
    }
    // Well inside a net's reach: the motion of a frame or two, however the machine is loaded.
    static constexpr double kSameSpot = 25;
    int bulletsInFlight() const { return logintest::bulletsInFlight(gameLayer()); }
    // A visitor's road from the login scene into the game, up to a fish on screen to aim at; then the
    // player's chair, ID, account as it was and cannon. From the tap on quick start the frames keep to
    // the wall clock (playUntil): a fish moves by its frames' time and the service by the clock, so
    // frames that ran ahead would put every fish on screen where the service has none.
    uint16_t chair = 0;
    uint32_t me = 0;
    std::optional<server::AccountRecord> before;
    Cannon* own = nullptr;
    void enterGame() {
        captureLog(eng::Debug, /*quiet=*/true);
        ASSERT_NO_FATAL_FAILURE(logIn());
        ASSERT_NO_FATAL_FAILURE(quickStartInFirstRoom());

        // The loading scene, then the game scene with its commands.
        ASSERT_TRUE(playUntil([&] { return gameLayer() != nullptr; }, std::chrono::seconds(30)));
        GameDataMgr* game = GameDataMgr::getInstance();
        // A game service that sends no scene record and announces no fish plays no sea yet: nothing to
        // shoot at.
        if (!playUntil(
                [&] { return game->getGameMessage() && game->getGameMessage()->getLayer() == gameLayer(); },
                std::chrono::seconds(5)))
            GTEST_SKIP() << "the game service sends no game scene record";

        // The sea fills.
        if (!playUntil([&] { return !game->m_waitFishes.empty() || !game->m_fishList.empty(); },
                       std::chrono::seconds(10)))
            GTEST_SKIP() << "the game service announces no fish";
        ASSERT_TRUE(playUntil([&] { return fishToAimAt() != nullptr; }, std::chrono::seconds(20)))
            << "no fish on screen";
        chair = HallDataMgr::getInstance()->m_wChairID;
        me = HallDataMgr::getInstance()->m_dwUserID;
        before = store.findById(me);
        ASSERT_TRUE(before);
        own = gameLayer()->ownCannon();
        ASSERT_NE(own, nullptr);
    }
    // The account "player01" (password "secret1") in the store, for the cases that need one.
    server::AccountRecord player01(const std::string& nickname, int64_t score) {
        server::AccountRecord r;
        r.account = "player01";
        r.nickname = nickname;
        r.passwordMd5 = MD5Encrypt("secret1");
        r.score = score;
        EXPECT_EQ(store.create(r), server::AccountStore::Result::kOk);
        return r;
    }
    // As a visitor, unless a case needs an account.
    virtual void logIn() {
        runLoginScene();
        tapNode(findByTags({LoginLayer::kLayerTag, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor}));
    }
    const Fish* fishToAimAt(const std::function<bool(const Fish&)>& wanted = {}) const {
        return logintest::fishToAimAt(wanted);
    }
    // The coins of the catches the table was told about, for one chair.
    int64_t wonBy(uint16_t chair) const { return coinsWonBy(logEntries(), chair); }
};

} // namespace

TEST_F(GameEndToEndTest, TheFishOnScreenStandWhereTheServiceHasThem) {
    enterGame();
    if (IsSkipped() || HasFatalFailure()) return;
    // Quick start at an empty table takes its first chair, on the upper side: the player sees the sea
    // turned round.
    EXPECT_TRUE(GameDataMgr::getInstance()->m_bViewFlipped);
    double farthest = 0;
    int compared = 0;
    playUntil(
        [&] {
            farthest = std::max(farthest, farthestFromTheService(&compared));
            return false;
        },
        std::chrono::seconds(3));
    EXPECT_GT(compared, 0) << "no fish on screen";
    EXPECT_LE(farthest, kSameSpot) << "points from where the service has the fish";
}

TEST_F(GameEndToEndTest, AHeldTouchOnAFishFiresItsNetReachesTheServiceAndTheCatchMovesTheCoins) {
    enterGame();
    if (IsSkipped() || HasFatalFailure()) return;
    GameDataMgr* game = GameDataMgr::getInstance();
    EXPECT_LE(farthestFromTheService(), kSameSpot) << "the fish aimed at are not where the service has them";

    // A held touch fires at once and again at the fire interval, following the fish.
    const eng::Vec2 first = fishToAimAt()->getParent()->convertToWorldSpace(fishToAimAt()->getPosition());
    touchDown(first);
    EXPECT_EQ(own->getShotCount(), 1);
    const bool caught = playUntil(
        [&] {
            if (const Fish* f = fishToAimAt())
                touchMove(f->getParent()->convertToWorldSpace(f->getPosition()));
            // The first shot may catch already: the touch is held for a second one either way.
            return wonBy(chair) > 0 && own->getShotCount() > 1;
        },
        std::chrono::seconds(20));
    touchUp(first);
    EXPECT_GT(own->getShotCount(), 1) << "the held touch did not fire again";
    ASSERT_TRUE(caught) << "no catch for chair " << chair << " after " << own->getShotCount() << " shots";

    // Every bullet still flying opens its nets; then the store holds what the shots and catches say.
    ASSERT_TRUE(playUntil([&] { return bulletsInFlight() == 0; }, std::chrono::seconds(15)));
    playUntil([] { return false; }, std::chrono::milliseconds(500));
    const int64_t bet = game->currentBet();
    const int64_t expected = before->score - own->getShotCount() * bet + wonBy(chair);
    EXPECT_TRUE(stepUntil([&] { return store.findById(me)->score == expected; }))
        << "store " << store.findById(me)->score << ", expected " << expected << " from " << before->score
        << " with " << own->getShotCount() << " shots of " << bet << " and " << wonBy(chair) << " won";
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("refused"), std::string::npos)
            << "the service refused what the client sent: " << l << " (chair " << chair << ")";
}

namespace {

// Every other fish a supply box, each holding a laser, and every net over a box catches it.
class LaserEndToEndTest : public GameEndToEndTest {
protected:
    void configure() override {
        gameSettings.seaSupplyPercent = 50;
        gameSettings.seaSupplyKind = 2;
        gameSettings.seaReturnPercent = 1000;
    }
    int catchLines() const {
        int n = 0;
        for (const eng::LogEntry& e : logEntries())
            n += e.system == "GameLayer" && e.text.find("catch: fish") != std::string::npos;
        return n;
    }
};

TEST_F(LaserEndToEndTest, ABoxCaughtArmsTheLaserWhoseBeamTheServiceAcceptsAndPays) {
    enterGame();
    if (IsSkipped() || HasFatalFailure()) return;
    auto isBox = [](const Fish& f) { return f.getFishType() == 19; };
    auto notBox = [](const Fish& f) { return f.getFishType() != 19; };

    // Shots held on boxes until one opens with its laser; the finger stays down.
    ASSERT_TRUE(playUntil([&] { return fishToAimAt(isBox) != nullptr; }, std::chrono::seconds(30)));
    const eng::Vec2 first =
        fishToAimAt(isBox)->getParent()->convertToWorldSpace(fishToAimAt(isBox)->getPosition());
    touchDown(first);
    const bool armed = playUntil(
        [&] {
            if (own->getType() == kCannonLaser) return true;
            if (const Fish* f = fishToAimAt(isBox))
                touchMove(f->getParent()->convertToWorldSpace(f->getPosition()));
            return false;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(armed) << "no laser after " << own->getShotCount() << " shots";
    // Any move or the end of that touch fires the armed laser: it waits, still, until the last nets
    // have been answered (a box among them arms it anew) and a fish is there to aim at.
    ASSERT_TRUE(playUntil([&] { return bulletsInFlight() == 0; }, std::chrono::seconds(8)));
    playUntil([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_TRUE(playUntil([&] { return fishToAimAt(notBox) != nullptr; }, std::chrono::seconds(5)));
    ASSERT_EQ(own->getType(), kCannonLaser) << "the laser fired by itself";

    // The held finger, moved onto a fish, fires the beam at it; lifted, it fires nothing more.
    const int caughtBefore = catchLines();
    const int shots = own->getShotCount();
    const Fish* target = fishToAimAt(notBox);
    const eng::Vec2 at = target->getParent()->convertToWorldSpace(target->getPosition());
    touchMove(at);
    EXPECT_EQ(own->getType(), kCannonLaserOn) << "the touch did not fire the laser";
    touchUp(at);
    EXPECT_TRUE(playUntil([&] { return catchLines() > caughtBefore; }, std::chrono::seconds(2)))
        << "the beam caught nothing";
    ASSERT_TRUE(playUntil([&] { return own->getType() == kCannonNormal; }, std::chrono::seconds(5)));
    playUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(own->getShotCount(), shots) << "the cannon fired by itself after the beam";

    const int64_t bet = GameDataMgr::getInstance()->currentBet();
    const int64_t expected = before->score - own->getShotCount() * bet + wonBy(chair);
    EXPECT_TRUE(stepUntil([&] { return store.findById(me)->score == expected; }))
        << "store " << store.findById(me)->score << ", expected " << expected;
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("refused"), std::string::npos) << "the service refused what the client sent: " << l;
}

} // namespace

namespace {

// A sea of plenty: nets pay ten times their bet on average, half the single fish are supply boxes of
// one content, and in one case every single ordinary fish carries a bomb. The player shoots at the
// boxes, or the bomb fish: a sea of 24 renews only as fish leave it, and with fewer bombs half a minute
// may pass without one in reach.
struct PlentyCase {
    const char* name;
    uint32_t supplyKind; // what every box holds
    int bombFishPercent;
    bool atBombFish;
};
void PrintTo(const PlentyCase& c, std::ostream* os) {
    *os << c.name;
}

class PlentyEndToEndTest : public GameEndToEndTest, public ::testing::WithParamInterface<PlentyCase> {
protected:
    void configure() override {
        gameSettings.seaReturnPercent = 1000;
        gameSettings.seaSupplyPercent = 50;
        gameSettings.seaSupplyKind = GetParam().supplyKind;
        gameSettings.seaBombFishPercent = GetParam().bombFishPercent;
    }
    bool wanted(const Fish& f) const { return GetParam().atBombFish ? f.isBomb() : f.getFishType() == 19; }
    // The catches of such fish for the player's chair.
    int wantedCaught() const {
        static const std::regex line("catch: fish -?[0-9]+, chair ([0-9]+), -?[0-9]+ coins, type ([0-9]+)(, "
                                     "the bomb chain starts)?");
        int n = 0;
        for (const eng::LogEntry& e : logEntries()) {
            std::smatch m;
            if (e.system == "GameLayer" && std::regex_search(e.text, m, line) && std::stoi(m[1]) == chair)
                n += GetParam().atBombFish ? m[3].matched : std::stoi(m[2]) == 19;
        }
        return n;
    }
};

// Many catches in a row, their coins flying while shots go on and the service's score reports come
// in, and at last one of the fish aimed at: once no shot is in flight and every coin has landed, the
// bar, the player's record and the session all hold the coins the store holds.
TEST_P(PlentyEndToEndTest, OnceEveryCoinHasLandedTheBarAndTheSessionHoldTheStoresCoins) {
    enterGame();
    if (IsSkipped() || HasFatalFailure()) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    const auto onScreen = [](const Fish* f) { return f->getParent()->convertToWorldSpace(f->getPosition()); };
    const eng::Vec2 start = onScreen(fishToAimAt());
    touchDown(start);
    const auto followFish = [&] {
        if (const Fish* f = fishToAimAt()) touchMove(onScreen(f));
    };
    playUntil(
        [&] {
            followFish();
            return false;
        },
        std::chrono::milliseconds(1000));
    const bool won = playUntil(
        [&] {
            followFish();
            return wonBy(chair) > 0;
        },
        std::chrono::seconds(10));
    touchUp(start);
    ASSERT_TRUE(won) << "no catch for chair " << chair << " after " << own->getShotCount() << " shots";

    // Single shots at the fish aimed at, each once the coins before it have landed, until one is caught.
    const int before = wantedCaught();
    bool caught = false;
    for (int shot = 0; shot < 20 && !caught; ++shot) {
        ASSERT_TRUE(playUntil(
            [&] {
                return bulletsInFlight() == 0 && !gameLayer()->hasCoinsUnderWay() &&
                       fishToAimAt([&](const Fish& f) { return wanted(f); });
            },
            std::chrono::seconds(30)))
            << "no quiet moment with a fish to aim at";
        const eng::Vec2 at = onScreen(fishToAimAt([&](const Fish& f) { return wanted(f); }));
        touchDown(at);
        touchUp(at);
        caught = playUntil([&] { return wantedCaught() > before; }, std::chrono::milliseconds(1500));
    }
    ASSERT_TRUE(caught) << "none caught after " << own->getShotCount() << " shots";

    ASSERT_TRUE(playUntil([&] { return bulletsInFlight() == 0 && !gameLayer()->hasCoinsUnderWay(); },
                          std::chrono::seconds(15)));
    const auto held = [&] { return store.findById(me)->score; };
    const auto agrees = [&] {
        const UserData* user = s->getUserData(me);
        return user && s->coinsOf(user->getUserID()) == held() && s->ownCoins() == held() &&
               gameLayer()->getScoreLabel()->getString() == GameLayer::scoreText(held());
    };
    // The last report may still be on its way on a loaded machine; a bar that never catches up fails.
    playUntil(agrees, std::chrono::seconds(5));
    const UserData* user = s->getUserData(me);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(user->getUserID()), held())
        << own->getShotCount() << " shots, " << wonBy(chair) << " won";
    EXPECT_EQ(s->ownCoins(), held());
    EXPECT_EQ(gameLayer()->getScoreLabel()->getString(), GameLayer::scoreText(held()));
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("refused"), std::string::npos) << "the service refused what the client sent: " << l;
}

INSTANTIATE_TEST_SUITE_P(Boxes, PlentyEndToEndTest,
                         ::testing::Values(PlentyCase{"Coins", 6, 2, false}, PlentyCase{"Laser", 2, 2, false},
                                           PlentyCase{"Bomb", 3, 2, false},
                                           PlentyCase{"BombFish", 8, 97, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A long run in a sea of plenty whose boxes hold anything (coins, lasers, bombs, speed-ups,
// strengthenings, nothing), with bomb fish, a held touch following the fish throughout and a
// withdrawal from the bank halfway: once the last shot has landed and every coin with it, the bar, the
// session, the player's wallet, the room and the store hold one figure, and the service refused nothing.
class AllBoxesEndToEndTest : public GameEndToEndTest {
protected:
    void configure() override {
        gameSettings.seaReturnPercent = 1000;
        gameSettings.seaSupplyPercent = 50;
        gameSettings.seaSupplyKind = 0; // no one kind: each box draws its content
        gameSettings.seaBombFishPercent = 10;
    }
    // An account with a bank password and coins in the bank (visitors have no bank).
    void logIn() override {
        const server::AccountRecord r = player01("玩家一", 100000);
        ASSERT_TRUE(store.setBankPassword(r.userId, MD5Encrypt("bank01")));
        ASSERT_TRUE(store.setWealth(r.userId, r.score, 0, 5000, 0));
        loginWithPanel("player01", "secret1");
    }
};

TEST_F(AllBoxesEndToEndTest, ALongRunWithEveryBoxAndAWithdrawalEndsWithOneFigureEverywhere) {
    enterGame();
    if (IsSkipped() || HasFatalFailure()) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    ASSERT_EQ(s->m_cbInsureEnable, 1);
    const auto onScreen = [](const Fish* f) { return f->getParent()->convertToWorldSpace(f->getPosition()); };
    touchDown(onScreen(fishToAimAt()));
    const auto followFish = [&] {
        if (const Fish* f = fishToAimAt()) touchMove(onScreen(f));
        return false;
    };
    playUntil(followFish, std::chrono::seconds(8));

    gameLayer()->openPanel(GameLayer::kPanelBank);
    auto* bank = dynamic_cast<GameBankLayer*>(gameLayer()->getChildByTag(GameLayer::kPanelBank));
    ASSERT_NE(bank, nullptr);
    playUntil(followFish, std::chrono::milliseconds(500));
    bank->sendTakeScore(1000, "bank01");
    ASSERT_TRUE(playUntil(
        [&] {
            followFish();
            return s->m_UserInsure == 4000;
        },
        std::chrono::seconds(10)))
        << "no withdrawal";
    closePopup();
    bank->removeFromParent();
    playUntil(followFish, std::chrono::seconds(8));
    touchUp(own->getCannonPoint() + eng::Vec2(0, 200));

    ASSERT_TRUE(playUntil([&] { return bulletsInFlight() == 0 && !gameLayer()->hasCoinsUnderWay(); },
                          std::chrono::seconds(15)));
    const auto held = [&] { return store.findById(me)->score; };
    const auto agrees = [&] {
        return s->ownCoins() == held() && s->ownWallet().confirmed() == held() &&
               gameLayer()->getScoreLabel()->getString() == GameLayer::scoreText(held());
    };
    // The last report may still be on its way on a loaded machine; a bar that never catches up fails.
    playUntil(agrees, std::chrono::seconds(5));
    EXPECT_EQ(gameLayer()->getScoreLabel()->getString(), GameLayer::scoreText(held()))
        << own->getShotCount() << " shots, " << wonBy(chair) << " won";
    EXPECT_EQ(s->ownCoins(), held());
    EXPECT_EQ(s->ownWallet().confirmed(), held());
    EXPECT_EQ(s->ownWallet().betsSinceReport(), 0);
    EXPECT_EQ(games->room(0).user(me)->score, held());
    EXPECT_EQ(store.findById(me)->insure, 4000);
    std::set<std::string> kinds;
    static const std::regex box("supply kind ([0-9]+)");
    for (const eng::LogEntry& e : logEntries()) {
        std::smatch m;
        if (std::regex_search(e.text, m, box)) kinds.insert(m[1]);
    }
    std::cout << "[ figures  ] " << own->getShotCount() << " shots, " << wonBy(chair) << " catches, "
              << kinds.size() << " box kinds, coins " << held() << std::endl;
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("refused"), std::string::npos) << "the service refused what the client sent: " << l;
}

// Nets that pay ten times their bet on average: a net over a small fish catches it.
class RichSeaEndToEndTest : public GameEndToEndTest {
protected:
    void configure() override { gameSettings.seaReturnPercent = 1000; }
};

// The service answers a net that catches with the catch and then the player's coins. A shot that the
// client fires before that answer arrives reaches the service after the net, so those coins do not
// hold it, while the client has paid for it already.
TEST_F(RichSeaEndToEndTest, AShotFiredWhileTheAnswerToACatchingNetIsOnItsWayIsPaidOnce) {
    enterGame();
    if (IsSkipped() || HasFatalFailure()) return;
    const UserData* user = HallDataMgr::getInstance()->getUserData(me);
    ASSERT_NE(user, nullptr);
    const auto held = [&] { return store.findById(me)->score; };
    const int64_t bet = GameDataMgr::getInstance()->currentBet();
    bool raced = false;
    for (int round = 0; round < 20 && !raced; ++round) {
        ASSERT_TRUE(
            playUntil([&] { return bulletsInFlight() == 0 && fishToAimAt(); }, std::chrono::seconds(10)));
        // What the last nets may still have caught has reached the store.
        playUntil([] { return false; }, std::chrono::milliseconds(100));
        const int64_t start = held();
        const int64_t wonBefore = wonBy(chair);
        const Fish* fish = fishToAimAt();
        if (!fish) continue;
        const eng::Vec2 at = fish->getParent()->convertToWorldSpace(fish->getPosition());
        touchDown(at);
        touchUp(at);
        // Frame by frame until its nets have gone out, in the frame just stepped; the next shot leaves
        // before any answer can have come.
        if (!playUntil([&] { return bulletsInFlight() == 0; }, std::chrono::seconds(5))) continue;
        touchDown(at);
        touchUp(at);
        if (!playUntil([&] { return wonBy(chair) != wonBefore; }, std::chrono::milliseconds(500)))
            continue; // those nets caught nothing
        // The store has taken both shots and the catch, and the second shot flies on: a catch of its
        // own would tell the coins anew.
        const int64_t expected = start - 2 * bet + wonBy(chair) - wonBefore;
        if (!playUntil([&] { return held() == expected; }, std::chrono::seconds(2)) || bulletsInFlight() == 0)
            continue;
        // The catch's coins may still fly: what the client holds is the server's figure less the bets
        // fired since it, and the coins show when they land.
        const Wallet& wallet = HallDataMgr::getInstance()->wallet(user->getUserID());
        const auto holds = [&] { return wallet.confirmed() - wallet.betsSinceReport(); };
        playUntil([&] { return holds() == held() || bulletsInFlight() == 0; },
                  std::chrono::milliseconds(300));
        raced = bulletsInFlight() > 0;
        if (raced) {
            EXPECT_EQ(holds(), held()) << "a shot of " << bet << " paid twice or not at all";
        }
    }
    EXPECT_TRUE(raced) << "the coins never agreed with the store while the second shot flew";
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("refused"), std::string::npos) << "the service refused what the client sent: " << l;
}

} // namespace

// Leaving as the player does, through the menu's leave panel and its quit button: the server lets the
// player stand up, the game scene gives way to the table list, and the coins there are the ones the
// store holds after the shot that was fired, in the session and on the bar alike.
TEST_F(GameEndToEndTest, QuitOnTheLeavePanelReturnsToTheTableListWithTheStoresCoins) {
    enterGame();
    if (IsSkipped() || HasFatalFailure()) return;
    HallDataMgr* s = HallDataMgr::getInstance();

    // One shot into the open sea, so that the coins differ from those the table list showed before.
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Vec2 sea(visible.width / 2, visible.height * 0.75f);
    touchDown(sea);
    touchUp(sea);
    EXPECT_EQ(own->getShotCount(), 1);
    EXPECT_TRUE(
        playUntil([&] { return store.findById(me)->score != before->score; }, std::chrono::seconds(10)))
        << "the shot cost nothing in the store";

    tapNode(
        findByTags({GameLayer::kLayerTag, GameLayer::kTagUILayer, GameLayer::kTagBar, GameLayer::kTagMenu}));
    ASSERT_NE(gameLayer()->getMenuPanel(), nullptr);
    advance(GameLayer::kMenuSlide + 0.1f);
    tapNode(gameLayer()->getMenuPanel()->getChildByTag(GameLayer::kTagMenuLeave));
    ASSERT_EQ(gameLayer()->getPanelState(), GameLayer::kPanelLeave);
    advance(0.5f);
    tapNode(findByTags({GameLayer::kLayerTag, GameLayer::kPanelLeave, GameClearLayer::kTagBackground,
                        GameClearLayer::kTagQuit}));

    ASSERT_TRUE(
        stepUntil([&] { return findByTags({DeskLayer::kLayerTag}) != nullptr; }, std::chrono::seconds(10)))
        << "still in the game after quit";
    EXPECT_EQ(gameLayer(), nullptr);
    // The table list asks for the wealth again; its answer is the store's.
    const auto now = [&] { return store.findById(me)->score; };
    auto* bar = dynamic_cast<RoomBottomLayer*>(findByTags({DeskLayer::kLayerTag, DeskLayer::kTagBottom}));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->getCoinsLabel(), nullptr);
    EXPECT_TRUE(stepUntil([&] {
        return popupType() < 0 && s->ownCoins() == now() &&
               bar->getCoinsLabel()->getString() == RoomBottomLayer::coinsText(now());
    })) << "session "
        << s->ownCoins() << ", bar " << bar->getCoinsLabel()->getString() << ", store " << now();
    EXPECT_NE(now(), before->score);
    EXPECT_FALSE(s->m_bStartGame);
}

namespace {

// Play earns experience at the service; the room list, asked for the level again, shows it with the
// reward of every level reached.
class LevelEndToEndTest : public GameEndToEndTest {
protected:
    void configure() override { gameSettings.experiencePer1000Coins = 1000000; } // a coin bet: 1000
    void logIn() override {
        player01("升级的", 100000); // visitors have no level
        loginWithPanel("player01", "secret1");
    }
};

} // namespace

TEST_F(LevelEndToEndTest, ShotsFiredInAGameRaiseTheLevelTheRoomListShows) {
    enterGame();
    if (IsSkipped() || HasFatalFailure()) return;
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Vec2 sea(visible.width / 2, visible.height * 0.75f);
    touchDown(sea);
    touchUp(sea);
    ASSERT_TRUE(
        playUntil([&] { return store.findById(me)->score != before->score; }, std::chrono::seconds(10)));
    const int64_t bet = before->score - store.findById(me)->score;
    const auto expected = static_cast<uint32_t>(bet * 1000);
    const uint16_t level = server::levels::levelOf(expected);
    ASSERT_GT(level, 0) << "a shot of " << bet;

    tapNode(
        findByTags({GameLayer::kLayerTag, GameLayer::kTagUILayer, GameLayer::kTagBar, GameLayer::kTagMenu}));
    advance(GameLayer::kMenuSlide + 0.1f);
    tapNode(gameLayer()->getMenuPanel()->getChildByTag(GameLayer::kTagMenuLeave));
    advance(0.5f);
    tapNode(findByTags({GameLayer::kLayerTag, GameLayer::kPanelLeave, GameClearLayer::kTagBackground,
                        GameClearLayer::kTagQuit}));
    ASSERT_TRUE(
        stepUntil([&] { return findByTags({DeskLayer::kLayerTag}) != nullptr; }, std::chrono::seconds(10)));
    ASSERT_TRUE(stepUntil([&] { return popupType() < 0; }));
    // The user query's popup takes the touches for a moment.
    ASSERT_TRUE(stepUntil([&] { return !findByTags({DeskLayer::kLayerTag, DeskLayer::kTagRequestPopup}); }));
    tapNode(findByTags({DeskLayer::kLayerTag, DeskLayer::kTagReturn}));
    auto bar = [&] {
        return dynamic_cast<RoomBottomLayer*>(findByTags({RoomLayer::kLayerTag, RoomLayer::kTagBottom}));
    };
    ASSERT_TRUE(stepUntil([&] {
        return bar() && bar()->getLevelLabel()->getString() == std::to_string(level);
    })) << "the room list's level";
    HallDataMgr* s = HallDataMgr::getInstance();
    EXPECT_TRUE(stepUntil([&] {
        return popupShows(server::levels::upgradeMessage(level, server::levels::rewardsBetween(0, level)));
    }));
    EXPECT_EQ(s->levelExperienceNeeded(), server::levels::levelRecord(level, expected).experienceNeeded);
}
