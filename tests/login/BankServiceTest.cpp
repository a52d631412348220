// The bank of the login service and its store operations: the checks of each operation in their order
// with nothing moved by a refusal, the fee, the bank password kept hashed, one refusal for every wrong
// bank password whether or not the account exists, and the replies as the client reads them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/QVHelpers.h"
#include "protocol/BankRecords.h"
#include "protocol/LoginRecords.h"
#include "server/accounts/AccountStore.h"
#include "server/accounts/BankDesk.h"
#include "server/login/LoginService.h"
#include "server/ServerSettings.h"

using namespace bankmsg;
using server::AccountRecord;
using server::AccountStore;
using server::BankResult;
using server::OutPacket;

namespace {

// The login and bank passwords differ on purpose: a check that took one for the other would fail
// in the tests that send both digests.
const std::string kLoginPassword = "login1";
const std::string kBankPassword = "bank01";

// Gives the refusal text as a std::string, so the tests can ask whether it is empty and compare it
// by content with the message read from a reply.
std::string BankDeskText(BankResult::Refusal r) {
    return server::BankDesk::refusalText(r);
}

// Each test gets its own fixture object and so its own empty in-memory database; balances and
// passwords never carry over from one test to the next.
class BankStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs against a store
        // that did not open.
        ASSERT_TRUE(store.open(":memory:"));
        // Set before any account is made, because creating accounts and setting bank passwords
        // hash passwords, and these tests do that many times.
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
    }
    // Creates an account and returns the ID that create() wrote into the record. Only kind
    // kAccount gets a login name ("me" becomes "acc_me") and a login password. The bank flag is
    // independent of the kind and defaults to true, so callers must pass false for a visitor or
    // bot that is to have no bank password.
    uint32_t make(const std::string& nickname, int64_t score, int64_t insure, bool bank = true,
                  int kind = AccountRecord::kAccount) {
        AccountRecord a;
        a.kind = kind;
        a.account = kind == AccountRecord::kAccount ? "acc_" + nickname : "";
        a.nickname = nickname;
        a.passwordMd5 = kind == AccountRecord::kAccount ? MD5Encrypt(kLoginPassword) : "";
        a.score = score;
        a.insure = insure;
        if (bank) a.bankPasswordMd5 = MD5Encrypt(kBankPassword);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(store.create(a), AccountStore::Result::kOk);
        return a.userId;
    }
    // Reads the balances back from the store as coins first, bank second. A missing account gives
    // -1 and -1, which no test expects as a balance, so a lost account shows as a mismatch instead
    // of a crash.
    std::pair<int64_t, int64_t> wealth(uint32_t id) {
        auto a = store.findById(id);
        return a ? std::make_pair(a->score, a->insure) : std::make_pair(int64_t{-1}, int64_t{-1});
    }
    AccountStore store;
};

// The fee is amount times rate over 1000, rounded up and held between 0 and the amount. 999 at 10
// is 9.99 and costs 10; 99 at 10 is 0.99 and costs 1; 7 at 5000 would be 35 but stops at 7. A zero
// or negative amount costs nothing.
TEST(BankFee, PerMilleRoundedUpAndNeverAboveTheAmount) {
    struct Case {
        int64_t amount;
        uint16_t perMille;
        int64_t fee;
    };
    // The INT64_MAX rows guard the arithmetic: multiplying the amount by the rate first would
    // overflow 64 bits. INT64_MAX ends in 07, so dividing by 100 leaves a remainder and the fee is
    // the quotient plus one.
    for (const Case& c :
         {Case{1000, 10, 10}, Case{999, 10, 10}, Case{99, 10, 1}, Case{1, 0, 0}, Case{5000, 0, 0},
          Case{1, 1000, 1}, Case{7, 1000, 7}, Case{7, 5000, 7}, Case{0, 10, 0}, Case{-5, 10, 0},
          Case{INT64_MAX, 1000, INT64_MAX}, Case{INT64_MAX, 10, INT64_MAX / 100 + 1}})
        EXPECT_EQ(AccountStore::withdrawalFee(c.amount, c.perMille), c.fee)
            << c.amount << " at " << c.perMille;
}

