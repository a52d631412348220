// A dropped connection through the real login scene and services: the "系统提示" popup, its ensure, the
// fade, and a login scene that logs in again.
#include "LoginSceneFixture.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/ModeLayer.h"
#include "engine/ui/Button.h"
#include "net/CTCPSocket.h"
#include "server/core/PacketServer.h"

using namespace logintest;

namespace {

class FailureChainTest : public LoginSceneTest {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        startServers(1);
    }
    void visitorLogin() {
        tapNode(findByTags({LoginLayer::kLayerTag, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor}));
    }
    void tapEnsure() {
        // A failed fatal assertion leaves only this helper, not the test that called it; the
        // checks after each call then show that the popup is still there.
        ModeLayer* popup = HallDataMgr::getInstance()->m_popLayer;
        ASSERT_TRUE(popup && popup->getParent() && popup->getEnsureButton());
        tapNode(popup->getEnsureButton());
    }
    // While one scene fades into the next, the director's running scene is the transition itself.
    bool fading() const {
        return dynamic_cast<eng::TransitionFade*>(eng::Director::getInstance()->getRunningScene()) != nullptr;
    }
};

} // namespace

TEST_F(FailureChainTest, AResetGameConnectionLeadsFromTheRoomListBackToALoginSceneThatWorks) {
    runLoginScene();
    visitorLogin();
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));

    // The room's game server, which drops the player.
    server::PacketServer game;
    // Port 0 lets the system pick a free port, which game.port() then reports.
    ASSERT_TRUE(game.start(0));
    NetworkMgr* mgr = NetworkMgr::getInstance();
    mgr->doConnect("127.0.0.1", game.port(), Socket_Data);
    // Waits for both ends: the client may count as connected before the server has registered it,
    // and connections().at(0) below needs that entry.
    ASSERT_TRUE(stepUntil([&] {
        return mgr->getSocketData()->getConnectType() == Connect_Connected && game.connectionCount() == 1;
    }));
    game.reset(game.connections().at(0));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_TRUE(popupShows("网络异常，请重新登录"));
    // Both connections must be gone before the ensure, so the new login starts without old
    // sockets.
    EXPECT_EQ(mgr->getSocketData(), nullptr);
    EXPECT_EQ(mgr->getSocketOnce(), nullptr);
    EXPECT_TRUE(onRoomScene()) << "the popup waits over the room list";

    tapEnsure();
    EXPECT_EQ(popupType(), -1);
    // The scene change shows only after a further step, so the fade is checked after it and its
    // end half a second later.
    step(0.1f);
    EXPECT_TRUE(fading());
    advance(0.5f);
    EXPECT_FALSE(fading());
    ASSERT_NE(layer(), nullptr) << "a new login scene runs";
    EXPECT_FALSE(onRoomScene());

    visitorLogin();
    EXPECT_TRUE(stepUntil([&] { return onRoomScene(); })) << "and it logs in again";
}

TEST_F(FailureChainTest, OnTheLoginSceneTheEnsureOfARefusedLoginOnlyClosesThePopup) {
    LoginLayer* before = runLoginScene();
    // Stopping the service before the tap makes the connection attempt itself fail, so no login is
    // ever answered.
    login->stop(); // nobody listens on the login port any more
    visitorLogin();
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_TRUE(popupShows("无网络连接，请检查网络状况"));
    EXPECT_TRUE(logged(eng::Warn, "CTCPSocket", "服务器拒绝，无法响应，请留意系统公告。"));
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);

    tapEnsure();
    EXPECT_EQ(popupType(), -1);
    step(0.1f);
    EXPECT_FALSE(fading());
    advance(0.5f);
    // The same pointer shows that the scene was kept, not replaced by a fresh login scene.
    EXPECT_EQ(layer(), before) << "the same login scene";
    EXPECT_EQ(popupType(), -1);
}
