// One client must not stall the login service, nor guess its passwords: every request that checks a
// password runs on the worker (found from the handlers themselves), bursts of wrong digests leave
// other players answered, a peer that reads nothing is reset, wrong tries close a connection and make
// an account's tries wait, and new accounts are limited per address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "DataMgrSrc/LoginMessages.h"
#include "LoginPeer.h"
#include "common/QVHelpers.h"
#include "protocol/BankRecords.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/LoginRecords.h"
#include "protocol/RewardRecords.h"
#include "protocol/RoomRecords.h"
#include "server/login/LoginServer.h"
#include "server/accounts/PasswordHash.h"
#include "support/LogCapture.h"
#include "support/StorePlayer.h"

using namespace loginmsg;
using logintest::Peer;

namespace {

using test::StorePlayer;
constexpr const char* kPassword = StorePlayer::kPassword;
constexpr const char* kBank = StorePlayer::kBank;

class LoginStallsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StorePlayer::create(store, me)); }
    void TearDown() override {
        if (login) login->stop();
    }
    void startLogin(server::LoginLimits limits = {}, server::LoginServiceConfig config = {}) {
        login = std::make_unique<server::LoginServer>(store, config, limits);
        login->setClock([this] { return now.load(); });
        login->packets().setClock([this] { return now.load(); });
        ASSERT_TRUE(login->start(0));
    }

    // The player logs in on a connection of his own: whether he got in.
    bool logsIn(const std::string& password) {
        Peer p(login->port());
        p.send(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, StorePlayer::logon(password));
        return p.next().value_or(logintest::Reply{}).sub == SUB_GP_LOGON_SUCCESS;
    }

    test::LogCapture log{/*quiet=*/true};
    server::AccountStore store;
    std::unique_ptr<server::LoginServer> login;
    std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::time_point{} +
                                                           std::chrono::hours(1)};
    uint32_t me = 0;
};

// Every main and sub command the service answers, with requests that name no account, the player or
// a few amounts: whichever of them reaches a slow password check or hash must be one the server hands
// to its worker.
TEST_F(LoginStallsTest, EveryRequestThatReachesAPasswordCheckGoesToTheWorker) {
    server::LoginService service(store, server::LoginServiceConfig{});
    LogonHead head;
    head.plazaVersion = 0xFFFF;
    std::vector<std::vector<uint8_t>> payloads;
    for (uint8_t fill : {0x00, 0x01, 0x30}) {
        std::vector<uint8_t> p(packet::kMaxPacketSize - packet::kHeaderSize, fill);
        payloads.push_back(p);
        for (int b = 0; b < 4; ++b) // the user ID leads every request of main 3
            p[b] = static_cast<uint8_t>(me >> (8 * b));
        payloads.push_back(p);
        const std::vector<uint8_t> h = wire::write(kLogonHead, head);
        std::copy(h.begin(), h.end(), p.begin());
        payloads.push_back(p);
    }
    int slowCommands = 0;
    for (uint16_t main : {MDM_GP_LOGON, MDM_GP_USER_SERVICE}) {
        for (uint16_t sub = 0; sub < 1024; ++sub) {
            int slow = 0;
            for (const auto& p : payloads) {
                server::PasswordScope scope;
                service.handle(main, sub, p.data(), p.size(), [] { return false; });
                slow += scope.tally().slow;
            }
            if (slow == 0) continue;
            ++slowCommands;
            EXPECT_TRUE(server::LoginService::checksPassword(main, sub)) << main << "/" << sub;
        }
    }
    // Logins, faces, the bank's checks, check-in, relief and level info; the rest refuse these requests
    // before their checks.
    EXPECT_GE(slowCommands, 10) << "the requests no longer reach the checks: the test has lost its teeth";
}

