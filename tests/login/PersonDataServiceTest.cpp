// The login service's personal data changes against a real store: who may change what (the digest the
// request carries is its only proof, and the shared method-login password is none), the nickname rules and
// its uniqueness, and the passwords stored hashed so that the next login takes the new one only.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "DataMgrSrc/LoginMessages.h"
#include "common/QVHelpers.h"
#include "protocol/PersonDataRecords.h"
#include "server/login/LoginService.h"

using namespace loginmsg;
using server::AccountRecord;
using server::LoginService;
using server::OutPacket;

// Its own namespace: test files of a program are compiled together.
namespace persondataservice {

namespace {

// Thirty-two hex digits, the same shape as a digest, so the cases that send it as proof cannot be
// refused for its format. The service is configured with this very value, which makes them the
// strongest wrong guess.
const std::string kMethodPassword = "0123456789ABCDEF0123456789ABCDEF";

// Each test gets a new in-memory store with four kinds of owner: an account with a bank password,
// one without, a method login and a visitor. Requests go as bytes straight into the service's
// handle(), with no socket. The outcome is then checked in the decoded reply, in the store's
// records, or by a fresh login.
class PersonDataServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here also keeps the test body from running, so no test works on a store
        // that did not open.
        ASSERT_TRUE(store.open(":memory:"));
        // Set before the first account is created, so whatever the store hashes from here on is
        // done at the minimum cost.
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
        server::LoginServiceConfig config;
        config.methodLoginPassword = kMethodPassword;
        service = std::make_unique<LoginService>(store, config);
        account = make(AccountRecord::kAccount, "player01", "渔夫一号的船", "secret1", "bank123");
        // Two cases depend on this record: its nickname is the one "player01" may not take, and
        // its missing bank password is the one that cannot be changed.
        other = make(AccountRecord::kAccount, "player02", "takenname", "secret2", "");
        // Filled in by hand because make() would give it an account name and a login password. A
        // method login has neither here and is known by its platform and platform user.
        AccountRecord m;
        m.kind = AccountRecord::kMethod;
        m.platform = kPlatformKQ;
        m.platformUser = "kq-1";
        m.nickname = "kqplayer";
        m.bankPasswordMd5 = MD5Encrypt("kqbank1");
        ASSERT_EQ(store.create(m), server::AccountStore::Result::kOk);
        // create() writes the new ID into the record it is given, so the ID can be read only
        // afterwards.
        method = m.userId;
        visitor = store.createVisitor(10)->userId;
    }

    // Returns the new user ID. ASSERT macros need a void function, so a failed create is only
    // recorded as a failure and the caller still gets whatever ID the record holds.
    uint32_t make(int kind, const std::string& name, const std::string& nick, const std::string& password,
                  const std::string& bank) {
        AccountRecord a;
        a.kind = kind;
        a.account = name;
        a.nickname = nick;
        a.passwordMd5 = MD5Encrypt(password);
        // An empty `bank` leaves the field at its default, which the service treats as no bank
        // password yet. Hashing the empty string instead would store a digest like any other.
        if (!bank.empty()) a.bankPasswordMd5 = MD5Encrypt(bank);
        EXPECT_EQ(store.create(a), server::AccountStore::Result::kOk);
        return a.userId;
    }

