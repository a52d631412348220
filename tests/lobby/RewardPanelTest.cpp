// The rewards panel: the check-in track as the information sets it, with and without today's check-in
// done and past its seven places, the check-in, the relief tab at and below its threshold, each view's
// query sent once, refusals and unreadable replies, and the connection it keeps while shown.
#include "LobbyFixture.h"

#include <algorithm>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Button.h"
#include "lobby/RewardLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "protocol/RewardRecords.h"

using namespace lobbytest;
using namespace rewardmsg;
using Bar = RoomBottomLayer;

namespace {

// The fixture puts the client into the room list with the rewards panel available and lets each
// test play the login server. Control runs from open(), which leaves the check-in query waiting at
// that server, through reply(), which sends an answer back over the same connection, to the
// readers day, dayState and counter. Those readers look at the nodes the panel drew and not at its
// state, so a test passes only when the player would see the right thing.
class RewardPanelTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        registerRewardPanel();
        // This is the baseline the tests count from: a refusal or an unreadable reply must leave
        // 1000, and a relief threshold of 1000 is exactly met by it.
        HallDataMgr::getInstance()->ownWallet().report(1000);
    }
    void TearDown() override {
        // The maker belongs to the class and not to one bar, so it would outlast the test if it
        // were not cleared here.
        Bar::setPanelMaker(Bar::kPanelRewards, nullptr);
        LobbyTest::TearDown();
    }
    Bar* bar() const { return HallDataMgr::getInstance()->m_pRoomBottom; }
    // Looks the panel up again on each call and gives null once the bar or the panel is gone. The
    // closing test relies on that, because a kept pointer would not show the removal.
    RewardLayer* panel() const {
        return bar() ? dynamic_cast<RewardLayer*>(bar()->getChildByTag(Bar::kPanelRewards)) : nullptr;
    }
    RewardLayer* open() {
        runRooms();
        // The room list's own level request is answered first, so that the check-in query is what
        // remains open on the login connection. The checks in here are EXPECT and not ASSERT
        // because the function returns a value.
        EXPECT_TRUE(answerLevelRequest());
        tapNode(bar()->getButton(Bar::kTagRewards));
        advance(0.5f);
        EXPECT_TRUE(loginAwaits(3, SUB_GP_CHECKIN_QUERY));
        return panel();
    }
    bool reply(uint16_t sub, const std::vector<uint8_t>& payload) {
        return toClientFromLogin(3, sub, payload);
    }
    bool info(uint16_t count, uint8_t done) {
        // The seventh reward breaks the even steps of 100, so a label that shows the wrong place
        // is easy to tell apart.
        CheckinInfoReply r{count, done, {100, 200, 300, 400, 500, 600, 1000}};
        return reply(SUB_GP_CHECKIN_INFO, wire::write(kCheckinInfoReply, r));
    }
    // Days count from 0 here, so day(3) is the fourth place of the track.
    eng::Node* day(int d) const { return panel()->checkinView()->getChildByTag(RewardLayer::kTagDay + d); }
    std::string dayPicture(int d, int lit) const {
        return "checkin_res/im_day_" + std::to_string(d) + "_" + std::to_string(lit) + ".png";
    }
    // Lit with the mark (2), lit without it (1), not lit (0); -1 for anything else.
    int dayState(int d) const {
        // An unlit picture that still carries a child falls through to the next test and gives -1,
        // so a stray mark is not taken for a plain unlit day.
        eng::Node* n = day(d);
        if (shows(n, dayPicture(d, 0)) && n->getChildren().empty()) return 0;
        if (!shows(n, dayPicture(d, 1))) return -1;
        if (n->getChildren().empty()) return 1;
        return n->getChildren().size() == 1 && shows(n->getChildren()[0], "checkin_res/im_checkin.png") ? 2
                                                                                                        : -1;
    }
    std::string counter() const {
        auto* l = dynamic_cast<eng::Label*>(panel()->checkinView()->getChildByTag(RewardLayer::kTagCounter));
        return l ? l->getString() : "";
    }
    // live and dead are not opposites: a missing button, or a grey one that still takes touches,
    // is neither. Tests that must rule out such a half state check both.
    static bool live(eng::ui::Button* b) {
        return b && b->isTouchEnabled() && b->getColor() == eng::Color3B::WHITE;
    }
    static bool dead(eng::ui::Button* b) {
        return b && !b->isTouchEnabled() && b->getColor() == eng::Color3B::GRAY;
    }
};

