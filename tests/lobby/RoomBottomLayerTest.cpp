// The lobby's bottom bar: the figure texts, the level box, the buttons and who may use them, the score
// query on either connection before the shop, the level records of the login server, the redraw event
// and the back key of both lobby scenes.
#include "LobbyFixture.h"

#include <cstring>
#include <memory>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "app/HostBridge.h"
#include "app/Settings.h"
#include "app/HostCallbacks.h"
#include "common/HeaderRequest.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Scene.h"
#include "engine/events/EventDispatcher.h"
#include "engine/renderer/Texture2D.h"
#include "engine/ui/Button.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/RoomLayer.h"
#include "net/CTCPSocket.h"
#include "DataMgrSrc/NetAlert.h"
#include "protocol/LobbyRecords.h"
#include "protocol/RoomRecords.h"
#include "server/accounts/AccountStore.h"
#include "server/login/LoginServer.h"

using namespace lobbytest;
using Bar = RoomBottomLayer;

namespace {

// Writes each shop call down as one line of text and ignores the rest of the host's duties. It
// only borrows the list, which belongs to the fixture, so it must be taken out of use before the
// fixture goes; TearDown does that.
struct ShopHost : HostBridge {
    std::vector<std::string>* shops;
    explicit ShopHost(std::vector<std::string>* s) : shops(s) {}
    void autoUpdate() override {}
    void threeLogin(const std::string&) override {}
    void sinaLogin() override {}
    void setLoginType(int) override {}
    void doQuite() override {}
    void doUserId(double, int64_t) override {}
    bool openPhoto() override { return false; }
    void shop(const std::string& account, double beans) override {
        char text[64];
        // %f writes six decimals, so 12.5 beans for player01 are kept as "player01 12.500000". The
        // tests compare this whole text.
        std::snprintf(text, sizeof text, "%f", beans);
        shops->push_back(account + " " + text);
    }
    void share(const std::string&) override {}
    void initPush() override {}
};

// The fixture brings up the bar in the room list, where its requests go to the login server, or in
// the table list, where the score query goes to the game server. Tests change the session's
// figures or send a reply, then read the bar's labels, the popup and the list of shop calls. The
// bar is fetched from the session on each call, so it is null after the scene that held it is
// gone.
class RoomBottomLayerTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        HostBridge::setInstance(std::make_unique<ShopHost>(&shops));
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_pAccountData.m_Accounts = "player01";
        s->m_pAccountData.m_Nickname = "Nick";
        s->ownWallet().report(1000);
        s->m_Bean = 2.5;
        // The level record is session state shared between tests, so it is put back both here and
        // in TearDown.
        s->resetLevelData();
    }
    void TearDown() override {
        // The loop relies on the panel tags being consecutive from kPanelRewards to
        // kPanelPersonData. A panel tag outside that range would keep its maker for the tests that
        // follow.
        for (int tag = Bar::kPanelRewards; tag <= Bar::kPanelPersonData; ++tag)
            Bar::setPanelMaker(tag, nullptr);
        HostBridge::setInstance(nullptr);
        HallDataMgr::getInstance()->resetLevelData();
        LobbyTest::TearDown();
    }
    Bar* bar() const { return HallDataMgr::getInstance()->m_pRoomBottom; }
    Bar* runRoomsBar() {
        runRooms();
        // The level request has opened the login connection.
        EXPECT_TRUE(loginAwaits(3, 300));
        return bar();
    }
    Bar* runDeskBar() {
        // The room connection must exist before the table list is shown, because the table list's
        // own query goes out on it.
        NetworkMgr::getInstance()->doConnect("127.0.0.1", game.port(), Socket_Data);
        runDesk(3);
        // The table list's own user query waits under a popup that takes the touches.
        if (DeskLayer* desk = deskLayer()) desk->removeChildByTag(DeskLayer::kTagRequestPopup);
        step();
        return bar();
    }
    void setLevel(uint16_t level, uint32_t experience, uint32_t needed, int64_t reward) {
        lobbymsg::LevelInfoReply r;
        r.level = level, r.experience = experience, r.experienceNeeded = needed, r.nextReward = reward;
        const auto bytes = wire::write(lobbymsg::kLevelInfoReply, r);
        // This writes the record in its wire form straight into the session and tells nobody. Call
        // it before the bar is built, or follow it with something that reads the record again,
        // such as the level box or a redraw event.
        std::memcpy(HallDataMgr::getInstance()->m_levelData, bytes.data(), bytes.size());
    }
    std::vector<uint8_t> scoreReply(uint8_t valid, int64_t score, double beans) {
        // The first field says whether the figures count: with 0 the bar must ignore the rest. The
        // third field is a constant that no test looks at.
        return wire::write(roommsg::kScoreQueryReply, roommsg::ScoreQueryReply{valid, score, 9, beans});
    }
    eng::Node* levelArea() const { return bar()->getPanel()->getChildByTag(Bar::kTagLevelArea); }
    std::vector<std::string> shops;
};

