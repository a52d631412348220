// The table list: its pages and cells, locks, seats and the seat map, sitting down, quick start, the
// own table password, the score query on entry and the return to the room list.
#include "LobbyFixture.h"

#include <algorithm>
#include <cstring>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/HeaderRequest.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/PageView.h"
#include "lobby/DeskLayer.h"
#include "lobby/PasswordDialog.h"
#include "lobby/RoomLayer.h"
#include "net/CTCPSocket.h"
#include "protocol/RoomRecords.h"

using namespace lobbytest;

namespace {

// Shared helpers for the table list tests. The lookups start from the live layer or scene on each
// call and return null or false when something is absent, since a test may replace the scene or
// close a dialog between two checks.
class DeskLayerTest : public LobbyTest {
protected:
    // The game-server channel, open to the fixture's game server.
    void connectGame() {
        // Both ends must agree before a test goes on: the client reports the channel as connected
        // and the test server counts one connection. Only then can a request sent while the list
        // is being built reach the server.
        NetworkMgr* net = NetworkMgr::getInstance();
        net->doConnect("127.0.0.1", game.port(), Socket_Data);
        ASSERT_TRUE(stepUntil([&] {
            return net->getSocketData()->getConnectType() == Connect_Connected && game.connectionCount() == 1;
        }));
    }
    DeskCell* cell(int table) const {
        DeskLayer* l = deskLayer();
        return l ? l->cellOfTable(table) : nullptr;
    }
    // Null means an empty chair, but also a table without a cell. A test that expects null
    // therefore relies on the table being in the list.
    eng::Node* occupant(int table, int chair) const {
        DeskCell* c = cell(table);
        return c ? c->getChildByTag(DeskCell::kTagFirstOccupant + chair) : nullptr;
    }
    bool locked(int table) const {
        DeskCell* c = cell(table);
        return c && c->getChildByTag(DeskCell::kTagLock);
    }
    // Changes only the session's status block. A list already on screen keeps its old picture
    // until a notification for that table or a page turn redraws it. The index goes straight into
    // the array, so it must be a valid table.
    static void setLock(int table, uint8_t flag) {
        HallDataMgr::getInstance()->m_Tablestatus.TableStatusArray[table].cbTableLock = flag;
    }
    static void postStatus(int table) {
        eng::NotificationCenter::getInstance()->postNotification(kDeskStatusNotification,
                                                                 eng::Integer::create(table));
    }
    // The password dialog of a locked table hangs on the running scene, not on the desk layer. The
    // dialog for the user's own table password is reached through the layer's getEncryptDialog()
    // instead.
    PasswordDialog* tableDialog() const {
        eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
        return scene ? dynamic_cast<PasswordDialog*>(scene->getChildByTag(DeskCell::kTagPassDialog))
                     : nullptr;
    }
    // The second of simulated time lets the scroll finish, so the layer has handled the page
    // change before the caller checks anything.
    void turnTo(int page) {
        deskLayer()->getPageView()->scrollToPage(page);
        advance(1.0f);
    }
    std::vector<uint8_t> scoreReply(uint8_t valid, int64_t coins, int64_t ingots, double beans) {
        roommsg::ScoreQueryReply r;
        r.valid = valid;
        r.score = coins;
        r.ingots = ingots;
        r.beans = beans;
        return wire::write(roommsg::kScoreQueryReply, r);
    }
    // During a fade the transition object is itself the running scene, so its type tells whether
    // the change of scene is still under way.
    bool fading() const {
        return dynamic_cast<eng::TransitionFade*>(eng::Director::getInstance()->getRunningScene()) != nullptr;
    }
};

} // namespace

