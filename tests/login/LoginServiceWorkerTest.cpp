// The login server over its port while a password check is held on its worker: other connections go
// on, the waiting connection's replies keep their order, and one that closes meanwhile leaves nothing
// behind.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <latch>
#include <optional>
#include <thread>

#include "DataMgrSrc/LoginMessages.h"
#include "common/QVHelpers.h"
#include "protocol/BankRecords.h"
#include "protocol/PacketCodec.h"
#include "protocol/PersonDataRecords.h"
#include "protocol/RoomRecords.h"
#include "server/login/LoginServer.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/StorePlayer.h"
#include "LoginPeer.h"

using namespace loginmsg;
using logintest::Peer;
using logintest::Reply;

namespace {

// Holds every password check at its start until released.
class HeldCheck {
public:
    // The hook runs at the start of a password check, on the server's worker. It captures this
    // object, so it has to be taken off again before the latches are destroyed.
    explicit HeldCheck(server::LoginServer& login) : _login(login) {
        _login.setCheckHook([this] {
            // Signal first, then block: the other way round, a test waiting in checking() and the
            // worker waiting for the release would hold each other up for ever.
            _checking.count_down();
            _release.wait();
        });
    }
    // The order matters. A check still blocked in the hook could not finish, so the release comes
    // first; settling then lets the worker's job end while the latches still exist, and only after
    // that is the hook removed. Being a destructor, it also frees the worker when a failed
    // assertion leaves the test early.
    ~HeldCheck() {
        release();
        _login.settle();
        _login.setCheckHook(nullptr);
    }
    // Blocks the test until the worker is inside the check. Whatever the test sends or closes
    // after this happens while the check is held.
    void checking() { _checking.wait(); }
    // Called by a test and again by the destructor. The flag keeps the second call from counting
    // the latch below zero, which std::latch does not allow. Only the test's thread touches the
    // flag, so it needs no lock.
    void release() {
        if (!_released) _release.count_down();
        _released = true;
    }

private:
    server::LoginServer& _login;
    // Each latch starts at 1 and may be counted down once, so one HeldCheck serves one password
    // check: the tests send a single password request while it lives.
    std::latch _checking{1};
    std::latch _release{1};
    bool _released = false;
};

class LoginServiceWorkerTest : public ::testing::Test {
protected:
    static constexpr const char* kPassword = test::StorePlayer::kPassword;
    static constexpr const char* kBank = test::StorePlayer::kBank;

    void SetUp() override {
        // A fatal assertion inside a helper only returns from that helper; the wrapper makes it
        // end the set-up too.
        ASSERT_NO_FATAL_FAILURE(test::StorePlayer::create(store, me, 100));
        // Score 100 and 5000 in the bank, the figures the tests compare with later. A withdrawal
        // of 1000 is covered by them, so an unchanged balance is not due to a lack of funds.
        ASSERT_TRUE(store.setWealth(me, 100, 0, 5000, 0));
        login = std::make_unique<server::LoginServer>(store, server::LoginServiceConfig{});
        // The connections' time-outs on a clock that stands still: however slowly a test goes, none of
        // its connections is closed for want of a request.
        login->packets().setClock(
            [] { return server::PacketServer::Clock::time_point{} + std::chrono::hours(1); });
        // Port 0 lets the system choose a free port, which the peers read from port(). The clock
        // is set before the start, so it holds from the first connection on.
        ASSERT_TRUE(login->start(0));
    }
    void TearDown() override { login->stop(); }

