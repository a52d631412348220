// The client as a browser build runs it, over WebSocket to the same ports: the visitor login at the
// login service, the room list, and quick start into a room's game scene, against the real services.
#include "LoginSceneFixture.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "game/GameLayer.h"
#include "net/CTCPSocket.h"
#include "support/WebSocketClient.h"

using namespace logintest;

namespace {

class WebSocketEndToEndTest : public LoginSceneTest {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        CTCPSocket::setTransportMaker(test::webSocketTransports());
        startServers(1, /*gameServices=*/true);
    }
    void TearDown() override {
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
        step();
        LoginSceneTest::TearDown();
        CTCPSocket::setTransportMaker(nullptr);
    }
};

} // namespace

TEST_F(WebSocketEndToEndTest, AVisitorLogsInAndSitsDownInARoomOverWebSocket) {
    const size_t before = test::webSocketsOpened();
    runLoginScene();
    tapNode(findByTags({LoginLayer::kLayerTag, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor}));
    ASSERT_NO_FATAL_FAILURE(quickStartInFirstRoom());
    ASSERT_TRUE(
        stepUntil([&] { return findByTags({GameLayer::kLayerTag}) != nullptr; }, std::chrono::seconds(30)));

    // The service has the player where the client draws him.
    HallDataMgr* s = HallDataMgr::getInstance();
    ASSERT_TRUE(store.findById(s->m_dwUserID));
    EXPECT_TRUE(s->seatExists(s->m_wTableID, s->m_wChairID));
    const auto me = games->room(0).user(s->m_dwUserID);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->table, s->m_wTableID);
    EXPECT_EQ(me->chair, s->m_wChairID);
    // The login connection and the room's, each over its own upgrade.
    EXPECT_GE(test::webSocketsOpened() - before, 2u);
    CTCPSocket* room = NetworkMgr::getInstance()->getSocketData();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->getConnectType(), Connect_Connected);
    EXPECT_EQ(room->getwPort(), games->service(0).port());
}