    // The one reply: its sub (500 or 501) and message.
    struct Reply {
        // 0 is neither 500 nor 501, so the default Reply that call() returns after a failure
        // cannot pass for an answer.
        uint16_t sub = 0;
        std::string message;
    };
    // Sends one request and insists on exactly one decodable reply of the user service. A request
    // that is dropped silently or answered twice therefore fails in every test that uses this.
    Reply call(uint16_t sub, const std::vector<uint8_t>& req) {
        const std::vector<OutPacket> out = service->handle(MDM_GP_USER_SERVICE, sub, req.data(), req.size());
        EXPECT_EQ(out.size(), 1u);
        // EXPECT does not stop the function, so this return keeps out[0] from being read when
        // there is no packet.
        if (out.size() != 1) return {};
        EXPECT_EQ(out[0].main, MDM_GP_USER_SERVICE);
        wire::Drop drop;
        const auto r = wire::read(kOperateReply, out[0].payload.data(), out[0].payload.size(), drop);
        EXPECT_TRUE(r) << drop.line();
        return Reply{out[0].sub, r ? r->message : ""};
    }
    // The builder takes the gender first and the nickname last, unlike this helper.
    Reply individual(uint32_t user, const std::string& digest, const std::string& nickname, uint8_t gender) {
        return call(personmsg::SUB_GP_MODIFY_INDIVIDUAL,
                    personmsg::buildAlterIndividual(gender, user, digest, nickname));
    }
    // Both password requests share one struct but have their own wire tables, chosen here by the
    // command. The struct holds the new password before the old one, the reverse of this helper's
    // parameters.
    Reply pass(uint16_t sub, uint32_t user, const std::string& old, const std::string& next) {
        const auto& table = sub == personmsg::SUB_GP_MODIFY_LOGON_PASS ? personmsg::kAlterLoginPassRequest
                                                                       : personmsg::kAlterBankPassRequest;
        return call(sub, wire::write(table, personmsg::AlterPassRequest{user, next, old}));
    }
    // `old` and `next` are sent exactly as written, so a row gives digests, or plain text where
    // the format itself is to be refused.
    struct PassCase {
        const char* what;
        uint32_t user;
        std::string old, next;
        uint16_t sub;
        const char* message; // fragment
    };
    // Each change in turn, with the reply it must get.
    template <size_t N> void expectPass(uint16_t sub, const PassCase (&cases)[N]) {
        // The rows share one store and nothing is undone between them, so a row after a successful
        // change must count with the new password. Reordering the rows changes what they prove.
        for (const PassCase& c : cases) {
            const Reply r = pass(sub, c.user, c.old, c.next);
            EXPECT_EQ(r.sub, c.sub) << c.what << ": " << r.message;
            EXPECT_NE(r.message.find(c.message), std::string::npos) << c.what << ": " << r.message;
        }
    }
    // Runs a real login request with the digest of `password`. No reply at all counts as not
    // logged in.
    bool logsIn(const std::string& name, const std::string& password) {
        RequestIdentity id;
        id.account = name;
        id.passwordDigest = MD5Encrypt(password);
        const auto req = buildLogonAccountsRequest(id);
        const auto out = service->handle(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, req.data(), req.size());
        return !out.empty() && out[0].sub == SUB_GP_LOGON_SUCCESS;
    }
    // Reads the raw column past the store's own methods, to see what is really kept. A column name
    // cannot be bound as a parameter, so it is joined into the SQL and should stay a literal in
    // the tests. No matching row gives an empty string.
    std::string storedColumn(const char* column, uint32_t user) {
        const std::string sql = std::string("SELECT ") + column + " FROM accounts WHERE user_id = ?1";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(store.db(), sql.c_str(), -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, user);
        std::string out;
        // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied
        // first.
        if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }

    // Declared before the service built on it: members are destroyed in reverse order, so the
    // service goes first.
    server::AccountStore store;
    std::unique_ptr<LoginService> service;
    uint32_t account = 0, other = 0, method = 0, visitor = 0;
};

TEST(NicknameRule, WhatTheServiceAccepts) {
    struct Case {
        const char* nickname;
        const char* fault; // fragment of the refusal; empty: accepted
    };
    // Length is counted in characters, not bytes: five Chinese characters are 15 bytes and still
    // too short. The upper limit also holds for UTF-16 units, where each emoji takes two, so 17 of
    // them make 34 and exceed 32.
    const Case cases[] = {
        {"sixchr", ""},
        {"渔夫渔夫渔夫", ""},                     // six characters of three bytes each
        {"abcdefghijabcdefghijabcdefghij12", ""}, // 32
        {"fiver", "6～32"},
        {"渔夫渔夫渔", "6～32"},
        {"abcdefghijabcdefghijabcdefghij123", "6～32"},
        {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "6～32"}, // 17 characters, 34 units: past the reply's field
        {"has space", "空格"},
        {"tab\there", "无法识别"},
        {"", "6～32"},
    };
    for (const Case& c : cases) {
        const std::string fault = server::nicknameFault(c.nickname);
        // An accepted name needs its own comparison, because searching for an empty fragment
        // succeeds in any string and would let every refusal pass.
        if (*c.fault == 0)
            EXPECT_EQ(fault, "") << c.nickname;
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.nickname << ": " << fault;
    }
}