TEST_F(DeskLayerTest, PagesHoldThreeTablesAndTheLastIsFilledUp) {
    // Page counts round up: 3 tables fill one page, a fourth opens a second, and 512 need 171
    // because 170 pages hold only 510.
    const std::pair<uint32_t, int> counts[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {7, 3}, {9, 3}, {512, 171}};
    for (const auto& [tables, pages] : counts)
        EXPECT_EQ(DeskLayer::pageCount(tables), pages) << tables;

    DeskLayer* layer = runDesk(7);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(HallDataMgr::getInstance()->m_RoomType, Data_Room);
    ASSERT_EQ(layer->getPageView()->getPages().size(), 3u);
    // The dot of the current page uses im_page_0.png and the others im_page_1.png. A fresh list
    // starts on page 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shows(layer->getChildByTag(DeskLayer::kTagFirstIndicator + i),
                          i == 0 ? "room_res/im_page_0.png" : "room_res/im_page_1.png"))
            << i;
    EXPECT_EQ(layer->getChildByTag(DeskLayer::kTagFirstIndicator + 3), nullptr);

    // The last page: table 7, the one real table, and two more cells, numbered as shown, top to bottom.
    eng::ui::Widget* last = layer->getPageView()->getPage(2);
    // Starts above any real position so that the first cell passes the comparison. Y grows
    // upwards, so falling values mean top to bottom.
    float previousY = 1e9f;
    for (int j = 0; j < 3; ++j) {
        auto* c = dynamic_cast<DeskCell*>(last->getChildByTag(j));
        ASSERT_NE(c, nullptr) << j;
        // Indices count from 0 and labels from 1: the last page has indices 6, 7 and 8, labelled
        // 7, 8 and 9, although the room has only seven tables.
        EXPECT_EQ(c->getIndex(), 6 + j);
        auto* number = dynamic_cast<eng::Label*>(c->getChildByTag(DeskCell::kTagNumber));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->getString(), std::to_string(7 + j));
        EXPECT_LT(c->getPositionY(), previousY);
        previousY = c->getPositionY();
    }
    // Three pages of three cells end at index 8, so 9 is the first index without a cell.
    EXPECT_EQ(layer->cellOfTable(9), nullptr);
}

TEST_F(DeskLayerTest, ARoomClaimingMoreTablesThanTheStatusBlockHoldsShowsTheBlocksTables) {
    // Uncapped, 60000 tables would need 20000 pages. 171 pages are what 512 tables need, and index
    // 511 is the last of those.
    DeskLayer* layer = runDesk(60000, 2);
    EXPECT_EQ(layer->getPageView()->getPages().size(), 171u);
    EXPECT_NE(layer->cellOfTable(511), nullptr);
}

TEST_F(DeskLayerTest, SeatsFollowTheChairCountUpToSix) {
    // Nine chairs are cut to six. The inner loop goes one chair further, to index 6, to show that
    // no seventh seat is built.
    for (uint32_t chairs : {1u, 4u, 6u, 9u}) {
        runDesk(3, chairs);
        const int shown = static_cast<int>(std::min(chairs, 6u));
        DeskCell* c = cell(0);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getChairCount(), shown);
        for (int chair = 0; chair < 7; ++chair) {
            eng::Node* seat = c->getChildByTag(DeskCell::kTagFirstSeat + chair);
            EXPECT_EQ(seat != nullptr, chair < shown) << chairs << " chairs, chair " << chair;
            if (seat) {
                // Seats stand 104 apart from x = 150, so the sixth, chair 5, is at 670.
                EXPECT_EQ(seat->getPositionX(), 150 + 104 * chair);
            }
        }
    }
}

TEST_F(DeskLayerTest, LocksFollowTheSessionAndTheTableStatusNotification) {
    // Set before the list is built, so these locks must come from the session's block without any
    // notification. The value 3 shows that a flag other than 1 locks as well.
    setLock(1, 1);
    setLock(4, 3);
    runDesk(7);
    EXPECT_FALSE(locked(0));
    EXPECT_TRUE(locked(1));
    EXPECT_TRUE(locked(4));
    EXPECT_TRUE(shows(cell(1)->getChildByTag(DeskCell::kTagLock), "room_res/im_lock.png"));

    // The flag alone redraws nothing; the notification names the table whose lock is to be read
    // again. The same path also removes a lock, as table 1 shows below.
    setLock(2, 1);
    postStatus(2);
    EXPECT_TRUE(locked(2));
    setLock(1, 0);
    postStatus(1);
    EXPECT_FALSE(locked(1));
    // Indices the list does not show, and objects that are no index, change nothing.
    postStatus(-1);
    // Seven tables make nine cells, 0 to 8, so 9 is just past the end.
    postStatus(9);
    postStatus(100000);
    eng::NotificationCenter::getInstance()->postNotification(kDeskStatusNotification, nullptr);
    EXPECT_TRUE(locked(2));
}

