// A player who reads a screen or a panel for more than a minute is not thrown out, and no connection is
// left open that nothing will close: every screen that opens or holds a connection, against the real
// login, web and game services, idled past the channel's 60 s rule on stepped frames.
#include "LoginSceneFixture.h"

#include <functional>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/ui/Button.h"
#include "game/GameLayer.h"
#include "lobby/DeskLayer.h"
#include "lobby/LobbyPanels.h"
#include "lobby/PasswordDialog.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/RoomLayer.h"
#include "net/CTCPSocket.h"

namespace logintest {
namespace {

using Bar = RoomBottomLayer;
const char* const kLoggedOut = "网络异常，请重新登录";

class IdleConnectionsTest : public LoginSceneTest {
protected:
    // More than the 60 s after which a connection that hears nothing ends the session.
    static constexpr float kIdle = 65;
    // A channel sends a keep-alive after 10 s of silence; on the stepped clock its answer comes in the
    // next frame, so a live connection never goes longer without a packet.
    static constexpr float kAlive = 10.5f;

    void SetUp() override {
        LoginSceneTest::SetUp();
        registerLobbyPanels();
        startServers(2, /*gameServices=*/true);
        account.account = "idler01";
        account.nickname = "闲着的人";
        account.passwordMd5 = MD5Encrypt("secret1");
        account.score = 5000;
        ASSERT_EQ(store.create(account), server::AccountStore::Result::kOk);
    }

    // Frames for `seconds` with the player touching nothing, once connects and requests under way have
    // finished; then every open connection has heard something within the keep-alive period (a
    // keep-alive's answer, or the room's own traffic): a service that answers nothing leaves this false.
    bool idle(float seconds) {
        if (!stepUntil([] { return answered(); })) return false;
        advance(seconds);
        NetworkMgr* net = NetworkMgr::getInstance();
        for (CTCPSocket* c : {net->getSocketOnce(), net->getSocketData()})
            if (c && silence(c) > kAlive) return false;
        return true;
    }
    static float silence(CTCPSocket* c) { return c ? c->getNoMessageTime() : 0; }
    static bool answered() {
        NetworkMgr* net = NetworkMgr::getInstance();
        for (CTCPSocket* c : {net->getSocketOnce(), net->getSocketData()})
            if (c && (c->getConnectType() != Connect_Connected || c->awaitingReplies() > 0)) return false;
        return true;
    }
    // The login connection is open only while a screen holds it, and then it is alive.
    static void expectLoginConnectionOnlyWhileHeld() {
        NetworkMgr* net = NetworkMgr::getInstance();
        if (net->loginConnectionHolds() == 0) {
            EXPECT_EQ(net->getSocketOnce(), nullptr) << "nothing would close it";
        } else {
            ASSERT_NE(net->getSocketOnce(), nullptr);
            EXPECT_EQ(net->getSocketOnce()->getConnectType(), Connect_Connected);
        }
    }

    void logIn() {
        ASSERT_NO_FATAL_FAILURE(loginWithPanel(account.account, "secret1"));
        ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
        // The level request's answer closes the connection it opened.
        ASSERT_TRUE(stepUntil([] { return NetworkMgr::getInstance()->getSocketOnce() == nullptr; }));
    }
    void enterTables() {
        ASSERT_NO_FATAL_FAILURE(logIn());
        advance(0.5f);
        tapNode(rooms()->getRoomButton(0));
        ASSERT_TRUE(stepUntil([&] { return tables() != nullptr; }));
        // The table list's wealth query on the login server.
        ASSERT_TRUE(stepUntil([&] { return popupType() < 0; }));
        ASSERT_TRUE(stepUntil([] { return NetworkMgr::getInstance()->getSocketOnce() == nullptr; }));
        advance(1.5f);
    }
    // Opens `panel` of the bar (kNoPanel: none), idles under it, and closes it with the back key: the
    // player is still where `stillThere` says, logged in, and holds a connection only while a shown
    // panel does; once the panel has gone, none.
    void idleUnder(int panel, const std::function<bool()>& stillThere) {
        if (panel != Bar::kNoPanel) {
            const int button = panel == Bar::kPanelRewards    ? Bar::kTagRewards
                               : panel == Bar::kPanelExchange ? Bar::kTagCoinsAdd
                               : panel == Bar::kPanelBank     ? Bar::kTagBank
                               : panel == Bar::kPanelHelp     ? Bar::kTagHelp
                               : panel == Bar::kPanelSetting  ? Bar::kTagSetting
                                                              : Bar::kTagAvatar;
            tapNode(bar()->getButton(button));
            ASSERT_NE(bar()->getChildByTag(panel), nullptr);
        }
        ASSERT_TRUE(idle(kIdle));
        EXPECT_FALSE(popupShows(kLoggedOut));
        EXPECT_TRUE(stillThere());
        if (panel != Bar::kNoPanel) {
            EXPECT_NE(bar()->getChildByTag(panel), nullptr);
        }
        expectLoginConnectionOnlyWhileHeld();
        closePopup();
        pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
        advance(0.5f);
        ASSERT_TRUE(stepUntil([] { return NetworkMgr::getInstance()->getSocketOnce() == nullptr; }));
        EXPECT_EQ(NetworkMgr::getInstance()->loginConnectionHolds(), 0);
    }
    RoomLayer* rooms() const { return dynamic_cast<RoomLayer*>(findByTags({RoomLayer::kLayerTag})); }
    DeskLayer* tables() const { return dynamic_cast<DeskLayer*>(findByTags({DeskLayer::kLayerTag})); }
    Bar* bar() const { return HallDataMgr::getInstance()->m_pRoomBottom; }

