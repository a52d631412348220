/*
 * Checks the login service by handing it request bytes directly, with no socket in between, and
 * then looking at both the reply packets and the account store behind them. The fixture supplies
 * an in-memory store and a service with known scores, beans and two rooms; requests come from the
 * message builders and most replies go back through the matching readers. One test reads replies
 * at fixed byte offsets instead, so a layout mistake shared by writer and reader would show. Tests
 * that alter rows behind the service's back use a database file and a second SQLite connection.
 * Separate tests cover loading and setting the server settings.
 */
#include "support/EngineFixture.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "DataMgrSrc/LoginMessages.h"
#include "common/QVHelpers.h"
#include "protocol/RoomRecords.h"
#include "server/login/LoginService.h"
#include "server/ServerSettings.h"

using namespace loginmsg;
using server::LoginService;
using server::OutPacket;

namespace {

// Goes into the service's configuration, and is sent again as a digest in the avatar upload test.
// It is 32 upper-case hex digits, the form in which these tests pass digests.
const std::string kMethodPassword = "0123456789ABCDEF0123456789ABCDEF";
// The installation's machine ID every login and request of these cases carries.
const std::string kMachine = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";

class LoginServiceTest : public test::EngineFixture {
protected:
    // The figures differ from one another (777 for a registration, 55 for a visitor, 4 and 2 for
    // the online counts), so a reply that mixes up two fields fails a comparison. Change one and
    // the expected numbers in the tests below must follow, including sums such as 777 + 1000.
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(store.open(":memory:"));
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum); // quick registrations
        server::LoginServiceConfig config;
        config.methodLoginPassword = kMethodPassword;
        config.newAccountScore = 777;
        config.visitorScore = 55;
        config.newAccountBeans = 12.5;
        server::RoomConfig a;
        a.host = "127.0.0.1";
        a.port = 8500;
        a.grade = 3;
        a.serverType = 9;
        a.serverRule = 0x200000;
        a.locked = true;
        a.firstFigure = 10;
        a.secondFigure = 1000;
        a.onlineCount = 4;
        a.androidCount = 2;
        // Sets just host and port, so the second record in the room list shows what an otherwise
        // default room looks like, for example flags of 0 where the locked room has 2.
        server::RoomConfig b;
        b.host = "game.local";
        b.port = 8501;
        config.rooms = {a, b};
        service = std::make_unique<LoginService>(store, config);
    }

    // Fixes the main command to the logon group. Tests for avatars, levels and scores, which
    // belong to another main command, call the service's handle themselves.
    std::vector<OutPacket> send(uint16_t sub, const std::vector<uint8_t>& req) {
        return service->handle(MDM_GP_LOGON, sub, req.data(), req.size());
    }
    // Takes the password in plain text and stores its MD5 digest, because the requests carry the
    // digest. Tests of malformed digests therefore fill a RequestIdentity by hand instead of
    // calling this.
    static RequestIdentity identity(const std::string& account, const std::string& password) {
        RequestIdentity id;
        id.account = account;
        id.passwordDigest = MD5Encrypt(password);
        id.machineId = kMachine;
        return id;
    }
    // The success reply and the room list that must follow it.
    static LogonSuccess expectSuccess(const std::vector<OutPacket>& out) {
        // The ASSERT macros cannot be used in a function that returns a value, so the size is
        // expected first and then tested again. Without the early return, a single failure packet
        // would be indexed as if it were three.
        EXPECT_EQ(out.size(), 3u);
        if (out.size() != 3) return {};
        EXPECT_EQ(out[0].main, 100);
        EXPECT_EQ(out[0].sub, 100);
        EXPECT_EQ(out[1].main, 101);
        EXPECT_EQ(out[1].sub, 101);
        EXPECT_EQ(out[2].main, 101);
        EXPECT_EQ(out[2].sub, 200);
        auto s = readLogonSuccess(out[0].payload.data(), out[0].payload.size());
        EXPECT_TRUE(s);
        // A payload that does not parse has already been reported by the line above; the empty
        // record lets the calling test go on and report its own mismatches instead of
        // dereferencing an empty optional.
        return s.value_or(LogonSuccess{});
    }
    // A refusal must be exactly one packet, so a room list sent after a failed login is caught
    // here too. The code -999 stands in when the payload cannot be read, to keep the caller's
    // comparison of codes meaningful.
    static LogonFailure expectFailure(const std::vector<OutPacket>& out) {
        EXPECT_EQ(out.size(), 1u);
        if (out.size() != 1) return {};
        EXPECT_EQ(out[0].main, 100);
        EXPECT_EQ(out[0].sub, 101);
        auto f = readLogonFailure(out[0].payload.data(), out[0].payload.size());
        EXPECT_TRUE(f);
        return f.value_or(LogonFailure{-999, ""});
    }

    // Declared before the service that is built on it: members are destroyed in reverse order, so
    // the store outlives the service.
    server::AccountStore store;
    std::unique_ptr<LoginService> service;
};