TEST_F(DeskLayerTest, AUserWhoStandsUpIsClearedWhereTheSeatMapRemembersHim) {
    DeskLayer* layer = runDesk(7);
    // The numbers are user id, table, chair and status: user 50 on chair 2 of table 1 with status
    // 2, which draws him.
    eng::RefPtr<UserData> user(makeUser(50, 1, 2, 2, "渔夫"));
    user->m_head.wFaceID = 25;
    layer->OnUserStatus(user.get());

    eng::Node* group = occupant(1, 2);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getContentSize(), eng::Size(90, 112));
    auto* avatar = dynamic_cast<HeaderRequest*>(group->getChildByTag(DeskCell::kTagAvatar));
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->getHeadSize(), 80);
    EXPECT_EQ(avatar->getUserID(), 50u);
    auto* nickname = dynamic_cast<eng::Label*>(group->getChildByTag(DeskCell::kTagNickname));
    ASSERT_NE(nickname, nullptr);
    EXPECT_EQ(nickname->getString(), "渔夫");
    // A taken seat stops accepting touches, so a tap cannot ask for it. It must be enabled again
    // when the user goes.
    EXPECT_FALSE(cell(1)->getSeat(2)->isTouchEnabled());
    ASSERT_NE(layer->seatOf(50), nullptr);

    // By the time he stands up his own record already names another seat.
    user->m_head.wTableID = 5;
    user->m_head.wChairID = 0;
    user->m_head.cbUserStatus = 1;
    // The picture has to be found by user id in the layer's seat map. Going by the record would
    // clear chair 0 of table 5 and leave his picture on table 1.
    layer->OnUserStatus(user.get());
    EXPECT_EQ(occupant(1, 2), nullptr);
    EXPECT_TRUE(cell(1)->getSeat(2)->isTouchEnabled());
    EXPECT_EQ(layer->seatOf(50), nullptr);
    EXPECT_EQ(layer->seatCount(), 0u);
}

TEST_F(DeskLayerTest, AUserWhoMovesOrIsSatOverLeavesNoOldPicture) {
    DeskLayer* layer = runDesk(7);
    eng::RefPtr<UserData> a(makeUser(60, 0, 0, 2, "a"));
    eng::RefPtr<UserData> b(makeUser(61, 0, 1, 2, "b"));
    layer->OnUserStatus(a.get());
    layer->OnUserStatus(b.get());
    // a moves straight on to another table.
    a->m_head.wTableID = 2;
    a->m_head.wChairID = 3;
    // The new status carries only the new place. The old one is known from the seat map, and its
    // picture must go before the map entry is overwritten, or user 60 would appear twice.
    layer->OnUserStatus(a.get());
    EXPECT_EQ(occupant(0, 0), nullptr);
    EXPECT_NE(occupant(2, 3), nullptr);
    // c is reported on b's seat: b is no longer followed there, so b's leaving cannot clear c.
    eng::RefPtr<UserData> c(makeUser(62, 0, 1, 2, "c"));
    layer->OnUserStatus(c.get());
    EXPECT_EQ(layer->seatOf(61), nullptr);
    // This late report for b finds no seat in the map, so it clears nothing. Had b's entry
    // survived, it would still point at chair 1 of table 0 and wipe c's picture.
    b->m_head.cbUserStatus = 1;
    layer->OnUserStatus(b.get());
    ASSERT_NE(occupant(0, 1), nullptr);
    EXPECT_EQ(dynamic_cast<eng::Label*>(occupant(0, 1)->getChildByTag(DeskCell::kTagNickname))->getString(),
              "c");
}