TEST_F(PersonDataServiceTest, NicknameAndGenderOnlyForTheAuthenticatedOwner) {
    struct Case {
        const char* what;
        uint32_t user;
        std::string digest;
        std::string nickname;
        uint16_t sub;
        const char* message; // fragment
    };
    // An unknown user gets the same answer as a wrong digest, so the reply does not tell which IDs
    // exist. The row that succeeds renames the account to "TakenName" for the rows after it.
    const Case cases[] = {
        {"wrong digest", account, MD5Encrypt("secret2"), "newname01", 501, "密码错误"},
        {"unknown user", 999999, MD5Encrypt("secret1"), "newname01", 501, "密码错误"},
        {"visitor", visitor, "", "newname01", 501, "游客"},
        {"someone else's nickname", account, MD5Encrypt("secret1"), "takenname", 501, "已被使用"},
        {"a nickname differing in case is another", account, MD5Encrypt("secret1"), "TakenName", 500, "成功"},
        {"too short", account, MD5Encrypt("secret1"), "abcde", 501, "6～32"},
        {"with a space", account, MD5Encrypt("secret1"), "abc def", 501, "空格"},
        {"method login with the shared password every client holds", method, kMethodPassword, "kq-newname",
         501, "密码错误"},
        {"method login with another digest", method, MD5Encrypt("x"), "kq-other1", 501, "密码错误"},
    };
    for (const Case& c : cases) {
        // Read again for every row, since an accepted row changes the record. It is empty for the
        // unknown user, which has nothing to compare.
        const auto before = store.findById(c.user);
        const Reply r = individual(c.user, c.digest, c.nickname, 1);
        EXPECT_EQ(r.sub, c.sub) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.what << ": " << r.message;
        const auto after = store.findById(c.user);
        if (c.sub == 500) {
            ASSERT_TRUE(after);
            EXPECT_EQ(after->nickname, c.nickname) << c.what;
            EXPECT_EQ(after->gender, 1) << c.what;
        } else if (before) {
            EXPECT_EQ(after->nickname, before->nickname) << c.what << ": a refusal changes nothing";
        }
    }
}

TEST_F(PersonDataServiceTest, GenderAloneKeepsTheOwnNicknameAndMalformedTextIsRefused) {
    const std::string nick = store.findById(account)->nickname;
    // Sending the nickname the user already has must not count as taken, or the gender could never
    // be changed alone.
    EXPECT_EQ(individual(account, MD5Encrypt("secret1"), nick, 1).sub, 500);
    EXPECT_EQ(store.findById(account)->gender, 1);
    EXPECT_EQ(individual(account, MD5Encrypt("secret1"), nick, 0).sub, 500);
    EXPECT_EQ(store.findById(account)->gender, 0);
    EXPECT_EQ(store.findById(account)->nickname, nick);

    // Another kind word, or a text area past the payload: refused, nothing read beyond it.
    auto bytes = personmsg::buildAlterIndividual(1, account, MD5Encrypt("secret1"), "another1");
    bytes[73] = 3;
    EXPECT_EQ(call(personmsg::SUB_GP_MODIFY_INDIVIDUAL, bytes).sub, 501);
    // Set back from 3 so that the second refusal can come only from byte 71. Digest and nickname
    // are acceptable in both requests.
    bytes[73] = 2;
    bytes[71] = 0xFF;
    EXPECT_EQ(call(personmsg::SUB_GP_MODIFY_INDIVIDUAL, bytes).sub, 501);
    EXPECT_EQ(store.findById(account)->nickname, nick);
}

