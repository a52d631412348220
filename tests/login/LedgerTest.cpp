// The store's ledger: every balance explained by its opening figure and its rows after coins moved
// every way at once, a balance changed behind the store's back caught, a file of an earlier version
// starting from its balances, and a store that cannot write saying why.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/QVHelpers.h"
#include "server/accounts/AccountStore.h"
#include "server/accounts/BankDesk.h"

using server::AccountRecord;
using server::AccountStore;
using server::LedgerKind;

namespace {

// An ASSERT in a void helper leaves only the helper, so after a failed statement the test is
// marked failed but the caller carries on. The statement runs on the store's own handle because a
// ":memory:" database belongs to the connection that opened it and a second connection would see
// nothing.
void sql(AccountStore& store, const std::string& text) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(store.db(), text.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

class LedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.open(":memory:"));
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
    }
    // The account becomes "acc_" + name while the nickname is the bare name, and bank transfers
    // below address the receiver by that nickname ("bob", "alice"). The returned ID is the one
    // create() filled into the record.
    uint32_t make(const std::string& name, int64_t score, int64_t insure, double beans) {
        AccountRecord a;
        a.account = "acc_" + name;
        a.nickname = name;
        a.passwordMd5 = MD5Encrypt("secret1");
        a.bankPasswordMd5 = MD5Encrypt("bank01");
        a.score = score;
        a.insure = insure;
        a.beans = beans;
        EXPECT_EQ(store.create(a), AccountStore::Result::kOk);
        return a.userId;
    }
    std::string faults() {
        std::string out;
        for (const std::string& f : store.checkLedger().faults)
            out += f + "\n";
        return out;
    }
    AccountStore store;
};

// The console's grant: beans for players only, a positive figure only, each grant a ledger row.
TEST_F(LedgerTest, GrantedBeansAreExplainedByTheirRows) {
    const uint32_t a = make("granted", 100, 0, 1.5);
    const auto bot = store.ensureBot("机器人", 0, 0, 100);
    ASSERT_TRUE(bot);
    // 1.5 + 30 = 31.5 and 31.5 + 0.25 = 31.75 have exact binary forms, so comparing doubles with
    // EXPECT_EQ holds here; a grant of 0.1 would need a tolerance.
    EXPECT_EQ(store.grantBeans(a, 30), 31.5);
    EXPECT_EQ(store.grantBeans(a, 0.25), 31.75);
    // Zero and a negative figure are refused, and so is one that is too large: the accepted range
    // ends below 2e12.
    for (const double refused : {0.0, -5.0, 2e12})
        EXPECT_FALSE(store.grantBeans(a, refused)) << refused;
    EXPECT_FALSE(store.grantBeans(bot->userId, 30)) << "bots are no players";
    EXPECT_FALSE(store.grantBeans(a + 1000, 30)) << "no such player";
    EXPECT_EQ(store.findById(a)->beans, 31.75);
    EXPECT_TRUE(store.checkLedger().ok) << faults();
}