TEST(RoomBottomTexts, CoinsAndBeansKeepTwelveCharactersAndCutLongerOnes) {
    struct Coins {
        int64_t value;
        const char* text;
    };
    // The limit is on characters, and the minus sign is one of them. -12345678901 has twelve and
    // stays whole; -123456789012 has thirteen, so its first ten are kept and "::" is added.
    for (const Coins& c : {Coins{0, "0"}, Coins{999999999999, "999999999999"},
                           Coins{1234567890123, "1234567890::"}, Coins{-12345678901, "-12345678901"},
                           Coins{-123456789012, "-123456789::"}, Coins{INT64_MAX, "9223372036::"}})
        EXPECT_EQ(Bar::coinsText(c.value), c.text) << c.value;
    struct Beans {
        double value;
        const char* text;
    };
    // Beans have two decimals with a colon in place of the point, and the limit applies to the
    // finished text. 123456789.5 gives exactly twelve characters; 1234567890.25 would give
    // thirteen and is cut to ten plus "::". 1e300 has 301 digits before the point, so the
    // formatting must cope with far more text than it keeps.
    for (const Beans& b : {Beans{12.5, "12:50"}, Beans{0, "0:00"}, Beans{123456789.5, "123456789:50"},
                           Beans{1234567890.25, "1234567890::"}, Beans{1e300, "1000000000::"}})
        EXPECT_EQ(Bar::beansText(b.value), b.text) << b.value;
}

TEST(RoomBottomTexts, LevelPercentStaysInsideTheBar) {
    struct Case {
        uint32_t experience, needed;
        float percent;
    };
    // A need of 0 gives a full bar instead of a division by zero, and 200 of 100 is held at 100.
    // The UINT32_MAX case would go wrong if the experience were multiplied by 100 in 32 bits.
    for (const Case& c : {Case{0, 1, 0}, Case{50, 100, 50}, Case{700, 900, 700.0f / 9}, Case{5, 0, 100},
                          Case{200, 100, 100}, Case{UINT32_MAX, UINT32_MAX, 100}})
        EXPECT_FLOAT_EQ(Bar::levelPercent(c.experience, c.needed), c.percent)
            << c.experience << "/" << c.needed;
}

TEST_F(RoomBottomLayerTest, TheBarShowsTheSessionsFiguresLevelAndNickname) {
    // The record has to be in place before the scene runs, since the bar reads it while it is
    // being built. 30 of 60 gives the 50 percent checked below.
    setLevel(7, 30, 60, 100);
    Bar* b = runRoomsBar();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getCoinsLabel()->getString(), "1000");
    EXPECT_EQ(b->getBeansLabel()->getString(), "2:50");
    EXPECT_EQ(b->getPanel()->getChildByTag(Bar::kTagBeansLabel), b->getBeansLabel());
    EXPECT_EQ(b->getNicknameLabel()->getString(), "Nick");
    EXPECT_EQ(b->getLevelLabel()->getString(), "7");
    EXPECT_FLOAT_EQ(b->getLevelBar()->getPercentage(), 50);
    ASSERT_NE(b->getAvatar(), nullptr);
    EXPECT_FLOAT_EQ(b->getAvatar()->getHeadSize(), 110);
    // The loop relies on the button tags being consecutive from kTagAvatar to kTagShare, and it
    // covers both plus buttons, which a visitor does not get.
    for (int tag = Bar::kTagAvatar; tag <= Bar::kTagShare; ++tag)
        EXPECT_NE(b->getButton(tag), nullptr) << tag;
}