TEST_F(RewardPanelTest, ItOpensTheLoginConnectionAndAsksForTheTrackWithThePassword) {
    RewardLayer* p = open();
    ASSERT_NE(p, nullptr);
    const auto req = loginGot(3, SUB_GP_CHECKIN_QUERY).at(0).payload;
    // The leading number takes bytes 0 to 3. The password of 32 characters starts at byte 4 in a
    // field of 33, which leaves room for its end mark.
    ASSERT_EQ(req.size(), 70u);
    EXPECT_EQ(u32At(req, 0), 7001u);
    EXPECT_EQ(textAt(req, 4, 33), "0123456789ABCDEF0123456789ABCDEF");
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(dayState(d), 0) << d;
    // Until the information arrives the panel cannot know whether today is still open, so the
    // button must not take a press.
    EXPECT_TRUE(dead(p->checkinButton()));
    EXPECT_FALSE(p->tab(RewardLayer::kTagCheckinTab)->isTouchEnabled()) << "the selected tab";
    EXPECT_TRUE(p->tab(RewardLayer::kTagReliefTab)->isTouchEnabled());
    EXPECT_NE(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
}

TEST_F(RewardPanelTest, CountThreeWithTodayOpenThenACheckIn) {
    RewardLayer* p = open();
    ASSERT_TRUE(info(3, 0));
    ASSERT_TRUE(stepUntil([&] { return counter() == "3"; }));
    // With a count of 3 and today open, places 0 to 2 are marked, place 3 is lit as today's and
    // places 4 to 6 stay unlit.
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(dayState(d), 2) << d;
    EXPECT_EQ(dayState(3), 1) << "today, lit without a mark";
    for (int d = 4; d < 7; ++d)
        EXPECT_EQ(dayState(d), 0) << d;
    auto* reward = dynamic_cast<eng::Label*>(p->checkinView()->getChildByTag(RewardLayer::kTagReward + 6));
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(reward->getString(), "+1000");
    EXPECT_TRUE(live(p->checkinButton()));
    EXPECT_EQ(p->checkinCount(), 3);

    tapNode(p->checkinButton());
    // The button goes dead with the press itself, before any reply, so a second press cannot send
    // a second request.
    EXPECT_TRUE(dead(p->checkinButton()));
    ASSERT_TRUE(loginAwaits(3, SUB_GP_CHECKIN_DONE));
    const auto req = loginGot(3, SUB_GP_CHECKIN_DONE).at(0).payload;
    ASSERT_EQ(req.size(), 136u);
    EXPECT_EQ(textAt(req, 4, 33), "0123456789ABCDEF0123456789ABCDEF");
    // The record carries the new total and not the gain: 1000 coins plus 400 for the fourth day
    // make 1400. Adding it to the wallet would give 2400.
    ASSERT_TRUE(reply(SUB_GP_CHECKIN_RESULT, wire::write(kCheckinResultReply, {1, 1400, "签到成功"})));
    // No new information is sent here, so the panel itself moves the count from 3 to 4 and marks
    // today's place.
    ASSERT_TRUE(stepUntil([&] { return counter() == "4"; }));
    EXPECT_EQ(dayState(3), 2);
    EXPECT_TRUE(dead(p->checkinButton()));
    EXPECT_TRUE(popupShows("签到成功")) << "the coins are announced";
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1400);
    EXPECT_EQ(bar()->getCoinsLabel()->getString(), "1400") << "the bar redraws at once";
}