TEST_F(PersonDataServiceTest, LoginPasswordChangesNeedTheOldOneAndAreStoredHashed) {
    // The order matters: "the owner" moves the password from secret1 to newpass1, and the last row
    // offers secret1 again and must fail. The "not a digest" row has the right old password, so
    // only the new one's format can be at fault.
    const PassCase cases[] = {
        {"wrong old password", account, MD5Encrypt("secret9"), MD5Encrypt("newpass1"), 501, "原密码"},
        {"unknown user: the same answer", 999999, MD5Encrypt("secret1"), MD5Encrypt("newpass1"), 501,
         "原密码"},
        {"not a digest", account, MD5Encrypt("secret1"), "newpass1", 501, "格式"},
        {"method login", method, kMethodPassword, MD5Encrypt("newpass1"), 501, "第三方"},
        {"visitor", visitor, "", MD5Encrypt("newpass1"), 501, "第三方"},
        {"the owner", account, MD5Encrypt("secret1"), MD5Encrypt("newpass1"), 500, "成功"},
        {"the old one no longer counts", account, MD5Encrypt("secret1"), MD5Encrypt("newpass2"), 501,
         "原密码"},
    };
    expectPass(personmsg::SUB_GP_MODIFY_LOGON_PASS, cases);
    EXPECT_TRUE(logsIn("player01", "newpass1"));
    EXPECT_FALSE(logsIn("player01", "secret1"));
    const std::string stored = storedColumn("password_md5", account);
    EXPECT_TRUE(server::isPasswordHash(stored)) << stored;
    // The digest is what a login request carries, so a stored value containing it would be as good
    // as the password.
    EXPECT_EQ(stored.find(MD5Encrypt("newpass1")), std::string::npos);
    EXPECT_TRUE(logsIn("player02", "secret2")) << "nobody else's password moved";
}

TEST_F(PersonDataServiceTest, BankPasswordChangesNeedTheOldBankPassword) {
    // The bank password goes from bank123 to bank456 and then to bank789, with the stale bank123
    // refused in between. A method login succeeds here, though its login password cannot be
    // changed, because the old bank password is its proof.
    const PassCase cases[] = {
        {"no bank password yet", other, MD5Encrypt("secret2"), MD5Encrypt("bank456"), 501, "开通"},
        {"the login password is not the bank's", account, MD5Encrypt("secret1"), MD5Encrypt("bank456"), 501,
         "原银行密码"},
        {"visitor", visitor, "", MD5Encrypt("bank456"), 501, "开通"},
        {"not a digest", account, MD5Encrypt("bank123"), "bank456", 501, "格式"},
        {"the owner", account, MD5Encrypt("bank123"), MD5Encrypt("bank456"), 500, "成功"},
        {"method logins too", method, MD5Encrypt("kqbank1"), MD5Encrypt("kqbank2"), 500, "成功"},
        {"the old one no longer counts", account, MD5Encrypt("bank123"), MD5Encrypt("bank789"), 501,
         "原银行密码"},
        {"the new one does", account, MD5Encrypt("bank456"), MD5Encrypt("bank789"), 500, "成功"},
    };
    expectPass(personmsg::SUB_GP_MODIFY_INSURE_PASS, cases);
    const std::string stored = storedColumn("bank_password", account);
    EXPECT_TRUE(server::isPasswordHash(stored)) << stored;
    EXPECT_TRUE(logsIn("player01", "secret1")) << "the login password stays";
}

TEST_F(PersonDataServiceTest, ShortRequestsAreRefused) {
    for (uint16_t sub : {personmsg::SUB_GP_MODIFY_INDIVIDUAL, personmsg::SUB_GP_MODIFY_LOGON_PASS,
                         personmsg::SUB_GP_MODIFY_INSURE_PASS})
        for (size_t n : {0, 1, 74, 135}) {
            // With n = 0 the vector's data() may be null, so the service also meets an empty
            // payload without a usable pointer. Even then it must answer 501 and not stay silent,
            // as call() expects a reply.
            const std::vector<uint8_t> bytes(n, 0);
            const Reply r = call(sub, bytes);
            EXPECT_EQ(r.sub, 501) << sub << " " << n;
        }
}

} // namespace

} // namespace persondataservice