TEST_F(BankStoreTest, SaveTakeAndTransferChecksInOrderMoveNothingWhenRefused) {
    const uint32_t me = make("me", 1000, 500);
    const uint32_t other = make("other", 0, 0);
    const uint32_t noBank = make("nobank", 1000, 0, false);
    // The visitor and the bot have no bank password either, yet are expected to get kNoBank and
    // not kNotEnabled: the kind of account is checked before the password.
    const uint32_t visitor = make("visitor", 1000, 0, false, AccountRecord::kVisitor);
    const uint32_t bot = make("bot", 1000, 0, false, AccountRecord::kBot);
    // Both balances stand 10 below the maximum, so 11 is the smallest amount that overflows either
    // of them.
    const uint32_t rich = make("rich", INT64_MAX - 10, INT64_MAX - 10);
    struct Case {
        const char* what;
        BankResult::Refusal expected;
        BankResult got;
    };
    // The store calls run here, in the order listed, while the array is being built; the loop
    // below only looks at their results. They share one store, so a refusal that moved coins would
    // show in the balances checked at the end. Taking 20 from the rich account uses a fee of 0, so
    // the full 20 would reach the coins and pass the limit.
    const Case cases[] = {
        {"save: unknown user", BankResult::kNoAccount, store.bankSave(999, 10)},
        {"save: visitor", BankResult::kNoBank, store.bankSave(visitor, 10)},
        {"save: bot", BankResult::kNoBank, store.bankSave(bot, 10)},
        {"save: no bank password", BankResult::kNotEnabled, store.bankSave(noBank, 10)},
        {"save: zero", BankResult::kBadAmount, store.bankSave(me, 0)},
        {"save: below zero", BankResult::kBadAmount, store.bankSave(me, -10)},
        {"save: above the coins", BankResult::kShortCoins, store.bankSave(me, 1001)},
        {"save: the bank would overflow", BankResult::kOverflow, store.bankSave(rich, 11)},
        {"take: unknown user", BankResult::kNoAccount, store.bankTake(999, 10, 10)},
        {"take: visitor", BankResult::kNoBank, store.bankTake(visitor, 10, 10)},
        {"take: no bank password", BankResult::kNotEnabled, store.bankTake(noBank, 10, 10)},
        {"take: zero", BankResult::kBadAmount, store.bankTake(me, 0, 10)},
        {"take: above the bank", BankResult::kShortBank, store.bankTake(me, 501, 10)},
        {"take: the coins would overflow", BankResult::kOverflow, store.bankTake(rich, 20, 0)},
        {"give: unknown user", BankResult::kNoAccount, store.bankTransfer(999, "other", 10)},
        {"give: visitor", BankResult::kNoBank, store.bankTransfer(visitor, "other", 10)},
        {"give: no bank password", BankResult::kNotEnabled, store.bankTransfer(noBank, "other", 10)},
        {"give: zero", BankResult::kBadAmount, store.bankTransfer(me, "other", 0)},
        {"give: nobody of that name", BankResult::kNoReceiver, store.bankTransfer(me, "nobody", 10)},
        {"give: no name", BankResult::kNoReceiver, store.bankTransfer(me, "", 10)},
        {"give: to a visitor", BankResult::kVisitorReceiver, store.bankTransfer(me, "visitor", 10)},
        {"give: to a bot", BankResult::kNoReceiver, store.bankTransfer(me, "bot", 10)},
        {"give: to oneself", BankResult::kSelf, store.bankTransfer(me, "me", 10)},
        {"give: above the bank", BankResult::kShortBank, store.bankTransfer(me, "other", 501)},
        {"give: the receiver's bank would overflow", BankResult::kOverflow,
         store.bankTransfer(me, "rich", 11)},
    };
    for (const Case& c : cases) {
        // A BankResult converts to bool, true for success; the refusal says why when it is false.
        EXPECT_FALSE(c.got) << c.what;
        EXPECT_EQ(c.got.refusal, c.expected) << c.what;
        // Each refusal must also have words for the player, so a new refusal value needs a text in
        // refusalText and a row above.
        EXPECT_FALSE(BankDeskText(c.got.refusal).empty()) << c.what;
    }
    EXPECT_EQ(wealth(me), std::make_pair(int64_t{1000}, int64_t{500}));
    EXPECT_EQ(wealth(other), std::make_pair(int64_t{0}, int64_t{0}));
    EXPECT_EQ(wealth(rich), std::make_pair(INT64_MAX - 10, INT64_MAX - 10));
    EXPECT_EQ(wealth(noBank).first, 1000);
}