    server::AccountRecord account;
};

TEST_F(IdleConnectionsTest, ALoginPanelAfterARefusedLoginHoldsNothing) {
    ASSERT_NO_FATAL_FAILURE(loginWithPanel(account.account, "wrong99"));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    closePopup();
    ASSERT_TRUE(idle(kIdle));
    EXPECT_EQ(popupType(), -1);
    EXPECT_NE(layer(), nullptr);
    expectLoginConnectionOnlyWhileHeld();
}

TEST_F(IdleConnectionsTest, TheRoomListAndEachOfItsPanels) {
    // The panels of the login connection: rewards and exchange hold it while shown, bank and personal
    // data each open it for a request.
    for (int panel : {Bar::kNoPanel, Bar::kPanelRewards, Bar::kPanelExchange, Bar::kPanelBank,
                      Bar::kPanelPersonData, Bar::kPanelHelp, Bar::kPanelSetting}) {
        SCOPED_TRACE(panel);
        ASSERT_NO_FATAL_FAILURE(logIn());
        ASSERT_NO_FATAL_FAILURE(idleUnder(panel, [&] { return onRoomScene(); }));
    }
}

TEST_F(IdleConnectionsTest, ThePasswordDialogOfALockedRoomClosedLeavesNoConnection) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    // The second room asks for a password, as its record says.
    tagGameServer* room = HallDataMgr::getInstance()->m_roomList.at(1);
    room->wServerFlags |= RoomLayer::kPasswordFlag;
    tapNode(rooms()->getRoomButton(1));
    PasswordDialog* dialog = rooms()->getPassDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(stepUntil([] {
        CTCPSocket* c = NetworkMgr::getInstance()->getSocketData();
        return c && c->getConnectType() == Connect_Connected;
    }));
    tapNode(dialog->getCloseButton());
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
    ASSERT_TRUE(idle(kIdle));
    EXPECT_FALSE(popupShows(kLoggedOut));
    EXPECT_TRUE(onRoomScene());
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
    expectLoginConnectionOnlyWhileHeld();
}

TEST_F(IdleConnectionsTest, TheTableListAndEachOfItsPanels) {
    // Idled under each panel, the table list too. In a room the bank and the exchange talk to the game
    // service; rewards and personal data to the
    // login service.
    for (int panel : {Bar::kPanelRewards, Bar::kPanelExchange, Bar::kPanelBank, Bar::kPanelPersonData}) {
        SCOPED_TRACE(panel);
        ASSERT_NO_FATAL_FAILURE(enterTables());
        ASSERT_NO_FATAL_FAILURE(idleUnder(panel, [&] {
            CTCPSocket* room = NetworkMgr::getInstance()->getSocketData();
            return tables() && room && room->getConnectType() == Connect_Connected;
        }));
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
    }
}

TEST_F(IdleConnectionsTest, TheGameScene) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_NO_FATAL_FAILURE(quickStartInFirstRoom());
    auto inGame = [&] { return findByTags({GameLayer::kLayerTag}) != nullptr; };
    ASSERT_TRUE(stepUntil(inGame, std::chrono::seconds(30)));
    ASSERT_TRUE(idle(kIdle));
    EXPECT_FALSE(popupShows(kLoggedOut));
    EXPECT_TRUE(inGame());
    ASSERT_NE(NetworkMgr::getInstance()->getSocketData(), nullptr);
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData()->getConnectType(), Connect_Connected);
    expectLoginConnectionOnlyWhileHeld();
}

} // namespace
} // namespace logintest
