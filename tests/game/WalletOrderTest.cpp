// The player's coins and the other seats' in every order the game's events can come in: own shots the
// service takes or refuses, score reports early and late, catches whose coins fly while reports and
// shots come, coins that land in the frame of a report, supply coins, a withdrawal and an exchange
// while coins fly, a seat that changes hands between a catch and its coins. Whatever the order, once
// everything has settled the bar, the session, the seat and the wallet show what the store holds.
//
// The service's messages go through an inbox that a per-frame update of lower priority than the game
// scene's empties, as the game connection delivers them: after the frame's actions (landing coins),
// before the scene's own update.
#include <functional>
#include <string>
#include <vector>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "DataMgrSrc/Wallet.h"
#include "GameSceneFixture.h"
#include "engine/2d/Label.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/GameLayer.h"
#include "game/panels/GameBankLayer.h"
#include "lobby/ExchangeLayer.h"
#include "protocol/BankRecords.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/RoomRecords.h"

using gametest::GameSceneTest;
using namespace gamemsg;

// Its own namespace: test files of a program are compiled together.
namespace walletorder {

namespace {

constexpr uint16_t kOwnChair = 4;
constexpr uint16_t kOtherChair = 1;
constexpr uint16_t kEmptyChair = 2;
constexpr uint32_t kFirst = 7002;  // at chair 1 from the start
constexpr uint32_t kSecond = 7003; // takes chair 1 when the first leaves
constexpr uint32_t kLate = 7004;   // at chair 2 in the user table, without a cannon until told
constexpr int64_t kOtherBet = 10;

enum class Op {
    Shot,       // an own shot the service takes; its report follows
    Refused,    // an own shot the service refuses: nothing follows
    Report,     // a report of the own coins as the store has them
    Frame,      // one frame
    Catch,      // the player catches a fish on screen for `value`; its report follows
    CatchGone,  // the same for a fish no longer on screen
    Supply,     // a supply box of `value` coins for the player; its report follows
    Bank,       // a withdrawal of `value` from the bank into the game coins (the in-game bank)
    Exchange,   // beans exchanged for `value` coins (the exchange panel's reply)
    Hold,       // the reports from here on wait ...
    AtLanding,  // ... for the frame in which the last coins land
    OtherShot,  // the first user fires a shot the service took (no report: it is not his client)
    OtherCatch, // the user at chair 1 catches a fish for `value`; the room's report follows
    Swap,       // the first user stands up, the second sits down at his chair
    LateCatch,  // the user at chair 2, who has no cannon yet, catches for `value`; the report follows
    LateSeat,   // ... and gets his cannon
};
struct Step {
    Op op;
    int64_t value = 0;
};
struct Row {
    const char* name;
    std::vector<Step> steps;
};
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class WalletOrderTest : public GameSceneTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        addUser(kFirst, HallDataMgr::getInstance()->m_wTableID, kOtherChair, store[kFirst]);
        addUser(kLate, HallDataMgr::getInstance()->m_wTableID, kEmptyChair, store[kLate]);
        layer = runGame();
        ASSERT_NE(layer, nullptr);
        layer->getCannonLayer()->OnUserEnter(HallDataMgr::getInstance()->getUserData(kFirst));
        ASSERT_NE(layer->getCannonLayer()->getCannonbypos(kOtherChair), nullptr);
        std::vector<CMD_S_FishCreate> fish;
        for (int32_t i = 1; i <= 8; ++i)
            fish.push_back(
                fishRecord(i, 2, eng::Vec2(200.0f + 100 * i, 400), eng::Vec2(201.0f + 100 * i, 400)));
        announce(fish);
        step();
        eng::Director::getInstance()->getScheduler()->scheduleUpdate([this](float) { deliver(); }, this, -1,
                                                                     false);
    }
    void TearDown() override {
        eng::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
        GameSceneTest::TearDown();
    }

    void deliver() {
        if (landing && !flyingCoins().empty()) inTheAir = true;
        if (landing && inTheAir && flyingCoins().empty()) {
            landing = inTheAir = false;
            for (auto& m : held)
                inbox.push_back(std::move(m));
            held.clear();
        }
        std::vector<std::function<void()>> now;
        now.swap(inbox);
        for (auto& m : now)
            m();
    }
    void send(std::function<void()> m) { inbox.push_back(std::move(m)); }
    void sendReport(uint32_t userID) {
        const int64_t coins = store[userID];
        auto m = [userID, coins] {
            roommsg::UserScore r;
            r.userId = userID;
            r.score = coins;
            auto bytes = wire::write(roommsg::kUserScore, r);
            NetworkMgr::getInstance()->networkGRUser(roommsg::SUB_GR_USER_SCORE, bytes.data(),
                                                     static_cast<uint16_t>(bytes.size()));
        };
        if (holding)
            held.push_back(m);
        else
            send(m);
    }
    void sendCatch(int32_t fish, uint16_t chair, int64_t score) {
        send([this, fish, chair, score] { catches({CMD_S_CatchFish{fish, chair, score, {}}}); });
    }
    uint32_t atChair1() const { return swapped ? kSecond : kFirst; }