TEST_F(RoomBottomLayerTest, ANicknameShowsItsStartBesideTheTrackAndFiguresFillTheirBoxes) {
    HallDataMgr* s = HallDataMgr::getInstance();
    const std::string nickname = "一位名字特别特别长的海豚玩家ABCDEFG";
    s->m_pAccountData.m_Nickname = nickname;
    s->ownWallet().report(999999999999);
    s->m_Bean = 123456789.5;
    setLevel(59, 1, 2, 3);
    Bar* b = runRoomsBar();
    ASSERT_NE(b, nullptr);
    eng::Label* name = b->getNicknameLabel();
    ASSERT_EQ(name->getLines().size(), 1u);
    const std::string& shown = name->getLines()[0];
    const std::string ellipsis = "…";
    // Something of the name must be left in front of the ellipsis; the ellipsis alone would pass
    // the check on the ending.
    ASSERT_GT(shown.size(), ellipsis.size());
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
    // rfind with position 0 can match only at the start, so this asks whether the shown part,
    // without its ellipsis, begins the nickname. A character cut in half would still pass here, as
    // the comparison is by bytes.
    EXPECT_EQ(nickname.rfind(shown.substr(0, shown.size() - ellipsis.size()), 0), 0u) << shown;
    // The shown text is measured in a fresh label that has no box, which gives its natural width
    // and not the width it was fitted into.
    EXPECT_LE(eng::Label::createWithSystemFont(shown, name->getSystemFontName(), name->getSystemFontSize())
                  ->getContentSize()
                  .width,
              name->getDimensions().width);
    // The nickname's box and the level track (both in the bar's coordinates) do not meet.
    eng::Node* track = b->getLevelBar()->getParent();
    // Bounding boxes are in the parent's coordinates, so the comparison below holds only while the
    // track is a direct child of the panel.
    ASSERT_EQ(track->getParent(), b->getPanel());
    EXPECT_FALSE(name->getBoundingBox().intersectsRect(track->getBoundingBox()));

    struct Figure {
        eng::Label* label;
        const char* text;
    };
    for (const Figure& f : {Figure{b->getCoinsLabel(), "999999999999"},
                            Figure{b->getBeansLabel(), "123456789:50"}, Figure{b->getLevelLabel(), "59"}}) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(f.label->getString(), f.text);
        const eng::Size box = f.label->getDimensions();
        // The hundredth allows for rounding when a long figure is scaled down to its box.
        EXPECT_LE(f.label->getTextWidth(), box.width + 0.01f);
        EXPECT_LE(f.label->getLineHeight(), box.height + 0.01f);
    }
    // Five thousand is short enough that the width no longer limits it, so the height of the box
    // decides the size. This also shows that a label shrunk for twelve digits grows again.
    s->ownWallet().report(5000);
    b->scorechange();
    EXPECT_FLOAT_EQ(b->getCoinsLabel()->getLineHeight(), b->getCoinsLabel()->getDimensions().height)
        << "a short figure is as tall as its box";
    EXPECT_GT(b->getCoinsLabel()->getLineHeight(), 25);
}

TEST_F(RoomBottomLayerTest, TheLevelBoxBelowAndAtTheTopLevel) {
    // The texts are compared as a complete list, so their order and number count too. Level 59
    // with 700 of 900 has 200 to go; level 60 is the top and has neither a line for what is
    // missing nor a reward, although the record still names 5000.
    struct Case {
        uint16_t level;
        uint32_t experience, needed;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {59,
         700,
         900,
         {"*当前经验/升级经验：700/900", "*您现在等级是59,升级还需200经验值", "*升级奖励 :", "5000金币"}},
        {60, 950, 900, {"*当前经验/升级经验：950/900", "*你现在的等级是60,已达到最高等级"}},
        // Experience past the need leaves nothing to go rather than a wrapped count.
        {3,
         950,
         900,
         {"*当前经验/升级经验：950/900", "*您现在等级是3,升级还需0经验值", "*升级奖励 :", "5000金币"}},
    };
    Bar* b = runRoomsBar();
    for (const Case& c : cases) {
        // The same bar serves all cases, so the box must read the session's record each time it is
        // shown.
        setLevel(c.level, c.experience, c.needed, 5000);
        b->showLevelInfo(true);
        eng::Node* box = b->getChildByTag(Bar::kTagLevelBox);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(textsUnder(box), c.texts) << c.level;
        for (eng::Node* child : box->getChildren()) {
            auto* label = dynamic_cast<eng::Label*>(child);
            ASSERT_NE(label, nullptr);
            // The reward's amount is green and the other lines are yellow, including the caption
            // in front of the amount.
            const bool reward = label->getString() == "5000金币";
            EXPECT_EQ(label->getColor(), reward ? eng::Color3B::GREEN : eng::Color3B::YELLOW)
                << label->getString();
        }
        b->showLevelInfo(false);
        EXPECT_EQ(b->getChildByTag(Bar::kTagLevelBox), nullptr);
    }
}

TEST_F(RoomBottomLayerTest, PressingTheLevelAreaShowsTheBoxUntilTheTouchEndsAnywhere) {
    Bar* b = runRoomsBar();
    eng::Node* area = levelArea();
    // The point is inside the area in its own coordinates and is converted because touches are
    // given in world coordinates.
    const eng::Vec2 centre = area->convertToWorldSpace(eng::Vec2(110, 28));
    // Counting is needed here: a lookup by tag returns the first match and would hide a second
    // box.
    auto boxes = [&] {
        int n = 0;
        for (eng::Node* child : b->getChildren())
            n += child->getTag() == Bar::kTagLevelBox;
        return n;
    };
    touchDown(centre);
    step();
    EXPECT_EQ(boxes(), 1);
    touchMove(centre + eng::Vec2(5, 0));
    step();
    EXPECT_EQ(boxes(), 1) << "moving changes nothing";
    b->showLevelInfo(true);
    EXPECT_EQ(boxes(), 1) << "no second box";
    // The touch began in the area, so its end must be noticed there even though it comes far
    // outside. Otherwise the box would stay on the screen.
    touchMove(eng::Vec2(600, 400));
    touchUp(eng::Vec2(600, 400));
    step();
    EXPECT_EQ(boxes(), 0) << "ended outside the area";
    // Press and release follow each other without a frame between them, so a quick tap must not
    // leave a box behind either.
    touchDown(centre);
    touchUp(centre);
    step();
    EXPECT_EQ(boxes(), 0) << "ended inside the area";
}

