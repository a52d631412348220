#include "server/login/LoginService.h"

#include <openssl/rand.h>

#include <cstdio>

#include "server/login/PasswordHash.h"
#include "server/login/WireRecord.h"

namespace server {
namespace {

constexpr uint16_t MDM_GP_LOGON = 100;
constexpr uint16_t MDM_GP_SERVER_LIST = 101;
constexpr uint16_t MDM_GP_USER_SERVICE = 3;

constexpr size_t kLogonAccountsSize = 227;
constexpr size_t kRegisterAccountsSize = 294;
constexpr size_t kLogonMethodSize = 261;
constexpr size_t kLogonVisitorSize = 7;
constexpr size_t kCustomFaceSize = 9352;
constexpr size_t kGameServerSize = 176;
constexpr size_t kMaxPayload = 16384 - 8;

// Characters as the client's input check counts them.
size_t countUnits(const std::string& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        if (static_cast<uint8_t>(s[i]) >= 0x80) {
            n += 2;
            i += 3;
        } else {
            n += 1;
            i += 1;
        }
    }
    return n;
}

// The dynamic password stands in for the account's password on the game servers, so it comes from the
// system's cryptographic generator: a seeded Mersenne Twister can be predicted from a few outputs.
// Empty when the generator fails; the caller must not hand out a guessable token instead.
std::string randomToken() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string s(32, '0');
    for (size_t i = 0; i < sizeof bytes; ++i) {
        s[2 * i] = hex[bytes[i] >> 4];
        s[2 * i + 1] = hex[bytes[i] & 15];
    }
    return s;
}

} // namespace