    // Carries no password, so it does not enter the hook and can be answered while a check is
    // held.
    std::vector<uint8_t> scoreQuery() const {
        return wire::write(roommsg::kScoreQueryRequest, roommsg::ScoreQueryRequest{me, "m"});
    }
    // Uses the right bank password, so the digest is no reason for the service to refuse it.
    std::vector<uint8_t> take(int64_t amount) const {
        bankmsg::InsureTakeRequest t;
        t.userId = me;
        t.amount = amount;
        t.bankDigest = MD5Encrypt(kBank);
        t.machineId = "m";
        return wire::write(bankmsg::kInsureTakeGP, t);
    }
    // Until the server has let go of every connection (a wait for the I/O thread, not a measure of time;
    // the bound only ends a hang).
    void waitNoConnections() {
        // The result of the wait is not looked at; the assertion after it is what fails when the
        // bound runs out.
        test::eventually([&] { return login->packets().connectionCount() == 0; });
        ASSERT_EQ(login->packets().connectionCount(), 0u);
    }
    // Reads the column straight from the database, as the trace a login leaves. A NULL and an
    // empty text both give "", while an absent row gives "missing", so a lost account cannot pass
    // for one without an issued password.
    std::string dynamicPasswordColumn() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(store.db(), "SELECT dynamic_password FROM accounts WHERE user_id = ?1", -1, &st,
                           nullptr);
        sqlite3_bind_int64(st, 1, me);
        std::string out = "missing";
        if (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            // The text belongs to the statement, so it is copied before the finalize.
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
        return out;
    }