TEST_F(RoomBottomLayerTest, VisitorsHaveNoPlusButtonsAndAreRefusedRewardsAndTheBank) {
    // The login type must be set before the scene runs, because whether the plus buttons exist is
    // settled by the time the bar is there.
    HallDataMgr::getInstance()->m_loadtype = Load_Visitor;
    runRooms();
    Bar* b = bar();
    EXPECT_EQ(b->getButton(Bar::kTagCoinsAdd), nullptr);
    EXPECT_EQ(b->getButton(Bar::kTagBeansAdd), nullptr);
    // With a maker in place, a missing rewards panel can only mean that the visitor was refused
    // and not that there was no panel to open.
    Bar::setPanelMaker(Bar::kPanelRewards, [] { return eng::Node::create(); });
    struct Case {
        int button;
        const char* text;
    };
    for (const Case& c : {Case{Bar::kTagRewards, "游客禁止操作，请注册帐号"},
                          Case{Bar::kTagBank, "游客禁止操作银行，请注册帐号"}}) {
        tapNode(b->getButton(c.button));
        EXPECT_EQ(popupType(), MODE_ENSURE);
        EXPECT_TRUE(popupShows("系统提示"));
        EXPECT_TRUE(popupShows(c.text)) << c.button;
        EXPECT_EQ(b->getChildByTag(Bar::kPanelRewards), nullptr);
        // The first refusal is closed so that the second case is judged by its own popup.
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        step();
    }
}

TEST_F(RoomBottomLayerTest, EachButtonOpensItsPanelOnceAndABackKeySlidesItAway) {
    Bar* b = runRoomsBar();
    // Without its panel, a button only says so.
    tapNode(b->getButton(Bar::kTagHelp));
    EXPECT_TRUE(logged(eng::Info, "RoomBottomLayer", "panel 12 is not available"));
    // The open-panel tag stays unset, so a back key pressed afterwards would not look for a panel
    // that was never added.
    EXPECT_EQ(b->getOpenPanel(), Bar::kNoPanel);

    struct Case {
        int button, panel;
        bool again; // a second tap adds a second panel
    };
    const Case cases[] = {
        {Bar::kTagAvatar, Bar::kPanelPersonData, false}, {Bar::kTagCoinsAdd, Bar::kPanelExchange, false},
        {Bar::kTagRewards, Bar::kPanelRewards, false},   {Bar::kTagBank, Bar::kPanelBank, false},
        {Bar::kTagHelp, Bar::kPanelHelp, false},         {Bar::kTagSetting, Bar::kPanelSetting, true},
        {Bar::kTagShare, Bar::kPanelShare, true}};
    for (const Case& c : cases) {
        // A panel too small to cover the buttons, so that the test can tap twice.
        Bar::setPanelMaker(c.panel, [] { return eng::Node::create(); });
        tapNode(b->getButton(c.button));
        // For most buttons the second tap finds the panel already there and adds nothing. The
        // settings and share buttons do not check and add a second one.
        tapNode(b->getButton(c.button));
        int count = 0;
        for (eng::Node* child : b->getChildren())
            if (child->getTag() == c.panel) {
                ++count;
                EXPECT_EQ(child->getLocalZOrder(), 1);
            }
        EXPECT_EQ(count, c.again ? 2 : 1) << c.panel;
        EXPECT_EQ(b->getOpenPanel(), c.panel);
        pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
        step();
        // The tag is reset with the key press, while the panel itself is still sliding; the count
        // below waits 0.45 seconds for it to be gone.
        EXPECT_EQ(b->getOpenPanel(), Bar::kNoPanel);
        advance(0.45f);
        // Where two panels were opened, one is left; where there was one, none is.
        EXPECT_EQ(count == 2 ? 1 : 0, [&] {
            int left = 0;
            for (eng::Node* child : b->getChildren())
                left += child->getTag() == c.panel;
            return left;
        }()) << "one panel slides away per back key";
        // Removes what the back key left, so that the panel count of the next case is not
        // affected.
        b->removeChildByTag(c.panel);
    }
    // A panel closed by itself leaves the tag; the next back key only resets it and stays.
    tapNode(b->getButton(Bar::kTagHelp));
    b->removeChildByTag(Bar::kPanelHelp);
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(b->getOpenPanel(), Bar::kNoPanel);
    step();
    // The back key was spent on resetting the tag. A further one would leave the room list.
    EXPECT_NE(roomLayer(), nullptr);
}

