#include "server/login/LoginService.h"

#include <openssl/rand.h>

#include <cstdio>

#include "base/Log.h"
#include "protocol/BankRecords.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/LobbyRecords.h"
#include "protocol/LoginRecords.h"
#include "protocol/PacketCodec.h"
#include "protocol/PersonDataRecords.h"
#include "protocol/RewardRecords.h"
#include "protocol/WireText.h"
#include "server/accounts/LevelTable.h"
#include "server/accounts/PasswordHash.h"

namespace server {

using namespace loginmsg;

namespace {

// The room a packet leaves for its content once the header is taken off; roomListPayload cuts its
// list to this.
constexpr size_t kMaxPayload = packet::kMaxPacketSize - packet::kHeaderSize;

// The request in the payload, or nullopt when it is too short or out of range.
template <class Table> auto readRequest(const Table& table, const uint8_t* p, size_t n) {
    // What the reader notes in here is discarded: the handlers learn only that the request could
    // not be read, and answer that in one way.
    wire::Drop drop;
    return wire::read(table, p, n, drop);
}

std::vector<OutPacket> operateFailure(const std::string& message) {
    return {outPacket(kOperateFailure, OperateReply{1, message})};
}

// Characters as the client's input check counts them.
size_t countUnits(const std::string& s) {
    // A byte of 0x80 or more is taken as the start of a three-byte UTF-8 character, as Chinese
    // ones are, and counts as two. "ab中" is 5 bytes and gives 1 + 1 + 2 = 4, and three Chinese
    // characters reach the account name's minimum of 6. The index may step past the end on a
    // cut-off character; the loop condition then stops it before another read.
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
    // Sixteen random bytes become 32 hex characters, high half first: the byte 0xA7 is written as
    // "A7".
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

LoginService::LoginService(AccountStore& store, LoginServiceConfig config)
    : _store(store), _config(std::move(config)) {}

bool LoginService::checksPassword(uint16_t main, uint16_t sub) {
    if (main == MDM_GP_LOGON) return sub == SUB_GP_LOGON_ACCOUNTS || sub == SUB_GP_REGISTER_ACCOUNTS;
    if (main != MDM_GP_USER_SERVICE) return false;
    switch (sub) {
    case SUB_GP_CUSTOM_FACE_INFO:
    case roommsg::SUB_GP_USER_LEVEL_INFO:
    case personmsg::SUB_GP_MODIFY_INDIVIDUAL:
    case personmsg::SUB_GP_MODIFY_LOGON_PASS:
    case personmsg::SUB_GP_MODIFY_INSURE_PASS:
    case bankmsg::SUB_GP_USER_ENABLE_INSURE:
    case bankmsg::SUB_GP_QUERY_INSURE_INFO:
    case bankmsg::SUB_GP_USER_TAKE_SCORE:
    case bankmsg::SUB_GP_USER_TRANSFER_SCORE:
    case rewardmsg::SUB_GP_CHECKIN_QUERY:
    case rewardmsg::SUB_GP_CHECKIN_DONE:
    case rewardmsg::SUB_GP_BASEENSURE_TAKE:
        return true;
    default:
        return false;
    }
}

std::vector<OutPacket> LoginService::handle(uint16_t main, uint16_t sub, const uint8_t* p, size_t n,
                                            const Proceed& proceed) {
    // Each request under the command its table names; the handlers read it through that table.
    if (main == MDM_GP_LOGON) {
        // Every login request starts with the module ID, 1, the version word and the device type.
        const auto head = readRequest(kLogonHead, p, n);
        if (!head) return failure(kFailureGeneric, "请求数据错误");
        if (head->plazaVersion < _config.minClientVersion)
            return {outPacket(kLogonUpdateNotice, wire::Empty{})};
        switch (sub) {
        case kLogonAccountsRequest.sub():
            return accountLogin(p, n, proceed);
        case kRegisterAccountsRequest.sub():
            return registerAccount(p, n, proceed);
        case kLogonMethodRequest.sub():
            return methodLogin(p, n);
        case kLogonVisitorRequest.sub():
            return visitorLogin(p, n);
        default:
            return {};
        }
    }
    if (main == MDM_GP_USER_SERVICE) {
        switch (sub) {
        case kCustomFaceRequest.sub():
            return customFace(p, n, proceed);
        case roommsg::kLevelInfoRequest.sub():
            return levelInfo(p, n, proceed);
        case roommsg::kScoreQueryGP.sub():
            return scoreQuery(p, n);
        case personmsg::kAlterIndividualRequest.sub():
            return alterIndividual(p, n, proceed);
        case personmsg::kAlterLoginPassRequest.sub():
            return alterLoginPass(p, n, proceed);
        case personmsg::kAlterBankPassRequest.sub():
            return alterBankPass(p, n, proceed);
        case bankmsg::kInsureEnableGP.sub():
        case bankmsg::kInsureSaveGP.sub():
        case bankmsg::kInsureTakeGP.sub():
        case bankmsg::kInsureTransferGP.sub():
        case bankmsg::kInsureQueryGP.sub():
        case bankmsg::kInsureUserQueryGP.sub():
            return bankRequest(sub, p, n, proceed);
        case exchangemsg::kExchangeParameterGP.sub():
            return exchangeParameter(p, n);
        case exchangemsg::kExchangeBeanGP.sub():
            return exchangeBean(p, n);
        case rewardmsg::kCheckinQueryRequest.sub():
            return checkinQuery(p, n);
        case rewardmsg::kCheckinDoneRequest.sub():
            return checkinDone(p, n);
        case rewardmsg::kBaseEnsureQuery.sub():
            return baseEnsureQuery(p, n);
        case rewardmsg::kBaseEnsureTakeRequest.sub():
            return baseEnsureTake(p, n);
        default:
            return {};
        }
    }
    return {};
}

std::vector<OutPacket> LoginService::failure(int32_t code, const std::string& message) {
    return {outPacket(kLogonFailure, LogonFailure{code, message})};
}

bool LoginService::passwordMatches(const AccountRecord& a, const std::string& digest) {
    switch (a.kind) {
    case AccountRecord::kAccount:
        return _store.checkPassword(a, digest);
    case AccountRecord::kMethod:
        // A platform player's client holds the shared method-login password where others hold their
        // digest: every client has it, so it proves nothing (see LoginServiceGuard.cpp).
    default:
        return false;
    }
}

std::vector<OutPacket> LoginService::accountLogin(const uint8_t* p, size_t n, const Proceed& proceed) {
    const auto req = readRequest(kLogonAccountsRequest, p, n);
    if (!req) return failure(kFailureGeneric, "请求数据错误");
    auto record = _store.findByAccount(req->account);
    // One answer, in about the same time, for an unknown account and a wrong password: nothing tells
    // which accounts exist.
    if (!(record ? passwordMatches(*record, req->passwordDigest)
                 : _store.checkNoPassword(req->passwordDigest)))
        return failure(kFailureBadLogin, "帐号不存在或者密码输入有误");
    // No dynamic password is issued to a connection that is gone.
    if (!proceeds(proceed)) return {};
    return success(*record, req->machineId);
}

std::vector<OutPacket> LoginService::registerAccount(const uint8_t* p, size_t n, const Proceed& proceed) {
    const auto req = readRequest(kRegisterAccountsRequest, p, n);
    if (!req) return failure(kFailureGeneric, "请求数据错误");
    AccountRecord a;
    a.kind = AccountRecord::kAccount;
    a.passwordMd5 = req->passwordDigest;
    a.faceId = req->faceId;
    a.gender = req->gender ? 1 : 0;
    a.account = req->account;
    a.nickname = req->nickname;
    a.score = _config.newAccountScore;
    a.beans = _config.newAccountBeans;
    const size_t units = countUnits(a.account);
    if (units < 6 || units > 32 || a.account.find(' ') != std::string::npos)
        return failure(kFailureGeneric, "帐号须为6-32位且不能有空格");
    if (!isDigestText(a.passwordMd5)) return failure(kFailureGeneric, "密码格式错误");
    if (a.nickname.empty()) a.nickname = a.account;
    switch (_store.create(a, proceed)) {
    case AccountStore::Result::kOk:
        return success(a, req->machineId);
    case AccountStore::Result::kAccountTaken:
        return failure(kFailureAccountTaken, "该帐号已被注册，请换一个帐号");
    case AccountStore::Result::kNicknameTaken:
        return failure(kFailureNicknameTaken, "该昵称已被注册，请换一个昵称");
    default:
        return failure(kFailureGeneric, "注册失败，请稍后再试");
    }
}

std::vector<OutPacket> LoginService::methodLogin(const uint8_t* p, size_t n) {
    const auto req = readRequest(kLogonMethodRequest, p, n);
    if (!req) return failure(kFailureGeneric, "请求数据错误");
    const uint8_t gender = req->gender;
    const uint8_t platform = req->platform;
    const std::string& user = req->user;
    const std::string& nickname = req->nickname;
    if (platform != kPlatformSina && platform != kPlatformP360 && platform != kPlatformKQ)
        return failure(kFailureGeneric, "不支持的登录方式");
    if (user.empty()) return failure(kFailureBadLogin, "第三方帐号无效");
    if (auto existing = _store.findByPlatform(platform, user)) return success(*existing, req->machineId);

    AccountRecord a;
    a.kind = AccountRecord::kMethod;
    a.platform = platform;
    a.platformUser = user;
    a.nickname = nickname;
    a.gender = gender ? 1 : 0;
    a.score = _config.newAccountScore;
    a.beans = _config.newAccountBeans;
    if (a.nickname.empty()) return failure(kFailureNicknameTaken, "昵称不能为空");
    switch (_store.create(a)) {
    case AccountStore::Result::kOk:
        return success(a, req->machineId);
    case AccountStore::Result::kNicknameTaken:
        return failure(kFailureNicknameTaken, "该昵称已被注册，请换一个昵称");
    default:
        // Two first logins of one platform user at once: the other one created the account.
        if (auto existing = _store.findByPlatform(platform, user)) return success(*existing, req->machineId);
        return failure(kFailureGeneric, "登录失败，请稍后再试");
    }
}

std::vector<OutPacket> LoginService::visitorLogin(const uint8_t* p, size_t n) {
    // The head alone (a client that sends no machine ID) makes a new visitor, as it always did.
    std::string machineId;
    if (n >= kLogonVisitorMachineRequest.size)
        if (const auto req = readRequest(kLogonVisitorMachineRequest, p, n)) machineId = req->machineId;
    auto v = _store.visitorOfMachine(machineId, _config.visitorScore);
    if (!v) return failure(kFailureGeneric, "游客登录失败，请稍后再试");
    return success(*v, machineId);
}

std::vector<OutPacket> LoginService::success(AccountRecord& a, const std::string& machineId) {
    // A token the store did not keep would be refused by the game servers after a login that looked fine.
    a.dynamicPassword = randomToken();
    if (a.dynamicPassword.empty() || !_store.setDynamicPassword(a.userId, a.dynamicPassword, machineId)) {
        eng::log(eng::Warn, "login", "no dynamic password stored for user %u", a.userId);
        return failure(kFailureGeneric, "登录失败，请稍后再试");
    }

    LogonSuccess reply;
    reply.faceId = a.faceId;
    reply.gender = static_cast<uint8_t>(a.gender);
    reply.customFaceId = a.customFaceId;
    reply.userId = a.userId;
    // The client keeps this word as the player's game ID (the personal data panel shows it, the bank's
    // gift by ID names a receiver with it); here a player's game ID is his user ID.
    reply.moduleId = a.userId;
    reply.nickname = a.nickname;
    reply.dynamicPassword = a.dynamicPassword;
    reply.score = a.score;
    reply.ingots = a.ingots;
    reply.insure = a.insure;
    reply.beans = a.beans;
    reply.bankEnabled = a.hasBankPassword ? 1 : 0;
    reply.account = a.kind == AccountRecord::kAccount ? a.account : a.nickname;

    std::vector<OutPacket> out;
    out.push_back(outPacket(kLogonSuccess, reply));
    out.push_back(outWritten(kGameServer, roomListPayload()));
    out.push_back(outPacket(kListFinish, wire::Empty{}));
    return out;
}

std::vector<uint8_t> LoginService::roomListPayload() const {
    // The client replaces its list on every room packet, so the whole list travels in one packet.
    size_t count = _config.rooms.size();
    // The division rounds down, so only whole records are sent. If 1000 bytes were free and a
    // record took 300, three would fit and a fourth would be left out. Rooms are dropped from the
    // end, so their order in the configuration decides which ones players still see.
    if (count * kGameServer.size > kMaxPayload) {
        count = kMaxPayload / kGameServer.size;
        eng::log(eng::Warn, "login", "%zu rooms configured, only the first %zu fit the room list packet",
                 _config.rooms.size(), count);
    }
    // The elements are value-initialised, so a field that the loop does not set goes out with its
    // default and not with leftover memory.
    std::vector<tagGameServer> rooms(count);
    for (size_t i = 0; i < count; ++i) {
        const RoomConfig& c = _config.rooms[i];
        tagGameServer& room = rooms[i];
        room.wServerFlags = c.locked ? 2 : 0;
        room.wServerType = c.serverType;
        room.wServerGrade = c.grade;
        room.wServerPort = c.port;
        room.lSecondFigure = c.secondFigure;
        room.lFirstFigure = c.firstFigure;
        room.dwServerRule = c.serverRule;
        room.dwOnLineCount = c.onlineCount;
        room.dwAndroidCount = c.androidCount;
        wire::textToUnits(c.host, room.szServerAddr, std::size(room.szServerAddr));
    }
    return wire::writeRun(kGameServer, rooms.data(), rooms.size());
}

std::vector<OutPacket> LoginService::customFace(const uint8_t* p, size_t n, const Proceed& proceed) {
    const auto req = readRequest(kCustomFaceRequest, p, n);
    if (!req) return operateFailure("头像数据错误");
    if (!loginAndMachine(req->userId, req->passwordDigest, req->machineId))
        return operateFailure("帐号或密码错误，头像未保存");
    if (!proceeds(proceed)) return {};
    const auto account = _store.findById(req->userId);
    if (!account) return operateFailure("头像保存失败");
    const std::vector<uint8_t> pixels(req->pixels.begin(), req->pixels.end());
    auto id = _store.saveCustomFace(req->userId, pixels);
    if (!id) return operateFailure("头像保存失败");
    return {outPacket(kUserFaceInfoReply, UserFaceInfoReply{account->faceId, *id})};
}

std::vector<OutPacket> LoginService::levelInfo(const uint8_t* p, size_t n, const Proceed& proceed) {
    const auto req = readRequest(roommsg::kLevelInfoRequest, p, n);
    if (!req) return operateFailure("请求数据错误");
    if (!loginAndMachine(req->userId, req->passwordDigest, req->machineId))
        return operateFailure("帐号或密码错误");
    if (!proceeds(proceed)) return {};
    const auto state = _store.settleLevel(req->userId);
    if (!state) return operateFailure("等级查询失败");
    std::vector<OutPacket> out;
    if (state->rewarded > 0)
        out.push_back(
            outPacket(lobbymsg::kLevelUpgradeGP,
                      lobbymsg::LevelUpgradeNotice{state->score, state->ingots,
                                                   levels::upgradeMessage(state->level, state->rewarded)}));
    out.push_back(outPacket(lobbymsg::kLevelInfoGP, levels::levelRecord(state->level, state->experience)));
    return out;
}

std::vector<OutPacket> LoginService::scoreQuery(const uint8_t* p, size_t n) {
    roommsg::ScoreQueryReply reply; // not valid: the client keeps its figures
    if (const auto req = readRequest(roommsg::kScoreQueryRequest, p, n))
        if (const auto account =
                machineMatches(req->userId, req->machineId) ? _store.findById(req->userId) : std::nullopt)
            reply = roommsg::ScoreQueryReply{1, account->score, account->ingots, account->beans};
    return {outPacket(roommsg::kScoreQueryResultGP, reply)};
}

} // namespace server