TEST_F(LoginServiceTest, RegisteredAccountsLogInWithTheirDigestOnly) {
    LogonSuccess reg = expectSuccess(
        send(SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(identity("player01", "secret1"))));
    EXPECT_EQ(reg.account, "player01");
    EXPECT_EQ(reg.nickname, "player01");
    EXPECT_EQ(reg.score, 777);
    EXPECT_EQ(reg.beans, 12.5) << "a new account's beans, for the exchange";
    EXPECT_EQ(reg.moduleId, reg.userId); // the game ID shown in personal data and used by gifts
    EXPECT_EQ(reg.dynamicPassword.size(), 32u);

    // The second login replaces the token from the registration. The store is then asked about
    // both tokens, which shows that the old one stops matching as soon as the new one is handed
    // out.
    LogonSuccess login = expectSuccess(
        send(SUB_GP_LOGON_ACCOUNTS, buildLogonAccountsRequest(identity("player01", "secret1"))));
    EXPECT_EQ(login.userId, reg.userId);
    EXPECT_NE(login.dynamicPassword, reg.dynamicPassword) << "every login gets a fresh dynamic password";
    EXPECT_TRUE(store.dynamicPasswordMatches(login.userId, login.dynamicPassword));
    EXPECT_FALSE(store.dynamicPasswordMatches(login.userId, reg.dynamicPassword)) << "the last one only";

    // A wrong password and an unknown account get the same answer.
    const LogonFailure wrong = expectFailure(
        send(SUB_GP_LOGON_ACCOUNTS, buildLogonAccountsRequest(identity("player01", "secret2"))));
    const LogonFailure unknown = expectFailure(
        send(SUB_GP_LOGON_ACCOUNTS, buildLogonAccountsRequest(identity("nobody99", "secret1"))));
    EXPECT_EQ(wrong.code, LoginService::kFailureBadLogin);
    EXPECT_EQ(unknown.code, wrong.code);
    // Code and text are both compared, since a difference in either would tell a client whether
    // the account exists.
    EXPECT_EQ(unknown.message, wrong.message);
    EXPECT_FALSE(wrong.message.empty());
}

TEST_F(LoginServiceTest, RegistrationFailures) {
    expectSuccess(
        send(SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(identity("taken01", "pw1234"))));
    // A platform player already uses the next account's name as nickname.
    RequestIdentity kq = identity("kq-user", "");
    // The nickname differs from the platform identifier on purpose: registering "nickowner" then
    // collides with a nickname and not with an account, which has a failure code of its own.
    kq.nickname = "nickowner";
    expectSuccess(send(SUB_GP_LOGON_METHOD, buildLogonMethodRequest(kq, kPlatformKQ)));

    struct Case {
        std::string account;
        std::string digest;
        int32_t code;
    };
    // Each row has one fault. "short" has five characters and "with space" contains a blank, both
    // with a proper digest; "gooduser" is acceptable as a name, so its two rows can fail on the
    // digest alone.
    const Case cases[] = {
        {"taken01", MD5Encrypt("x12345"), LoginService::kFailureAccountTaken},
        {"nickowner", MD5Encrypt("x12345"), LoginService::kFailureNicknameTaken},
        {"short", MD5Encrypt("x12345"), LoginService::kFailureGeneric},
        {"with space", MD5Encrypt("x12345"), LoginService::kFailureGeneric},
        {"gooduser", "not-a-digest", LoginService::kFailureGeneric},
        {"gooduser", std::string(32, 'a'), LoginService::kFailureGeneric}, // lower case is no digest text
    };
    for (const Case& c : cases) {
        RequestIdentity id;
        id.account = c.account;
        id.passwordDigest = c.digest;
        EXPECT_EQ(expectFailure(send(SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(id))).code,
                  c.code)
            << c.account;
    }
    // Both "gooduser" rows were refused for their digest, so the name must still be free: the
    // check has to come before the account is stored.
    EXPECT_FALSE(store.findByAccount("gooduser"));
}

TEST_F(LoginServiceTest, MethodLoginCreatesOnceAndRefusesATakenNickname) {
    RequestIdentity first = identity("p360-1", "");
    first.nickname = "海盗";
    first.gender = 1;
    const LogonSuccess a =
        expectSuccess(send(SUB_GP_LOGON_METHOD, buildLogonMethodRequest(first, kPlatformP360)));
    EXPECT_EQ(a.nickname, "海盗");
    EXPECT_EQ(a.gender, 1);
    // The kind is stored with the account and marks it as one made by a platform login, as opposed
    // to a registered one.
    EXPECT_EQ(store.findById(a.userId)->kind, server::AccountRecord::kMethod);

    // The same platform user again: the same account, whatever nickname the host hands over now.
    first.nickname = "other";
    // The lookup goes by platform and identifier before the nickname is considered, so "other"
    // neither creates an account nor causes a refusal.
    EXPECT_EQ(expectSuccess(send(SUB_GP_LOGON_METHOD, buildLogonMethodRequest(first, kPlatformP360))).userId,
              a.userId);

    // Another user with a taken nickname: code 30; with a new nickname it goes through.
    RequestIdentity second = identity("kq-9", "");
    second.nickname = "海盗";
    EXPECT_EQ(expectFailure(send(SUB_GP_LOGON_METHOD, buildLogonMethodRequest(second, kPlatformKQ))).code,
              30);
    second.nickname = "海盗2";
    const LogonSuccess b =
        expectSuccess(send(SUB_GP_LOGON_METHOD, buildLogonMethodRequest(second, kPlatformKQ)));
    EXPECT_NE(b.userId, a.userId);
    // The same identifier on another platform is another player.
    first.nickname = "海盗";
    // The failure is the proof here. If the platform were ignored, "p360-1" would be found and
    // logged in; instead the service tries to create a new player, whose nickname is already in
    // use, and answers 30.
    EXPECT_EQ(expectFailure(send(SUB_GP_LOGON_METHOD, buildLogonMethodRequest(first, kPlatformKQ))).code, 30);

    // The identifier and nickname in this request have just logged in on another platform, so the
    // platform number 9 is what gets it refused.
    EXPECT_EQ(expectFailure(send(SUB_GP_LOGON_METHOD, buildLogonMethodRequest(second, 9))).code, 1);
}

