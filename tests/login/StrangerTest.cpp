// A stranger who knows only user IDs (rooms send them to everyone) against every request of the login
// service: with no credential, with the shared method-login password every client holds, or from a
// machine the user is not logged in on, nothing of the store changes and nothing personal is told.
// The same requests from the players' own machines are taken. A visitor gets his account back on his
// machine only.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "DataMgrSrc/LoginMessages.h"
#include "common/QVHelpers.h"
#include "protocol/BankRecords.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/LoginRecords.h"
#include "protocol/PersonDataRecords.h"
#include "protocol/RewardRecords.h"
#include "protocol/RoomRecords.h"
#include "server/login/LoginService.h"
#include "support/LogCapture.h"

using namespace loginmsg;
using server::OutPacket;

namespace {

// Also the password digest the platform account logs in with, so for that account this value
// cannot tell the player from a stranger.
const std::string kShared = "0123456789ABCDEF0123456789ABCDEF"; // the method-login password
// The two players sit on different machines. The IDs C3... and D4... used further down are bound
// to neither of them when the tests start.
const std::string kPlayerMachine = "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1";
const std::string kPlatformMachine = "B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2";
const std::string kBank = "bank01";

// The store is declared before the service that works on it, so the service is destroyed first.
// Tests read and change the store directly, while requests go through login() and ask().
class StrangerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An in-memory SQLite database, so each test starts with no accounts and leaves no file
        // behind.
        ASSERT_TRUE(store.open(":memory:"));
        // Set before the first account is made, so that no password of the fixture is hashed at a
        // higher cost.
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
        server::LoginServiceConfig config;
        config.methodLoginPassword = kShared;
        config.reliefThreshold = 1000000; // everyone may take relief
        service = std::make_unique<server::LoginService>(store, config);
        // A player with an account and one of a platform, each logged in on his own machine.
        RequestIdentity id;
        id.account = "player01";
        id.passwordDigest = MD5Encrypt("secret1");
        id.machineId = kPlayerMachine;
        player = login(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(id));
        RequestIdentity kq;
        kq.account = "kq-victim";
        kq.nickname = "平台玩家";
        // The method login carries the shared password in place of one of the player's own; what
        // sets this player apart is the machine ID on the next line.
        kq.passwordDigest = kShared;
        kq.machineId = kPlatformMachine;
        platform = login(MDM_GP_LOGON, SUB_GP_LOGON_METHOD, buildLogonMethodRequest(kq, kPlatformKQ));
        // login() returns 0 on failure, so this stops on either login failing. A fatal failure in
        // SetUp also keeps the test body from running with user ID 0.
        ASSERT_TRUE(player && platform);
        for (uint32_t u : {player, platform}) {
            ASSERT_TRUE(store.setBankPassword(u, MD5Encrypt(kBank)));
            // Enough for the moves of 1000 in the table of requests, so a refusal cannot come from
            // a lack of coins. The bank's 50000 is what the 51000 after the deposit is counted
            // from.
            ASSERT_TRUE(store.setWealth(u, 50000, 0, 50000, 40));
            ASSERT_TRUE(store.addExperience(u, 100000)); // a level info would pay
        }
    }
    // Returns the user ID from the first packet of the answer, or 0 when there is no packet,
    // another sub command or a success record that cannot be read. Tests can therefore treat 0 as
    // "not logged in".
    uint32_t login(uint16_t main, uint16_t sub, const std::vector<uint8_t>& req) {
        const auto out = service->handle(main, sub, req.data(), req.size());
        if (out.empty() || out[0].sub != SUB_GP_LOGON_SUCCESS) return 0;
        const auto ok = readLogonSuccess(out[0].payload.data(), out[0].payload.size());
        return ok ? ok->userId : 0;
    }
    // Everything a request could change, as one text.
    std::string snapshot() {
        // Tests compare two of these texts for equality. The accounts and the ledger are sorted so
        // that the same content gives the same text, and both password columns are included so
        // that a changed password shows as well as changed coins.
        std::string out;
        for (const char* q :
             {"SELECT user_id, nickname, gender, score, insure, beans, ingots, password_md5, bank_password, "
              "custom_face_id FROM accounts ORDER BY user_id",
              "SELECT * FROM ledger ORDER BY id", "SELECT * FROM custom_faces", "SELECT * FROM levels",
              "SELECT * FROM checkins", "SELECT * FROM reliefs"}) {
            sqlite3_stmt* st = nullptr;
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return a string. The query is printed to tell which of the six failed.
            EXPECT_EQ(sqlite3_prepare_v2(store.db(), q, -1, &st, nullptr), SQLITE_OK) << q;
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    // SQLite gives a null pointer for an SQL NULL, and appending that to a string
                    // would be undefined. Writing "null" also keeps NULL apart from an empty text.
                    const auto* t = sqlite3_column_text(st, i);
                    out += t ? reinterpret_cast<const char*>(t) : "null";
                    // A bar between columns and a line break after the last: a row of 7, NULL and
                    // 50 becomes "7|null|50".
                    out += i + 1 < sqlite3_column_count(st) ? "|" : "\n";
                }
            // A statement left open would hold on to the store's connection.
            sqlite3_finalize(st);
        }
        return out;
    }
    // Returns all packets of the answer and not just the first, since a refusal is checked for
    // being a single one.
    std::vector<OutPacket> ask(uint16_t sub, const std::vector<uint8_t>& req) {
        return service->handle(MDM_GP_USER_SERVICE, sub, req.data(), req.size());
    }

    server::AccountStore store;
    std::unique_ptr<server::LoginService> service;
    // 0 until SetUp has logged both in.
    uint32_t player = 0, platform = 0;
    test::LogCapture log{/*quiet=*/true};
};

