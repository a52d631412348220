// The leave panel: the settlement figures of a known scene record and session, a snapshot that does
// not follow later catches, the buttons, and the way back to the table list once the game server
// reports the player standing after the panel's stand-up request.
#include "PanelFixture.h"

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "engine/2d/Label.h"
#include "engine/ui/Button.h"
#include "game/GameLayer.h"
#include "game/panels/GameClearLayer.h"
#include "lobby/DeskLayer.h"
#include "protocol/RoomRecords.h"
#include "server/core/PacketServer.h"
#include "support/ReceivedPackets.h"

using gametest::PanelTest;

namespace {

// Opens the leave panel and reads its figures back as text. The panel goes on a fresh layer at
// depth 9 with tag 24, and the closing tests look for that same tag to see whether it is still
// there.
class ClearPanelTest : public PanelTest {
protected:
    // A failed create is recorded with EXPECT, since an ASSERT cannot be used in a function that
    // returns a value. The caller gets null then and has to stop with its own ASSERT before using
    // the panel.
    GameClearLayer* open() {
        GameClearLayer* panel = GameClearLayer::create();
        EXPECT_NE(panel, nullptr);
        if (panel) host()->addChild(panel, 9, 24);
        return panel;
    }
    // Not checked for null: text() and the tests go straight through the result, so a panel
    // without its background would crash them rather than fail a check.
    static eng::Node* background(GameClearLayer* panel) {
        return panel->getChildByTag(GameClearLayer::kTagBackground);
    }
    // The text of a label on the background, or "(none)".
    static std::string text(GameClearLayer* panel, int tag) {
        // A missing child and a child that is no label both read "(none)", because dynamic_cast
        // passes null through.
        auto* label = dynamic_cast<eng::Label*>(background(panel)->getChildByTag(tag));
        return label ? label->getString() : "(none)";
    }
    // Each pair is a fish type and a count, booked one fish at a time: {0, 3} calls addCatch three
    // times with type 0.
    static void catches(int chair, std::initializer_list<std::pair<int, int>> typeAndCount) {
        for (auto [type, count] : typeAndCount)
            for (int i = 0; i < count; ++i)
                GameDataMgr::getInstance()->addCatch(chair, type);
    }
};

} // namespace

TEST_F(ClearPanelTest, TheFiguresOfAKnownSceneRecord) {
    // The session's chair and the chair in the user record are set apart, because the panel uses
    // them for different figures: the counts follow the session's chair, the reference score
    // follows the record's.
    struct Case {
        const char* what;
        uint16_t sessionChair;
        bool ownUser;
        uint16_t userChair;
        int64_t coins, reference, spent;
        // Expected labels: the counts of types 0, 7, 17, then spent, winnings and coins.
        const char* count0;
        const char* count7;
        const char* count17;
        const char* spentText;
        const char* winningsText;
        const char* coinsText;
    };
    // Winnings are coins minus reference plus spent: 9000 - 10000 + 2500 = 1500, and 6000 - 10000
    // + 1000 = -3000. Without a chair in the user record no reference is taken off, so 500 coins
    // give 500. Without an own record the winnings and coins labels are absent, while the counts
    // and the spent coins still show.
    const Case cases[] = {
        {"no shot yet", 4, true, 4, 12000, 10000, 0, "<3", "<1", "<2", "0", "2000", "12000"},
        {"shots and a loss", 4, true, 4, 9000, 10000, 2500, "<3", "<1", "<2", "2500", "1500", "9000"},
        {"lost more than spent", 4, true, 4, 6000, 10000, 1000, "<3", "<1", "<2", "1000", "-3000", "6000"},
        {"own record missing", 4, false, 4, 0, 10000, 700, "<3", "<1", "<2", "700", "(none)", "(none)"},
        // Chairs outside the tallies and the reference scores never index them.
        {"standing in the session", roommsg::kNoChair, true, 4, 500, 10000, 0, "<0", "<0", "<0", "0", "-9500",
         "500"},
        {"user record without a chair", 4, true, roommsg::kNoChair, 500, 10000, 0, "<3", "<1", "<2", "0",
         "500", "500"},
    };
    // The same catches are booked again in each pass and the counts expected do not grow, so the
    // tallies have to start from zero every time round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearLog();
        runScene();
        GameScene scene;
        // Only chair 4 holds 10000. A score read from a wrong chair would show in the winnings, as
        // chair 1's 2 would turn 2000 into 11998 in the first case.
        scene.lReferenceScore = {1, 2, 3, 4, 10000, 6};
        GameDataMgr* game = GameDataMgr::getInstance();
        game->setGameScene(scene);
        game->sceneData().lSpent = c.spent;
        // Types 18 and 19 have no label of their own. Were type 18 added to type 17, that label
        // would read "<7" instead of "<2".
        catches(4, {{0, 3}, {7, 1}, {17, 2}, {18, 5}, {19, 1}});
        catches(1, {{0, 9}}); // another chair's catches are not the player's
        HallDataMgr::getInstance()->m_wChairID = c.sessionChair;
        // The row without an own record depends on the table being empty here, which is why each
        // pass ends with clearUsers.
        if (c.ownUser) addOwnUser(c.userChair, c.coins);

        GameClearLayer* panel = open();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(text(panel, GameClearLayer::kTagCountFirst + 0), c.count0);
        EXPECT_EQ(text(panel, GameClearLayer::kTagCountFirst + 7), c.count7);
        EXPECT_EQ(text(panel, GameClearLayer::kTagCountFirst + 17), c.count17);
        EXPECT_EQ(text(panel, GameClearLayer::kTagSpent), c.spentText);
        EXPECT_EQ(text(panel, GameClearLayer::kTagWinnings), c.winningsText);
        EXPECT_EQ(text(panel, GameClearLayer::kTagCoins), c.coinsText);
        // A figure below zero carries the sign the digit strip has no glyph for.
        if (auto* winnings = background(panel)->getChildByTag(GameClearLayer::kTagWinnings)) {
            // The row without a winnings label skips this check. The sign is expected for -3000
            // and -9500 and must be absent for the other figures.
            EXPECT_EQ(winnings->getChildByTag(GameClearLayer::kTagMinus) != nullptr,
                      c.winningsText[0] == '-');
        }
        // The log is cleared at the start of the pass, so the warning must come from this very
        // panel. A missing user record is no cause for it; a record without a chair is.
        EXPECT_EQ(logged(eng::Warn, "GameDataMgr", "no reference score"),
                  c.ownUser && c.userChair == roommsg::kNoChair);
        clearUsers();
    }
}