// Follows one account through the three operations, each starting from the balances the last one
// left, with amounts that empty the coins and later the bank: moving everything is allowed.
TEST_F(BankStoreTest, EachOperationMovesExactlyItsAmount) {
    const uint32_t me = make("me", 1000, 500);
    const uint32_t other = make("other", 3, 4);
    const BankResult saved = store.bankSave(me, 1000);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved.score, 0);
    EXPECT_EQ(saved.insure, 1500);
    // 999 leaves the bank, so 1500 becomes 501. The fee of 9.99 rounds up to 10 and comes out of
    // what the player receives, so the coins grow by 989.
    const BankResult taken = store.bankTake(me, 999, 10);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken.fee, 10);
    EXPECT_EQ(taken.score, 989);
    EXPECT_EQ(taken.insure, 501);
    // A gift goes from bank to bank and costs no fee: the receiver's bank goes from 4 to 505 while
    // his 3 coins stay as they are.
    const BankResult given = store.bankTransfer(me, "other", 501);
    ASSERT_TRUE(given);
    EXPECT_EQ(given.insure, 0);
    EXPECT_EQ(given.receiverId, other);
    EXPECT_EQ(wealth(me), std::make_pair(int64_t{989}, int64_t{0}));
    EXPECT_EQ(wealth(other), std::make_pair(int64_t{3}, int64_t{505}));
}

TEST_F(BankStoreTest, TheBankPasswordIsKeptHashedSetOnceAndCheckedAlike) {
    const uint32_t id = make("plain", 0, 0, false);
    const uint32_t visitor = make("visitor", 0, 0, false, AccountRecord::kVisitor);
    // Before a password is set no digest matches, not even the one about to be stored.
    EXPECT_FALSE(store.checkBankPassword(id, MD5Encrypt(kBankPassword)));
    ASSERT_TRUE(store.setBankPassword(id, MD5Encrypt(kBankPassword)));
    // A second call is refused and must not replace the first password; the checks below confirm
    // that the first still works and the second does not.
    EXPECT_EQ(store.setBankPassword(id, MD5Encrypt("other1")).refusal, BankResult::kAlreadySet);
    EXPECT_EQ(store.setBankPassword(visitor, MD5Encrypt("other1")).refusal, BankResult::kNoBank);
    EXPECT_EQ(store.setBankPassword(12345, MD5Encrypt("other1")).refusal, BankResult::kNoAccount);
    EXPECT_TRUE(store.checkBankPassword(id, MD5Encrypt(kBankPassword)));
    EXPECT_FALSE(store.checkBankPassword(id, MD5Encrypt("other1")));
    EXPECT_FALSE(store.checkBankPassword(id, ""));
    EXPECT_FALSE(store.checkBankPassword(12345, MD5Encrypt(kBankPassword)));
    EXPECT_TRUE(store.findById(id)->hasBankPassword);

    sqlite3_stmt* st = nullptr;
    // Reads the column directly, because the store's own check only answers yes or no and could
    // not show in what form the password is kept.
    ASSERT_EQ(sqlite3_prepare_v2(store.db(), "SELECT bank_password FROM accounts WHERE user_id = ?1", -1, &st,
                                 nullptr),
              SQLITE_OK);
    // SQLite counts bound parameters from 1 but result columns from 0, hence the 1 here and the 0
    // in the read below.
    sqlite3_bind_int64(st, 1, id);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Copied into a string before the statement is finalized, because finalizing frees the text
    // SQLite returned.
    const std::string stored = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    EXPECT_TRUE(server::isPasswordHash(stored)) << stored;
    // The client's digest must not appear inside the stored value, since the digest is what a
    // request sends to prove the password.
    EXPECT_EQ(stored.find(MD5Encrypt(kBankPassword)), std::string::npos);
}

