#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include "server/login/AccountStore.h"

using server::AccountRecord;
using server::AccountStore;

namespace {

class AccountStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fishstore-XXXXXX";
        _dir = ::mkdtemp(tmpl);
        ASSERT_TRUE(store.open(path()));
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }
    std::string path() const { return _dir + "/accounts.db"; }

    static AccountRecord account(const std::string& name, const std::string& nick = {}) {
        AccountRecord r;
        r.account = name;
        r.nickname = nick.empty() ? name : nick;
        r.passwordMd5 = "E10ADC3949BA59ABBE56E057F20F883E";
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
    ASSERT_EQ(store.create(a), AccountStore::Result::kOk);
    EXPECT_GT(a.userId, 100000u);

    AccountStore again;
    ASSERT_TRUE(again.open(path()));
    auto got = again.findByAccount("alice");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->userId, a.userId);
    EXPECT_EQ(got->nickname, "alice");
    EXPECT_EQ(got->passwordMd5, a.passwordMd5);
    EXPECT_EQ(got->gender, 1);
    EXPECT_EQ(got->faceId, 7);
    EXPECT_EQ(got->score, 1000);
    EXPECT_EQ(got->ingots, 3);
    EXPECT_EQ(got->insure, 500);
    EXPECT_DOUBLE_EQ(got->beans, 2.25);
    EXPECT_TRUE(again.findById(a.userId));
}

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
    ASSERT_EQ(store.create(*std::make_unique<AccountRecord>(account("carol"))), AccountStore::Result::kOk);
    EXPECT_FALSE(store.findByAccount(evil));
    EXPECT_FALSE(store.nicknameTaken(evil));
    AccountRecord e = account(evil, "'); DROP TABLE accounts; --");
    ASSERT_EQ(store.create(e), AccountStore::Result::kOk);
    auto got = store.findByAccount(evil);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->nickname, "'); DROP TABLE accounts; --");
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
    EXPECT_FALSE(store.findByAccount(""));
}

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

TEST_F(AccountStoreTest, CustomFacesGetRisingIdsAndCanBeLoadedBack) {
    AccountRecord a = account("dave");
    ASSERT_EQ(store.create(a), AccountStore::Result::kOk);
    std::vector<uint8_t> face1(9216, 1), face2(9216, 2);
    EXPECT_EQ(store.saveCustomFace(a.userId, face1), 1);
    EXPECT_EQ(store.saveCustomFace(a.userId, face2), 2);
    EXPECT_EQ(store.findById(a.userId)->customFaceId, 2);
    EXPECT_EQ(store.loadCustomFace(a.userId, 1), face1);
    EXPECT_EQ(store.loadCustomFace(a.userId, 2), face2);
    EXPECT_FALSE(store.loadCustomFace(a.userId, 3));
    EXPECT_FALSE(store.saveCustomFace(999, face1)) << "no face for an unknown user";
}

TEST_F(AccountStoreTest, ConcurrentRegistrationsOfOneNameLetExactlyOneWin) {
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            AccountRecord r = account("race");
            ok += store.create(r) == AccountStore::Result::kOk;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 1);
}

TEST_F(AccountStoreTest, AnUnopenableFileIsReported) {
    AccountStore bad;
    EXPECT_FALSE(bad.open(_dir + "/missing-dir/x.db"));
    EXPECT_FALSE(bad.findByAccount("a"));
    AccountRecord r = account("a");
    EXPECT_EQ(bad.create(r), AccountStore::Result::kFailed);
}

} // namespace