TEST_F(RoomBottomLayerTest, TheBeansPlusQueriesTheLoginServerThenOpensTheShop) {
    Bar* b = runRoomsBar();
    // With the level request answered, the score query alone keeps the login connection open, so
    // its reply must close it.
    ASSERT_TRUE(answerLevelRequest());
    tapNode(b->getButton(Bar::kTagBeansAdd));
    EXPECT_EQ(popupType(), MODE_WAIT);
    EXPECT_TRUE(b->isQueryInProgress());
    EXPECT_EQ(b->getOpenPanel(), Bar::kPanelShop);
    ASSERT_TRUE(loginAwaits(3, 327));
    const auto p = loginGot(3, 327).at(0).payload;
    ASSERT_EQ(p.size(), 70u);
    EXPECT_EQ(u32At(p, 0), 7001u);
    // The first query is still unanswered, so this tap must add nothing. The short advance gives a
    // stray query time to reach the server before the count.
    tapNode(b->getButton(Bar::kTagBeansAdd));
    advance(0.1f);
    EXPECT_EQ(loginGot(3, 327).size(), 1u) << "no second query while one is out";

    ASSERT_TRUE(toClientFromLogin(3, 328, scoreReply(1, 1234567890123, 12.5)));
    ASSERT_TRUE(stepUntil([&] { return !b->isQueryInProgress(); }));
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1234567890123);
    // The wallet keeps all thirteen digits; only the bar's text is cut.
    EXPECT_EQ(b->getCoinsLabel()->getString(), "1234567890::");
    EXPECT_EQ(b->getBeansLabel()->getString(), "12:50");
    EXPECT_EQ(popupType(), -1);
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
    // The shop gets the 12.5 beans from the reply and not the 2.5 the session started with, which
    // is why the query comes first.
    EXPECT_EQ(shops, std::vector<std::string>{"player01 12.500000"});
}

TEST_F(RoomBottomLayerTest, AScoreReplyWithoutFiguresOrTooShortEndsTheWaitAndKeepsTheFigures) {
    struct Case {
        std::vector<uint8_t> reply;
        const char* log;
    };
    // The first reply is readable but marked as having no figures, so its 5 coins must not appear.
    // The second is too short for the record and leaves a warning.
    const Case cases[] = {{scoreReply(0, 5, 5), ""}, {std::vector<uint8_t>(24, 1), "ScoreQueryReply"}};
    for (const Case& c : cases) {
        Bar* b = runRoomsBar();
        ASSERT_TRUE(answerLevelRequest());
        tapNode(b->getButton(Bar::kTagBeansAdd));
        ASSERT_TRUE(loginAwaits(3, 327));
        clearLog();
        ASSERT_TRUE(toClientFromLogin(3, 328, c.reply));
        ASSERT_TRUE(stepUntil([&] { return !b->isQueryInProgress(); }));
        EXPECT_EQ(b->getCoinsLabel()->getString(), "1000");
        EXPECT_EQ(popupType(), -1) << "the wait ends";
        if (*c.log) {
            EXPECT_TRUE(logged(eng::Warn, "protocol", c.log));
        }
        EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
        // The next round must wait for its own query, not find the one already answered.
        login.clearReceived();
    }
    EXPECT_EQ(shops.size(), 2u) << "the shop opens all the same";
}

// Coins that change while the table list fades in (the game scene, leaving, lands what still flew)
// reach the bar before it listens: it draws them once the fade is over.
TEST_F(RoomBottomLayerTest, CoinsThatChangeWhileTheSceneFadesInAreShownOnceItHasEntered) {
    runRooms();
    HallDataMgr* s = HallDataMgr::getInstance();
    // The fade keeps the new bar built but not yet entered for half a second. The coins change in
    // that gap, and the advance of one second carries the test past its end.
    eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(0.5f, DeskLayer::createScene()));
    step();
    s->ownWallet().report(4321);
    advance(1.0f);
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->getCoinsLabel()->getString(), Bar::coinsText(4321));
}