TEST_F(LoginServiceTest, VisitorsAreNewAccountsWhoseAccountIsTheNickname) {
    // Both requests carry the same empty identity. Two different user IDs show that a visitor is
    // not looked up again from what the request says, but created anew.
    const LogonSuccess a =
        expectSuccess(send(SUB_GP_LOGON_VISITOR, buildLogonVisitorRequest(RequestIdentity{})));
    const LogonSuccess b =
        expectSuccess(send(SUB_GP_LOGON_VISITOR, buildLogonVisitorRequest(RequestIdentity{})));
    EXPECT_NE(a.userId, b.userId);
    EXPECT_EQ(a.account, a.nickname);
    EXPECT_FALSE(a.nickname.empty());
    EXPECT_EQ(a.score, 55);
    EXPECT_EQ(a.beans, 0) << "a visitor has no exchange";
}

TEST_F(LoginServiceTest, ALoginWhoseTokenTheStoreDidNotKeepFails) {
    // A second service on a database file whose accounts refuse a new dynamic password.
    const std::string path = tempDir() + "/refusing.db";
    // A file is needed because an in-memory SQLite database belongs to the connection that opened
    // it; the trigger below has to be added through a second connection to the same data.
    server::AccountStore fileStore;
    ASSERT_TRUE(fileStore.open(path));
    fileStore.setPasswordHashCost(server::PasswordHashCost::kMinimum);
    LoginService fileService(fileStore, service->config());
    const auto reg = buildRegisterAccountsRequest(identity("player01", "secret1"));
    expectSuccess(fileService.handle(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, reg.data(), reg.size()));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The trigger is created after the registration, so the account itself is stored normally.
    // From here on an update of the dynamic_password column is aborted, while other columns can
    // still be written.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE UPDATE OF dynamic_password ON accounts "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const auto login = buildLogonAccountsRequest(identity("player01", "secret1"));
    const LogonFailure f =
        expectFailure(fileService.handle(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, login.data(), login.size()));
    // The password was right, yet the login has to fail: a success reply would hand the client a
    // dynamic password that the store does not hold and that would match nowhere afterwards.
    EXPECT_EQ(f.code, LoginService::kFailureGeneric);
    EXPECT_FALSE(f.message.empty());
}

TEST_F(LoginServiceTest, AnAccountOfAnEarlierVersionLogsInAndIsRehashed) {
    const std::string path = tempDir() + "/old.db";
    server::AccountStore fileStore;
    ASSERT_TRUE(fileStore.open(path));
    fileStore.setPasswordHashCost(server::PasswordHashCost::kMinimum);
    LoginService fileService(fileStore, service->config());
    // Unlike the fixture's send, this takes the main command as well, because the test ends with
    // an avatar upload, and it talks to the service on the file rather than the in-memory one.
    auto sendTo = [&](uint16_t main, uint16_t sub, const std::vector<uint8_t>& req) {
        return fileService.handle(main, sub, req.data(), req.size());
    };
    const LogonSuccess reg = expectSuccess(sendTo(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS,
                                                  buildRegisterAccountsRequest(identity("player01", "x"))));
    // Turn the row into what an earlier version stored: the digest itself.
    const std::string digest = MD5Encrypt("secret1");
    // Runs one statement with one text parameter on a connection of its own and returns the first
    // column of the first row, or an empty string if there is no row, as for the UPDATE below.
    // Opening and closing the connection per call means the result is what is committed in the
    // file, and no lock is left behind to block the service's next write.
    auto column = [&](const char* sql, const std::string& param) {
        sqlite3* db = nullptr;
        std::string out;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_text(st, 1, param.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    };
    column("UPDATE accounts SET password_md5 = ?1 WHERE account = 'player01'", digest);
    const char* kStored = "SELECT password_md5 FROM accounts WHERE account = ?1";
    // Makes sure the row really holds the bare digest before the rest of the test relies on it;
    // otherwise a hash left from the registration would make the later checks meaningless.
    ASSERT_EQ(column(kStored, "player01"), digest);

    EXPECT_EQ(expectFailure(sendTo(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS,
                                   buildLogonAccountsRequest(identity("player01", "secret2"))))
                  .code,
              LoginService::kFailureBadLogin);
    // A failed login must leave the stored value alone. Rehashing before the comparison had
    // succeeded would replace the player's password with whatever was sent.
    EXPECT_EQ(column(kStored, "player01"), digest);
    expectSuccess(sendTo(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS,
                         buildLogonAccountsRequest(identity("player01", "secret1"))));
    // The successful login has turned the digest into the newer hash. The value is kept so that
    // the last check can tell whether a later login or upload rewrote it.
    const std::string rehashed = column(kStored, "player01");
    EXPECT_TRUE(server::isPasswordHash(rehashed)) << rehashed;
    // The new form serves the next login and the avatar upload alike.
    expectSuccess(sendTo(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS,
                         buildLogonAccountsRequest(identity("player01", "secret1"))));
    std::vector<uint8_t> rgba(9216, 1);
    // The upload carries the digest itself, not the stored hash, so the service has to verify it
    // against the hash just as a login does.
    const auto face = buildCustomFaceRequest(reg.userId, digest, rgba.data(), rgba.size(), kMachine);
    const auto out = sendTo(MDM_GP_USER_SERVICE, SUB_GP_CUSTOM_FACE_INFO, face);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].sub, 120);
    EXPECT_EQ(column(kStored, "player01"), rehashed) << "a hash is not hashed again";
}

