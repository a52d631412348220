// Every wait of the lobby ends when no reply comes: the stand-in servers answer nothing here (not even
// keep-alives). A spinner ends by its time-out with a message; a waiting text by the back key, which
// gives the wait up; the table list's request popup by its own second.
#include "LobbyFixture.h"

#include <functional>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/ModeLayer.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "engine/ui/Button.h"
#include "lobby/RoomLayer.h"

namespace {

using lobbytest::LobbyTest;
using Bar = RoomBottomLayer;

enum class End { TimeOut, BackKey };

class WaitPopupsTest : public LobbyTest {
protected:
    Bar* bar() const { return HallDataMgr::getInstance()->m_pRoomBottom; }
    void openTables() {
        NetworkMgr::getInstance()->doConnect("127.0.0.1", game.port(), Socket_Data);
        runDesk(3);
        advance(1.5f); // the table list's own request popup goes by itself
    }
    void reset() {
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        NetworkMgr::getInstance()->Disconnect(Socket_Once);
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
        runScene(eng::Scene::create());
        game.clearReceived();
        login.clearReceived();
    }
};

TEST_F(WaitPopupsTest, EachWaitWithoutAReplyEnds) {
    struct Case {
        const char* what;
        std::function<void()> start; // shows the wait and sends its request
        End end;
        std::function<void()> after; // what the end leaves behind
    };
    addRoom();
    const Case cases[] = {
        {"score query in the room list",
         [&] {
             runRooms();
             ASSERT_TRUE(loginAwaits(3, 300));
             tapNode(bar()->getButton(Bar::kTagBeansAdd));
             ASSERT_TRUE(loginAwaits(3, 327));
         },
         End::TimeOut,
         [&] {
             EXPECT_FALSE(bar()->isQueryInProgress()) << "the next press asks again";
             // Nothing answered the level request or the query: the connection did not stay for them.
             EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
             EXPECT_TRUE(logged(eng::Warn, "CTCPSocket", "no answer to 2 request(s)"));
         }},
        {"score query in the table list",
         [&] {
             openTables();
             tapNode(bar()->getButton(Bar::kTagBeansAdd));
             ASSERT_TRUE(gameAwaits(7, 407));
         },
         End::TimeOut,
         [&] {
             EXPECT_FALSE(bar()->isQueryInProgress());
             EXPECT_NE(NetworkMgr::getInstance()->getSocketData(), nullptr) << "the room stays";
         }},
        {"room login",
         [&] {
             runRooms();
             tapNode(roomLayer()->getRoomButton(0));
             ASSERT_TRUE(gameAwaits(1, 2));
         },
         End::BackKey,
         [&] {
             EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr) << "the room login is given up";
             EXPECT_NE(roomLayer(), nullptr);
         }},
        {"sitting down",
         [&] {
             openTables();
             tapNode(findByTags({DeskLayer::kLayerTag, DeskLayer::kTagQuickStart}));
             ASSERT_TRUE(gameAwaits(3, 3));
         },
         End::BackKey, [&] { EXPECT_NE(deskLayer(), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        clearLog();
        c.start();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(popupType() == MODE_WAIT || popupType() == MODE_WAIT_TEXT);
        if (c.end == End::TimeOut) {
            advance(ModeLayer::kWaitLimit + 0.5f);
            EXPECT_EQ(popupType(), MODE_ENSURE);
            EXPECT_TRUE(popupShows(ModeLayer::kWaitTimedOut));
        } else {
            pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
            step();
            EXPECT_EQ(popupType(), -1);
        }
        c.after();
    }
}

TEST_F(WaitPopupsTest, EachTableListRequestTimesItsOwnPopupOut) {
    DeskLayer* desk = runDesk(6);
    ASSERT_NE(desk, nullptr);
    // A second request within the second, for a page without users: the service answers neither.
    advance(0.5f);
    desk->userinfoUpdate(0);
    ASSERT_NE(desk->getChildByTag(DeskLayer::kTagRequestPopup), nullptr);
    advance(0.6f);
    EXPECT_NE(desk->getChildByTag(DeskLayer::kTagRequestPopup), nullptr) << "the second keeps its second";
    advance(0.5f);
    EXPECT_EQ(desk->getChildByTag(DeskLayer::kTagRequestPopup), nullptr);
}

} // namespace