    void run(const Step& s) {
        HallDataMgr* session = HallDataMgr::getInstance();
        switch (s.op) {
        case Op::Shot:
            layer->ownCannon()->selfupdateshoot(0);
            store[kOwnUser] -= GameDataMgr::getInstance()->currentBet();
            sendReport(kOwnUser);
            break;
        case Op::Refused:
            layer->ownCannon()->selfupdateshoot(0);
            break;
        case Op::Report:
            sendReport(kOwnUser);
            break;
        case Op::Frame:
            step();
            break;
        case Op::Catch:
        case Op::CatchGone:
            store[kOwnUser] += s.value;
            sendCatch(s.op == Op::Catch ? nextFish++ : 900 + nextFish++, kOwnChair, s.value);
            sendReport(kOwnUser);
            break;
        case Op::Supply: {
            store[kOwnUser] += s.value;
            CMD_S_Supply box;
            box.wChairID = kOwnChair;
            box.lValue = s.value;
            box.nSupplyType = kSupplyCoins;
            send([this, box] { command(SUB_S_SUPPLY, wire::write(kSupply, box)); });
            sendReport(kOwnUser);
            break;
        }
        case Op::Bank: {
            store[kOwnUser] += s.value;
            const int64_t coins = store[kOwnUser];
            send([coins] {
                GameBankLayer* bank = GameBankLayer::create();
                auto bytes =
                    wire::write(bankmsg::kInsureSuccessGR, bankmsg::InsureSuccessReply{0, 0, coins, 5, "ok"});
                bank->BankInsureResult(bankmsg::SUB_GR_USER_INSURE_SUCCESS, bytes.data(),
                                       static_cast<uint16_t>(bytes.size()));
            });
            sendReport(kOwnUser);
            break;
        }
        case Op::Exchange: {
            store[kOwnUser] += s.value;
            const int64_t coins = store[kOwnUser];
            send([coins] {
                ExchangeLayer* exchange = ExchangeLayer::create();
                auto bytes = wire::write(exchangemsg::kExchangeResultReply,
                                         exchangemsg::ExchangeResultReply{1, coins, 0, 2.5, "ok"});
                exchange->ExchangeResult(bytes.data(), static_cast<uint16_t>(bytes.size()));
            });
            sendReport(kOwnUser);
            break;
        }
        case Op::Hold:
            holding = true;
            break;
        case Op::AtLanding:
            holding = false;
            landing = true;
            // Until the frame in which the last coins in the air have landed.
            ASSERT_TRUE(stepUntil([this] { return !landing && inbox.empty(); }));
            break;
        case Op::OtherShot: {
            store[kFirst] -= kOtherBet;
            CMD_S_Fire fire;
            fire.nBet = kOtherBet;
            fire.wChairID = kOtherChair;
            fire.nAimX = 640;
            fire.nAimY = 400;
            send([this, fire] { command(SUB_S_FIRE, wire::write(kFire, fire)); });
            break;
        }
        case Op::OtherCatch:
            store[atChair1()] += s.value;
            sendCatch(nextFish++, kOtherChair, s.value);
            sendReport(atChair1());
            break;
        case Op::Swap:
            send([this] {
                HallDataMgr* hall = HallDataMgr::getInstance();
                UserData* first = hall->getUserData(kFirst);
                first->m_head.cbUserStatus = roommsg::kUserStanding;
                layer->getCannonLayer()->OnUserStatus(first);
                UserData* second = addUser(kSecond, hall->m_wTableID, kOtherChair, store[kSecond]);
                layer->getCannonLayer()->OnUserEnter(second);
            });
            swapped = true;
            break;
        case Op::LateCatch:
            store[kLate] += s.value;
            sendCatch(nextFish++, kEmptyChair, s.value);
            sendReport(kLate);
            break;
        case Op::LateSeat:
            send([this] {
                layer->getCannonLayer()->OnUserEnter(HallDataMgr::getInstance()->getUserData(kLate));
            });
            break;
        }
        (void)session;
    }

    GameLayer* layer = nullptr;
    std::map<uint32_t, int64_t> store = {{kOwnUser, kOwnCoins}, {kFirst, 800}, {kSecond, 900}, {kLate, 600}};
    std::vector<std::function<void()>> inbox, held;
    bool holding = false, landing = false, inTheAir = false, swapped = false;
    int32_t nextFish = 1;
};