TEST_F(LoginServiceTest, TooOldClientsGetOnlyTheUpdateNotice) {
    for (uint16_t sub :
         {SUB_GP_LOGON_ACCOUNTS, SUB_GP_REGISTER_ACCOUNTS, SUB_GP_LOGON_METHOD, SUB_GP_LOGON_VISITOR}) {
        // The buffer is zero apart from the three bytes set below and long enough that its length
        // is not what stops it. The version sits at the same place in the four kinds of request,
        // so one buffer serves them all.
        std::vector<uint8_t> req(400, 0);
        req[2] = 1;
        req[4] = 0x06, req[5] = 0x06; // 0x0606
        const auto out = send(sub, req);
        // One packet with an empty payload: neither a failure code nor a room list may come with
        // the notice, and the zeroed account fields must not be examined first.
        ASSERT_EQ(out.size(), 1u) << sub;
        EXPECT_EQ(out[0].main, 100);
        EXPECT_EQ(out[0].sub, 200);
        EXPECT_TRUE(out[0].payload.empty());
    }
}

TEST_F(LoginServiceTest, ShortRequestsAreRefusedWithoutReadingPastThem) {
    const auto full = buildRegisterAccountsRequest(identity("player01", "pw1234"));
    struct Case {
        uint16_t sub;
        size_t size;
    };
    // The same registration bytes are cut to different lengths and sent under four logon commands.
    // Six bytes still cover the version field, which ends at byte 5, so those requests pass the
    // version check and must be refused for their length with code 1.
    for (Case c : {Case{2, 0}, Case{2, 6}, Case{2, 226}, Case{3, 293}, Case{4, 260}, Case{5, 6}}) {
        // Exactly `size` bytes in a buffer of their own, so that a read past them is caught by the
        // sanitizers.
        std::vector<uint8_t> req(full.begin(), full.begin() + static_cast<long>(c.size));
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.size ? c.size : 1]);
        std::copy(req.begin(), req.end(), exact.get());
        // An empty request is passed as a null pointer with size 0, so the size has to be looked
        // at before the data.
        const auto out = service->handle(100, c.sub, c.size ? exact.get() : nullptr, c.size);
        EXPECT_EQ(expectFailure(out).code, 1) << "sub " << c.sub << ", " << c.size << " bytes";
    }
    EXPECT_FALSE(store.findByAccount("player01"));
    // An unknown command gets no packet at all, not a failure reply. The first call has a known
    // main command with an unknown sub, the second an unknown main command; the bytes are a
    // complete registration in both.
    EXPECT_TRUE(service->handle(100, 77, full.data(), full.size()).empty());
    EXPECT_TRUE(service->handle(55, 2, full.data(), full.size()).empty());
}

TEST_F(LoginServiceTest, TheRoomListCarriesTheConfiguredRooms) {
    const auto out = send(SUB_GP_LOGON_VISITOR, buildLogonVisitorRequest(RequestIdentity{}));
    ASSERT_EQ(out.size(), 3u);
    const auto rooms = readRoomList(out[1].payload.data(), out[1].payload.size());
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(out[1].payload.size(), 2 * 176u);
    // Just the low byte is compared: 2 for the room configured as locked, 0 for the other.
    EXPECT_EQ(rooms[0].wServerFlags & 0xFF, 2);
    EXPECT_EQ(rooms[0].wServerType, 9);
    EXPECT_EQ(rooms[0].wServerGrade, 3);
    EXPECT_EQ(rooms[0].wServerPort, 8500);
    EXPECT_EQ(rooms[0].lFirstFigure, 10);
    EXPECT_EQ(rooms[0].lSecondFigure, 1000);
    EXPECT_EQ(rooms[0].dwServerRule, 0x200000u);
    // The record keeps the two counts apart, and here their sum is checked: 4 online and 2 android
    // give 6. The offsets test reads them one by one.
    EXPECT_EQ(rooms[0].dwOnLineCount + rooms[0].dwAndroidCount, 6u);
    EXPECT_EQ(roomHostAddress(rooms[0]), "127.0.0.1");
    EXPECT_EQ(rooms[1].wServerFlags & 0xFF, 0);
    EXPECT_EQ(roomHostAddress(rooms[1]), "game.local");
}