TEST_F(DeskLayerTest, EnteringUsersAreDrawnOnlyOnTheCurrentPageStatusChangesOnAnyPage) {
    DeskLayer* layer = runDesk(7, 6);
    struct Case {
        const char* what;
        uint16_t table, chair;
        uint8_t status;
        bool drawnByEnter;
    };
    // Page 0 holds tables 0 to 2. Six chairs are numbered 0 to 5, so chair 6 is the first without
    // a seat, and 0xFFFF stands for no table.
    const Case cases[] = {
        {"seated_here", 2, 1, 2, true},  {"playing_here", 0, 5, 5, true},
        {"standing", 1, 0, 1, false},    {"no_table", 0xFFFF, 0, 2, false},
        {"other_page", 4, 0, 2, false},  {"chair_past_the_seats", 1, 6, 2, false},
        {"status_zero", 1, 3, 0, false},
    };
    // A new id for each case keeps one case from being treated as a move of the user before.
    uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::RefPtr<UserData> user(makeUser(id++, c.table, c.chair, c.status));
        layer->OnUserEnter(user.get());
        // The bounds are checked first so that a table or chair outside the list counts as not
        // drawn, without looking up a tag beyond the occupants' range.
        const bool drawn = c.table < 7 && c.chair < 6 && occupant(c.table, c.chair) != nullptr;
        EXPECT_EQ(drawn, c.drawnByEnter);
    }
    // A status change is drawn on the page it belongs to.
    eng::RefPtr<UserData> away(makeUser(200, 4, 0, 2));
    // Table 4 is on page 1, the same place where entering left the chair empty above.
    layer->OnUserStatus(away.get());
    EXPECT_NE(occupant(4, 0), nullptr);
}

TEST_F(DeskLayerTest, TheRequestPopupGoesWithTheFirstUserOrAfterOneSecond) {
    connectGame();
    DeskLayer* layer = runDesk(4);
    auto* popup = dynamic_cast<ModeLayer*>(layer->getChildByTag(DeskLayer::kTagRequestPopup));
    ASSERT_NE(popup, nullptr);
    const auto texts = textsUnder(popup);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "请求数据中。。。"), texts.end());
    // The popup belongs to the layer under its own tag, so it can be removed without touching the
    // popup the session keeps.
    EXPECT_NE(HallDataMgr::getInstance()->m_popLayer, popup) << "not the session's popup";
    ASSERT_TRUE(gameAwaits(3, 9));
    const auto p = gameGot(3, 9).at(0).payload;
    // The request is a 32-bit value followed by the 16-bit index of the page's first table, 4 + 2
    // = 6 bytes. For page 0 that index is 0.
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(u32At(p, 0), 0xFFFFu);
    EXPECT_EQ(u16At(p, 4), 0);
    // Just past the popup's one second; no user has entered, so only the timer can have removed
    // it.
    advance(1.1f);
    EXPECT_EQ(layer->getChildByTag(DeskLayer::kTagRequestPopup), nullptr);

    layer->userinfoUpdate(0);
    ASSERT_NE(layer->getChildByTag(DeskLayer::kTagRequestPopup), nullptr);
    // This user is standing and his table 3 is on the second page, so he is not drawn. His arrival
    // still ends the wait, because it shows that the server has answered.
    eng::RefPtr<UserData> user(makeUser(1, 3, 0, 1));
    layer->OnUserEnter(user.get());
    EXPECT_EQ(layer->getChildByTag(DeskLayer::kTagRequestPopup), nullptr);
}

