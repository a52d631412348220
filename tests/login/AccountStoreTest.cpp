/*
 * Checks the account store against real SQLite files: accounts, password hashes, visitors, custom
 * faces and refusals. Each fixture test has its own folder with one database, opened by `store`,
 * and to see what really reached the disk a test opens the file again through a second
 * AccountStore, through a plain SQLite connection or as raw bytes. Passwords enter as digest text
 * and are kept as salted hashes, with rows that still hold the bare digest converted at the first
 * correct login. create() writes the new id and hash back into the record it is given, so later
 * steps rely on that record. One test covers the hashing functions alone, without a database.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <unistd.h>

#include "server/accounts/AccountStore.h"

using server::AccountRecord;
using server::AccountStore;
using server::PasswordCheck;

namespace {

// The two digests differ only in their last character, so a check that compared less than the
// whole text would be caught.
const std::string kDigest = "E10ADC3949BA59ABBE56E057F20F883E";
const std::string kOtherDigest = "E10ADC3949BA59ABBE56E057F20F883F";

// The bytes of a database file and of its journal, if one was left.
std::string fileBytes(const std::string& path) {
    std::string all;
    // SQLite may keep new pages in the -wal file and old ones in the rollback journal, so a search
    // of the main file alone could miss a secret. A file that does not exist adds no bytes.
    for (const std::string& p : {path, path + "-journal", path + "-wal"}) {
        std::ifstream in(p, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

// One statement on the raw file, as an earlier version of the server or an inspecting admin would.
// `param`, when given, is bound to ?1.
std::string rawText(const std::string& path, const std::string& sql, const std::string& param = {}) {
    // Returns the first column of the first row. The result is empty for a NULL, for a statement
    // without rows and for any failure, so an UPDATE runs in sqlite3_step but reports nothing; its
    // effect has to be read back separately.
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // An empty `param` skips the binding, so a statement with ?1 cannot be given an empty text
        // this way. SQLITE_TRANSIENT makes SQLite take its own copy of the bound text.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            (param.empty() || sqlite3_bind_text(st, 1, param.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK) &&
            sqlite3_step(st) == SQLITE_ROW)
            if (const unsigned char* t = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(t);
        // The column text belongs to the statement and has to be copied into `out` before this
        // call. Finalizing a null statement does nothing, and the handle needs closing even when
        // opening failed.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

class AccountStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, which takes a writable array, and creates a folder of
        // a unique name, so test runs side by side do not share a database.
        char tmpl[] = "/tmp/fishstore-XXXXXX";
        _dir = ::mkdtemp(tmpl);
        ASSERT_TRUE(store.open(path()));
        // Cheap hashes keep the many registrations quick; one test checks the production cost.
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }
    std::string path() const { return _dir + "/accounts.db"; }

    // Only fills in a record; nothing is stored until create(). The nickname falls back to the
    // account name, so accounts of different names do not collide unless a test passes a nickname
    // to force it.
    static AccountRecord account(const std::string& name, const std::string& nick = {}) {
        AccountRecord r;
        r.account = name;
        r.nickname = nick.empty() ? name : nick;
        r.passwordMd5 = kDigest;
        r.score = 1000;
        return r;
    }

    AccountStore store;
    std::string _dir;
};

TEST_F(AccountStoreTest, AFreshDatabaseGetsTheSchemaAndKeepsAccountsAcrossReopen) {
    AccountRecord a = account("alice");
    a.gender = 1;
    a.faceId = 7;
    a.ingots = 3;
    a.insure = 500;
    a.beans = 2.25;
    // Takes the record by reference and fills in its userId and passwordHash, which the checks
    // below compare with what is read back.
    ASSERT_EQ(store.create(a), AccountStore::Result::kOk);
    EXPECT_GT(a.userId, 100000u);

    // A second store on the same file has nothing in memory from the first, so what it finds must
    // have been written to disk.
    AccountStore again;
    ASSERT_TRUE(again.open(path()));
    auto got = again.findByAccount("alice");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->userId, a.userId);
    EXPECT_EQ(got->nickname, "alice");
    EXPECT_TRUE(got->passwordMd5.empty()) << "the digest itself is never read back";
    EXPECT_EQ(got->passwordHash, a.passwordHash);
    EXPECT_TRUE(again.checkPassword(*got, kDigest));
    EXPECT_EQ(got->gender, 1);
    EXPECT_EQ(got->faceId, 7);
    EXPECT_EQ(got->score, 1000);
    EXPECT_EQ(got->ingots, 3);
    EXPECT_EQ(got->insure, 500);
    EXPECT_DOUBLE_EQ(got->beans, 2.25);
    EXPECT_TRUE(again.findById(a.userId));
}

TEST_F(AccountStoreTest, PasswordsAreStoredAsSaltedHashesThatOnlyTheDigestMatches) {
    // Hides the fixture's member, whose hash cost SetUp lowered to the minimum. Both have the same
    // database file open.
    AccountStore store; // with the cost a server has unless its settings say otherwise
    ASSERT_TRUE(store.open(path()));
    AccountRecord a = account("erin"), b = account("frank");
    ASSERT_EQ(store.create(a), AccountStore::Result::kOk);
    ASSERT_EQ(store.create(b), AccountStore::Result::kOk);
    auto got = store.findByAccount("erin");
    ASSERT_TRUE(got);
    EXPECT_NE(got->passwordHash, kDigest);
    EXPECT_EQ(got->passwordHash.rfind("$argon2id$", 0), 0u) << got->passwordHash;
    EXPECT_NE(got->passwordHash, store.findByAccount("frank")->passwordHash) << "one salt per account";
    // sodium_init returns 1 when the library is already initialised and -1 on failure, hence the
    // test for 0 or more.
    ASSERT_EQ(sodium_init() >= 0, true);
    // Verifying with libsodium directly shows that the hash was made from the digest's text as it
    // stands, not from bytes decoded from it.
    EXPECT_EQ(crypto_pwhash_str_verify(got->passwordHash.c_str(), kDigest.data(), kDigest.size()), 0);
    // Returns 0 only when the hash was made with exactly these limits, so a cheaper and a dearer
    // setting would both fail.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(got->passwordHash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0)
        << "new hashes have the interactive cost";
    // Close misses: one character changed, the same digest in lower case, nothing at all, and the
    // stored hash itself. The last shows that the content of the column does not work as a
    // password.
    for (const std::string& wrong :
         {kOtherDigest, std::string("e14fcd72fc01736928c70c08a0328de5"), std::string(), got->passwordHash})
        EXPECT_FALSE(store.checkPassword(*got, wrong)) << wrong;
    EXPECT_TRUE(store.checkPassword(*got, kDigest));
    EXPECT_FALSE(store.checkNoPassword(kDigest));
}

// The form of the stored text decides how it is compared. A bare digest that matches gets a result
// of its own, kMatchesClear, which sets a row still to be rehashed apart from a hashed one.
TEST(PasswordHashTest, StoredFormsAreToldApartAndOnlyTheirDigestMatches) {
    const std::string hash = server::hashPasswordDigest(kDigest, server::PasswordHashCost::kMinimum);
    ASSERT_FALSE(hash.empty());
    struct Case {
        std::string stored;
        std::string digest;
        PasswordCheck expected;
    };
    // Equal texts are not enough: "secret" against "secret" is wrong because the stored text is
    // neither a hash nor a digest. The last row adds 200 characters to a valid hash, well past
    // libsodium's limit of 128 bytes for a stored one.
    const Case cases[] = {
        {hash, kDigest, PasswordCheck::kMatches},
        {hash, kOtherDigest, PasswordCheck::kWrong},
        {hash, "", PasswordCheck::kWrong},
        {kDigest, kDigest, PasswordCheck::kMatchesClear}, // a row of an earlier version
        {kDigest, kOtherDigest, PasswordCheck::kWrong},
        {"secret", "secret", PasswordCheck::kWrong}, // no digest text: never a password
        {"", "", PasswordCheck::kWrong},
        {"$argon2id$v=19$broken", kDigest, PasswordCheck::kWrong},
        {hash + std::string(200, 'A'), kDigest, PasswordCheck::kWrong}, // longer than any hash
    };
    for (const Case& c : cases)
        EXPECT_EQ(server::checkPasswordDigest(c.stored, c.digest), c.expected)
            << c.stored << " / " << c.digest;
    EXPECT_TRUE(server::isPasswordHash(hash));
    EXPECT_FALSE(server::isPasswordHash(kDigest));
}

TEST_F(AccountStoreTest, AClearDigestOfAnEarlierVersionLogsInOnceAndIsRehashed) {
    AccountRecord a = account("gina");
    // Without a digest create() has no password to hash, so the digest that the UPDATE puts into
    // the column is the only one this row has had.
    a.passwordMd5.clear();
    ASSERT_EQ(store.create(a), AccountStore::Result::kOk);
    // The row as an earlier version of the server left it: the digest itself in the column.
    rawText(path(), "UPDATE accounts SET password_md5 = ?1 WHERE account = 'gina'", kDigest);
    AccountStore old;
    ASSERT_TRUE(old.open(path())) << "an existing database file opens as it is";
    old.setPasswordHashCost(server::PasswordHashCost::kMinimum);
    auto got = old.findByAccount("gina");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->passwordHash, kDigest);

    // The wrong password has to be tried first: the first correct one replaces the digest, and the
    // unchanged row could no longer be checked.
    EXPECT_FALSE(old.checkPassword(*got, kOtherDigest));
    EXPECT_EQ(rawText(path(), "SELECT password_md5 FROM accounts WHERE account = 'gina'"), kDigest)
        << "a wrong password changes nothing";
    EXPECT_TRUE(old.checkPassword(*got, kDigest));
    const std::string rehashed = rawText(path(), "SELECT password_md5 FROM accounts WHERE account = 'gina'");
    EXPECT_TRUE(server::isPasswordHash(rehashed)) << rehashed;

    // Read again so that the next checks run against the new hash and not against a record fetched
    // before the conversion.
    got = old.findByAccount("gina");
    EXPECT_EQ(got->passwordHash, rehashed);
    EXPECT_TRUE(old.checkPassword(*got, kDigest));
    EXPECT_FALSE(old.checkPassword(*got, kOtherDigest));
    // Looks at the raw bytes because SQLite can leave replaced content in unused parts of a page,
    // where a SELECT would not show it.
    EXPECT_EQ(fileBytes(path()).find(kDigest), std::string::npos);
}

TEST_F(AccountStoreTest, TheFileHoldsNeitherTheDigestNorTheDynamicPassword) {
    AccountRecord a = account("hank");
    a.bankPasswordMd5 = kOtherDigest;
    ASSERT_EQ(store.create(a), AccountStore::Result::kOk);
    EXPECT_TRUE(a.hasBankPassword);
    const std::string token = "0123456789ABCDEF0123456789ABCDEF";
    ASSERT_TRUE(store.setDynamicPassword(a.userId, token));
    EXPECT_TRUE(store.dynamicPasswordMatches(a.userId, token));
    EXPECT_TRUE(store.findByAccount("hank")->hasBankPassword);
    EXPECT_TRUE(store.findByAccount("hank")->dynamicPassword.empty());
    // The wrong tokens are one with its last character changed, an empty one and the right one
    // with a character added, so neither a partial nor a prefix comparison would pass.
    for (const std::string& wrong :
         {std::string("0123456789ABCDEF0123456789ABCDEE"), std::string(), token + "0"})
        EXPECT_FALSE(store.dynamicPasswordMatches(a.userId, wrong)) << wrong;
    EXPECT_FALSE(store.dynamicPasswordMatches(a.userId + 1, token));
    EXPECT_FALSE(store.setDynamicPassword(a.userId, "")) << "no empty token to match an empty column";

    const std::string bytes = fileBytes(path());
    // Finding the account name shows that the search reads the right file and that the row is in
    // it; without that, the missing secrets below would mean little.
    ASSERT_NE(bytes.find("hank"), std::string::npos) << "the account is in the file";
    for (const std::string& secret : {kDigest, kOtherDigest, token}) {
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
        // Hex digits can be written in either case, so the lower-case form is searched for as
        // well.
        std::string lower = secret;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(bytes.find(lower), std::string::npos) << lower;
    }
}

// Each refused record repeats only one of the two names, so each result can be traced to its own
// rule. Nicknames are compared with case: "Bob" is still free beside "bob".
TEST_F(AccountStoreTest, TakenAccountsAndNicknamesAreRefused) {
    AccountRecord a = account("bob");
    ASSERT_EQ(store.create(a), AccountStore::Result::kOk);
    AccountRecord sameAccount = account("bob", "other");
    EXPECT_EQ(store.create(sameAccount), AccountStore::Result::kAccountTaken);
    AccountRecord sameNick = account("bob2", "bob");
    EXPECT_EQ(store.create(sameNick), AccountStore::Result::kNicknameTaken);
    EXPECT_TRUE(store.nicknameTaken("bob"));
    EXPECT_FALSE(store.nicknameTaken("Bob"));
}

TEST_F(AccountStoreTest, QuotesAndSqlInRequestsAreOnlyData) {
    const std::string evil = "x' OR '1'='1"; // would match every row if pasted into SQL
    // create() needs a record it can modify, and a temporary does not bind to a non-const
    // reference. Dereferencing the unique_ptr gives such an object, which lives until the end of
    // the statement.
    ASSERT_EQ(store.create(*std::make_unique<AccountRecord>(account("carol"))), AccountStore::Result::kOk);
    EXPECT_FALSE(store.findByAccount(evil));
    EXPECT_FALSE(store.nicknameTaken(evil));
    AccountRecord e = account(evil, "'); DROP TABLE accounts; --");
    ASSERT_EQ(store.create(e), AccountStore::Result::kOk);
    auto got = store.findByAccount(evil);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->nickname, "'); DROP TABLE accounts; --");
    // Finding the first account shows that the table survived a nickname containing a DROP
    // statement.
    EXPECT_TRUE(store.findByAccount("carol"));
}

TEST_F(AccountStoreTest, PlatformAccountsAreFoundByPlatformAndUser) {
    AccountRecord kq;
    kq.kind = AccountRecord::kMethod;
    kq.platform = 7;
    kq.platformUser = "u-1";
    kq.nickname = "kqplayer";
    ASSERT_EQ(store.create(kq), AccountStore::Result::kOk);
    EXPECT_TRUE(store.findByPlatform(7, "u-1"));
    EXPECT_FALSE(store.findByPlatform(6, "u-1"));
    // The platform account was created without an account name, and an empty name must not find
    // it.
    EXPECT_FALSE(store.findByAccount(""));
}

// The nickname contains the id the store has just assigned, so two visitors created with the same
// score still get different names.
TEST_F(AccountStoreTest, VisitorsGetDistinctAccountsNamedAfterTheirId) {
    auto v1 = store.createVisitor(500);
    auto v2 = store.createVisitor(500);
    ASSERT_TRUE(v1 && v2);
    EXPECT_NE(v1->userId, v2->userId);
    EXPECT_EQ(v1->nickname, "游客" + std::to_string(v1->userId));
    EXPECT_EQ(v1->score, 500);
    // A player who registered that name first does not block the visitor.
    AccountRecord squatter = account("sq", "游客" + std::to_string(v2->userId + 1));
    ASSERT_EQ(store.create(squatter), AccountStore::Result::kOk);
    auto v3 = store.createVisitor(0);
    ASSERT_TRUE(v3);
    EXPECT_NE(v3->nickname, squatter.nickname);
}

TEST_F(AccountStoreTest, CustomFacesGetRisingIdsAndTheCurrentOneCanBeLoadedBack) {
    AccountRecord a = account("dave");
    ASSERT_EQ(store.create(a), AccountStore::Result::kOk);
    // The two pictures have the same size and differ only in their fill byte, so loading the wrong
    // one would show.
    std::vector<uint8_t> face1(9216, 1), face2(9216, 2);
    EXPECT_EQ(store.saveCustomFace(a.userId, face1), 1);
    // Face ids count up per save, and only the latest stays loadable: after the second save, id 1
    // gives nothing and id 2 gives the second picture.
    EXPECT_EQ(store.saveCustomFace(a.userId, face2), 2);
    EXPECT_EQ(store.findById(a.userId)->customFaceId, 2);
    EXPECT_FALSE(store.loadCustomFace(a.userId, 1)) << "replaced by the second";
    EXPECT_EQ(store.loadCustomFace(a.userId, 2), face2);
    EXPECT_FALSE(store.loadCustomFace(a.userId, 3));
    // Assigned user ids lie above 100000, as the first test checks, so 999 belongs to nobody.
    EXPECT_FALSE(store.saveCustomFace(999, face1)) << "no face for an unknown user";
}

// Eight threads share one store, each with its own record of the same name. Checking the name and
// inserting the row must act as one step, or two threads could both find it free.
TEST_F(AccountStoreTest, ConcurrentRegistrationsOfOneNameLetExactlyOneWin) {
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            AccountRecord r = account("race");
            // The comparison adds 1 for a success and 0 otherwise, and the atomic counter lets the
            // threads add at the same time. The total is read only after all of them have been
            // joined.
            ok += store.create(r) == AccountStore::Result::kOk;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 1);
}

TEST_F(AccountStoreTest, AnUnopenableFileIsReported) {
    AccountStore bad;
    // SQLite creates a missing file but not a missing folder, so this open fails. The store must
    // stay callable afterwards: lookups find nothing and create() reports kFailed.
    EXPECT_FALSE(bad.open(_dir + "/missing-dir/x.db"));
    EXPECT_FALSE(bad.findByAccount("a"));
    AccountRecord r = account("a");
    EXPECT_EQ(bad.create(r), AccountStore::Result::kFailed);
}

} // namespace
