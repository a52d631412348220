// What the game services ask of the login service's store: the issue time of a dynamic password,
// also in a file an earlier version wrote, and the bots' own accounts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "server/accounts/AccountStore.h"
#include "server/accounts/PasswordHash.h"

namespace {

// A player account of that name in `store`.
server::AccountRecord player(server::AccountStore& store, const std::string& name) {
    server::AccountRecord a;
    a.account = "acc_" + name;
    a.nickname = name;
    // Callers read userId from the returned record, so create has to fill in the id on the record
    // it is given.
    EXPECT_EQ(store.create(a), server::AccountStore::Result::kOk);
    return a;
}

TEST(GameStoreTest, DynamicPasswordIsDatedWhenIssued) {
    server::AccountStore store;
    ASSERT_TRUE(store.open(":memory:"));
    const server::AccountRecord a = player(store, "dated");
    // The clock is read before and after the issue, so the stored time is pinned between two
    // readings without a clock of the test's own. The readings are whole seconds, hence bounds
    // that include equality.
    const int64_t before = std::time(nullptr);
    ASSERT_TRUE(store.setDynamicPassword(a.userId, "0123456789ABCDEF0123456789ABCDEF"));
    const auto issued = store.dynamicPasswordIssued(a.userId, "0123456789ABCDEF0123456789ABCDEF");
    ASSERT_TRUE(issued);
    EXPECT_GE(*issued, before);
    EXPECT_LE(*issued, static_cast<int64_t>(std::time(nullptr)));
    // Only the last digit differs here, so the whole token has to match; an empty token must find
    // nothing either.
    EXPECT_FALSE(store.dynamicPasswordIssued(a.userId, "0123456789ABCDEF0123456789ABCDEE"));
    EXPECT_FALSE(store.dynamicPasswordIssued(a.userId, ""));
}

TEST(GameStoreTest, FileOfAnEarlierVersionGetsTheIssueTimeAndItsTokensCountAsLongExpired) {
    // mkdtemp writes the directory's name over the X characters, so the template has to be a
    // writable array and not a string literal.
    char tmpl[] = "/tmp/fishstore-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string file = dir + "/old.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // This table has dynamic_password but no column for its issue time. The row holds the
        // token's hash, so the plain token used below matches only if the store hashes it before
        // comparing.
        const std::string sql =
            "CREATE TABLE accounts (user_id INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL DEFAULT "
            "0, "
            "account TEXT UNIQUE, password_md5 TEXT NOT NULL DEFAULT '', platform INTEGER NOT NULL DEFAULT "
            "0, "
            "platform_user TEXT, nickname TEXT NOT NULL UNIQUE, gender INTEGER NOT NULL DEFAULT 0, "
            "face_id INTEGER NOT NULL DEFAULT 0, custom_face_id INTEGER NOT NULL DEFAULT 0, "
            "score INTEGER NOT NULL DEFAULT 0, ingots INTEGER NOT NULL DEFAULT 0, insure INTEGER NOT NULL "
            "DEFAULT 0, "
            "beans REAL NOT NULL DEFAULT 0, dynamic_password TEXT NOT NULL DEFAULT '', "
            "bank_password TEXT NOT NULL DEFAULT '', UNIQUE (platform, platform_user));"
            "INSERT INTO accounts (user_id, account, nickname, score, dynamic_password) VALUES (100001, "
            "'old', 'old', 77, '" +
            server::hashToken("FEDCBA9876543210FEDCBA9876543210") + "');";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    server::AccountStore store;
    ASSERT_TRUE(store.open(file));
    // The result holds the value 0, which is not the same as no result: the token is recognised,
    // but dated at the epoch and so older than any limit.
    EXPECT_EQ(store.dynamicPasswordIssued(100001, "FEDCBA9876543210FEDCBA9876543210"), 0);
    EXPECT_EQ(store.findById(100001)->score, 77) << "the rows stay";
    // Issuing the very same token again must replace the 0 with a real time; value_or(0) makes a
    // missing result fail as well.
    ASSERT_TRUE(store.setDynamicPassword(100001, "FEDCBA9876543210FEDCBA9876543210"));
    EXPECT_GT(store.dynamicPasswordIssued(100001, "FEDCBA9876543210FEDCBA9876543210").value_or(0), 0);
    server::AccountStore again; // the column is there now
    // Opening has to work on a file that was already upgraded, so the column must not be added a
    // second time.
    EXPECT_TRUE(again.open(file));
    std::filesystem::remove_all(dir);
}

TEST(GameStoreTest, BotsAreAccountsOfTheirOwnThatNoPlayerNameBecomes) {
    server::AccountStore store;
    ASSERT_TRUE(store.open(":memory:"));
    player(store, "金鲨鱼");
    EXPECT_FALSE(store.ensureBot("金鲨鱼", 3, 0, 100)) << "a player's nickname";
    const auto bot = store.ensureBot("小丑鱼", 5, 1, 30000);
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->kind, server::AccountRecord::kBot);
    EXPECT_EQ(bot->faceId, 5);
    EXPECT_EQ(bot->score, 30000);
    // The face and the score differ from the first call on purpose: the bot is found by its
    // nickname, and the stored face 5 wins over the 9 passed here.
    const auto same = store.ensureBot("小丑鱼", 9, 0, 1);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->userId, bot->userId);
    EXPECT_EQ(same->faceId, 5) << "found, not made again";
    EXPECT_FALSE(store.findByAccount("")) << "no account name to log in with";
}

} // namespace