// What a request carries besides the victim's user ID.
struct Proof {
    std::string digest;  // login digest, or the bank password's where the record carries that
    std::string machine; // machine ID, where the record carries one
};

// Every request of the account services, built for `user` with `proof`.
struct Request {
    // Printed in the failure traces and also compared with the list of names in the second test,
    // so a renamed request has to be renamed there too or it is no longer tried.
    const char* what;
    uint16_t sub;
    // A plain function pointer: the lambdas below capture nothing, and whatever differs between
    // attempts has to come in through the user ID and the proof.
    std::vector<uint8_t> (*build)(uint32_t user, const Proof& proof);
    uint16_t refusedSub;     // the answer a wrong credential gets
    const char* refusedText; // its message; null: the score query's reply marked not valid
};

// The check-in and the relief send the same record under different sub commands. The parameter's
// type is taken from the check-in's description, so the relief's must be of that type too.
std::vector<uint8_t> rewardTake(uint32_t user, const Proof& p,
                                const decltype(rewardmsg::kCheckinDoneRequest)& t) {
    return wire::write(t, rewardmsg::RewardTakeRequest{user, p.digest, p.machine});
}

// The second test takes entry 2 by its index as the withdrawal, so new entries belong after it.
// Each builder uses only those parts of the proof that its record has room for: the deposit sends
// the machine ID alone, the balances query the digest alone.
const Request kRequests[] = {
    {"bank enable", bankmsg::SUB_GP_USER_ENABLE_INSURE,
     [](uint32_t u, const Proof& p) {
         // Only loginDigest and machineId come from the proof. bankDigest is the new password
         // being asked for and proves nothing.
         bankmsg::InsureEnableRequest r;
         r.userId = u;
         r.loginDigest = p.digest;
         r.bankDigest = MD5Encrypt("mine01");
         r.machineId = p.machine;
         return wire::write(bankmsg::kInsureEnableGP, r);
     },
     bankmsg::SUB_GP_USER_INSURE_ENABLE_RESULT, "帐号或密码错误"},
    {"bank deposit", bankmsg::SUB_GP_USER_SAVE_SCORE,
     [](uint32_t u, const Proof& p) {
         // There is no digest in this record, so the machine ID alone has to prove the player.
         bankmsg::InsureSaveRequest r;
         r.userId = u;
         r.amount = 1000;
         r.machineId = p.machine;
         return wire::write(bankmsg::kInsureSaveGP, r);
     },
     bankmsg::SUB_GP_USER_INSURE_FAILURE, "帐号或密码错误"},
    {"bank withdrawal", bankmsg::SUB_GP_USER_TAKE_SCORE,
     [](uint32_t u, const Proof& p) {
         // The digest goes in as the bank password here and in the gift below, which is why these
         // two expect the bank password's message and not the login's.
         bankmsg::InsureTakeRequest r;
         r.userId = u;
         r.amount = 1000;
         r.bankDigest = p.digest;
         r.machineId = p.machine;
         return wire::write(bankmsg::kInsureTakeGP, r);
     },
     bankmsg::SUB_GP_USER_INSURE_FAILURE, "银行密码错误，请重新输入"},
    {"bank gift", bankmsg::SUB_GP_USER_TRANSFER_SCORE,
     [](uint32_t u, const Proof& p) {
         // The fixture makes no account with this nickname. Expecting the bank password's message
         // means that the wrong credential is what gets reported, not the unknown name.
         bankmsg::InsureTransferRequest r;
         r.userId = u;
         r.amount = 1000;
         r.bankDigest = p.digest;
         r.nickname = "thief01";
         r.machineId = p.machine;
         return wire::write(bankmsg::kInsureTransferGP, r);
     },
     bankmsg::SUB_GP_USER_INSURE_FAILURE, "银行密码错误，请重新输入"},
    {"bank balances", bankmsg::SUB_GP_QUERY_INSURE_INFO,
     [](uint32_t u, const Proof& p) {
         // A query leaves the store alone even when it is answered, so the snapshot cannot catch a
         // leak here. The sub command and the single packet do.
         bankmsg::InsureQueryRequest r;
         r.userId = u;
         r.loginDigest = p.digest;
         return wire::write(bankmsg::kInsureQueryGP, r);
     },
     bankmsg::SUB_GP_USER_INSURE_FAILURE, "帐号或密码错误"},
    {"nickname", personmsg::SUB_GP_MODIFY_INDIVIDUAL,
     [](uint32_t u, const Proof& p) { return personmsg::buildAlterIndividual(0, u, p.digest, "stolen01"); },
     SUB_GP_OPERATE_FAILURE, "帐号或密码错误，资料未修改"},
    {"login password", personmsg::SUB_GP_MODIFY_LOGON_PASS,
     [](uint32_t u, const Proof& p) {
         // The new password comes second and the proof third. With no text given, the test checks
         // the sub command and the snapshot only, and the same goes for the bank password below.
         return wire::write(personmsg::kAlterLoginPassRequest,
                            personmsg::AlterPassRequest{u, MD5Encrypt("mine01"), p.digest});
     },
     SUB_GP_OPERATE_FAILURE, nullptr},
    {"bank password", personmsg::SUB_GP_MODIFY_INSURE_PASS,
     [](uint32_t u, const Proof& p) {
         return wire::write(personmsg::kAlterBankPassRequest,
                            personmsg::AlterPassRequest{u, MD5Encrypt("mine01"), p.digest});
     },
     SUB_GP_OPERATE_FAILURE, nullptr},
    {"avatar", SUB_GP_CUSTOM_FACE_INFO,
     [](uint32_t u, const Proof& p) {
         const std::vector<uint8_t> rgba(9216, 7);
         return buildCustomFaceRequest(u, p.digest, rgba.data(), rgba.size(), p.machine);
     },
     SUB_GP_OPERATE_FAILURE, "帐号或密码错误，头像未保存"},
    {"level info", roommsg::SUB_GP_USER_LEVEL_INFO,
     [](uint32_t u, const Proof& p) {
         // More than a query: SetUp gave both players the experience for a level that pays, so a
         // request wrongly taken would show in the snapshot.
         return wire::write(roommsg::kLevelInfoRequest, roommsg::LevelInfoRequest{u, p.digest, p.machine});
     },
     SUB_GP_OPERATE_FAILURE, "帐号或密码错误"},
    {"score query", roommsg::SUB_GP_QUERY_SCORE,
     [](uint32_t u, const Proof& p) {
         // This one has no failure packet. A refusal comes under the same sub command as a good
         // answer and differs in its first byte, which both tests check separately.
         return wire::write(roommsg::kScoreQueryRequest, roommsg::ScoreQueryRequest{u, p.machine});
     },
     roommsg::SUB_GP_QUERY_SCORE_RESULT, nullptr},
    {"bean exchange", exchangemsg::SUB_GP_EXCHANGE_BEAN,
     [](uint32_t u, const Proof& p) {
         return wire::write(exchangemsg::kExchangeBeanRequest,
                            exchangemsg::ExchangeBeanRequest{u, 10, p.machine});
     },
     exchangemsg::SUB_GP_EXCHANGE_RESULT, "帐号或密码错误"},
    {"check-in track", rewardmsg::SUB_GP_CHECKIN_QUERY,
     [](uint32_t u, const Proof& p) {
         // Carries no machine ID, so it is not among the requests the second test sends with the
         // platform player's machine.
         return wire::write(rewardmsg::kCheckinQueryRequest, rewardmsg::CheckinQueryRequest{u, p.digest});
     },
     rewardmsg::SUB_GP_CHECKIN_RESULT, "帐号或密码错误"},
    {"check-in", rewardmsg::SUB_GP_CHECKIN_DONE,
     [](uint32_t u, const Proof& p) { return rewardTake(u, p, rewardmsg::kCheckinDoneRequest); },
     rewardmsg::SUB_GP_CHECKIN_RESULT, "帐号或密码错误"},
    {"relief", rewardmsg::SUB_GP_BASEENSURE_TAKE,
     [](uint32_t u, const Proof& p) { return rewardTake(u, p, rewardmsg::kBaseEnsureTakeRequest); },
     rewardmsg::SUB_GP_BASEENSURE_RESULT, "帐号或密码错误"},
};