    // Declared before the server that works on it, and so destroyed after it.
    server::AccountStore store;
    std::unique_ptr<server::LoginServer> login;
    uint32_t me = 0;
};

TEST_F(LoginServiceWorkerTest, OthersAreServedWhileACheckIsHeldAndTheWaitingConnectionKeepsItsOrder) {
    Peer waiting(login->port()), other(login->port());
    ASSERT_TRUE(waiting.connected() && other.connected());
    // Declared after the peers, so it is destroyed before them and the worker is free again by the
    // time they close.
    HeldCheck held(*login);
    waiting.send(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, test::StorePlayer::logon(kPassword));
    held.checking();
    // Asked after the login, so answered after it.
    waiting.send(MDM_GP_USER_SERVICE, roommsg::SUB_GP_QUERY_SCORE, scoreQuery());

    other.send(MDM_GP_USER_SERVICE, roommsg::SUB_GP_QUERY_SCORE, scoreQuery());
    // Comes back with the check still held; if the check blocked the serving of connections, this
    // reply could not arrive before the release below.
    EXPECT_EQ(other.nextSubs(1), (std::vector<uint16_t>{roommsg::SUB_GP_QUERY_SCORE_RESULT}));

    held.release();
    // Three replies belong to the login and the fourth to the query sent during it. Had the query
    // overtaken the login, its result would stand first.
    EXPECT_EQ(waiting.nextSubs(4),
              (std::vector<uint16_t>{SUB_GP_LOGON_SUCCESS, SUB_GP_LIST_SERVER, SUB_GP_LIST_FINISH,
                                     roommsg::SUB_GP_QUERY_SCORE_RESULT}));
}

TEST_F(LoginServiceWorkerTest, AConnectionThatClosesDuringItsCheckHasNothingWrittenForIt) {
    struct Case {
        const char* what;
        uint16_t main, sub;
        std::vector<uint8_t> payload;
    };
    // An account the store does not hold yet, so finding it later would prove that the
    // registration was written.
    RequestIdentity fresh;
    fresh.account = "newcomer";
    fresh.passwordDigest = MD5Encrypt("another");
    const std::vector<Case> cases = {
        {"login", MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, test::StorePlayer::logon(kPassword)},
        {"registration", MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(fresh)},
        {"withdrawal", MDM_GP_USER_SERVICE, bankmsg::SUB_GP_USER_TAKE_SCORE, take(1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so the line logged for one cannot satisfy the next.
        test::LogCapture log(true);
        {
            Peer gone(login->port());
            ASSERT_TRUE(gone.connected());
            HeldCheck held(*login);
            gone.send(c.main, c.sub, c.payload);
            held.checking();
            gone.hangUp();
            // The server must have dropped the connection before the check is released, or the
            // check could end with the connection still open and go on to write. The release comes
            // at the end of this block, where the HeldCheck is destroyed and settles the worker,
            // so the store is read only after the job is over.
            waitNoConnections();
        }
        EXPECT_TRUE(log.has(eng::Info, "login", "closed before its request"));
        EXPECT_EQ(dynamicPasswordColumn(), "");
        EXPECT_FALSE(store.findByAccount("newcomer"));
        const auto account = store.findById(me);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->score, 100);
        EXPECT_EQ(account->insure, 5000);
    }
    // The server goes on serving.
    Peer after(login->port());
    after.send(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, test::StorePlayer::logon(kPassword));
    EXPECT_EQ(after.nextSubs(1), (std::vector<uint16_t>{SUB_GP_LOGON_SUCCESS}));
}

TEST_F(LoginServiceWorkerTest, AConnectionWithTooManyRequestsWaitingIsClosed) {
    Peer greedy(login->port()), other(login->port());
    HeldCheck held(*login);
    greedy.send(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, test::StorePlayer::logon(kPassword));
    held.checking();
    // With the held login these make one request more than the limit: for a limit of 4, the login
    // and 4 queries are 5.
    for (int i = 0; i < server::LoginServer::kMaxPendingPerConnection; ++i)
        greedy.send(MDM_GP_USER_SERVICE, roommsg::SUB_GP_QUERY_SCORE, scoreQuery());
    // The stream ends without a reply: the held login finds the connection gone and issues nothing.
    EXPECT_FALSE(greedy.next());
    held.release();
    // Without this wait the column could be read before the login had ended, and an empty value
    // would prove nothing.
    login->settle();
    EXPECT_EQ(dynamicPasswordColumn(), "");
    other.send(MDM_GP_USER_SERVICE, roommsg::SUB_GP_QUERY_SCORE, scoreQuery());
    EXPECT_EQ(other.nextSubs(1), (std::vector<uint16_t>{roommsg::SUB_GP_QUERY_SCORE_RESULT}));
}

TEST_F(LoginServiceWorkerTest, AConnectionAsksOnlyAFewReceiverLookups) {
    bankmsg::InsureUserQueryRequest q;
    q.receiver = std::to_string(me);
    const auto lookup = wire::write(bankmsg::kInsureUserQueryGP, q);
    Peer mapper(login->port()), other(login->port());
    test::LogCapture log(true);
    // Each answer is awaited before the next lookup, so requests do not pile up and it is the
    // limit on lookups that is reached, not the one on waiting requests.
    for (int i = 0; i < server::LoginServer::kMaxLookupsPerConnection; ++i) {
        mapper.send(MDM_GP_USER_SERVICE, bankmsg::SUB_GP_QUERY_USER_INFO_REQUEST, lookup);
        EXPECT_EQ(mapper.nextSubs(1), (std::vector<uint16_t>{bankmsg::SUB_GP_QUERY_USER_INFO_RESULT}));
    }
    mapper.send(MDM_GP_USER_SERVICE, bankmsg::SUB_GP_QUERY_USER_INFO_REQUEST, lookup);
    EXPECT_FALSE(mapper.next()) << "closed without an answer";
    EXPECT_TRUE(log.has(eng::Warn, "login", "receiver lookups"));
    // The count belongs to the connection: the same lookup from another one is answered.
    other.send(MDM_GP_USER_SERVICE, bankmsg::SUB_GP_QUERY_USER_INFO_REQUEST, lookup);
    EXPECT_EQ(other.nextSubs(1), (std::vector<uint16_t>{bankmsg::SUB_GP_QUERY_USER_INFO_RESULT}));
}

// The service itself: every request that checks or sets a password asks, after that check and before
// it writes, whether to go on; told no, it leaves the store as it was.
TEST_F(LoginServiceWorkerTest, EveryPasswordRequestAsksBeforeItWritesAndWritesNothingWhenToldNo) {
    // A second player without a bank password: the receiver of the transfer, and the one for whom
    // enabling the bank would change something.
    server::AccountRecord b;
    b.account = "player2";
    b.nickname = "player2";
    b.passwordMd5 = MD5Encrypt(kPassword);
    ASSERT_EQ(store.create(b), server::AccountStore::Result::kOk);
    ASSERT_TRUE(store.addExperience(me, 1000000)); // a level info would pay levels
    const std::string pass = MD5Encrypt(kPassword), bank = MD5Encrypt(kBank), fresh = MD5Encrypt("fresh1");
    // Both logged in on machine "m", which the requests carry: a refusal of its own stops none of them.
    ASSERT_TRUE(store.setDynamicPassword(me, "0123456789ABCDEF0123456789ABCDEF", "m"));
    ASSERT_TRUE(store.setDynamicPassword(b.userId, "0123456789ABCDEF0123456789ABCDEF", "m"));
    // Kept to compare with after each case; a login that wrote would replace it.
    const std::string issued = dynamicPasswordColumn();

    RequestIdentity newcomer;
    newcomer.account = "newcomer";
    newcomer.passwordDigest = pass;
    bankmsg::InsureEnableRequest enable;
    enable.userId = b.userId;
    enable.loginDigest = pass;
    enable.bankDigest = bank;
    enable.machineId = "m";
    bankmsg::InsureTransferRequest transfer;
    transfer.userId = me;
    transfer.amount = 1000;
    transfer.bankDigest = bank;
    transfer.nickname = "player2";
    transfer.machineId = "m";
    const uint8_t rgba[16] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        uint16_t main, sub;
        std::vector<uint8_t> payload;
    };
    // In the two password changes the new digest comes before the current one. The current one is
    // right in each, so the requests get past their check and only the refusal keeps them from
    // writing.
    const std::vector<Case> cases = {
        {"login", MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, test::StorePlayer::logon(kPassword)},
        {"registration", MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(newcomer)},
        {"custom face", MDM_GP_USER_SERVICE, SUB_GP_CUSTOM_FACE_INFO,
         buildCustomFaceRequest(me, pass, rgba, 16, "m")},
        {"level info", MDM_GP_USER_SERVICE, roommsg::SUB_GP_USER_LEVEL_INFO,
         wire::write(roommsg::kLevelInfoRequest, roommsg::LevelInfoRequest{me, pass, "m"})},
        {"nickname", MDM_GP_USER_SERVICE, personmsg::SUB_GP_MODIFY_INDIVIDUAL,
         personmsg::buildAlterIndividual(1, me, pass, "renamed1")},
        {"login password", MDM_GP_USER_SERVICE, personmsg::SUB_GP_MODIFY_LOGON_PASS,
         wire::write(personmsg::kAlterLoginPassRequest, personmsg::AlterPassRequest{me, fresh, pass})},
        {"bank password", MDM_GP_USER_SERVICE, personmsg::SUB_GP_MODIFY_INSURE_PASS,
         wire::write(personmsg::kAlterBankPassRequest, personmsg::AlterPassRequest{me, fresh, bank})},
        {"bank enable", MDM_GP_USER_SERVICE, bankmsg::SUB_GP_USER_ENABLE_INSURE,
         wire::write(bankmsg::kInsureEnableGP, enable)},
        {"withdrawal", MDM_GP_USER_SERVICE, bankmsg::SUB_GP_USER_TAKE_SCORE, take(1000)},
        {"transfer", MDM_GP_USER_SERVICE, bankmsg::SUB_GP_USER_TRANSFER_SCORE,
         wire::write(bankmsg::kInsureTransferGP, transfer)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(server::LoginService::checksPassword(c.main, c.sub));
        bool asked = false;
        // Calls the service directly on the test's thread, without a connection. The callback
        // stands in for the question whether to go on. The flag is needed because a request
        // refused earlier would leave the store unchanged as well, and the checks below would pass
        // without the callback ever being reached.
        login->service().handle(c.main, c.sub, c.payload.data(), c.payload.size(), [&] {
            asked = true;
            return false;
        });
        EXPECT_TRUE(asked);
        // Read anew for every case, and all traces are checked each time. Since nothing may be
        // written, each case starts from the same store as the first.
        const auto mine = store.findById(me), second = store.findById(b.userId);
        ASSERT_TRUE(mine && second);
        EXPECT_EQ(dynamicPasswordColumn(), issued);
        EXPECT_FALSE(store.findByAccount("newcomer"));
        EXPECT_EQ(mine->customFaceId, 0);
        EXPECT_EQ(mine->nickname, "player1");
        EXPECT_EQ(mine->score, 100);
        EXPECT_EQ(mine->insure, 5000);
        EXPECT_EQ(second->insure, 0);
        EXPECT_FALSE(second->hasBankPassword);
        // Both old passwords still hold, so neither password change put the fresh digest in place.
        EXPECT_TRUE(store.checkPassword(*mine, pass));
        EXPECT_TRUE(store.checkBankPassword(me, bank));
    }
}

} // namespace
