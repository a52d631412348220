// The exchange panel: the figures and their shortening, the offers, the exchange on either connection,
// the one score query per refused press, unreadable replies, and what closing it leaves behind.
#include "LobbyFixture.h"

#include <algorithm>
#include <cstring>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/ui/Button.h"
#include "lobby/DeskLayer.h"
#include "lobby/ExchangeLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/RoomRecords.h"

using namespace lobbytest;
using namespace exchangemsg;
using Bar = RoomBottomLayer;

namespace {

class ExchangePanelTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        registerExchangePanel();
        HallDataMgr* s = HallDataMgr::getInstance();
        s->ownWallet().report(1000);
        s->m_Bean = 55.5;
    }
    void TearDown() override {
        Bar::setPanelMaker(Bar::kPanelExchange, nullptr);
        LobbyTest::TearDown();
    }
    Bar* bar() const { return HallDataMgr::getInstance()->m_pRoomBottom; }
    ExchangeLayer* panel() const {
        return bar() ? dynamic_cast<ExchangeLayer*>(bar()->getChildByTag(Bar::kPanelExchange)) : nullptr;
    }
    // Opens the panel from the bar's coins "+" and lets it come down.
    ExchangeLayer* open() {
        tapNode(bar()->getButton(Bar::kTagCoinsAdd));
        advance(0.5f);
        return panel();
    }
    ExchangeLayer* openInRooms() {
        runRooms();
        EXPECT_TRUE(answerLevelRequest());
        ExchangeLayer* p = open();
        EXPECT_TRUE(loginAwaits(3, SUB_GP_EXCHANGE_PARAMETER));
        return p;
    }
    ExchangeLayer* openInRoom() {
        NetworkMgr::getInstance()->doConnect("127.0.0.1", game.port(), Socket_Data);
        runDesk(3);
        if (DeskLayer* desk = deskLayer()) desk->removeChildByTag(DeskLayer::kTagRequestPopup);
        step();
        ExchangeLayer* p = open();
        EXPECT_TRUE(gameAwaits(7, SUB_GR_EXCHANGE_PARAMETER));
        return p;
    }
    eng::ui::Button* offer(int beans) const {
        return dynamic_cast<eng::ui::Button*>(panel()->beanView()->getChildByTag(beans));
    }
    static std::vector<uint8_t> result(uint8_t ok, int64_t score, double beans, const std::string& message) {
        return wire::write(kExchangeResultReply, ExchangeResultReply{ok, score, 4, beans, message});
    }
};

TEST(ExchangeTexts, ScoredealCutsAtTheLimit) {
    struct Case {
        const char* text;
        size_t limit;
        const char* shown;
    };
    // The text is cut once its length reaches the limit, not only beyond it: 12 characters at
    // limit 12 keep 10 and gain two dots, while 11 stay whole. Limit 2 leaves just the dots, and
    // limits 0 and 1, too small for them, leave the text alone.
    for (const Case& c :
         {Case{"123456789012", 12, "1234567890.."}, Case{"12345678901", 12, "12345678901"},
          Case{"1234567890.00", 20, "1234567890.00"}, Case{"1234567890.00", 12, "1234567890.."},
          Case{"abc", 1, "abc"}, Case{"abc", 0, "abc"}, Case{"abc", 2, ".."}, Case{"", 12, ""}})
        EXPECT_EQ(ExchangeLayer::scoredeal(c.text, c.limit), c.shown) << c.text << " " << c.limit;
    EXPECT_EQ(ExchangeLayer::beansText(12.5), "12.50");
    // The lowest 64-bit value has no positive counterpart, so a conversion that negates first
    // would overflow here.
    EXPECT_EQ(ExchangeLayer::coinsText(INT64_MIN), "-9223372036854775808");
    // 1e300 in full takes 301 digits plus ".00", 304 characters, which a short fixed buffer could
    // not hold.
    EXPECT_LT(ExchangeLayer::beansText(1e300).size(), 400u);
}