TEST_F(RewardPanelTest, EachDaysCoinStandsBesideItsRewardWithoutCoveringIt) {
    RewardLayer* p = open();
    ASSERT_NE(p, nullptr);
    // The coins are found by their picture and then sorted by their left edge, so that index d is
    // day d whatever order the children were added in.
    std::vector<eng::Rect> coins;
    for (eng::Node* child : p->checkinView()->getChildren())
        if (shows(child, "checkin_res/im_gold.png")) coins.push_back(child->getBoundingBox());
    ASSERT_EQ(coins.size(), static_cast<size_t>(RewardLayer::kTrackDays));
    std::sort(coins.begin(), coins.end(),
              [](const eng::Rect& a, const eng::Rect& b) { return a.getMinX() < b.getMinX(); });
    for (int d = 0; d < RewardLayer::kTrackDays; ++d) {
        eng::Node* reward = p->checkinView()->getChildByTag(RewardLayer::kTagReward + d);
        ASSERT_NE(reward, nullptr) << d;
        const eng::Rect label = reward->getBoundingBox();
        const eng::Rect& coin = coins[static_cast<size_t>(d)];
        // Both boxes are in the check-in view's coordinates and can be compared directly. A coin
        // that ends at x = 100 allows a label that starts from 100 up to just under 105.
        EXPECT_LE(coin.getMaxX(), label.getMinX()) << "day " << d << ": the coin covers the \"+\"";
        EXPECT_GT(coin.getMaxX(), label.getMinX() - 5) << "day " << d << ": the coin stands apart";
        EXPECT_FLOAT_EQ(coin.getMidY(), label.getMidY()) << d;
    }
}

TEST_F(RewardPanelTest, TodayDoneOrATrackPastSevenDays) {
    struct Case {
        uint16_t count;
        uint8_t done;
        int marked;
        bool button;
    };
    // With today done, no place is lit as today's: a count of 3 marks three and leaves the fourth
    // unlit. A count of 9 with today open fills all seven places and has none left for today, yet
    // the button is live.
    for (const Case& c :
         {Case{3, 1, 3, false}, Case{7, 1, 7, false}, Case{9, 0, 7, true}, Case{0, 1, 0, false}}) {
        RewardLayer* p = open();
        ASSERT_TRUE(info(c.count, c.done));
        ASSERT_TRUE(stepUntil([&] { return counter() == std::to_string(c.count); }));
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ(dayState(d), d < c.marked ? 2 : 0) << c.count << " day " << d;
        EXPECT_EQ(live(p->checkinButton()), c.button) << c.count;
        EXPECT_EQ(dead(p->checkinButton()), !c.button) << c.count;
        // Each round opens the panel again. Without this, the wait inside open() would be met by
        // the query of the round before.
        login.clearReceived();
    }
}

TEST_F(RewardPanelTest, ARefusedCheckInShowsTheServersTextAndTheButtonStaysDead) {
    RewardLayer* p = open();
    ASSERT_TRUE(info(1, 0));
    ASSERT_TRUE(stepUntil([&] { return live(p->checkinButton()); }));
    tapNode(p->checkinButton());
    ASSERT_TRUE(reply(SUB_GP_CHECKIN_RESULT, wire::write(kCheckinResultReply, {0, 0, "您今天已经签到过了"})));
    // The popup shows that the refusal has been handled. Only then do the checks on the button,
    // the counter and the coins mean anything, since before it they would hold anyway.
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_TRUE(popupShows("您今天已经签到过了"));
    EXPECT_TRUE(dead(p->checkinButton()));
    EXPECT_EQ(counter(), "1");
    // The refusal carries 0 in its coins field, which must not reach the wallet.
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1000);
}