// The message of an answer of the account services, whatever its record.
std::string messageOf(const OutPacket& out) {
    // Each sub command has its own record layout, so the sub decides which description reads the
    // payload. The result is used directly, so the payload must fit that record.
    wire::Drop drop;
    switch (out.sub) {
    case bankmsg::SUB_GP_USER_INSURE_ENABLE_RESULT:
        return wire::read(bankmsg::kInsureEnableResultGP, out.payload.data(), out.payload.size(), drop)
            ->message;
    case bankmsg::SUB_GP_USER_INSURE_FAILURE:
        return wire::read(bankmsg::kInsureFailureGP, out.payload.data(), out.payload.size(), drop)->message;
    case SUB_GP_OPERATE_FAILURE:
        return wire::read(kOperateReply, out.payload.data(), out.payload.size(), drop)->message;
    case exchangemsg::SUB_GP_EXCHANGE_RESULT:
        return wire::read(exchangemsg::kExchangeResultReply, out.payload.data(), out.payload.size(), drop)
            ->message;
    case rewardmsg::SUB_GP_CHECKIN_RESULT:
        return wire::read(rewardmsg::kCheckinResultReply, out.payload.data(), out.payload.size(), drop)
            ->message;
    case rewardmsg::SUB_GP_BASEENSURE_RESULT:
        return wire::read(rewardmsg::kBaseEnsureResultReply, out.payload.data(), out.payload.size(), drop)
            ->message;
    default:
        // Packets without a case above, such as the score result or a bank success, give an empty
        // text. That differs from every refusal text, which the second test relies on.
        return {};
    }
}