bool isDigestText(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

LoginService::LoginService(AccountStore& store, LoginServiceConfig config)
    : _store(store), _config(std::move(config)) {}

std::vector<OutPacket> LoginService::handle(uint16_t main, uint16_t sub, const uint8_t* p, size_t n) {
    if (main == MDM_GP_LOGON) {
        // Every login request starts with the module ID, 1, the version word and the device type.
        if (!p || n < kLogonVisitorSize) return failure(kFailureGeneric, "请求数据错误");
        if (RecordReader(p, n).u16(4) < _config.minClientVersion) return {OutPacket{MDM_GP_LOGON, 200, {}}};
        switch (sub) {
        case 2:
            return accountLogin(p, n);
        case 3:
            return registerAccount(p, n);
        case 4:
            return methodLogin(p, n);
        case 5:
            return visitorLogin(p, n);
        default:
            return {};
        }
    }
    if (main == MDM_GP_USER_SERVICE && sub == 123) return customFace(p, n);
    return {};
}

std::vector<OutPacket> LoginService::failure(int32_t code, const std::string& message) {
    RecordWriter w(4);
    w.u32(0, static_cast<uint32_t>(code));
    w.appendText(message);
    return {OutPacket{MDM_GP_LOGON, 101, w.take()}};
}

bool LoginService::passwordMatches(const AccountRecord& a, const std::string& digest) {
    switch (a.kind) {
    case AccountRecord::kAccount:
        return _store.checkPassword(a, digest);
    case AccountRecord::kMethod:
        // Compared in a time that does not depend on where the texts first differ, so that the answer
        // time does not tell a remote guesser how much of the shared password was right.
        return !_config.methodLoginPassword.empty() && sameSecret(digest, _config.methodLoginPassword);
    default:
        return false;
    }
}

std::vector<OutPacket> LoginService::accountLogin(const uint8_t* p, size_t n) {
    if (n < kLogonAccountsSize) return failure(kFailureGeneric, "请求数据错误");
    RecordReader r(p, n);
    const std::string digest = r.text(7, 33);
    const std::string account = r.text(73, 32);
    auto record = _store.findByAccount(account);
    // One answer, in about the same time, for an unknown account and a wrong password: nothing tells
    // which accounts exist.
    if (!(record ? passwordMatches(*record, digest) : _store.checkNoPassword(digest)))
        return failure(kFailureBadLogin, "帐号不存在或者密码输入有误");
    return success(*record);
}

std::vector<OutPacket> LoginService::registerAccount(const uint8_t* p, size_t n) {
    if (n < kRegisterAccountsSize) return failure(kFailureGeneric, "请求数据错误");
    RecordReader r(p, n);
    AccountRecord a;
    a.kind = AccountRecord::kAccount;
    a.passwordMd5 = r.text(7, 33);
    a.faceId = r.u16(73);
    a.gender = r.u8(75) ? 1 : 0;
    a.account = r.text(76, 32);
    a.nickname = r.text(140, 32);
    a.score = _config.newAccountScore;
    const size_t units = countUnits(a.account);
    if (units < 6 || units > 32 || a.account.find(' ') != std::string::npos)
        return failure(kFailureGeneric, "帐号须为6-32位且不能有空格");
    if (!isDigestText(a.passwordMd5)) return failure(kFailureGeneric, "密码格式错误");
    if (a.nickname.empty()) a.nickname = a.account;
    switch (_store.create(a)) {
    case AccountStore::Result::kOk:
        return success(a);
    case AccountStore::Result::kAccountTaken:
        return failure(kFailureAccountTaken, "该帐号已被注册，请换一个帐号");
    case AccountStore::Result::kNicknameTaken:
        return failure(kFailureNicknameTaken, "该昵称已被注册，请换一个昵称");
    default:
        return failure(kFailureGeneric, "注册失败，请稍后再试");
    }
}

std::vector<OutPacket> LoginService::methodLogin(const uint8_t* p, size_t n) {
    if (n < kLogonMethodSize) return failure(kFailureGeneric, "请求数据错误");
    RecordReader r(p, n);
    const uint8_t gender = r.u8(7);
    const uint8_t platform = r.u8(8);
    const std::string user = r.text(9, 33);
    const std::string nickname = r.text(75, 32);
    if (platform != 2 && platform != 6 && platform != 7) return failure(kFailureGeneric, "不支持的登录方式");
    if (user.empty()) return failure(kFailureBadLogin, "第三方帐号无效");
    if (auto existing = _store.findByPlatform(platform, user)) return success(*existing);

    AccountRecord a;
    a.kind = AccountRecord::kMethod;
    a.platform = platform;
    a.platformUser = user;
    a.nickname = nickname;
    a.gender = gender ? 1 : 0;
    a.score = _config.newAccountScore;
    if (a.nickname.empty()) return failure(kFailureNicknameTaken, "昵称不能为空");
    switch (_store.create(a)) {
    case AccountStore::Result::kOk:
        return success(a);
    case AccountStore::Result::kNicknameTaken:
        return failure(kFailureNicknameTaken, "该昵称已被注册，请换一个昵称");
    default:
        // Two first logins of one platform user at once: the other one created the account.
        if (auto existing = _store.findByPlatform(platform, user)) return success(*existing);
        return failure(kFailureGeneric, "登录失败，请稍后再试");
    }
}

std::vector<OutPacket> LoginService::visitorLogin(const uint8_t*, size_t) {
    auto v = _store.createVisitor(_config.visitorScore);
    if (!v) return failure(kFailureGeneric, "游客登录失败，请稍后再试");
    return success(*v);
}

std::vector<OutPacket> LoginService::success(AccountRecord& a) {
    // A token the store did not keep would be refused by the game servers after a login that looked fine.
    a.dynamicPassword = randomToken();
    if (a.dynamicPassword.empty() || !_store.setDynamicPassword(a.userId, a.dynamicPassword)) {
        std::fprintf(stderr, "login: no dynamic password stored for user %u\n", a.userId);
        return failure(kFailureGeneric, "登录失败，请稍后再试");
    }

    RecordWriter w(186);
    w.u16(0, a.faceId);
    w.u8(2, a.gender);
    w.u16(3, a.customFaceId);
    w.u32(7, a.userId);
    w.u32(11, _config.moduleId);
    w.text(23, 32, a.nickname);
    w.text(87, 33, a.dynamicPassword);
    w.i64(153, a.score);
    w.i64(161, a.ingots);
    w.i64(169, a.insure);
    w.f64(177, a.beans);
    w.u8(185, a.hasBankPassword ? 1 : 0);
    w.appendText(a.kind == AccountRecord::kAccount ? a.account : a.nickname);

    std::vector<OutPacket> out;
    out.push_back(OutPacket{MDM_GP_LOGON, 100, w.take()});
    out.push_back(OutPacket{MDM_GP_SERVER_LIST, 101, roomListPayload()});
    out.push_back(OutPacket{MDM_GP_SERVER_LIST, 200, {}});
    return out;
}

std::vector<uint8_t> LoginService::roomListPayload() const {
    // The client replaces its list on every room packet, so the whole list travels in one packet.
    size_t count = _config.rooms.size();
    if (count * kGameServerSize > kMaxPayload) {
        count = kMaxPayload / kGameServerSize;
        std::fprintf(stderr, "login: %zu rooms configured, only the first %zu fit the room list packet\n",
                     _config.rooms.size(), count);
    }
    RecordWriter w(count * kGameServerSize);
    for (size_t i = 0; i < count; ++i) {
        const RoomConfig& room = _config.rooms[i];
        const size_t at = i * kGameServerSize;
        w.u16(at + 8, room.locked ? 2 : 0);
        w.u16(at + 10, room.serverType);
        w.u16(at + 12, room.grade);
        w.u16(at + 14, room.port);
        w.i64(at + 16, room.secondFigure);
        w.i64(at + 24, room.firstFigure);
        w.u32(at + 32, room.serverRule);
        w.u32(at + 36, room.onlineCount);
        w.u32(at + 40, room.androidCount);
        w.text(at + 48, 64, room.host);
    }
    return w.take();
}

std::vector<OutPacket> LoginService::customFace(const uint8_t* p, size_t n) {
    auto refuse = [](const std::string& message) {
        RecordWriter w(4);
        w.u32(0, 1);
        w.appendText(message);
        return std::vector<OutPacket>{OutPacket{MDM_GP_USER_SERVICE, 501, w.take()}};
    };
    if (!p || n < kCustomFaceSize) return refuse("头像数据错误");
    RecordReader r(p, n);
    const uint32_t userId = r.u32(0);
    const std::string digest = r.text(4, 33);
    auto account = _store.findById(userId);
    if (!(account ? passwordMatches(*account, digest) : _store.checkNoPassword(digest)))
        return refuse("帐号或密码错误，头像未保存");
    std::vector<uint8_t> pixels(p + 136, p + kCustomFaceSize);
    auto id = _store.saveCustomFace(userId, pixels);
    if (!id) return refuse("头像保存失败");
    RecordWriter w(4);
    w.u16(0, account->faceId);
    w.u16(2, *id);
    return {OutPacket{MDM_GP_USER_SERVICE, 120, w.take()}};
}

} // namespace server