// --- the login service ---

class BankLoginServiceTest : public BankStoreTest {
protected:
    // The base SetUp has to run first, as the service is built on the store it opens. The fee of
    // 20 differs from the default of 10, so a service that ignored its configuration would give
    // wrong numbers in these tests.
    void SetUp() override {
        BankStoreTest::SetUp();
        server::LoginServiceConfig config;
        config.bankFeePerMille = 20;
        service = std::make_unique<server::LoginService>(store, config);
    }
    // The user as his login leaves him: bound to the machine ID his requests carry.
    uint32_t loggedIn(uint32_t id) {
        EXPECT_TRUE(store.setDynamicPassword(id, "0123456789ABCDEF0123456789ABCDEF", kMachine));
        return id;
    }
    static constexpr const char* kMachine = "5EC0ND5EC0ND5EC0ND5EC0ND5EC0ND00";
    // Encodes the request with the same kind of field table that reply() decodes with, and hands
    // the bytes straight to the service, so the wire format is tested without a socket.
    template <class Table, class T>
    std::vector<OutPacket> ask(uint16_t sub, const Table& table, const T& request) {
        const auto bytes = wire::write(table, request);
        return service->handle(loginmsg::MDM_GP_USER_SERVICE, sub, bytes.data(), bytes.size());
    }
    // The one reply, its sub command checked.
    template <class Table> auto reply(const std::vector<OutPacket>& out, uint16_t sub, const Table& table) {
        // Failures here are recorded without stopping, since the function returns a value. The
        // payload is decoded only if the sub command matches, as another packet would be misread
        // through this table. On failure the caller gets a default record and its own checks fail
        // too.
        EXPECT_EQ(out.size(), 1u);
        wire::Drop drop;
        std::optional<typename Table::Type> r;
        if (out.size() == 1) {
            EXPECT_EQ(out[0].main, loginmsg::MDM_GP_USER_SERVICE);
            EXPECT_EQ(out[0].sub, sub);
            if (out[0].sub == sub) r = wire::read(table, out[0].payload.data(), out[0].payload.size(), drop);
        }
        EXPECT_TRUE(r) << drop.line();
        return r.value_or(typename Table::Type{});
    }
    // Also asserts that the reply is a failure: any other sub command fails inside reply() and
    // leaves the default message.
    std::string failureOf(const std::vector<OutPacket>& out) {
        return reply(out, SUB_GP_USER_INSURE_FAILURE, kInsureFailureGP).message;
    }
    std::vector<OutPacket> take(uint32_t id, int64_t amount, const std::string& password) {
        InsureTakeRequest r;
        r.userId = id;
        r.amount = amount;
        r.bankDigest = MD5Encrypt(password);
        r.machineId = kMachine;
        return ask(SUB_GP_USER_TAKE_SCORE, kInsureTakeGP, r);
    }
    std::vector<OutPacket> give(uint32_t id, int64_t amount, const std::string& password,
                                const std::string& to) {
        InsureTransferRequest r;
        r.userId = id;
        r.amount = amount;
        r.bankDigest = MD5Encrypt(password);
        r.nickname = to;
        r.machineId = kMachine;
        return ask(SUB_GP_USER_TRANSFER_SCORE, kInsureTransferGP, r);
    }
    // Declared in the derived fixture, so it is destroyed before the store in the base class.
    std::unique_ptr<server::LoginService> service;
};