TEST_P(WalletOrderTest, EverythingSettledShowsTheStoresFigure) {
    for (const Step& s : GetParam().steps)
        run(s);
    // Whatever is still under way lands, whatever is still in the inbox arrives.
    advance(4);
    HallDataMgr* session = HallDataMgr::getInstance();
    const int64_t own = store[kOwnUser];
    EXPECT_EQ(layer->getScoreLabel()->getString(), GameLayer::scoreText(own)) << "the bar";
    EXPECT_EQ(session->ownWallet().coins(), own) << "the session";
    EXPECT_EQ(session->wallet(kOwnUser).confirmed(), own) << "the wallet's confirmed figure";
    Cannon* seat = layer->getCannonLayer()->getCannonbypos(kOtherChair);
    ASSERT_NE(seat, nullptr);
    EXPECT_EQ(seat->getScore()->getString(), std::to_string(store[atChair1()])) << "the seat at chair 1";
    for (uint32_t user :
         swapped ? std::vector<uint32_t>{kFirst, kSecond, kLate} : std::vector<uint32_t>{kFirst, kLate})
        EXPECT_EQ(session->wallet(user).coins(), store[user]) << "user " << user;
    if (Cannon* late = layer->getCannonLayer()->getCannonbypos(kEmptyChair)) {
        EXPECT_EQ(late->getScore()->getString(), std::to_string(store[kLate])) << "the seat at chair 2";
    }
}

const Row kRows[] = {
    {"AShotAndItsReport", {{Op::Shot}, {Op::Frame}, {Op::Frame}}},
    // The refused shot's giving-back report comes in the frame after the shot, before the scene's own
    // update: bar 49999 while record and store hold 50000.
    {"ARefusedShotGivenBackByTheNextFramesReport", {{Op::Refused}, {Op::Report}, {Op::Frame}, {Op::Frame}}},
    {"ShotsTakenAndRefusedBetweenReports",
     {{Op::Shot},
      {Op::Shot},
      {Op::Frame},
      {Op::Refused},
      {Op::Shot},
      {Op::Frame},
      {Op::Refused},
      {Op::Report}}},
    {"ACatchItsReportThenItsCoins", {{Op::Catch, 300}, {Op::Frame}}},
    {"ACatchWhoseReportComesAsItsCoinsLand", {{Op::Hold}, {Op::Catch, 300}, {Op::AtLanding}}},
    // The catch's report does not hold a shot fired just before it arrived; the shot's own report comes
    // late, in the frame the coins land, and brings back the figure drawn before the catch: bar 50001
    // while the store holds 50000.
    {"TheLastCoinsLandInTheFrameOfALateReportRestoringTheEarlierFigure",
     {{Op::Catch, 1}, {Op::Hold}, {Op::Shot}, {Op::AtLanding}}},
    {"ShotsWhileCoinsFly",
     {{Op::Catch, 300}, {Op::Frame}, {Op::Shot}, {Op::Frame}, {Op::Shot}, {Op::Refused}, {Op::Report}}},
    {"TwoCatchesTheSecondsReportLate",
     {{Op::Catch, 300}, {Op::Frame}, {Op::Hold}, {Op::Catch, 50}, {Op::Shot}, {Op::AtLanding}}},
    {"AFishAlreadyGone", {{Op::CatchGone, 300}, {Op::Frame}, {Op::Shot}}},
    {"AFishAlreadyGoneWhileCoinsFly", {{Op::Catch, 300}, {Op::Frame}, {Op::CatchGone, 70}, {Op::Frame}}},
    {"SupplyCoins", {{Op::Supply, 500}, {Op::Frame}}},
    {"SupplyCoinsWhileCoinsFlyReportLate",
     {{Op::Catch, 300}, {Op::Frame}, {Op::Hold}, {Op::Supply, 500}, {Op::AtLanding}}},
    {"AWithdrawalWhileCoinsFly", {{Op::Catch, 300}, {Op::Frame}, {Op::Shot}, {Op::Bank, 1000}, {Op::Frame}}},
    {"AnExchangeWhileCoinsFly",
     {{Op::Catch, 300}, {Op::Frame}, {Op::Exchange, 20000}, {Op::Shot}, {Op::Frame}}},
    {"AnotherSeatsShotsAroundItsReport",
     {{Op::OtherShot}, {Op::OtherShot}, {Op::Frame}, {Op::OtherCatch, 40}, {Op::Frame}, {Op::OtherShot}}},
    {"TheSeatChangesHandsBetweenACatchAndItsCoins",
     {{Op::OtherCatch, 40}, {Op::Frame}, {Op::Swap}, {Op::Frame}}},
    {"TheSeatChangesHandsWithShotsQueued",
     {{Op::OtherShot},
      {Op::OtherShot},
      {Op::OtherShot},
      {Op::Frame},
      {Op::Swap},
      {Op::Frame},
      {Op::OtherCatch, 40}}},
    {"ACatchForAChairWhoseCannonComesWithinTheSecond", {{Op::LateCatch, 40}, {Op::Frame}, {Op::LateSeat}}},
    {"EverythingAtOnce",
     {{Op::Catch, 300},
      {Op::OtherShot},
      {Op::Shot},
      {Op::Frame},
      {Op::Hold},
      {Op::OtherCatch, 40},
      {Op::Refused},
      {Op::Supply, 500},
      {Op::Bank, 100},
      {Op::Catch, 1},
      {Op::Shot},
      {Op::AtLanding},
      {Op::Report}}},
};

INSTANTIATE_TEST_SUITE_P(Orders, WalletOrderTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

} // namespace walletorder