// Two victims, three attempts and fifteen requests make 90 combinations on one store. They can
// share it because none of them may change anything.
TEST_F(StrangerTest, NoRequestWithoutTheUsersOwnProofChangesOrTellsAnything) {
    struct Victim {
        const char* who;
        uint32_t user;
    };
    struct Attempt {
        const char* what;
        Proof proof;
    };
    // Records without a digest, such as the deposit, look the same in the first two attempts;
    // records without a machine ID, such as the balances query, look the same in the last two.
    const Attempt attempts[] = {
        {"no credential", {"", ""}},
        {"the shared password", {kShared, ""}},
        {"the shared password from another machine", {kShared, "C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3"}},
    };
    for (const Victim& v : {Victim{"account player", player}, Victim{"platform player", platform}})
        for (const Attempt& a : attempts)
            for (const Request& r : kRequests) {
                SCOPED_TRACE(std::string(v.who) + ", " + a.what + ": " + r.what);
                // Taken anew before each request, so a change is reported for the request that
                // made it and not for all that follow.
                const std::string before = snapshot();
                const auto out = ask(r.sub, r.build(v.user, a.proof));
                EXPECT_EQ(snapshot(), before);
                // Exactly one packet: a second one could carry something about the user even if
                // the first is a refusal. It also guards the out[0] below.
                ASSERT_EQ(out.size(), 1u);
                EXPECT_EQ(out[0].sub, r.refusedSub);
                if (r.refusedText) {
                    EXPECT_EQ(messageOf(out[0]), r.refusedText);
                }
                if (r.sub == roommsg::SUB_GP_QUERY_SCORE) {
                    EXPECT_EQ(out[0].payload[0], 0) << "not valid";
                }
            }
    // The account logins: a user's name with no password, or with the shared one, is no login.
    for (const std::string& digest : {std::string(), kShared}) {
        // player01 has a password of his own, so the shared one must not open his account by name,
        // even though the method login works with it.
        RequestIdentity id;
        id.account = "player01";
        id.passwordDigest = digest;
        id.machineId = "C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3";
        const std::string before = snapshot();
        EXPECT_EQ(login(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, buildLogonAccountsRequest(id)), 0u);
        // A failed login must not make an account or touch the existing one either.
        EXPECT_EQ(snapshot(), before);
    }
}

