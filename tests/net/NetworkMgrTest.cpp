// Routing of received packets by connection kind and command, against the reference server.
#include "DataMgrSrc/HallDataMgr.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "DataMgrSrc/NetAlert.h"
#include "NetFixture.h"
#include "net/CTCPSocket.h"
#include "protocol/GameCommands.h"

using namespace nettest;

// A record goes out only with its own request table: a reply table, or a table of another struct, does
// not compile.
template <class Table, class Record>
concept Sendable = requires(NetworkMgr* net, const Table& table, const Record& record) {
    net->send(table, record);
};
static_assert(Sendable<decltype(gamemsg::kUserFire), CMD_C_UserFire>);
static_assert(!Sendable<decltype(gamemsg::kFire), CMD_S_Fire>, "a reply is not sent");
static_assert(!Sendable<decltype(gamemsg::kUserFire), CMD_C_CatchFish>, "nor with another table");
static_assert(!Sendable<decltype(gamemsg::kGameScene), GameScene>, "nor a reply of another server");

// Adds recording for account-service commands, which the fixture does not cover. They arrive under
// main 3 and are registered by sub alone; userSubs remembers them so that TearDown can remove
// handlers that point at this object.
class NetworkMgrTest : public NetFixture {
protected:
    void TearDown() override {
        for (int s : userSubs)
            NetworkMgr::getInstance()->unregisteruserfunction(s);
        NetFixture::TearDown();
    }
    void recordUser(int sub) {
        userSubs.push_back(sub);
        NetworkMgr::getInstance()->registeruserfunction(sub, [this, sub](void* data, uint16_t size) {
            const auto* p = static_cast<const uint8_t*>(data);
            seen.push_back({3, sub, std::vector<uint8_t>(p, p + size)});
        });
    }
    std::vector<int> userSubs;
};

TEST_F(NetworkMgrTest, PerPacketLinesAppearOnlyAtTheDebugThreshold) {
    recordLoad(100);
    CTCPSocket* ch = connectOnce();
    const server::ConnId conn = srv.connections().at(0);
    for (eng::LogLevel threshold : {eng::Info, eng::Debug}) {
        SCOPED_TRACE(eng::logLevelName(threshold));
        captureLog(threshold, /*quiet=*/true);
        seen.clear();
        srv.send(conn, 100, 1, "a", 1);
        deliver(ch, 1);
        // Checked at both thresholds, so missing lines at Info cannot come from a packet that was
        // never handled.
        ASSERT_EQ(seen.size(), 1u);
        const bool debug = threshold == eng::Debug;
        EXPECT_EQ(logged(eng::Debug, "CTCPSocket", "接收长度"), debug);
        EXPECT_EQ(logged(eng::Debug, "CTCPSocket", "处理长度:"), debug);
        EXPECT_EQ(logged(eng::Debug, "NetworkMgr", "MainCmdID:100,SubCmdID:1"), debug);
        if (!debug) {
            EXPECT_EQ(logLines(), std::vector<std::string>{});
        }
    }
}

TEST_F(NetworkMgrTest, SecondRegistrationReplacesTheFirstAndUnregisteredCommandsAreDropped) {
    NetworkMgr* mgr = NetworkMgr::getInstance();
    int firstCalls = 0;
    // Noted by hand for TearDown, since this registration does not go through recordLoad.
    loadMains.push_back(100);
    mgr->registerloadfunction(100, [&](uint16_t, void*, uint16_t) { ++firstCalls; });
    recordLoad(100); // replaces the handler above
    recordUser(120);
    CTCPSocket* ch = connectOnce();
    const server::ConnId conn = srv.connections().at(0);
    srv.send(conn, 100, 1, "a", 1);
    srv.send(conn, 150, 1, "nobody", 6); // no handler for main 150
    srv.send(conn, 3, 120, "svc", 3);    // account service with a handler
    srv.send(conn, 3, 121, "none", 4);   // account service without one
    srv.send(conn, 0, 1);                // a server keep-alive only counts as traffic
    // The keep-alive is queued like the others, so the count is five, though only two packets have
    // a handler.
    deliver(ch, 5);
    EXPECT_EQ(firstCalls, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].main, 100);
    EXPECT_EQ(seen[0].payload, bytesOf("a"));
    EXPECT_EQ(seen[1].main, 3);
    EXPECT_EQ(seen[1].sub, 120);
    EXPECT_EQ(seen[1].payload, bytesOf("svc"));
    EXPECT_TRUE(logged(eng::Debug, "NetworkMgr", "MainCmdID:150,SubCmdID:1"));

    mgr->unregisterloadfunction(100);
    mgr->unregisteruserfunction(120);
    seen.clear();
    srv.send(conn, 100, 1, "a", 1);
    srv.send(conn, 3, 120, "svc", 3);
    deliver(ch, 2);
    EXPECT_TRUE(seen.empty());
}

TEST_F(NetworkMgrTest, LoginAndGameServerPacketsUseTheirOwnTables) {
    recordLoad(5);
    CTCPSocket* once = connectOnce();
    CTCPSocket* data = connectData();
    const auto conns = srv.connections();
    ASSERT_EQ(conns.size(), 2u);
    // Main 5 is registered only in the load table: on the game-server channel it is dropped.
    srv.send(conns[1], 5, 1, "data", 4);
    // Waits until the packet is queued and then steps, so an empty seen means it was dropped and
    // not merely late.
    deliver(data, 1);
    EXPECT_TRUE(seen.empty());
    srv.send(conns[0], 5, 2, "once", 4);
    deliver(once, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].payload, bytesOf("once"));
}