TEST_F(DeskLayerTest, PagingClearsThePageLeftRedrawsTheLocksAndAsksForThatPagesUsers) {
    connectGame();
    DeskLayer* layer = runDesk(7, 3);
    eng::RefPtr<UserData> here(makeUser(300, 0, 2, 2));
    eng::RefPtr<UserData> there(makeUser(301, 3, 1, 2));
    layer->OnUserStatus(here.get());
    layer->OnUserStatus(there.get()); // drawn on page 1 while page 0 is shown
    setLock(4, 1);                    // no notification: only the page turn shows it
    EXPECT_FALSE(locked(4));
    ASSERT_TRUE(gameAwaits(3, 9));
    // Drops the request for page 0, so the first message found after the turn is the one for page
    // 1.
    game.clearReceived();

    turnTo(1);
    EXPECT_EQ(layer->getCurrentPage(), 1);
    EXPECT_EQ(occupant(0, 2), nullptr) << "the page left is cleared (three chairs a table)";
    EXPECT_TRUE(cell(0)->getSeat(2)->isTouchEnabled());
    EXPECT_EQ(occupant(3, 1), nullptr) << "the page entered waits for the server's users";
    EXPECT_TRUE(locked(4));
    // The seat map is emptied together with the pictures, including the entry for the user on page
    // 1. An entry left behind would point at a chair that is no longer drawn.
    EXPECT_EQ(layer->seatCount(), 0u);
    EXPECT_TRUE(shows(layer->getChildByTag(DeskLayer::kTagFirstIndicator + 1), "room_res/im_page_0.png"));
    EXPECT_TRUE(shows(layer->getChildByTag(DeskLayer::kTagFirstIndicator), "room_res/im_page_1.png"));
    ASSERT_TRUE(gameAwaits(3, 9));
    // First table of the page: page 1 times three tables gives 3.
    EXPECT_EQ(u16At(gameGot(3, 9).at(0).payload, 4), 3);

    // The same page again does nothing.
    game.clearReceived();
    layer->pageViewEvent(layer->getPageView(), 0);
    // Gives a request sent by mistake time to arrive; without the wait the empty result would
    // prove nothing.
    advance(0.2f);
    EXPECT_TRUE(gameGot(3, 9).empty());
}

TEST_F(DeskLayerTest, QuickStartAsksForAnyTableAndAnyChair) {
    connectGame();
    DeskLayer* layer = runDesk(3);
    advance(1.1f); // the request popup takes the touches while it is up
    tapNode(layer->getChildByTag(DeskLayer::kTagQuickStart));
    EXPECT_TRUE(popupShows("正在进入游戏。。。"));
    ASSERT_TRUE(gameAwaits(3, 3));
    const auto p = gameGot(3, 3).at(0).payload;
    // Two 16-bit fields for table and chair, then a password field of 33 two-byte units: 2 + 2 +
    // 66 = 70 bytes.
    ASSERT_EQ(p.size(), 70u);
    // 0xFFFF in both fields leaves the choice of table and chair to the server.
    EXPECT_EQ(u16At(p, 0), 0xFFFF);
    EXPECT_EQ(u16At(p, 2), 0xFFFF);
    EXPECT_EQ(textAt(p, 4, 33), "");
}

TEST_F(DeskLayerTest, AFreeSeatSitsDownAtOnceALockedOneAsksForThePasswordFirst) {
    connectGame();
    setLock(0, 1);
    runDesk(3);
    advance(1.1f); // the request popup has gone
    tapNode(cell(1)->getSeat(2));
    EXPECT_TRUE(popupShows("正在进入游戏。。。"));
    ASSERT_TRUE(gameAwaits(3, 3));
    auto p = gameGot(3, 3).at(0).payload;
    EXPECT_EQ(u16At(p, 0), 1);
    EXPECT_EQ(u16At(p, 2), 2);
    // Closes the session's popup so that the same text, expected again after the password, cannot
    // be matched by this one.
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    game.clearReceived();

    tapNode(cell(0)->getSeat(4));
    PasswordDialog* dialog = tableDialog();
    ASSERT_NE(dialog, nullptr);
    const auto texts = textsUnder(dialog);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "该桌子已设置进入密码，请输入密码"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "桌子密码："), texts.end());
    // The limit is 32 characters, so 33 is the shortest that is too long. An empty password is
    // refused here, while the dialog for the user's own table accepts it.
    const std::pair<std::string, const char*> refused[] = {{"", "密码为空，请输入密码"},
                                                           {std::string(33, 'k'), "密码过长，请重新输入"},
                                                           {"k k", "密码中不能有空格，请重新输入"}};
    for (const auto& [typed, message] : refused) {
        tableDialog()->getEditBox()->setText(typed);
        tapNode(tableDialog()->getEnsureButton());
        EXPECT_TRUE(popupShows(message)) << typed;
        // A refusal leaves the dialog open for another try, which is why the next round can type
        // into it again.
        ASSERT_NE(tableDialog(), nullptr);
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    }
    // The longest accepted password: 32 characters plus the terminator exactly fill the 33-unit
    // field of the sit-down request.
    tableDialog()->getEditBox()->setText(std::string(32, 'k'));
    tapNode(tableDialog()->getEnsureButton());
    EXPECT_EQ(tableDialog(), nullptr);
    EXPECT_TRUE(popupShows("正在进入游戏。。。"));
    ASSERT_TRUE(gameAwaits(3, 3));
    p = gameGot(3, 3).at(0).payload;
    EXPECT_EQ(u16At(p, 0), 0);
    EXPECT_EQ(u16At(p, 2), 4);
    EXPECT_EQ(textAt(p, 4, 33), std::string(32, 'k'));
}