// Four threads share one store, so the order of the moves differs from run to run and no final
// balance can be predicted. What must hold in any order is that checkLedger can derive each
// balance from its rows.
TEST_F(LedgerTest, EveryWayCoinsMoveAtOnceLeavesEveryBalanceExplained) {
    const uint32_t a = make("alice", 100000, 50000, 40);
    const uint32_t b = make("bob", 0, 50000, 40);
    const auto visitor = store.createVisitor(5000);
    ASSERT_TRUE(visitor);
    ASSERT_TRUE(store.addExperience(a, 100000));
    constexpr int kEach = 60;
    std::atomic<int> moved{0};
    // The lambda runs on the four threads at once, hence the atomic counter. It adds only moves
    // that succeeded, since a refused one is legitimate here.
    auto count = [&](bool ok) { moved += ok ? 1 : 0; };
    std::vector<std::thread> threads;
    threads.emplace_back([&] { // a player shooting and catching
        for (int i = 0; i < kEach; ++i) {
            count(store.changeScore(a, -5, LedgerKind::kShot, "bullet " + std::to_string(i)).has_value());
            // i % 3 is 0 for 20 of the 60 rounds, so 20 catches pay 40 each, 800 in all, against
            // 60 shots of 5, which cost 300. The other catches are worth 0.
            count(store.changeScore(a, i % 3 ? 0 : 40, LedgerKind::kCatch).has_value());
            count(store.changeScore(visitor->userId, -1, LedgerKind::kShot).has_value());
        }
    });
    threads.emplace_back([&] { // the bank, with its fee
        for (int i = 0; i < kEach; ++i) {
            count(bool(store.bankSave(a, 7)));
            // 60 takes of 999 ask for 59,940, more than the 50,000 the bank opens with and the few
            // hundred coins that can join it, so late takes may be refused.
            count(bool(store.bankTake(a, 999, 10)));
        }
    });
    threads.emplace_back([&] { // gifts both ways
        for (int i = 0; i < kEach; ++i) {
            count(bool(store.bankTransfer(a, "bob", 3)));
            count(bool(store.bankTransfer(b, "alice", 2)));
        }
    });
    threads.emplace_back([&] { // beans, rewards, relief, levels and a hand-set balance
        for (int i = 0; i < kEach; ++i) {
            count(store.exchangeBeans(b, 1, 10000).outcome == server::WealthChange::Outcome::kOk);
            // 20000 + i, and 30000 + i for the relief, give each round a number of its own, so no
            // round repeats an earlier claim.
            count(store.checkIn(b, 20000 + i, {100, 200, 300, 400, 500, 600, 700}).outcome ==
                  server::WealthChange::Outcome::kOk);
            count(store.takeRelief(b, 30000 + i, INT64_MAX, 50, 1).outcome ==
                  server::WealthChange::Outcome::kOk);
            count(store.settleLevel(a).has_value());
        }
        count(store.setWealth(b, 12345, 6, 7, 2.5));
    });
    for (std::thread& t : threads)
        t.join();
    // The loops make 180 + 120 + 120 + 240 calls and setWealth one more, 661 in all. Asking for
    // more than 480 leaves room for refusals but fails if a whole kind of move stops working.
    EXPECT_GT(moved.load(), 8 * kEach);
    const server::LedgerCheck check = store.checkLedger();
    EXPECT_TRUE(check.ok) << faults() << check.error;
    EXPECT_EQ(check.accounts, 3);
    EXPECT_GT(check.rows, 8 * kEach);
}