TEST_F(ClearPanelTest, EveryShownTypeHasItsCountWhereItsFishIsAndTheLastTwoTypesHaveNone) {
    runScene();
    HallDataMgr::getInstance()->m_wChairID = 2;
    GameClearLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    // Heights are measured down from the background's top edge, because node positions count
    // upwards from the bottom.
    const float top = background(panel)->getContentSize().height;
    struct Place {
        int type;
        float x, y;
    };
    // The types picked are mostly the ends of rows: 4 closes the first row and 5 opens the second,
    // 74 lower at the left column. The last row holds 15 to 17 with wider spacing.
    const Place places[] = {{0, 110, top - 112},  {4, 810, top - 112},  {5, 110, top - 186},
                            {14, 810, top - 260}, {15, 110, top - 325}, {16, 300, top - 325},
                            {17, 530, top - 325}};
    for (const Place& p : places) {
        eng::Node* label = background(panel)->getChildByTag(GameClearLayer::kTagCountFirst + p.type);
        ASSERT_NE(label, nullptr) << p.type;
        EXPECT_FLOAT_EQ(label->getPositionX(), p.x) << p.type;
        EXPECT_FLOAT_EQ(label->getPositionY(), p.y) << p.type;
        // With the anchor at the left edge, x is where the text begins, so a longer count grows to
        // the right and its start stays put.
        EXPECT_FLOAT_EQ(label->getAnchorPoint().x, 0) << p.type;
    }
    for (int type = 0; type < GameClearLayer::kShownTypes; ++type)
        EXPECT_EQ(text(panel, GameClearLayer::kTagCountFirst + type), "<0")
            << "a zero is shown, type " << type;
    // Catches of these two types can be booked, but there must be no label for them.
    for (int type : {18, 19})
        EXPECT_EQ(background(panel)->getChildByTag(GameClearLayer::kTagCountFirst + type), nullptr);
}

TEST_F(ClearPanelTest, TheFiguresAreASnapshotAndReopeningShowsTheNewOnes) {
    runScene();
    HallDataMgr::getInstance()->m_wChairID = 4;
    addOwnUser(4, 100);
    GameClearLayer* first = open();
    ASSERT_NE(first, nullptr);
    // The data changes while the first panel is open, and a frame runs before the labels are read,
    // so a label refreshed every frame would be found out.
    GameDataMgr::getInstance()->addCatch(4, 12);
    GameDataMgr::getInstance()->sceneData().lSpent += 50;
    step();
    EXPECT_EQ(text(first, GameClearLayer::kTagCountFirst + 12), "<0");
    EXPECT_EQ(text(first, GameClearLayer::kTagSpent), "0");
    // The second panel is a new one, built after the change, and picks up the one catch and the 50
    // coins spent.
    first->removeFromParent();
    GameClearLayer* second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text(second, GameClearLayer::kTagCountFirst + 12), "<1");
    EXPECT_EQ(text(second, GameClearLayer::kTagSpent), "50");
}