TEST_F(DeskLayerTest, TheOwnTablePasswordMayBeChangedOrEmptiedAndIsSaved) {
    connectGame();
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_TablePass = "before1";
    DeskLayer* layer = runDesk(3);
    advance(1.1f);
    tapNode(layer->getChildByTag(DeskLayer::kTagEncrypt));
    PasswordDialog* dialog = layer->getEncryptDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getFrame()->getContentSize(), eng::Size(500, 300));
    EXPECT_EQ(dialog->getEditBox()->getText(), "before1");
    EXPECT_NE(dialog->getFrame()->getChildByTag(DeskLayer::kTagEncryptEnsure), nullptr);
    auto says = [&](const char* text) {
        const std::vector<std::string> texts = textsUnder(layer->getEncryptDialog());
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    EXPECT_TRUE(says(DeskLayer::kTablePasswordSetText));

    for (const auto& [typed, message] :
         {std::pair<std::string, const char*>{std::string(33, 'o'), "密码过长，请重新输入"},
          {"o o", "密码中不能有空格，请重新输入"}}) {
        layer->getEncryptDialog()->getEditBox()->setText(typed);
        tapNode(layer->getEncryptDialog()->getEnsureButton());
        EXPECT_TRUE(popupShows(message));
        ASSERT_NE(layer->getEncryptDialog(), nullptr);
        s->AddpopLayer("", "", MODE_CLOSE);
    }
    advance(0.2f);
    EXPECT_TRUE(gameGot(3, 1).empty());

    const std::string good(32, 'o');
    layer->getEncryptDialog()->getEditBox()->setText(good);
    tapNode(layer->getEncryptDialog()->getEnsureButton());
    EXPECT_EQ(layer->getEncryptDialog(), nullptr);
    EXPECT_EQ(s->m_pAccountData.m_TablePass, good);
    ASSERT_TRUE(gameAwaits(3, 1));
    s->m_pAccountData.m_TablePass.clear();
    s->readTablepass();
    EXPECT_EQ(s->m_pAccountData.m_TablePass, good) << "saved for this user";

    // Emptied: the table is unlocked and nothing is remembered.
    tapNode(layer->getChildByTag(DeskLayer::kTagEncrypt));
    layer->getEncryptDialog()->getEditBox()->setText("");
    tapNode(layer->getEncryptDialog()->getEnsureButton());
    EXPECT_EQ(layer->getEncryptDialog(), nullptr);
    EXPECT_EQ(s->m_pAccountData.m_TablePass, "");
    ASSERT_TRUE(gameAwaits(3, 1, 2));
    s->m_pAccountData.m_TablePass = "x";
    s->readTablepass();
    EXPECT_EQ(s->m_pAccountData.m_TablePass, "");
    // Without a password the dialog does not claim that one is set.
    tapNode(layer->getChildByTag(DeskLayer::kTagEncrypt));
    EXPECT_TRUE(says(DeskLayer::kNoTablePasswordText));
    EXPECT_FALSE(says(DeskLayer::kTablePasswordSetText));
}