TEST_F(LoginServiceTest, CustomFaceUploadsNeedTheAccountsDigest) {
    const LogonSuccess acc = expectSuccess(
        send(SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(identity("facer01", "pw1234"))));
    RequestIdentity kq = identity("kq-face", "");
    kq.nickname = "kqface";
    const LogonSuccess method =
        expectSuccess(send(SUB_GP_LOGON_METHOD, buildLogonMethodRequest(kq, kPlatformKQ)));
    const LogonSuccess visitor =
        expectSuccess(send(SUB_GP_LOGON_VISITOR, buildLogonVisitorRequest(RequestIdentity{})));

    std::vector<uint8_t> rgba(9216, 0x42);
    struct Case {
        uint32_t userId;
        std::string digest;
        uint16_t sub;
    };
    // The visitor logged in with an empty identity, so neither a digest nor the machine ID of the
    // upload speaks for him. The last row uses a user ID that was not handed out in this test.
    const Case cases[] = {
        {acc.userId, MD5Encrypt("pw1234"), 120},
        {acc.userId, MD5Encrypt("wrong1"), 501},
        // His machine proves a platform player, whatever digest he sends.
        {method.userId, kMethodPassword, 120},
        {method.userId, MD5Encrypt("pw1234"), 120},
        {visitor.userId, "", 501},
        {424242, MD5Encrypt("pw1234"), 501},
    };
    for (const Case& c : cases) {
        const auto req = buildCustomFaceRequest(c.userId, c.digest, rgba.data(), rgba.size(), kMachine);
        const auto out =
            service->handle(MDM_GP_USER_SERVICE, SUB_GP_CUSTOM_FACE_INFO, req.data(), req.size());
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].main, 3);
        EXPECT_EQ(out[0].sub, c.sub) << c.userId;
    }
    auto stored = store.loadCustomFace(acc.userId, 1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 9216u);
    // The upload was 0x42 throughout, but the fourth byte of the first pixel comes back as 255:
    // the store holds the picture with opaque alpha.
    EXPECT_EQ((*stored)[3], 255);
    // A truncated upload stores nothing.
    const auto req =
        buildCustomFaceRequest(acc.userId, MD5Encrypt("pw1234"), rgba.data(), rgba.size(), kMachine);
    const auto out = service->handle(3, 123, req.data(), req.size() - 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].sub, 501);
    // Still 1, the number the accepted upload received; neither the upload with the wrong digest
    // nor the truncated one has moved it.
    EXPECT_EQ(store.findById(acc.userId)->customFaceId, 1);
}

// The replies as the service writes them, field by field at the offsets the client reads: the layout is
// stated here in numbers, apart from the record tables both sides use.
uint64_t le(const std::vector<uint8_t>& p, size_t at, size_t n) {
    // Puts n little-endian bytes together: 0x34 0x21 gives 0x2134, which is 8500. n may be at most
    // 8, the width of the result. Reading with at() makes a payload that is too short throw, so
    // the test fails instead of reading past the end.
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(p.at(at + i)) << (8 * i);
    return v;
}
// Clamps the length to what is left of the payload, so a generous maximum such as 200 is fine for
// the last field. The start must lie within the payload, since the subtraction is unsigned and
// would wrap.
std::string textAt(const std::vector<uint8_t>& p, size_t at, size_t bytes) {
    return QVConverUnicodeBytesToUtf8(p.data() + at, std::min(bytes, p.size() - at));
}

