// The request senders and reply readers over the real client channel against the real login service.
#include "support/EngineFixture.h"

#include <chrono>
#include <thread>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/LoginRequests.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "app/Settings.h"
#include "common/QVHelpers.h"
#include "server/login/LoginServer.h"

using namespace loginmsg;

namespace {

// One packet from the server. `main` is the number its handler was registered under, and the
// payload is a copy that outlives the handler's call.
struct Reply {
    uint16_t main;
    uint16_t sub;
    std::vector<uint8_t> payload;
};

// Each case gets its own login server on an in-memory store. The handlers for 100 and 101 append
// what arrives to `replies`, and the cases step frames until enough has come in.
class LoginNetworkTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(store.open(":memory:"));
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum); // quick registrations
        server::LoginServiceConfig config;
        // Three rooms, which the room list reply must carry as three records.
        for (uint16_t port : {8500, 8501, 8502}) {
            server::RoomConfig room;
            room.port = port;
            config.rooms.push_back(room);
        }
        login = std::make_unique<server::LoginServer>(store, config);
        // Port 0 lets the system choose a free port, so the settings can take the port only after
        // the start.
        ASSERT_TRUE(login->start(0));
        Settings::getInstance()->loginHost = "127.0.0.1";
        Settings::getInstance()->loginPort = login->port();

        HallDataMgr* s = HallDataMgr::getInstance();
        // The manager is shared between cases, and the registration case leaves a reply's module
        // ID in it.
        s->m_dwKindID = kDefaultModuleId;
        NetworkMgr* net = NetworkMgr::getInstance();
        for (int main : {100, 101})
            net->registerloadfunction(main, [this, main](uint16_t sub, void* data, uint16_t size) {
                const auto* p = static_cast<const uint8_t*>(data);
                replies.push_back(Reply{static_cast<uint16_t>(main), sub, std::vector<uint8_t>(p, p + size)});
            });
    }
    void TearDown() override {
        NetworkMgr* net = NetworkMgr::getInstance();
        // The handlers hold `this`, so they must be gone before the fixture is.
        net->unregisterloadfunction(100);
        net->unregisterloadfunction(101);
        net->Disconnect(Socket_Once);
        step();
        login->stop();
        EngineFixture::TearDown();
    }
    // Steps frames (real time passes: the channel's thread does the I/O) until `n` replies are in; the
    // bound only ends a hang.
    bool waitForReplies(size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (replies.size() < n && std::chrono::steady_clock::now() < deadline) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return replies.size() >= n;
    }

    // Declared before the server that is built on it: members are destroyed in reverse order, so
    // the server goes first.
    server::AccountStore store;
    std::unique_ptr<server::LoginServer> login;
    std::vector<Reply> replies;
};

// A login is answered by three packets in this order: success, room list, list end. The test
// itself carries the module ID from the first reply to the second login.
TEST_F(LoginNetworkTest, RegistrationThenLoginCarryTheModuleIdOfTheFirstReply) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_Accounts = "netplayer";
    s->m_pAccountData.m_Password = MD5Encrypt("secret1");
    LoginRequests::connectLoginServer();
    LoginRequests::sendRegister();
    ASSERT_TRUE(waitForReplies(3));
    ASSERT_EQ(replies[0].sub, SUB_GP_LOGON_SUCCESS);
    auto success = readLogonSuccess(replies[0].payload.data(), replies[0].payload.size());
    ASSERT_TRUE(success);
    EXPECT_EQ(success->account, "netplayer");
    EXPECT_EQ(success->moduleId, success->userId); // the player's game ID
    EXPECT_EQ(readRoomList(replies[1].payload.data(), replies[1].payload.size()).size(), 3u);
    EXPECT_EQ(replies[2].main, MDM_GP_SERVER_LIST);
    EXPECT_EQ(replies[2].sub, SUB_GP_LIST_FINISH);

    const auto first = login->packets().received();
    ASSERT_FALSE(first.empty());
    // Joins the two little-endian bytes: FB 01 gives 0x01FB, which is 507.
    EXPECT_EQ(first.back().payload[0] | first.back().payload[1] << 8, 507);

    s->m_dwKindID = success->moduleId;
    // Both records are emptied so that the next wait counts new replies only and the packets
    // checked below belong to the second login.
    replies.clear();
    login->packets().clearReceived();
    LoginRequests::connectLoginServer();
    LoginRequests::sendAccountLogin();
    ASSERT_TRUE(waitForReplies(3));
    EXPECT_EQ(replies[0].sub, SUB_GP_LOGON_SUCCESS);
    EXPECT_TRUE(logged(eng::Info, "LoginRequests", "发送帐号登录"));
    const auto second = login->packets().received();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back().sub, SUB_GP_LOGON_ACCOUNTS);
    EXPECT_EQ(second.back().payload.size(), kLogonAccountsSize);
    // The request has 16 bits for the module ID, so only the low half of the user ID can be
    // compared.
    EXPECT_EQ(second.back().payload[0] | second.back().payload[1] << 8,
              static_cast<int>(success->userId & 0xFFFF));
}

TEST_F(LoginNetworkTest, MethodLoginOpensItsOwnConnection) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // Closes the channel and, unlike the registration case, does not call `connectLoginServer`.
    // Replies can come only if the sender connects by itself.
    NetworkMgr::getInstance()->Disconnect(Socket_Once);
    s->m_pAccountData.m_Accounts = "kq-42";
    s->m_pAccountData.m_Nickname = "网络玩家";
    LoginRequests::sendMethodLogin(kPlatformKQ);
    ASSERT_TRUE(waitForReplies(3));
    auto success = readLogonSuccess(replies[0].payload.data(), replies[0].payload.size());
    ASSERT_TRUE(success);
    EXPECT_EQ(success->nickname, "网络玩家");
    // The account text served as the platform's user name, so the new player is found under the
    // platform and "kq-42".
    EXPECT_TRUE(store.findByPlatform(kPlatformKQ, "kq-42"));
}

} // namespace