TEST_F(ClearPanelTest, TheCloseAndReturnButtonsCloseThePanelAndSaySo) {
    for (int tag : {GameClearLayer::kTagClose, GameClearLayer::kTagReturn}) {
        runScene();
        GameClearLayer* panel = open();
        ASSERT_NE(panel, nullptr);
        // Fetched before the tap: closing takes the panel off its parent, and the panel pointer
        // may be dangling afterwards.
        eng::Node* parent = panel->getParent();
        int closed = 0;
        panel->setOnClosed([&] { ++closed; });
        tapNode(background(panel)->getChildByTag(tag));
        EXPECT_EQ(parent->getChildByTag(24), nullptr) << tag;
        EXPECT_EQ(closed, 1) << tag;
    }
    // Removed by its parent (the back key), the panel reports nothing.
    GameClearLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    int closed = 0;
    panel->setOnClosed([&] { ++closed; });
    panel->getParent()->removeChildByTag(24);
    EXPECT_EQ(closed, 0);
}

TEST_F(ClearPanelTest, TouchesBeneathThePanelNeverReachTheSea) {
    runScene();
    // The button's layer is made before the panel's: open() calls host() again and gets a second
    // layer, added later to the same scene and so above this one.
    eng::Node* sea = host();
    auto* seaButton = eng::ui::Button::create();
    seaButton->ignoreContentAdaptWithSize(false);
    seaButton->setContentSize(eng::Director::getInstance()->getVisibleSize());
    seaButton->setPosition(eng::Vec2(576, 324));
    int seaTouches = 0;
    // Every kind of touch event counts, so even a press that begins on the button without ending
    // there would fail the test.
    seaButton->addTouchEventListener([&](eng::Ref*, eng::ui::Widget::TouchEventType) { ++seaTouches; });
    sea->addChild(seaButton);
    ASSERT_NE(open(), nullptr);
    tap(eng::Vec2(20, 20));
    tap(eng::Vec2(576, 324));
    EXPECT_EQ(seaTouches, 0);
}

// --- standing up ---

TEST_F(ClearPanelTest, QuitAsksToStandUpEachTimeAndTheStatusReportLeadsBackToTheTables) {
    server::PacketServer room;
    // Port 0 lets the system pick a free port, which the client then reads from room.port().
    ASSERT_TRUE(room.start(0));
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_wTableID = 3;
    s->m_wChairID = 4;
    s->m_bStartGame = true;
    addOwnUser(4, 1000);
    NetworkMgr* net = NetworkMgr::getInstance();
    net->doConnect("127.0.0.1", room.port(), Socket_Data);
    // The server must have the connection before the test goes on, as the status report is later
    // sent to the first entry of its connection list.
    ASSERT_TRUE(room.waitForConnections(1));

    runScene(GameLayer::createScene());
    auto* game = dynamic_cast<GameLayer*>(
        eng::Director::getInstance()->getRunningScene()->getChildByTag(GameLayer::kLayerTag));
    ASSERT_NE(game, nullptr);
    GameClearLayer* panel = GameClearLayer::create();
    ASSERT_NE(panel, nullptr);
    // Added to the game layer itself instead of through open(), because this test follows what the
    // running game does when the status arrives.
    game->addChild(panel, 9, 24);
    eng::Node* quit = background(panel)->getChildByTag(GameClearLayer::kTagQuit);
    tapNode(quit);
    // The second press must send a request of its own, so the button has to keep working after the
    // first.
    tapNode(quit);
    auto standUps = [&] {
        return test::receivedWith(room, roommsg::MDM_GR_USER, roommsg::SUB_GR_USER_STANDUP);
    };
    ASSERT_TRUE(stepUntil([&] { return standUps().size() == 2; }));
    // Table 3 and chair 4 travel as 16-bit numbers with the low byte first: 3, 0 and then 4, 0.
    for (const server::Packet& p : standUps())
        EXPECT_EQ(p.payload, (std::vector<uint8_t>{3, 0, 4, 0, 1}));
    // Asking changes nothing on screen: the game goes on until the server says otherwise.
    advance(0.5f);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene()->getChildByTag(GameLayer::kLayerTag), game);

    const std::vector<uint8_t> standing =
        wire::write(roommsg::kUserStatus, roommsg::UserStatus{kOwnUserID, roommsg::kNoTable,
                                                              roommsg::kNoChair, roommsg::kUserStanding});
    ASSERT_TRUE(room.send(room.connections().at(0), roommsg::MDM_GR_USER, roommsg::SUB_GR_USER_STATUS,
                          standing.data(), standing.size()));
    // The scene is looked up on every call, since the change to the tables replaces it while
    // stepUntil is running.
    auto atTables = [] {
        eng::Scene* running = eng::Director::getInstance()->getRunningScene();
        if (!running) return false;
        for (eng::Node* child : running->getChildren())
            if (dynamic_cast<DeskLayer*>(child)) return true;
        return false;
    };
    EXPECT_TRUE(stepUntil(atTables));
    // The flag was set to true before the game began, so finding it false shows that leaving the
    // table cleared it.
    EXPECT_FALSE(s->m_bStartGame);
    // The client ends the connection itself and gets a frame to settle before the server stops, so
    // it never sees the server drop it.
    net->Disconnect(Socket_Data);
    step();
    room.stop();
}