TEST_F(NetworkMgrTest, ShotReportsAreDroppedOnlyWhileInTheBackground) {
    struct Case {
        bool background;
        int sub;
        bool delivered;
    };
    // Only sub 105 received in the background is dropped: sub 104 still passes there, and the
    // foreground rows show that 105 itself is otherwise delivered.
    const Case cases[] = {
        {true, 105, false},
        {true, 104, true},
        {false, 105, true},
        {false, 104, true},
    };
    recordRoom(200);
    CTCPSocket* ch = connectData();
    const server::ConnId conn = srv.connections().at(0);
    for (const Case& c : cases) {
        SCOPED_TRACE("background " + std::to_string(c.background) + " sub " + std::to_string(c.sub));
        seen.clear();
        HallDataMgr::getInstance()->setBackground(c.background);
        // The mark is taken when the packet is received, not when it is delivered.
        srv.send(conn, 200, static_cast<uint16_t>(c.sub), "shot", 4);
        ASSERT_TRUE(waitFor([&] { return ch->pendingCount() == 1; }));
        // Flips the state between receipt and delivery. In the first case sub 105 is received in
        // the background and stepped in the foreground, yet dropped; in the third it is the
        // reverse, and the packet arrives. A check made at delivery would turn both results
        // around.
        HallDataMgr::getInstance()->setBackground(!c.background);
        step();
        EXPECT_EQ(seen.size(), c.delivered ? 1u : 0u);
    }
}

TEST_F(NetworkMgrTest, SendDataWithoutAGameServerConnectionSendsNothing) {
    NetworkMgr::getInstance()->sendData(1, 1, "x", 1);
    CTCPSocket* once = connectOnce();
    NetworkMgr::getInstance()->sendData(1, 1, "x", 1); // null channel: the game server, which is not there
    NetworkMgr::getInstance()->sendData(1, 2, "y", 1, once);
    ASSERT_TRUE(srv.waitForReceived(1));
    // The extra frames give a packet sent by mistake time to reach the server before the count is
    // checked; sub 2 then identifies the one send that named the login channel.
    step(1.0f / 60, 3);
    const auto got = srv.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sub, 2);
}

TEST_F(NetworkMgrTest, OversizedPayloadIsRefusedWithALogLine) {
    CTCPSocket* once = connectOnce();
    // One byte over the largest payload accepted; 16376 below is the limit itself. Both fit in
    // uint16_t, so the casts keep the size.
    std::vector<uint8_t> big(16377, 1);
    NetworkMgr::getInstance()->sendData(1, 1, big.data(), static_cast<uint16_t>(big.size()), once);
    std::vector<uint8_t> fits(16376, 1);
    NetworkMgr::getInstance()->sendData(1, 2, fits.data(), static_cast<uint16_t>(fits.size()), once);
    // Both sends use the same channel in order, so once sub 2 has arrived, sub 1 would have been
    // there before it.
    ASSERT_TRUE(srv.waitForReceived(1));
    EXPECT_TRUE(logged(eng::Warn, "NetworkMgr", "发送数据过长"));
    const auto got = srv.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sub, 2);
    EXPECT_EQ(got[0].payload, fits);
}

TEST_F(NetworkMgrTest, HandlerThatReconnectsDropsTheRestOfTheOldChannelsBatch) {
    NetworkMgr* mgr = NetworkMgr::getInstance();
    loadMains.push_back(100);
    int calls = 0;
    mgr->registerloadfunction(100, [&](uint16_t, void*, uint16_t) {
        ++calls;
        mgr->doConnect("127.0.0.1", srv.port(), Socket_Once);
    });
    CTCPSocket* ch = connectOnce();
    const server::ConnId conn = srv.connections().at(0);
    auto a = server::PacketServer::buildPacket(100, 1, nullptr, 0);
    auto b = server::PacketServer::buildPacket(100, 2, nullptr, 0);
    // Joins the two packets and sends them as one buffer; deliver then waits until both are
    // queued, so the first handler call reconnects while the second packet is still waiting.
    a.insert(a.end(), b.begin(), b.end());
    srv.sendRaw(conn, a.data(), a.size());
    deliver(ch, 2);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(mgr->getSocketOnce(), ch);
}

TEST_F(NetworkMgrTest, LoginServerAddressComesFromTheDeploymentSettings) {
    Settings* settings = Settings::getInstance();
    // The fixture's port can differ from run to run, so it is written into the settings as text
    // and read back through loginServerPort.
    ASSERT_TRUE(settings->set("login_port", std::to_string(srv.port())));
    NetworkMgr* mgr = NetworkMgr::getInstance();
    EXPECT_EQ(NetworkMgr::loginServerHost(), "127.0.0.1");
    mgr->doConnect(NetworkMgr::loginServerHost().c_str(), NetworkMgr::loginServerPort(), Socket_Once);
    EXPECT_TRUE(srv.waitForAccepted(1));
    // Settings is a singleton, so the port would otherwise stay for later tests; the check below
    // sees the default 8400 again.
    settings->resetToDefaults();
    EXPECT_EQ(NetworkMgr::loginServerPort(), 8400);
}

TEST_F(NetworkMgrTest, FailureMessageLeadsBackToTheLoginSceneUnlessItIsRunning) {
    int made = 0;
    countLoginScenes(made);
    netReturnToLogin(); // from the plain scene the fixture runs
    advance(0.5f);
    ASSERT_EQ(made, 1);
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    ASSERT_NE(running, nullptr);
    EXPECT_NE(running->getChildByTag(kLoginLayerTag), nullptr);
    netReturnToLogin(); // already there: nothing happens
    advance(0.5f);
    EXPECT_EQ(made, 1);
    // The same pointer shows that no scene change took place, beyond the factory not being called.
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), running);
    // The counter is local and the factory refers to it, so the factory is cleared here, before
    // the fixture's TearDown.
    setLoginSceneFactory(nullptr);
}