// Each refused request has one thing wrong: first the login password with a good bank digest, then
// the digest with the right login password. So each check is seen to refuse by itself, and neither
// leaves a bank password behind.
TEST_F(BankLoginServiceTest, EnablingNeedsTheLoginPasswordAndAWellFormedDigest) {
    const uint32_t id = loggedIn(make("fresh", 100, 0, false));
    InsureEnableRequest r;
    r.userId = id;
    r.machineId = kMachine;
    r.loginDigest = MD5Encrypt("wrong1");
    r.bankDigest = MD5Encrypt(kBankPassword);
    auto refused = reply(ask(SUB_GP_USER_ENABLE_INSURE, kInsureEnableGP, r), SUB_GP_USER_INSURE_ENABLE_RESULT,
                         kInsureEnableResultGP);
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(refused.message, server::BankDesk::kWrongLogin);
    r.loginDigest = MD5Encrypt(kLoginPassword);
    r.bankDigest = "not a digest";
    EXPECT_EQ(reply(ask(SUB_GP_USER_ENABLE_INSURE, kInsureEnableGP, r), SUB_GP_USER_INSURE_ENABLE_RESULT,
                    kInsureEnableResultGP)
                  .result,
              0);
    EXPECT_FALSE(store.findById(id)->hasBankPassword);

    r.bankDigest = MD5Encrypt(kBankPassword);
    const auto set = reply(ask(SUB_GP_USER_ENABLE_INSURE, kInsureEnableGP, r),
                           SUB_GP_USER_INSURE_ENABLE_RESULT, kInsureEnableResultGP);
    EXPECT_EQ(set.result, kEnabled);
    EXPECT_FALSE(set.message.empty());
    EXPECT_TRUE(store.checkBankPassword(id, MD5Encrypt(kBankPassword)));
    // Once only.
    r.bankDigest = MD5Encrypt("other1");
    // The login password is right and the new digest well formed, so only the password already set
    // can cause this refusal; the old one must still be valid afterwards.
    const auto again = reply(ask(SUB_GP_USER_ENABLE_INSURE, kInsureEnableGP, r),
                             SUB_GP_USER_INSURE_ENABLE_RESULT, kInsureEnableResultGP);
    EXPECT_EQ(again.result, 0);
    EXPECT_TRUE(store.checkBankPassword(id, MD5Encrypt(kBankPassword)));
}

// This account never went through loggedIn() and the request sets no machine ID: the login
// password alone opens the query.
TEST_F(BankLoginServiceTest, TheQueryNeedsTheLoginPasswordAndAnswersTheExactBlockWithTheFee) {
    const uint32_t id = make("q", 1234, 56);
    InsureQueryRequest r;
    r.userId = id;
    r.loginDigest = MD5Encrypt("wrong1");
    EXPECT_EQ(failureOf(ask(SUB_GP_QUERY_INSURE_INFO, kInsureQueryGP, r)), server::BankDesk::kWrongLogin);
    // An unknown ID gets the same words as a wrong password, so the answer does not tell whether
    // the account exists.
    r.userId = 4242;
    EXPECT_EQ(failureOf(ask(SUB_GP_QUERY_INSURE_INFO, kInsureQueryGP, r)), server::BankDesk::kWrongLogin);
    r.userId = id;
    r.loginDigest = MD5Encrypt(kLoginPassword);
    const auto out = ask(SUB_GP_QUERY_INSURE_INFO, kInsureQueryGP, r);
    ASSERT_EQ(out.size(), 1u);
    // The client reads this block by its exact size, so adding or widening a field breaks this
    // check.
    EXPECT_EQ(out[0].payload.size(), 33u);
    const auto info = reply(out, SUB_GP_USER_INSURE_INFO, kInsureInfoBlock);
    EXPECT_EQ(info.feePerMille, 20);
    EXPECT_EQ(info.score, 1234);
    EXPECT_EQ(info.insure, 56);
}