TEST_F(LoginServiceTest, RepliesAreLaidOutAtTheOffsetsTheClientReads) {
    RequestIdentity id = identity("layout01", "pw1234");
    id.gender = 1;
    auto out = send(SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(id));
    ASSERT_EQ(out.size(), 3u);
    const std::vector<uint8_t>& s = out[0].payload;
    const auto account = store.findByAccount("layout01");
    ASSERT_TRUE(account);
    // The fixed part is 186 bytes; the nickname follows with its terminator, two bytes per
    // character: 8 letters and a zero make 18, so 204 in all.
    ASSERT_EQ(s.size(), 186u + 2 * (8 + 1));
    EXPECT_EQ(le(s, 0, 2), account->faceId);
    EXPECT_EQ(le(s, 2, 1), 1u);
    EXPECT_EQ(le(s, 3, 2), account->customFaceId);
    EXPECT_EQ(le(s, 5, 2), 0u);
    EXPECT_EQ(le(s, 7, 4), account->userId);
    EXPECT_EQ(le(s, 11, 4), account->userId); // the game ID
    EXPECT_EQ(le(s, 15, 8), 0u);
    EXPECT_EQ(textAt(s, 23, 64), "layout01");
    // The field's 66 bytes are 32 characters and a terminator at two bytes each. It begins at 87,
    // right after the 64 bytes of the account at 23, and ends at 153, where the score starts.
    EXPECT_TRUE(store.dynamicPasswordMatches(account->userId, textAt(s, 87, 66)));
    EXPECT_EQ(le(s, 153, 8), 777u);
    EXPECT_EQ(le(s, 161, 8), 0u);
    EXPECT_EQ(le(s, 169, 8), 0u);
    EXPECT_EQ(le(s, 177, 8), 0x4029000000000000u); // 12.5 beans, a new account's, as an IEEE double
    EXPECT_EQ(le(s, 185, 1), 0u);
    EXPECT_EQ(textAt(s, 186, 18), "layout01");
    EXPECT_EQ(le(s, 202, 2), 0u) << "the account is zero-terminated";

    const std::vector<uint8_t>& r = out[1].payload;
    ASSERT_EQ(r.size(), 2 * 176u);
    EXPECT_EQ(le(r, 0, 8), 0u);
    EXPECT_EQ(le(r, 8, 2), 2u);
    EXPECT_EQ(le(r, 10, 2), 9u);
    EXPECT_EQ(le(r, 12, 2), 3u);
    EXPECT_EQ(le(r, 14, 2), 8500u);
    // The second figure comes before the first in the record, which is easy to swap: 1000 at
    // offset 16, then 10 at offset 24.
    EXPECT_EQ(le(r, 16, 8), 1000u);
    EXPECT_EQ(le(r, 24, 8), 10u);
    EXPECT_EQ(le(r, 32, 4), 0x200000u);
    EXPECT_EQ(le(r, 36, 4), 4u);
    EXPECT_EQ(le(r, 40, 4), 2u);
    EXPECT_EQ(le(r, 44, 4), 0u);
    EXPECT_EQ(textAt(r, 48, 128), "127.0.0.1");
    // The second record starts at 176 and its host 48 bytes into that, as in the first; 48 + 128 =
    // 176 closes the record.
    EXPECT_EQ(textAt(r, 176 + 48, 128), "game.local");

    // The references s and r point into the packets held by out, so they must not be used once out
    // is assigned again. The same goes for f after the next assignment.
    out = send(SUB_GP_LOGON_ACCOUNTS, buildLogonAccountsRequest(identity("layout01", "wrong1")));
    ASSERT_EQ(out.size(), 1u);
    const std::vector<uint8_t>& f = out[0].payload;
    EXPECT_EQ(le(f, 0, 4), static_cast<uint64_t>(LoginService::kFailureBadLogin));
    EXPECT_EQ(textAt(f, 4, f.size() - 4), "帐号不存在或者密码输入有误");
    EXPECT_EQ(le(f, f.size() - 2, 2), 0u);

    // The avatar upload's answers: the faces (sub 120), or a code and a message (sub 501).
    std::vector<uint8_t> rgba(9216, 0x42);
    auto face =
        buildCustomFaceRequest(account->userId, MD5Encrypt("pw1234"), rgba.data(), rgba.size(), kMachine);
    out = service->handle(MDM_GP_USER_SERVICE, SUB_GP_CUSTOM_FACE_INFO, face.data(), face.size());
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].sub, 120);
    ASSERT_EQ(out[0].payload.size(), 4u);
    EXPECT_EQ(le(out[0].payload, 0, 2), account->faceId);
    // This is the account's first custom face, hence number 1.
    EXPECT_EQ(le(out[0].payload, 2, 2), 1u);
    face = buildCustomFaceRequest(account->userId, MD5Encrypt("wrong1"), rgba.data(), rgba.size(), kMachine);
    out = service->handle(MDM_GP_USER_SERVICE, SUB_GP_CUSTOM_FACE_INFO, face.data(), face.size());
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].sub, 501);
    EXPECT_EQ(le(out[0].payload, 0, 4), 1u);
    EXPECT_EQ(textAt(out[0].payload, 4, out[0].payload.size() - 4), "帐号或密码错误，头像未保存");
}