TEST_F(RoomBottomLayerTest, AScoreReplyAfterTheBarHasGoneOnlyEndsTheExchange) {
    Bar* b = runRoomsBar();
    // The room list's own level request is answered first: what still waits keeps the connection.
    ASSERT_TRUE(answerLevelRequest());
    tapNode(b->getButton(Bar::kTagBeansAdd));
    ASSERT_TRUE(loginAwaits(3, 327));
    // A fatal network error or the host's session end replaces the scene while the query is out.
    runScene(eng::Scene::create());
    advance(0.1f);
    ASSERT_EQ(bar(), nullptr) << "the room list and its bar are gone";
    ASSERT_TRUE(toClientFromLogin(3, 328, scoreReply(1, 5, 5)));
    ASSERT_TRUE(stepUntil([&] { return NetworkMgr::getInstance()->getSocketOnce() == nullptr; }));
    // The reply is valid and names 5 coins, yet the wallet keeps 1000: taking in the figures is
    // the bar's work, and the bar is gone. The exchange still has to finish, or the connection
    // would stay open.
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1000);
    EXPECT_TRUE(shops.empty());
}

TEST_F(RoomBottomLayerTest, TheHostsChangeDouQueriesAgainAndReopensTheShopOnlyForZero) {
    Bar* b = runRoomsBar();
    // The number is kept as the shop request and looked at when the reply comes. With 3 the
    // figures are refreshed and the wait ends, but no shop opens.
    HostCallbacks::changeDou(3);
    EXPECT_EQ(b->getShopRequest(), 3);
    ASSERT_TRUE(loginAwaits(3, 327));
    ASSERT_TRUE(toClientFromLogin(3, 328, scoreReply(1, 50, 1)));
    ASSERT_TRUE(stepUntil([&] { return HallDataMgr::getInstance()->ownCoins() == 50; }));
    // One more frame gives a shop call that came late the chance to show before the list is
    // checked.
    step();
    EXPECT_TRUE(shops.empty());
    EXPECT_EQ(popupType(), -1);
}

TEST_F(RoomBottomLayerTest, InTheTableListTheScoreQueryGoesToTheGameServer) {
    Bar* b = runDeskBar();
    ASSERT_NE(b, nullptr);
    tapNode(b->getButton(Bar::kTagBeansAdd));
    // In the table list the query is 7/407 with its answer 7/408, in place of 3/327 and 3/328. The
    // request has the same 70 bytes and the reply the same layout.
    ASSERT_TRUE(gameAwaits(7, 407));
    EXPECT_EQ(gameGot(7, 407).at(0).payload.size(), 70u);
    ASSERT_TRUE(toClient(7, 408, scoreReply(1, 777, 3.25)));
    ASSERT_TRUE(stepUntil([&] { return !b->isQueryInProgress(); }));
    EXPECT_EQ(b->getCoinsLabel()->getString(), "777");
    EXPECT_EQ(popupType(), -1);
    // The login connection is closed after its answer, but this one also carries the room, so the
    // score reply must not end it.
    EXPECT_NE(NetworkMgr::getInstance()->getSocketData(), nullptr) << "the room connection stays";
    EXPECT_EQ(shops.size(), 1u);
}

TEST_F(RoomBottomLayerTest, TheLevelRecordIsKeptAsItCameAndTheConnectionClosedWithItsHandling) {
    Bar* b = runRoomsBar();
    lobbymsg::LevelInfoReply r;
    r.level = 12, r.experience = 30, r.experienceNeeded = 120, r.nextReward = 900;
    // A value in a reserved byte shows that the record is stored byte for byte. A copy made field
    // by field could lose it.
    r.reserved[7] = 0x5A;
    const auto bytes = wire::write(lobbymsg::kLevelInfoReply, r);
    ASSERT_TRUE(toClientFromLogin(3, 301, bytes));
    ASSERT_TRUE(stepUntil([&] { return b->getLevelLabel()->getString() == "12"; }));
    EXPECT_EQ(std::memcmp(HallDataMgr::getInstance()->m_levelData, bytes.data(), 26), 0);
    // 30 of 120 is 25 percent.
    EXPECT_FLOAT_EQ(b->getLevelBar()->getPercentage(), 25);
    // In the frame that handled it, on no timer of the bar's: a bar that leaves at once cannot keep it.
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
}

TEST_F(RoomBottomLayerTest, AShortLevelRecordIsDroppedAndTheConnectionStillCloses) {
    Bar* b = runRoomsBar();
    // The record has 26 bytes, so this one is a single byte short.
    ASSERT_TRUE(toClientFromLogin(3, 301, std::vector<uint8_t>(25, 7)));
    ASSERT_TRUE(stepUntil([&] { return logged(eng::Warn, "protocol", "LevelInfoReply"); }));
    EXPECT_EQ(b->getLevelLabel()->getString(), "0");
    // After a reset the need reads 1 and not 0. No experience out of 1 gives an empty bar, while a
    // need of 0 would count as full.
    EXPECT_EQ(HallDataMgr::getInstance()->levelExperienceNeeded(), 1u);
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
}