// The deposit carries no password, only the machine ID bound by loggedIn(); withdrawals and gifts
// carry the bank digest as well.
TEST_F(BankLoginServiceTest, DepositWithdrawalWithTheFeeAndAGiftByNickname) {
    const uint32_t id = loggedIn(make("saver", 1000, 0));
    const uint32_t friendId = make("friend", 0, 0);
    InsureSaveRequest s;
    s.userId = id;
    s.machineId = kMachine;
    s.amount = 800;
    const auto saved =
        reply(ask(SUB_GP_USER_SAVE_SCORE, kInsureSaveGP, s), SUB_GP_USER_INSURE_SUCCESS, kInsureSuccessGP);
    EXPECT_EQ(saved.score, 200);
    EXPECT_EQ(saved.insure, 800);
    EXPECT_FALSE(saved.message.empty());

    // 20 per mille of 500 is 10, so 490 reaches the coins and 200 becomes 690, while the bank
    // falls by the full 500 to 300.
    const auto taken = reply(take(id, 500, kBankPassword), SUB_GP_USER_INSURE_SUCCESS, kInsureSuccessGP);
    EXPECT_EQ(taken.score, 200 + 500 - 10); // 20 per mille
    EXPECT_EQ(taken.insure, 300);

    const auto given =
        reply(give(id, 300, kBankPassword, "friend"), SUB_GP_USER_INSURE_SUCCESS, kInsureSuccessGP);
    EXPECT_EQ(given.insure, 0);
    EXPECT_EQ(wealth(friendId), std::make_pair(int64_t{0}, int64_t{300}));
    // The bank is empty by now and the password is right, so the request gets as far as the amount
    // check and is refused there.
    EXPECT_EQ(failureOf(give(id, 1, kBankPassword, "friend")), BankDeskText(BankResult::kShortBank));
}

// The store itself tells these cases apart, with kNoAccount, kNotEnabled and kNoBank. The service
// must check the password first and answer all of them with the one text, or a reply would reveal
// which accounts exist or have a bank.
TEST_F(BankLoginServiceTest, AWrongBankPasswordIsRefusedAlikeWhetherOrNotTheAccountExists) {
    const uint32_t id = make("holder", 0, 1000);
    const uint32_t noBank = make("nobank", 0, 1000, false);
    const uint32_t visitor = make("visitor", 0, 1000, false, AccountRecord::kVisitor);
    struct Case {
        const char* what;
        std::vector<OutPacket> out;
    };
    const Case cases[] = {
        {"take, wrong password", take(id, 10, "wrong1")},
        {"take, no such account", take(987654, 10, kBankPassword)},
        {"take, no bank password", take(noBank, 10, kBankPassword)},
        {"take, visitor", take(visitor, 10, kBankPassword)},
        {"give, wrong password", give(id, 10, "wrong1", "nobank")},
        {"give, no such account", give(987654, 10, kBankPassword, "holder")},
        {"give, no bank password", give(noBank, 10, kBankPassword, "holder")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.out), server::BankDesk::kWrongBankPassword) << c.what;
    EXPECT_EQ(wealth(id), std::make_pair(int64_t{0}, int64_t{1000}));
    EXPECT_EQ(wealth(noBank), std::make_pair(int64_t{0}, int64_t{1000}));
}