TEST(ServerSettingsTest, FileWithRoomsCommentsAndBadLines) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/fishcfg-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string file = dir + "/server.conf";
    // The stream is a temporary that is closed at the end of this statement, so the text is in the
    // file before loadFile opens it.
    std::ofstream(file) << "# reference setup\n"
                           "login_port = 9400   # comment\n"
                           "database = data/accounts.db\n"
                           "room = host=127.0.0.1 port=8500 grade=2 locked=1 first=5 second=50\n"
                           "room = port=8501\n"
                           "room = port=0\n"
                           "room = host=x port=8502 colour=red\n"
                           "method_login_password = lowercase0123456789abcdef0123456\n"
                           "min_client_version = 0x0607\n"
                           "password_hash_cost = minimum\n"
                           "max_connections_per_peer = 8\n"
                           "game_tick = 30\n"
                           "garbage line\n";
    server::ServerSettings s;
    // False reports that some lines were refused; the good lines before and after them still take
    // effect, as the checks below show.
    EXPECT_FALSE(s.loadFile(file));
    EXPECT_EQ(s.loginPort, 9400);
    // A relative database path is taken from the directory of the settings file, not from the
    // working directory.
    EXPECT_EQ(s.database, dir + "/data/accounts.db");
    // Four room lines, two rooms: port 0 and an unknown key each discard their whole line, so no
    // half-configured room on port 8502 appears.
    ASSERT_EQ(s.login.rooms.size(), 2u);
    EXPECT_EQ(s.login.rooms[0].grade, 2);
    EXPECT_TRUE(s.login.rooms[0].locked);
    EXPECT_EQ(s.login.rooms[0].firstFigure, 5);
    EXPECT_EQ(s.login.rooms[1].port, 8501);
    EXPECT_EQ(s.login.rooms[1].host, "127.0.0.1");
    EXPECT_EQ(s.login.minClientVersion, 0x0607);
    // The refused value has 32 characters, so its length is right and its content is what rules it
    // out.
    EXPECT_EQ(s.login.methodLoginPassword, "6D9DBFC0C375DBB89D05E13E44207706")
        << "a rejected value keeps the default";
    EXPECT_EQ(s.passwordHashCost, server::PasswordHashCost::kMinimum);
    EXPECT_EQ(s.maxConnectionsPerPeer, 8u);
    EXPECT_EQ(server::ServerSettings().passwordHashCost, server::PasswordHashCost::kInteractive);
    EXPECT_EQ(server::ServerSettings().maxConnectionsPerPeer,
              server::PacketServer::kDefaultMaxConnectionsPerPeer)
        << "the settings' default is the packet server's own";
    EXPECT_FALSE(server::ServerSettings().set("password_hash_cost", "none"));
    // Two rooms, the lowercase password, the unknown key and the line without '='.
    ASSERT_EQ(s.errors.size(), 5u);
    // A match at position 0 means that the message begins with the file's path and a colon.
    for (const auto& e : s.errors)
        EXPECT_EQ(e.rfind(file + ":", 0), 0u) << e;
    EXPECT_NE(s.errors[3].find("unknown key \"game_tick\""), std::string::npos) << s.errors[3];
    EXPECT_EQ(s.errors[2].find("lowercase"), std::string::npos) << "the refused password is not shown";
    std::filesystem::remove_all(dir);
}

TEST(ServerSettingsTest, LogLevelTakesTheClientsFourNames) {
    EXPECT_EQ(server::ServerSettings().logLevel, eng::Info);
    const struct {
        const char* value;
        bool ok;
        eng::LogLevel level;
    } cases[] = {{"error", true, eng::Error}, {"warn", true, eng::Warn},   {"info", true, eng::Info},
                 {"debug", true, eng::Debug}, {"trace", false, eng::Info}, {"DEBUG", false, eng::Info},
                 {"", false, eng::Info}};
    for (const auto& c : cases) {
        // A fresh object per row, so that a refused name is seen to leave the default Info and not
        // the level of the row before. The names are case-sensitive: "DEBUG" is refused.
        server::ServerSettings s;
        EXPECT_EQ(s.set("log_level", c.value), c.ok) << c.value;
        EXPECT_EQ(s.logLevel, c.level) << c.value;
    }
}

// --- level info and score query (main 3) ---

std::vector<uint8_t> levelRequest(uint32_t userId, const std::string& digest) {
    return wire::write(roommsg::kLevelInfoRequest, roommsg::LevelInfoRequest{userId, digest, kMachine});
}

TEST_F(LoginServiceTest, LevelInfoNeedsTheDigestAndPaysEachLevelOnce) {
    const LogonSuccess acc = expectSuccess(
        send(SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(identity("leveler1", "pw1234"))));
    auto ask = [&](const std::string& digest) {
        const auto req = levelRequest(acc.userId, digest);
        return service->handle(MDM_GP_USER_SERVICE, 300, req.data(), req.size());
    };
    // A wrong digest, an unknown user and a short request are refused and change nothing.
    for (const auto& out : {ask(MD5Encrypt("wrong1")),
                            [&] {
                                const auto req = levelRequest(999999, MD5Encrypt("pw1234"));
                                return service->handle(3, 300, req.data(), req.size());
                            }(),
                            [&] {
                                const auto req = levelRequest(acc.userId, MD5Encrypt("pw1234"));
                                return service->handle(3, 300, req.data(), req.size() - 1);
                            }()}) {
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].sub, 501);
    }

    // One query after adding experience. "needed" is the total at which the next level starts, not
    // what is still missing: it stays 100 with 99 points collected.
    struct Step {
        uint32_t addExperience;
        bool notice;
        uint16_t level;
        uint32_t needed;
        int64_t nextReward, score;
    };
    // 777 coins to start; level L starts at 100 L^2 and pays 1000 L.
    const Step steps[] = {
        {0, false, 0, 100, 1000, 777},    {99, false, 0, 100, 1000, 777},
        {1, true, 1, 400, 2000, 1777},    {0, false, 1, 400, 2000, 1777}, // asked again: paid once
        {800, true, 3, 1600, 4000, 6777},                                 // two levels at once: 2000 + 3000
    };
    for (const Step& st : steps) {
        ASSERT_TRUE(store.addExperience(acc.userId, st.addExperience));
        const auto out = ask(MD5Encrypt("pw1234"));
        // Crossing a level puts a notice in front of the level info, so the info is the last
        // packet in either case.
        ASSERT_EQ(out.size(), st.notice ? 2u : 1u) << st.level;
        if (st.notice) {
            EXPECT_EQ(out[0].sub, 302);
            EXPECT_EQ(static_cast<int64_t>(le(out[0].payload, 0, 8)), st.score);
            EXPECT_NE(textAt(out[0].payload, 16, 200).find(std::to_string(st.level)), std::string::npos);
        }
        const OutPacket& info = out.back();
        EXPECT_EQ(info.main, 3);
        EXPECT_EQ(info.sub, 301);
        ASSERT_EQ(info.payload.size(), 26u);
        EXPECT_EQ(le(info.payload, 0, 2), st.level);
        EXPECT_EQ(le(info.payload, 6, 4), st.needed);
        EXPECT_EQ(static_cast<int64_t>(le(info.payload, 10, 8)), st.nextReward);
        // The query itself settles the level, so the reward must already be in the store when the
        // reply is out.
        EXPECT_EQ(store.findById(acc.userId)->score, st.score);
    }
}