TEST_F(RoomBottomLayerTest, TheUpgradeNoticeStoresTheWealthAndShowsItsMessage) {
    Bar* b = runRoomsBar();
    ASSERT_TRUE(toClientFromLogin(
        3, 302,
        wire::write(lobbymsg::kLevelUpgradeNotice, lobbymsg::LevelUpgradeNotice{5555, 66, "升级了"})));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("升级了"));
    // The notice carries two amounts: 5555 goes to the coins on the bar and 66 to the ingots in
    // the session.
    EXPECT_EQ(HallDataMgr::getInstance()->m_UserIngot, 66);
    EXPECT_EQ(b->getCoinsLabel()->getString(), "5555");
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    // A notice too short to read changes nothing.
    ASSERT_TRUE(toClientFromLogin(3, 302, std::vector<uint8_t>(15, 1)));
    ASSERT_TRUE(stepUntil([&] { return logged(eng::Warn, "protocol", "LevelUpgradeNotice"); }));
    // Unlike an unreadable answer in the rewards panel, a notice that cannot be read brings up no
    // popup, only the log line.
    EXPECT_EQ(popupType(), -1);
    EXPECT_EQ(b->getCoinsLabel()->getString(), "5555");
}

TEST_F(RoomBottomLayerTest, TheRedrawEventRedrawsWhatItsKindNames) {
    Bar* b = runRoomsBar();
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_Nickname = "Renamed";
    s->ownWallet().report(42);
    EXPECT_EQ(b->getCoinsLabel()->getString(), "42") << "the coins redraw on their wallet's signal";
    s->m_Bean = 0.5;
    setLevel(4, 1, 2, 0);
    // The event carries a pointer to the kind, and here it points to this call's own parameter.
    // That works because the listeners run inside the dispatch; they must not keep the pointer.
    auto send = [](int kind) {
        eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(Bar::kUserDataChangeEvent,
                                                                                &kind);
    };
    send(0);
    EXPECT_EQ(b->getNicknameLabel()->getString(), "Renamed");
    // The session already has 0.5 beans, but kind 0 redraws the nickname alone, so the old text
    // stays until kind 4 is sent.
    EXPECT_EQ(b->getBeansLabel()->getString(), "2:50") << "only the nickname";
    send(2);
    EXPECT_EQ(b->getLevelLabel()->getString(), "4");
    send(3);
    EXPECT_EQ(b->getCoinsLabel()->getString(), "42");
    s->m_Bean = 7;
    send(4);
    EXPECT_EQ(b->getBeansLabel()->getString(), "7:00");
    // An event without data must be survived, since there is then no kind to read.
    eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(Bar::kUserDataChangeEvent,
                                                                            nullptr);
}

TEST_F(RoomBottomLayerTest, TheAvatarKindPutsTheCachedOwnFaceOnTheAvatar) {
    Bar* b = runRoomsBar();
    HallDataMgr* s = HallDataMgr::getInstance();
    int kind = Bar::kChangeAvatar;
    auto* events = eng::Director::getInstance()->getEventDispatcher();
    eng::Texture2D* before = b->getAvatar()->getTexture();
    // Sent first with an empty cache, so the avatar must keep its picture and not lose it.
    events->dispatchCustomEvent(Bar::kUserDataChangeEvent, &kind);
    EXPECT_EQ(b->getAvatar()->getTexture(), before) << "nothing cached: nothing changes";
    eng::RefPtr<eng::Texture2D> face(new eng::Texture2D());
    face->release(); // the RefPtr holds the one reference
    // Four bytes for each of 48 by 48 pixels make 9216.
    ASSERT_TRUE(face->initWithPixels(std::vector<uint8_t>(48 * 48 * 4, 200), 48, 48));
    s->setHeadTexture(s->m_dwUserID, face.get());
    events->dispatchCustomEvent(Bar::kUserDataChangeEvent, &kind);
    EXPECT_EQ(b->getAvatar()->getTexture(), face.get());
    // The visible part must follow the new picture's size. With the old rectangle the face would
    // be cropped or read past its edge.
    EXPECT_EQ(b->getAvatar()->getTextureRect().size, eng::Size(48, 48));
}

TEST_F(RoomBottomLayerTest, OutsideTheLobbyModesTheScoreQuerySendsNothingAndLeavesNoWait) {
    Bar* b = runRoomsBar();
    // With this value the session is in neither lobby, so there is no connection the query could
    // go out on.
    HallDataMgr::getInstance()->m_RoomType = 0;
    b->queryScore();
    step();
    // A wait popup left here would never end, because no reply can come for a query that was not
    // sent.
    EXPECT_EQ(popupType(), -1);
    EXPECT_TRUE(logged(eng::Warn, "RoomBottomLayer", "score query: no lobby connection"));
    advance(0.1f);
    EXPECT_TRUE(loginGot(3, 327).empty());
}