// A burst of requests with a wrong digest on each password path, then another player's login: he is
// answered after a few checks, not after the burst's.
TEST_F(LoginStallsTest, ABurstOfWrongDigestsOnAnyPasswordPathLeavesAnotherPlayerAnswered) {
    startLogin();
    const std::string wrong = MD5Encrypt("guess00");
    bankmsg::InsureTakeRequest take;
    take.userId = me;
    take.amount = 100;
    take.bankDigest = wrong;
    struct Case {
        const char* what;
        uint16_t main, sub;
        std::vector<uint8_t> payload;
    };
    const std::vector<Case> cases = {
        {"login", MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, StorePlayer::logon("guess00")},
        {"check-in query", MDM_GP_USER_SERVICE, rewardmsg::SUB_GP_CHECKIN_QUERY,
         wire::write(rewardmsg::kCheckinQueryRequest, rewardmsg::CheckinQueryRequest{me, wrong})},
        {"check-in", MDM_GP_USER_SERVICE, rewardmsg::SUB_GP_CHECKIN_DONE,
         wire::write(rewardmsg::kCheckinDoneRequest, rewardmsg::RewardTakeRequest{me, wrong, {}})},
        {"relief", MDM_GP_USER_SERVICE, rewardmsg::SUB_GP_BASEENSURE_TAKE,
         wire::write(rewardmsg::kBaseEnsureTakeRequest, rewardmsg::RewardTakeRequest{me, wrong, {}})},
        {"level info", MDM_GP_USER_SERVICE, roommsg::SUB_GP_USER_LEVEL_INFO,
         wire::write(roommsg::kLevelInfoRequest, roommsg::LevelInfoRequest{me, wrong, "m"})},
        {"withdrawal", MDM_GP_USER_SERVICE, bankmsg::SUB_GP_USER_TAKE_SCORE,
         wire::write(bankmsg::kInsureTakeGP, take)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer burst(login->port()), other(login->port());
        const uint64_t before = server::slowPasswordWork();
        for (int i = 0; i < 200 && burst.trySend(c.main, c.sub, c.payload); ++i) {
        }
        other.send(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, StorePlayer::logon(kPassword));
        EXPECT_EQ(other.next().value_or(logintest::Reply{}).sub, SUB_GP_LOGON_SUCCESS);
        EXPECT_LE(server::slowPasswordWork() - before,
                  static_cast<uint64_t>(server::LoginServer::kMaxPendingPerConnection + 2));
        login->settle();
        // Keep the per-account count out of the next case.
        now.store(now.load() + std::chrono::hours(1));
    }
}

TEST_F(LoginStallsTest, AConnectionIsClosedAfterAFewWrongPasswords) {
    server::LoginLimits limits;
    limits.guessing.perConnection = 3;
    startLogin(limits);
    Peer guesser(login->port());
    for (int i = 0; i < 3; ++i) {
        guesser.send(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS,
                     StorePlayer::logon("guess" + std::to_string(10 + i)));
        EXPECT_EQ(guesser.next().value_or(logintest::Reply{}).sub, SUB_GP_LOGON_FAILURE) << i;
    }
    EXPECT_FALSE(guesser.next()) << "the stream ends";
    EXPECT_EQ(log.count(eng::Warn, "login", "3 failed password tries, closing"), 1);
    EXPECT_TRUE(logsIn(kPassword));
}

// A new connection for each guess: after a few wrong ones on one account within the delay, its tries
// wait, the right password too, until the delay is over.
TEST_F(LoginStallsTest, AfterAFewWrongTriesOnOneAccountItsTriesWaitForTheDelay) {
    server::LoginLimits limits;
    limits.guessing.perAccount = 4;
    limits.guessing.delay = std::chrono::seconds(60);
    startLogin(limits);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(logsIn("guess" + std::to_string(20 + i)));
    EXPECT_EQ(log.count(eng::Warn, "login", "its tries wait 60 s"), 1);
    const uint64_t before = server::slowPasswordWork();
    EXPECT_FALSE(logsIn(kPassword)) << "waits like any other try";
    EXPECT_EQ(server::slowPasswordWork(), before) << "a waiting try costs no check";
    now.store(now.load() + std::chrono::seconds(61));
    EXPECT_TRUE(logsIn(kPassword));
}

// New accounts from one address: as many as the limit at once, then one more for each share of the
// minute that has gone; logins of existing accounts are not limited.
TEST_F(LoginStallsTest, NewAccountsAreLimitedPerAddress) {
    server::LoginLimits limits;
    limits.newAccountsPerMinute = 3;
    startLogin(limits);
    auto visitor = [&] {
        Peer p(login->port());
        p.send(MDM_GP_LOGON, SUB_GP_LOGON_VISITOR, buildLogonVisitorRequest(RequestIdentity{}));
        const auto r = p.next();
        return r && r->sub == SUB_GP_LOGON_SUCCESS;
    };
    auto platform = [&](const std::string& user) {
        RequestIdentity id;
        id.account = user;
        id.nickname = user + "-nick";
        Peer p(login->port());
        p.send(MDM_GP_LOGON, SUB_GP_LOGON_METHOD, buildLogonMethodRequest(id, kPlatformKQ));
        const auto r = p.next();
        return r && r->sub == SUB_GP_LOGON_SUCCESS;
    };
    EXPECT_TRUE(platform("kq-first"));
    EXPECT_TRUE(visitor());
    EXPECT_TRUE(visitor());
    EXPECT_FALSE(visitor());
    EXPECT_FALSE(platform("kq-second"));
    EXPECT_FALSE(store.findByPlatform(kPlatformKQ, "kq-second"));
    EXPECT_TRUE(platform("kq-first")) << "an existing account logs in";
    EXPECT_TRUE(logsIn(kPassword));
    EXPECT_EQ(log.count(eng::Warn, "login", "more than 3 new accounts a minute"), 1);
    now.store(now.load() + std::chrono::seconds(20));
    EXPECT_TRUE(visitor());
    EXPECT_FALSE(visitor());
}

// A client that sends requests and never reads what comes back: the service does not wait for it.
TEST_F(LoginStallsTest, AReaderThatNeverReadsIsResetAndOthersAreAnswered) {
    server::LoginServiceConfig config;
    for (int i = 0; i < 90; ++i) { // a room list of nearly a whole packet with every login
        server::RoomConfig room;
        room.port = static_cast<uint16_t>(9000 + i);
        config.rooms.push_back(room);
    }
    server::LoginLimits limits;
    limits.newAccountsPerMinute = 0;
    startLogin(limits, config);
    login->packets().setMaxBacklog(64 * 1024);
    RequestIdentity id;
    id.account = "kq-deaf";
    id.nickname = "kq-deaf-nick";
    const auto request = buildLogonMethodRequest(id, kPlatformKQ);
    const auto bytes =
        server::PacketServer::buildPacket(MDM_GP_LOGON, SUB_GP_LOGON_METHOD, request.data(), request.size());
    Peer deaf(login->port());
    const int small = 4096;
    ::setsockopt(deaf.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    bool reset = false;
    for (int i = 0; i < 100000 && !reset; ++i) {
        // A wait here that never ends would be the server's: it stopped reading.
        pollfd p{deaf.fd(), POLLOUT, 0};
        if (::poll(&p, 1, 30000) <= 0) break;
        reset = ::send(deaf.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                errno != EAGAIN && errno != EWOULDBLOCK;
    }
    EXPECT_TRUE(reset);
    EXPECT_EQ(log.count(eng::Warn, "PacketServer", "the peer reads nothing"), 1);
    EXPECT_TRUE(logsIn(kPassword));
}

TEST_F(LoginStallsTest, AConnectionThatSendsOnlyKeepAlivesIsClosed) {
    server::LoginLimits limits;
    limits.firstRequestTimeout = std::chrono::seconds(1);
    startLogin(limits);
    Peer quiet(login->port());
    quiet.send(0, 1, {});
    // The keep-alive is answered, and still the connection counts as silent.
    const auto answer = quiet.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->main, 0);
    EXPECT_EQ(answer->sub, 1);
    now.store(now.load() + std::chrono::milliseconds(999));
    ASSERT_TRUE(login->packets().pokeTimers());
    EXPECT_EQ(login->packets().connectionCount(), 1u) << "closed before its time";
    now.store(now.load() + std::chrono::milliseconds(1));
    ASSERT_TRUE(login->packets().pokeTimers());
    EXPECT_FALSE(quiet.next()) << "the stream ends";
    EXPECT_EQ(log.count(eng::Warn, "PacketServer", "no request in 1 s, closing"), 1);
    EXPECT_TRUE(logsIn(kPassword));
}

} // namespace
