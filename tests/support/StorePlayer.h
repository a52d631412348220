// The one player of the tests that talk to the login server's port: an account with a login and a
// bank password in a store in memory, and his account login request (for the test programs that link
// the server library).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DataMgrSrc/LoginMessages.h"
#include "common/QVHelpers.h"
#include "server/accounts/AccountStore.h"

namespace test {

struct StorePlayer {
    static constexpr const char* kAccount = "player1";
    static constexpr const char* kPassword = "secret1";
    static constexpr const char* kBank = "bank22";

    // Opens `store` in memory with the cheapest password hash (many logins stay quick) and makes the
    // player with `score` coins; `userId` is his.
    static void create(server::AccountStore& store, uint32_t& userId, int64_t score = 0) {
        ASSERT_TRUE(store.open(":memory:"));
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
        server::AccountRecord a;
        a.account = kAccount;
        a.nickname = kAccount;
        a.passwordMd5 = MD5Encrypt(kPassword);
        a.bankPasswordMd5 = MD5Encrypt(kBank);
        a.score = score;
        ASSERT_EQ(store.create(a), server::AccountStore::Result::kOk);
        userId = a.userId;
    }

    // The account login of `account` with this password, as the client sends it.
    static std::vector<uint8_t> logon(const std::string& password, const std::string& account = kAccount) {
        loginmsg::RequestIdentity id;
        id.account = account;
        id.passwordDigest = MD5Encrypt(password);
        return loginmsg::buildLogonAccountsRequest(id);
    }
};

} // namespace test