TEST_F(ExchangePanelTest, InTheRoomListItAsksTheLoginServerAndShowsTheFiguresAndOffers) {
    HallDataMgr::getInstance()->m_Bean = 1234567890; // "%0.2lf" has 13 characters
    ExchangeLayer* p = openInRooms();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mode(), Data_Load);
    EXPECT_TRUE(loginGot(3, SUB_GP_EXCHANGE_PARAMETER).at(0).payload.empty());
    EXPECT_EQ(p->beansLabel()->getString(), "1234567890.00") << "shown in full when built";
    EXPECT_EQ(p->coinsLabel()->getString(), "1000");
    // The pairs share one rate, 10000 coins for a bean: 10 beans give 100000 and 50 give 500000.
    const std::vector<std::string> texts = textsUnder(p->beanView());
    for (const char* t : {"x10", "100000", "x30", "300000", "x50", "500000"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
    for (int v : ExchangeLayer::kOffers)
        EXPECT_NE(offer(v), nullptr) << v;
    // The parameter reply only shows the view.
    ASSERT_TRUE(
        toClientFromLogin(3, SUB_GP_EXCHANGE_PARAMETER_RESULT, wire::write(kExchangeParameterReply, {})));
    advance(0.1f);
    EXPECT_TRUE(p->beanView()->isVisible());
    // The same 13 characters now meet the limit of twelve: ten are kept and two dots follow.
    p->updateScore();
    EXPECT_EQ(p->beansLabel()->getString(), "1234567890..") << "cut after an update";
}

TEST_F(ExchangePanelTest, ItIsTitledAndEachExchangeButtonStaysInsideItsRow) {
    ExchangeLayer* p = openInRooms();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(shows(p->getChildByTag(LobbyPanel::kTagTitle), ExchangeLayer::kTitle));
    std::vector<eng::Rect> rows;
    for (eng::Node* child : p->beanView()->getChildren())
        if (shows(child, "exchange_res/exchange_item.png")) rows.push_back(child->getBoundingBox());
    ASSERT_EQ(rows.size(), std::size(ExchangeLayer::kOffers));
    for (int v : ExchangeLayer::kOffers) {
        const eng::Rect button = offer(v)->getBoundingBox();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const eng::Rect& r) {
            return r.containsPoint(eng::Vec2(button.getMidX(), button.getMidY()));
        });
        ASSERT_NE(row, rows.end()) << v;
        EXPECT_GE(button.getMinX(), row->getMinX()) << v;
        EXPECT_LE(button.getMaxX(), row->getMaxX()) << v;
        EXPECT_GE(button.getMinY(), row->getMinY()) << v;
        EXPECT_LE(button.getMaxY(), row->getMaxY()) << v;
    }
}

TEST_F(ExchangePanelTest, AnExchangeSendsTheOffersBeansAndStoresTheResult) {
    ExchangeLayer* p = openInRooms();
    tapNode(offer(30));
    ASSERT_TRUE(loginAwaits(3, SUB_GP_EXCHANGE_BEAN));
    const auto req = loginGot(3, SUB_GP_EXCHANGE_BEAN).at(0).payload;
    ASSERT_EQ(req.size(), 78u);
    EXPECT_EQ(u32At(req, 0), 7001u);
    double beans = 0;
    std::memcpy(&beans, req.data() + 4, 8);
    EXPECT_EQ(beans, 30.0);

    ASSERT_TRUE(toClientFromLogin(3, SUB_GP_EXCHANGE_RESULT, result(1, 301000, 25.5, "兑换成功")));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("提示"));
    EXPECT_TRUE(popupShows("兑换成功"));
    HallDataMgr* s = HallDataMgr::getInstance();
    EXPECT_EQ(s->ownCoins(), 301000);
    EXPECT_EQ(s->m_UserIngot, 4);
    EXPECT_EQ(s->m_Bean, 25.5);
    EXPECT_EQ(p->coinsLabel()->getString(), "301000");
    EXPECT_EQ(p->beansLabel()->getString(), "25.50");
    EXPECT_TRUE(loginGot(3, roommsg::SUB_GP_QUERY_SCORE).empty()) << "no score query after a success";
}

TEST_F(ExchangePanelTest, EachRefusedPressQueriesTheScoreOnce) {
    ExchangeLayer* p = openInRooms();
    tapNode(offer(50));
    ASSERT_TRUE(loginAwaits(3, SUB_GP_EXCHANGE_BEAN));
    ASSERT_TRUE(toClientFromLogin(3, SUB_GP_EXCHANGE_RESULT, result(0, 0, 0, "您的豆子不足，兑换失败")));
    ASSERT_TRUE(loginAwaits(3, roommsg::SUB_GP_QUERY_SCORE));
    EXPECT_TRUE(popupShows("您的豆子不足，兑换失败"));
    EXPECT_TRUE(p->requeried());
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1000) << "a refusal's figures are not taken";
    // A second refusal without a new press asks nothing more.
    ASSERT_TRUE(toClientFromLogin(3, SUB_GP_EXCHANGE_RESULT, result(0, 0, 0, "again")));
    ASSERT_TRUE(stepUntil([&] { return popupShows("again"); }));
    advance(0.1f);
    EXPECT_EQ(loginGot(3, roommsg::SUB_GP_QUERY_SCORE).size(), 1u);
    // The score reply refreshes the figures, cut at twelve characters.
    ASSERT_TRUE(toClientFromLogin(3, roommsg::SUB_GP_QUERY_SCORE_RESULT,
                                  wire::write(roommsg::kScoreQueryReply, {1, 123456789012345, 2, 7})));
    ASSERT_TRUE(stepUntil([&] { return p->coinsLabel()->getString() == "1234567890.."; }));
    EXPECT_EQ(p->beansLabel()->getString(), "7.00");
    // A new press clears the flag: its refusal queries again.
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    step();
    tapNode(offer(10));
    EXPECT_FALSE(p->requeried());
    ASSERT_TRUE(loginAwaits(3, SUB_GP_EXCHANGE_BEAN, 2));
    ASSERT_TRUE(toClientFromLogin(3, SUB_GP_EXCHANGE_RESULT, result(0, 0, 0, "no")));
    EXPECT_TRUE(loginAwaits(3, roommsg::SUB_GP_QUERY_SCORE, 2));
}