TEST_F(RewardPanelTest, TheReliefTabAtAndBelowItsThresholdAndEachQueryOnce) {
    RewardLayer* p = open();
    // A rule that arrives before its view exists is ignored.
    ASSERT_TRUE(reply(SUB_GP_BASEENSURE_PARAMETER, wire::write(kBaseEnsureParameterReply, {5000, 100, 1})));
    // The information that follows it on the connection has been handled, so the rule has too.
    ASSERT_TRUE(info(2, 1));
    ASSERT_TRUE(stepUntil([&] { return counter() == "2"; }));
    EXPECT_EQ(p->threshold(), 0);

    tapNode(p->tab(RewardLayer::kTagReliefTab));
    ASSERT_TRUE(loginAwaits(3, SUB_GP_BASEENSURE_QUERY));
    EXPECT_FALSE(p->checkinView()->isVisible());
    EXPECT_TRUE(p->reliefView()->isVisible());
    EXPECT_TRUE(dead(p->takeButton()));
    // Coins equal to the threshold: not below it.
    ASSERT_TRUE(reply(SUB_GP_BASEENSURE_PARAMETER, wire::write(kBaseEnsureParameterReply, {1000, 2000, 3})));
    // Waiting for the threshold proves that the rule was taken in. The dead button after it then
    // comes from the comparison, as 1000 is not less than 1000.
    ASSERT_TRUE(stepUntil([&] { return p->threshold() == 1000; }));
    EXPECT_TRUE(dead(p->takeButton()));
    const auto texts = textsUnder(p->reliefView());
    for (const char* t : {"领取规则", "领取条件:", "游戏币少于1000", "3次/天", "2000游戏币"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;

    // Back and forth: the views are only shown again, their queries not sent again.
    tapNode(p->tab(RewardLayer::kTagCheckinTab));
    EXPECT_TRUE(p->checkinView()->isVisible());
    EXPECT_FALSE(p->reliefView()->isVisible());
    tapNode(p->tab(RewardLayer::kTagReliefTab));
    advance(0.1f);
    // The received messages have not been cleared since open(), so a count of one covers both
    // visits to each tab.
    EXPECT_EQ(loginGot(3, SUB_GP_CHECKIN_QUERY).size(), 1u);
    EXPECT_EQ(loginGot(3, SUB_GP_BASEENSURE_QUERY).size(), 1u);

    // One coin below: the button is live; taking it sends the password, and once it is paid it stays
    // dead (a second press would only be refused).
    HallDataMgr::getInstance()->ownWallet().report(999);
    // The rule is sent again after the coins drop, so that it is weighed against 999. The test
    // does not claim that the change of coins alone wakes the button.
    ASSERT_TRUE(reply(SUB_GP_BASEENSURE_PARAMETER, wire::write(kBaseEnsureParameterReply, {1000, 2000, 3})));
    ASSERT_TRUE(stepUntil([&] { return live(p->takeButton()); }));
    tapNode(p->takeButton());
    EXPECT_TRUE(dead(p->takeButton()));
    ASSERT_TRUE(loginAwaits(3, SUB_GP_BASEENSURE_TAKE));
    const auto req = loginGot(3, SUB_GP_BASEENSURE_TAKE).at(0).payload;
    ASSERT_EQ(req.size(), 136u);
    EXPECT_EQ(u32At(req, 0), 7001u);
    // As with the check-in, this is a total: 999 coins plus the relief of 2000 make 2999.
    ASSERT_TRUE(reply(SUB_GP_BASEENSURE_RESULT, wire::write(kBaseEnsureResultReply, {1, 2999, "领取成功"})));
    ASSERT_TRUE(stepUntil([&] { return HallDataMgr::getInstance()->ownCoins() == 2999; }));
    EXPECT_TRUE(dead(p->takeButton()));
    EXPECT_TRUE(popupShows("领取成功"));
    EXPECT_EQ(bar()->getCoinsLabel()->getString(), "2999");
    // A success without a text still says so; a refusal shows the text; the button stays dead.
    ASSERT_TRUE(reply(SUB_GP_BASEENSURE_RESULT, wire::write(kBaseEnsureResultReply, {1, 4999, ""})));
    ASSERT_TRUE(stepUntil([&] { return HallDataMgr::getInstance()->ownCoins() == 4999; }));
    EXPECT_TRUE(popupShows("领取成功"));
    EXPECT_TRUE(dead(p->takeButton()));
    ASSERT_TRUE(
        reply(SUB_GP_BASEENSURE_RESULT, wire::write(kBaseEnsureResultReply, {0, 0, "今天的领取次数已用完"})));
    ASSERT_TRUE(stepUntil([&] { return popupShows("今天的领取次数已用完"); }));
    EXPECT_TRUE(dead(p->takeButton()));
}

TEST_F(RewardPanelTest, UnreadableRepliesAreDroppedWithALineAndTheFailureText) {
    RewardLayer* p = open();
    // The relief view has to exist first, because a relief rule that comes before it is ignored
    // and would give neither the log line nor the text.
    tapNode(p->tab(RewardLayer::kTagReliefTab));
    ASSERT_TRUE(loginAwaits(3, SUB_GP_BASEENSURE_QUERY));
    struct Case {
        uint16_t sub;
        size_t size;
        const char* record;
    };
    // The payloads are filled with the byte 1 so that a partly read record would show: a count
    // made of two such bytes would put 257 in the counter, which must stay empty.
    for (const Case& c : {Case{SUB_GP_CHECKIN_INFO, 58, "CheckinInfoReply"},
                          Case{SUB_GP_CHECKIN_RESULT, 8, "CheckinResultReply"},
                          Case{SUB_GP_BASEENSURE_PARAMETER, 16, "BaseEnsureParameterReply"},
                          Case{SUB_GP_BASEENSURE_RESULT, 0, "BaseEnsureResultReply"}}) {
        clearLog();
        ASSERT_TRUE(reply(c.sub, std::vector<uint8_t>(c.size, 1)));
        ASSERT_TRUE(stepUntil([&] { return logged(eng::Warn, "protocol", c.record); })) << c.record;
        EXPECT_EQ(popupType(), MODE_ENSURE) << c.record;
        EXPECT_TRUE(popupShows(RewardLayer::kFailureText)) << c.record;
        // The popup is taken away before the next case, which would otherwise find its failure
        // text already on the screen.
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        step();
    }
    EXPECT_EQ(counter(), "");
    EXPECT_EQ(p->threshold(), 0);
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1000);
}

TEST_F(RewardPanelTest, ClosingLetsGoOfTheConnectionOnceNothingWaitsAndDropsItsHandlers) {
    RewardLayer* p = open();
    p->close();
    advance(0.5f);
    EXPECT_EQ(panel(), nullptr);
    NetworkMgr* net = NetworkMgr::getInstance();
    // Two things keep the login connection open: a hold, which the closed panel has given back,
    // and a request that still waits for its answer.
    EXPECT_EQ(net->loginConnectionHolds(), 0);
    ASSERT_NE(net->getSocketOnce(), nullptr) << "the check-in query still waits for its answer";
    ASSERT_TRUE(info(2, 0));
    ASSERT_TRUE(stepUntil([&] { return net->getSocketOnce() == nullptr; })) << "its answer closes it";
    // A reply handler left behind would be called for a panel that is gone.
    NetworkMgr::getInstance()->networkUserService(SUB_GP_CHECKIN_RESULT, nullptr, 0);
    // The empty payload is what makes a leftover handler visible: it would fail to read the record
    // and write this warning. Silence means that no handler was called.
    EXPECT_FALSE(logged(eng::Warn, "protocol", "CheckinResultReply"));
}

} // namespace