// The whole text must be a decimal ID that fits 32 bits. A nickname, trailing letters or a
// trailing space are refused, and so is 4294967297, which is 2^32 + 1 and would become ID 1 if it
// were cut to 32 bits.
TEST_F(BankLoginServiceTest, TheReceiverIsNamedByGameIdOnlyForPlayersWithABank) {
    const uint32_t bob = make("Bob", 0, 0);
    const uint32_t visitor = make("visitor", 0, 0, false, AccountRecord::kVisitor);
    auto who = [&](const std::string& text) {
        InsureUserQueryRequest q;
        q.receiver = text;
        return ask(SUB_GP_QUERY_USER_INFO_REQUEST, kInsureUserQueryGP, q);
    };
    const auto named = reply(who(std::to_string(bob)), SUB_GP_QUERY_USER_INFO_RESULT, kInsureUserInfoGP);
    EXPECT_EQ(named.userId, bob);
    EXPECT_EQ(named.nickname, "Bob");
    const std::string noOne = BankDeskText(BankResult::kNoReceiver);
    for (const std::string& text :
         {std::string(""), std::string("Bob"), std::string("12a"), std::string("0"),
          std::string("99999999999"), std::string("4294967297"), std::to_string(bob) + " "})
        EXPECT_EQ(failureOf(who(text)), noOne) << '"' << text << '"';
    // A visitor is there, but has no bank: the giver is told so rather than that nobody has the ID.
    EXPECT_EQ(failureOf(who(std::to_string(visitor))), BankDeskText(BankResult::kVisitorReceiver));
    EXPECT_EQ(BankDeskText(BankResult::kVisitorReceiver), "游客帐号不能接收赠送，请重新输入");
}

// Eight zero bytes are too short for these five requests, and enabling is tried with no data at
// all. Enabling reports on its own result sub command and the others on the common failure one; a
// refusal sent on the wrong sub would leave the client waiting.
TEST_F(BankLoginServiceTest, ShortRequestsAreAnsweredOnTheSubTheClientWaitsFor) {
    const uint8_t bytes[8] = {};
    for (uint16_t sub : {SUB_GP_QUERY_INSURE_INFO, SUB_GP_USER_SAVE_SCORE, SUB_GP_USER_TAKE_SCORE,
                         SUB_GP_USER_TRANSFER_SCORE, SUB_GP_QUERY_USER_INFO_REQUEST})
        EXPECT_EQ(failureOf(service->handle(loginmsg::MDM_GP_USER_SERVICE, sub, bytes, sizeof bytes)),
                  server::BankDesk::kBadRequest)
            << sub;
    const auto enable =
        reply(service->handle(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_ENABLE_INSURE, nullptr, 0),
              SUB_GP_USER_INSURE_ENABLE_RESULT, kInsureEnableResultGP);
    EXPECT_EQ(enable.result, 0);
    EXPECT_EQ(enable.message, server::BankDesk::kBadRequest);
}

// One key writes both copies of the fee, so a withdrawal costs the same from the room list and
// inside a room.
TEST(BankSettings, TheFeeIsOneSettingForTheLoginServiceAndEveryRoom) {
    server::ServerSettings s;
    EXPECT_EQ(s.login.bankFeePerMille, 10);
    EXPECT_EQ(s.game.bankFeePerMille, 10);
    ASSERT_TRUE(s.set("bank_fee_per_mille", "25"));
    EXPECT_EQ(s.login.bankFeePerMille, 25);
    EXPECT_EQ(s.game.bankFeePerMille, 25);
    // 1001 per mille would be more than the whole amount. A refused value leaves the earlier 25 in
    // place and does not fall back to the default.
    for (const char* bad : {"1001", "-1", "ten", ""}) {
        EXPECT_FALSE(s.set("bank_fee_per_mille", bad)) << bad;
        EXPECT_EQ(s.login.bankFeePerMille, 25) << bad;
    }
    EXPECT_NE(server::ServerSettings::helpText().find("bank_fee_per_mille"), std::string::npos);
}

} // namespace