TEST_F(LoginServiceTest, TheTopLevelHasNoNextRewardAndExperienceStopsAtThirtyTwoBits) {
    const LogonSuccess acc = expectSuccess(
        send(SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(identity("leveler2", "pw1234"))));
    ASSERT_TRUE(store.addExperience(acc.userId, UINT32_MAX));
    // The second addition would wrap to 4294967294 in 32 bits; the total has to stay at the
    // maximum instead.
    ASSERT_TRUE(store.addExperience(acc.userId, UINT32_MAX));
    const auto req = levelRequest(acc.userId, MD5Encrypt("pw1234"));
    const auto out = service->handle(3, 300, req.data(), req.size());
    ASSERT_EQ(out.size(), 2u);
    // By the formula this much experience would reach far beyond level 60, so the level is capped
    // there.
    EXPECT_EQ(le(out[1].payload, 0, 2), 60u);
    EXPECT_EQ(le(out[1].payload, 2, 4), UINT32_MAX);
    EXPECT_EQ(le(out[1].payload, 10, 8), 0u);
    // The levels from 1 to 60 are paid in one go: 60 * 61 / 2 = 1830, times 1000, plus the
    // starting 777, makes 1830777.
    EXPECT_EQ(store.findById(acc.userId)->score, 777 + 1000 * (60 * 61 / 2));
    EXPECT_FALSE(store.addExperience(424242, 5)) << "no experience for an unknown user";
}

TEST_F(LoginServiceTest, AnUpgradeWhoseRewardCannotBeCreditedChangesNothing) {
    const LogonSuccess acc = expectSuccess(
        send(SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(identity("leveler3", "pw1234"))));
    // Leaves room for 10 more coins, while level 1, reached with the 100 points below, pays 1000.
    // The credit would overflow, so the settlement must fail as a whole.
    ASSERT_TRUE(store.setWealth(acc.userId, INT64_MAX - 10, 0, 0, 0));
    ASSERT_TRUE(store.addExperience(acc.userId, 100));
    EXPECT_FALSE(store.settleLevel(acc.userId));
    EXPECT_EQ(store.findById(acc.userId)->score, INT64_MAX - 10);
    // With the score back at 0 the reward fits, and the second settlement finds the level still
    // due.
    ASSERT_TRUE(store.setWealth(acc.userId, 0, 0, 0, 0));
    const auto settled = store.settleLevel(acc.userId);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->level, 1);
    EXPECT_EQ(settled->rewarded, 1000) << "the failed settlement left the level unpaid";
}

TEST_F(LoginServiceTest, ScoreQueriesAnswerTheStoredFiguresOrNothingValid) {
    const LogonSuccess acc = expectSuccess(
        send(SUB_GP_REGISTER_ACCOUNTS, buildRegisterAccountsRequest(identity("scorer01", "pw1234"))));
    // The score needs more than 32 bits, so a field cut to that width would show up.
    ASSERT_TRUE(store.setWealth(acc.userId, 1234567890123, 42, 0, 12.5));
    struct Case {
        uint32_t userId;
        size_t cut;
        uint8_t valid;
    };
    // A known user, an unknown one, and a request one byte short. The latter two still get a reply
    // of full size, with the first byte 0.
    for (const Case c : {Case{acc.userId, 0, 1}, Case{424242, 0, 0}, Case{acc.userId, 1, 0}}) {
        auto req = wire::write(roommsg::kScoreQueryRequest, roommsg::ScoreQueryRequest{c.userId, kMachine});
        const auto out = service->handle(3, 327, req.data(), req.size() - c.cut);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].main, 3);
        EXPECT_EQ(out[0].sub, 328);
        ASSERT_EQ(out[0].payload.size(), 25u);
        EXPECT_EQ(out[0].payload[0], c.valid) << c.userId;
        if (!c.valid) continue;
        EXPECT_EQ(static_cast<int64_t>(le(out[0].payload, 1, 8)), 1234567890123);
        EXPECT_EQ(le(out[0].payload, 9, 8), 42u);
        double beans;
        // Copied bytewise because offset 17 is not aligned for a double. The 25 bytes are the
        // flag, then three fields of 8 at 1, 9 and 17.
        std::memcpy(&beans, out[0].payload.data() + 17, 8);
        EXPECT_DOUBLE_EQ(beans, 12.5);
    }
}

} // namespace