TEST_F(ExchangePanelTest, UnreadableRepliesAreDroppedWithALineAndTheFailureText) {
    ExchangeLayer* p = openInRooms();
    ASSERT_TRUE(toClientFromLogin(3, SUB_GP_EXCHANGE_RESULT, std::vector<uint8_t>(24, 1)));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows(ExchangeLayer::kFailureText));
    EXPECT_TRUE(logged(eng::Warn, "protocol", "ExchangeResultReply"));
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1000);
    EXPECT_TRUE(loginAwaits(3, roommsg::SUB_GP_QUERY_SCORE)) << "the figures are asked for again";
    ASSERT_TRUE(toClientFromLogin(3, roommsg::SUB_GP_QUERY_SCORE_RESULT, std::vector<uint8_t>(24, 1)));
    ASSERT_TRUE(stepUntil([&] { return logged(eng::Warn, "protocol", "ScoreQueryReply"); }));
    EXPECT_EQ(p->coinsLabel()->getString(), "1000");
}

TEST_F(ExchangePanelTest, ClosingInTheRoomListDropsTheConnectionAndRedrawsTheBar) {
    ExchangeLayer* p = openInRooms();
    ASSERT_TRUE(toClientFromLogin(3, SUB_GP_EXCHANGE_RESULT, result(1, 424242, 1, "ok")));
    ASSERT_TRUE(stepUntil([&] { return HallDataMgr::getInstance()->ownCoins() == 424242; }));
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    step();
    EXPECT_EQ(bar()->getCoinsLabel()->getString(), "424242") << "the bar follows the coins at once";
    tapNode(p->getChildByTag(LobbyPanel::kTagReturn));
    advance(0.5f);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
    EXPECT_EQ(bar()->getCoinsLabel()->getString(), "424242");
}

TEST_F(ExchangePanelTest, InARoomItTalksToTheGameServerAndLetsGoOfMainSevenWhenClosed) {
    ExchangeLayer* p = openInRoom();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mode(), Data_Room);
    EXPECT_TRUE(loginGot(3, SUB_GP_EXCHANGE_PARAMETER).empty());
    tapNode(offer(10));
    ASSERT_TRUE(gameAwaits(7, SUB_GR_EXCHANGE_BEAN));
    EXPECT_EQ(gameGot(7, SUB_GR_EXCHANGE_BEAN).at(0).payload.size(), 78u);
    ASSERT_TRUE(toClient(7, SUB_GR_EXCHANGE_RESULT, result(0, 0, 0, "refused")));
    ASSERT_TRUE(gameAwaits(7, roommsg::SUB_GR_QUERY_SCORE));
    ASSERT_TRUE(toClient(7, roommsg::SUB_GR_QUERY_SCORE_RESULT,
                         wire::write(roommsg::kScoreQueryReply, {1, 77, 0, 3})));
    ASSERT_TRUE(stepUntil([&] { return p->coinsLabel()->getString() == "77"; }));
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    step();

    p->close();
    advance(0.5f);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_NE(NetworkMgr::getInstance()->getSocketData(), nullptr) << "the room connection stays";
    // Main 7 is no longer the panel's: a late result shows nothing.
    ASSERT_TRUE(toClient(7, SUB_GR_EXCHANGE_RESULT, result(1, 5, 5, "late")));
    advance(0.2f);
    EXPECT_EQ(popupType(), -1);
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 77);
}

TEST_F(ExchangePanelTest, InARoomTheBarsScoreQueryReachesThePanelTooAndLeavesItMainSeven) {
    ExchangeLayer* p = openInRoom();
    ASSERT_NE(p, nullptr);
    bar()->queryScore();
    ASSERT_TRUE(gameAwaits(7, roommsg::SUB_GR_QUERY_SCORE));
    ASSERT_TRUE(toClient(7, roommsg::SUB_GR_QUERY_SCORE_RESULT,
                         wire::write(roommsg::kScoreQueryReply, {1, 88, 0, 3})));
    // The bar's wait ends with the reply (the desktop host's shop stand-in shows next), and the panel
    // shows its figures.
    ASSERT_TRUE(stepUntil([&] { return popupType() != MODE_WAIT; }));
    EXPECT_EQ(p->coinsLabel()->getString(), "88") << "the reply the bar asked for reaches the panel too";
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    step();
    // The bar has stopped listening; the panel still hears the exchange's own replies.
    tapNode(offer(10));
    ASSERT_TRUE(gameAwaits(7, SUB_GR_EXCHANGE_BEAN));
    ASSERT_TRUE(toClient(7, SUB_GR_EXCHANGE_RESULT, result(1, 90, 1, "ok")));
    EXPECT_TRUE(stepUntil([&] { return p->coinsLabel()->getString() == "90"; }));
}

} // namespace