TEST_F(RoomBottomLayerTest, BackKeyWithoutAPanelLeavesTheRoomListForTheLogin) {
    runRoomsBar();
    // The reference keeps the socket's memory in use, so the comparison at the end cannot be met
    // by a new socket at the same address.
    eng::RefPtr<CTCPSocket> once(NetworkMgr::getInstance()->getSocketOnce());
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    advance(0.5f);
    EXPECT_NE(findByTags({kLoginLayerTag}), nullptr);
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), once.get()) << "connections are left as they are";
}

TEST_F(RoomBottomLayerTest, BackKeyWithoutAPanelLeavesTheTableListForTheRoomsAndDropsTheRoom) {
    runDeskBar();
    HallDataMgr* s = HallDataMgr::getInstance();
    // A locked table is left in the session on purpose: leaving the room must clear it, or the
    // next room would show a lock that is not its own.
    s->m_Tablestatus.TableStatusArray[2].cbTableLock = 1;
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    step();
    // The room connection is dropped in the frame of the key press, before the half second in
    // which the room list comes up.
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
    EXPECT_FALSE(s->tableLocked(2));
    advance(0.5f);
    EXPECT_NE(roomLayer(), nullptr);
}

// Against the reference login service: the level request the room list sends and the bar's score query
// are answered from the store, and each answer closes the login connection.
class RoomBottomServiceTest : public RoomBottomLayerTest {
protected:
    void SetUp() override {
        RoomBottomLayerTest::SetUp();
        ASSERT_TRUE(store.open(":memory:"));
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
        service = std::make_unique<server::LoginServer>(store, server::LoginServiceConfig{});
        // Port 0 lets the system pick a free one, so the real number is known only after the start
        // and is put into the settings before any scene connects.
        ASSERT_TRUE(service->start(0));
        Settings::getInstance()->loginPort = service->port();
        server::AccountRecord a;
        a.account = "player01";
        a.nickname = "Nick";
        a.passwordMd5 = HallDataMgr::getInstance()->m_pAccountData.m_Password;
        a.score = 4321;
        a.beans = 8.75;
        ASSERT_EQ(store.create(a), server::AccountStore::Result::kOk);
        // The store gives out the id when it creates the account, so the session can take it only
        // after create().
        HallDataMgr::getInstance()->m_dwUserID = a.userId;
        // Logged in from this installation.
        HallDataMgr::getInstance()->m_pAccountData.m_MachineID = "MACHINE-BAR";
        // This is the password the client sends in its requests, tied to the same machine name as
        // the session. Both have to agree for the service to answer.
        ASSERT_TRUE(store.setDynamicPassword(a.userId, "0123456789ABCDEF0123456789ABCDEF", "MACHINE-BAR"));
        ASSERT_TRUE(store.addExperience(a.userId, 150));
    }
    void TearDown() override {
        RoomBottomLayerTest::TearDown();
        // The client's side is taken down first, so that the service is not stopped under a scene
        // still using it.
        service->stop();
    }
    // The service works on this store by reference. Members are destroyed in reverse order, so the
    // store must stay declared before it.
    server::AccountStore store;
    std::unique_ptr<server::LoginServer> service;
};

TEST_F(RoomBottomServiceTest, TheLevelAndTheScoreComeFromTheStore) {
    runRooms();
    Bar* b = bar();
    // 150 experience: level 1, paid 1000 coins on the way; level 2 starts at 400.
    ASSERT_TRUE(stepUntil([&] { return b->getLevelLabel()->getString() == "1"; }));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    // The stored 4321 coins and the 1000 paid for reaching level 1 make 5321.
    EXPECT_EQ(b->getCoinsLabel()->getString(), "5321");
    EXPECT_EQ(HallDataMgr::getInstance()->levelExperienceNeeded(), 400u);
    ASSERT_TRUE(stepUntil([&] { return NetworkMgr::getInstance()->getSocketOnce() == nullptr; }));
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    step();

    // The store is changed behind the client's back, so the 99 on the bar can only have come
    // through the score query.
    ASSERT_TRUE(store.setWealth(HallDataMgr::getInstance()->m_dwUserID, 99, 0, 0, 8.75));
    tapNode(b->getButton(Bar::kTagBeansAdd));
    ASSERT_TRUE(stepUntil([&] { return !b->isQueryInProgress(); }));
    EXPECT_EQ(b->getCoinsLabel()->getString(), "99");
    EXPECT_EQ(b->getBeansLabel()->getString(), "8:75");
    EXPECT_EQ(popupType(), -1);
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
    // The beans appear in two forms: "8:75" on the bar and six decimals in the text the host wrote
    // down.
    EXPECT_EQ(shops, std::vector<std::string>{"player01 8.750000"});
}

} // namespace