TEST_F(LedgerTest, ABalanceChangedBehindTheStoresBackIsCaught) {
    struct Case {
        const char* what;
        const char* sql;
        const char* fault; // what the fault line names
    };
    // Before each statement the player has 1000 - 200 = 800 coins and 200 in the bank. One coin
    // more therefore reads as 801 and one less in the bank as 199, while a deleted row leaves the
    // balance at 200 with nothing to explain it.
    const Case cases[] = {
        {"coins", "UPDATE accounts SET score = score + 1", "coins 801"},
        {"bank", "UPDATE accounts SET insure = insure - 1", "bank 199"},
        {"beans", "UPDATE accounts SET beans = beans + 0.5", "beans"},
        {"ingots", "UPDATE accounts SET ingots = 3", "ingots 3"},
        {"a row removed", "DELETE FROM ledger WHERE id = (SELECT max(id) FROM ledger)", "bank 200"},
        {"no rows at all", "DELETE FROM ledger", "no opening row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening ":memory:" again gives each case an empty database, so the damage of the case
        // before is gone and the single account yields exactly one fault.
        ASSERT_TRUE(store.open(":memory:"));
        const uint32_t id = make("tampered", 1000, 0, 4);
        ASSERT_TRUE(store.bankSave(id, 200));
        ASSERT_TRUE(store.bankTake(id, 200, 0));
        ASSERT_TRUE(store.bankSave(id, 200));
        ASSERT_TRUE(store.checkLedger().ok) << faults();
        sql(store, c.sql);
        const server::LedgerCheck check = store.checkLedger();
        EXPECT_FALSE(check.ok);
        ASSERT_EQ(check.faults.size(), 1u) << faults();
        EXPECT_NE(check.faults[0].find("user " + std::to_string(id)), std::string::npos) << check.faults[0];
        EXPECT_NE(check.faults[0].find(c.fault), std::string::npos) << check.faults[0];
    }
}

TEST_F(LedgerTest, AFileOfAnEarlierVersionStartsFromItsBalancesAndKeepsWorking) {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/fishledger-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string path = std::string(dir) + "/fishserver.db";
    uint32_t id = 0;
    {
        AccountStore old;
        ASSERT_TRUE(old.open(path));
        old.setPasswordHashCost(server::PasswordHashCost::kMinimum);
        AccountRecord a;
        a.account = "veteran1";
        a.nickname = "veteran";
        a.passwordMd5 = MD5Encrypt("secret1");
        ASSERT_EQ(old.create(a), AccountStore::Result::kOk);
        // The ID has to outlive the block, whose end closes the first store before the file is
        // opened again. In the statements below the index goes before the columns, because SQLite
        // refuses to drop a column an index still uses.
        id = a.userId;
        // What an earlier version left: no ledger, no machine columns, balances it changed itself.
        sql(old, "DROP TABLE ledger; DROP INDEX visitor_of_machine; ALTER TABLE accounts DROP COLUMN "
                 "login_machine; ALTER TABLE accounts DROP COLUMN visitor_machine; UPDATE accounts SET score "
                 "= 777, insure = 55, beans = 1.25");
    }
    AccountStore reopened;
    ASSERT_TRUE(reopened.open(path));
    EXPECT_TRUE(reopened.checkLedger().ok);
    const auto account = reopened.findByAccount("veteran1");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->score, 777);
    // Storing and then matching the machine needs the columns dropped above, so these two calls
    // show that opening the file brought them back.
    EXPECT_TRUE(reopened.setDynamicPassword(id, "0123456789ABCDEF0123456789ABCDEF", "M"));
    EXPECT_TRUE(reopened.loginMachineMatches(id, "M", 60));
    ASSERT_TRUE(reopened.changeScore(id, -7, LedgerKind::kShot));
    const server::LedgerCheck check = reopened.checkLedger();
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.rows, 5) << "four opening rows of the migration and the shot";
    std::filesystem::remove_all(dir);
}

TEST_F(LedgerTest, AStoreThatCannotWriteSaysWhyAndChangesNothing) {
    const uint32_t id = make("full", 1000000, 0, 0);
    // The file may grow no more: the next rows find no page.
    sql(store, "PRAGMA max_page_count = " + std::to_string([&] {
                   sqlite3_stmt* st = nullptr;
                   sqlite3_prepare_v2(store.db(), "PRAGMA page_count", -1, &st, nullptr);
                   sqlite3_step(st);
                   const int64_t pages = sqlite3_column_int64(st, 0);
                   sqlite3_finalize(st);
                   return pages;
               }()));
    std::string error;
    int taken = 0;
    // The page limit equals the current page count, so shots still succeed while the existing
    // pages have free space. The 10000 only bounds the loop in case the limit has no effect.
    while (taken < 10000 && store.changeScore(id, -1, LedgerKind::kShot, "bullet", &error))
        ++taken;
    EXPECT_LT(taken, 10000);
    EXPECT_NE(error.find("full"), std::string::npos) << error;
    // The shot that failed must leave the score alone as well as the ledger: if 30 shots fitted,
    // the balance is 999,970.
    EXPECT_EQ(store.findById(id)->score, 1000000 - taken);
    // A refusal is no failure of the store: no error for it.
    std::string none;
    EXPECT_FALSE(store.changeScore(id, -2000000, LedgerKind::kShot, {}, &none));
    EXPECT_EQ(none, "");
    // The players see the failure as one to try again later.
    server::BankDesk desk(store, 0);
    EXPECT_EQ(desk.save(id, 10).text, "银行操作失败，请稍后再试");
    EXPECT_TRUE(store.checkLedger().ok);
}

} // namespace