// Requests run in the order of kRequests, not of the names below, and on one store, so their
// effects add up.
TEST_F(StrangerTest, TheSameRequestsFromThePlayersOwnMachinesAreTaken) {
    // The requests that carry a machine ID, with the platform player's: his machine proves him.
    const char* moves[] = {"bank deposit", "score query", "bean exchange", "check-in",
                           "relief",       "level info",  "avatar"};
    for (const Request& r : kRequests)
        for (const char* name : moves) {
            if (std::string(r.what) != name) continue;
            SCOPED_TRACE(r.what);
            // The digest is the same shared password the stranger had in the first test. Only the
            // machine ID differs from his last attempt.
            const auto out = ask(r.sub, r.build(platform, Proof{kShared, kPlatformMachine}));
            ASSERT_FALSE(out.empty());
            if (r.refusedText) {
                // Taken means here that the last packet does not carry the credential's refusal.
                // Packets of another kind read as an empty text and pass.
                EXPECT_NE(messageOf(out.back()), r.refusedText);
            }
            if (r.sub == roommsg::SUB_GP_QUERY_SCORE) {
                EXPECT_EQ(out[0].payload[0], 1);
            }
        }
    // The deposit is the one bank move in the list: 50000 + 1000. This shows that it was really
    // carried out, and once.
    EXPECT_EQ(store.findById(platform)->insure, 51000);
    // The account player's withdrawal with his bank password on his machine; not with it elsewhere.
    const Request& take = kRequests[2];
    // Guards the fixed index above against a reordered table.
    ASSERT_EQ(take.sub, bankmsg::SUB_GP_USER_TAKE_SCORE);
    // The bank password is right in both calls and only the machine changes, so the refusal is due
    // to the machine. The second call also shows that a refused try does not block the next.
    EXPECT_EQ(
        ask(take.sub, take.build(player, Proof{MD5Encrypt(kBank), "C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3"}))[0]
            .sub,
        bankmsg::SUB_GP_USER_INSURE_FAILURE);
    EXPECT_EQ(ask(take.sub, take.build(player, Proof{MD5Encrypt(kBank), kPlayerMachine}))[0].sub,
              bankmsg::SUB_GP_USER_INSURE_SUCCESS);
    // A later login from another machine takes the binding along.
    RequestIdentity again;
    again.account = "player01";
    again.passwordDigest = MD5Encrypt("secret1");
    again.machineId = "D4D4D4D4D4D4D4D4D4D4D4D4D4D4D4D4";
    // Must be the same user ID, or the refusal below would say nothing about this player's
    // binding.
    ASSERT_EQ(login(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, buildLogonAccountsRequest(again)), player);
    // The same request that succeeded a moment ago, with the same password and machine.
    EXPECT_EQ(ask(take.sub, take.build(player, Proof{MD5Encrypt(kBank), kPlayerMachine}))[0].sub,
              bankmsg::SUB_GP_USER_INSURE_FAILURE);
}

// The service's own visitor login with a machine ID after the head (the client sends it when its
// visitor_login setting says so).
TEST_F(StrangerTest, AVisitorGetsHisAccountBackOnHisMachineOnly) {
    // Returns the visitor's user ID, or 0 if the login failed.
    auto visit = [&](const std::string& machine) {
        LogonVisitorMachineRequest req;
        req.machineId = machine;
        return login(MDM_GP_LOGON, SUB_GP_LOGON_VISITOR, wire::write(kLogonVisitorMachineRequest, req));
    };
    const uint32_t first = visit(kPlayerMachine);
    ASSERT_NE(first, 0u);
    // The fixture's player01 is bound to this same machine and was given 50000. A score of 5000
    // shows that the visitor got an account of his own and not that one.
    EXPECT_EQ(store.findById(first)->score, 5000);
    // Makes the account differ from a new visitor's: 3766 coins after this, where a new one would
    // have 5000.
    ASSERT_TRUE(store.changeScore(first, -1234, server::LedgerKind::kShot));
    EXPECT_EQ(visit(kPlayerMachine), first);
    EXPECT_EQ(store.findById(first)->score, 5000 - 1234) << "he keeps his coins";
    const uint32_t other = visit(kPlatformMachine);
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, first);
    EXPECT_EQ(visit(kPlatformMachine), other);
    // Without a machine ID (the head alone, or an empty one) every visit is a new visitor.
    const std::vector<uint8_t> head = wire::write(kLogonHead, LogonHead{});
    const uint32_t bare = login(MDM_GP_LOGON, SUB_GP_LOGON_VISITOR, head);
    EXPECT_NE(bare, 0u);
    EXPECT_NE(login(MDM_GP_LOGON, SUB_GP_LOGON_VISITOR, head), bare);
    // The two calls may run in either order, which does not matter when only their difference is
    // checked.
    EXPECT_NE(visit(""), visit(""));
    // Run last, so that it covers the loss above and all the visitors made here.
    EXPECT_TRUE(store.checkLedger().ok);
}

} // namespace