TEST_F(DeskLayerTest, TheBackKeyClosesTheTablePasswordDialogWithoutLeavingTheRoom) {
    connectGame();
    HallDataMgr::getInstance()->m_pAccountData.m_TablePass = "before1";
    DeskLayer* layer = runDesk(3);
    advance(1.1f);
    tapNode(layer->getChildByTag(DeskLayer::kTagEncrypt));
    ASSERT_NE(layer->getEncryptDialog(), nullptr);
    layer->getEncryptDialog()->getEditBox()->setText("after22");

    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(layer->getEncryptDialog(), nullptr);
    EXPECT_EQ(deskLayer(), layer) << "still in the table list";
    EXPECT_NE(NetworkMgr::getInstance()->getSocketData(), nullptr);
    advance(0.2f);
    EXPECT_TRUE(gameGot(3, 1).empty());
    EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_TablePass, "before1");

    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr) << "the next one leaves the room";
}

TEST_F(DeskLayerTest, TheScoreQueryOnEntryRefreshesTheFiguresAndClosesTheConnection) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_MachineID = "M1";
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
        bool taken;
    };
    const Case cases[] = {
        {"valid", scoreReply(1, 123456789012LL, 77, 12.5), true},
        {"not_valid", scoreReply(0, 1, 1, 1), false},
        {"short", {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s->ownWallet().report(5);
        s->m_UserIngot = 6;
        s->m_Bean = 7;
        login.clearReceived();
        runDesk(3);
        ASSERT_TRUE(loginAwaits(3, 327));
        const auto p = loginGot(3, 327).at(0).payload;
        ASSERT_EQ(p.size(), 70u);
        EXPECT_EQ(u32At(p, 0), 7001u);
        EXPECT_EQ(textAt(p, 4, 33), "M1");
        ASSERT_TRUE(toClientFromLogin(3, 328, c.reply));
        ASSERT_TRUE(stepUntil([] { return NetworkMgr::getInstance()->getSocketOnce() == nullptr; }));
        EXPECT_EQ(s->ownCoins(), c.taken ? 123456789012LL : 5);
        EXPECT_EQ(s->m_UserIngot, c.taken ? 77 : 6);
        EXPECT_EQ(s->m_Bean, c.taken ? 12.5 : 7);
    }
}

TEST_F(DeskLayerTest, TheReturnButtonLeavesTheRoomForTheRoomList) {
    connectGame();
    // This lock and the table count below make the status block non-zero, so finding it all zero
    // afterwards proves that leaving wiped it.
    setLock(1, 1);
    HallDataMgr::getInstance()->m_Tablestatus.wTableCount = 3;
    DeskLayer* layer = runDesk(3);
    advance(1.1f);
    tapNode(layer->getChildByTag(DeskLayer::kTagReturn));
    EXPECT_TRUE(fading());
    // The game channel is already gone when the fade begins, not only once the room list is shown.
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
    const tagTableStatusBlock& block = HallDataMgr::getInstance()->m_Tablestatus;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof block, [](uint8_t b) { return b == 0; }));
    // The room list is looked up only after the fade has had time to end, because until then the
    // transition is the running scene.
    advance(0.5f);
    EXPECT_NE(roomLayer(), nullptr);
}

TEST_F(DeskLayerTest, WhileShownTheListIsTheUserDelegateAndLeavingLetsGo) {
    DeskLayer* layer = runDesk(3);
    NetworkMgr* net = NetworkMgr::getInstance();
    EXPECT_EQ(net->getUserItemDelegate(), layer);
    eng::RefPtr<UserData> user(makeUser(9, 0, 0, 2));
    layer->OnUserStatus(user.get());
    EXPECT_EQ(layer->seatCount(), 1u);
    // Holds the layer beyond its scene, so its seat count can still be read after it has left the
    // screen.
    eng::RefPtr<DeskLayer> keep(layer);
    runScene();
    // The change of scene takes effect in this step; the delegate and the seat map are released as
    // the old list leaves.
    step();
    EXPECT_EQ(net->getUserItemDelegate(), nullptr);
    EXPECT_EQ(keep->seatCount(), 0u);
    postStatus(0); // nobody observes any more
}
