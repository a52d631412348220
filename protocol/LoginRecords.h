// The records of the login server, each described once: the login and registration requests, the
// login replies, the room list and the avatar upload with its replies. The client builds the requests
// from its session and reads the replies; the reference login service reads the requests and builds the
// replies, both through the tables below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/RecordTable.h"

// One room of the room list. The session keeps it as it travels, the host address still in UTF-16.
struct tagGameServer {
    uint8_t cbReserved[8] = {};     // not read
    uint16_t wServerFlags = 0;      // value 2 in the low byte: the room asks for a password
    uint16_t wServerType = 0;       // copied into the session when the room is chosen
    uint16_t wServerGrade = 1;      // 1..6, picks the room's title picture
    uint16_t wServerPort = 0;       // game-server TCP port
    int64_t lSecondFigure = 0;      // second figure on the room button
    int64_t lFirstFigure = 0;       // first figure on the room button
    uint32_t dwServerRule = 0;      // room rule bits
    uint32_t dwOnLineCount = 0;     // first part of the player count
    uint32_t dwAndroidCount = 0;    // second part of the player count
    uint32_t dwReserved = 0;        // not read
    uint16_t szServerAddr[64] = {}; // game-server host address, zero-terminated
};
// Natural alignment gives the wire layout: a copy of the record is the record as it travelled.
static_assert(sizeof(tagGameServer) == 176 && offsetof(tagGameServer, szServerAddr) == 48);

namespace loginmsg {

// Commands of the login server.
constexpr uint16_t MDM_GP_LOGON = 100;
constexpr uint16_t SUB_GP_LOGON_ACCOUNTS = 2;
constexpr uint16_t SUB_GP_REGISTER_ACCOUNTS = 3;
constexpr uint16_t SUB_GP_LOGON_METHOD = 4;
constexpr uint16_t SUB_GP_LOGON_VISITOR = 5;
constexpr uint16_t SUB_GP_LOGON_SUCCESS = 100;
constexpr uint16_t SUB_GP_LOGON_FAILURE = 101;
constexpr uint16_t SUB_GP_UPDATE_NOTICE = 200;

constexpr uint16_t MDM_GP_SERVER_LIST = 101;
constexpr uint16_t SUB_GP_LIST_SERVER = 101;
constexpr uint16_t SUB_GP_LIST_FINISH = 200;

constexpr uint16_t MDM_GP_USER_SERVICE = 3;
constexpr uint16_t SUB_GP_USER_FACE_INFO = 120;
constexpr uint16_t SUB_GP_CUSTOM_FACE_INFO = 123;
constexpr uint16_t SUB_GP_OPERATE_SUCCESS = 500;
constexpr uint16_t SUB_GP_OPERATE_FAILURE = 501;

// Result code of LogonFailure: the nickname is already taken.
constexpr int32_t kFailureNicknameTaken = 30;

// Platforms of the method login.
constexpr uint8_t kPlatformSina = 2;
constexpr uint8_t kPlatformP360 = 6;
constexpr uint8_t kPlatformKQ = 7;

// Module ID sent until the first login reply tells the real one.
constexpr uint32_t kDefaultModuleId = 507;
constexpr uint16_t kPlazaVersion = 0x0607;
constexpr uint8_t kDeviceType = 64;

constexpr int kFaceSide = 48;
constexpr size_t kFacePixels = kFaceSide * kFaceSide;

// --- requests (main 100) ---

// The fields every login request starts with.
struct LogonHead {
    uint16_t moduleId = kDefaultModuleId; // the low 16 bits of the session's module ID
    uint16_t one = 1;
    uint16_t plazaVersion = kPlazaVersion;
    uint8_t deviceType = kDeviceType;
};
inline constexpr auto kLogonHead = wire::record<LogonHead>(
    "LogonHead", 7, wire::u16("moduleId", &LogonHead::moduleId, 0), wire::u16("one", &LogonHead::one, 2),
    wire::u16("plazaVersion", &LogonHead::plazaVersion, 4),
    wire::u8("deviceType", &LogonHead::deviceType, 6));

struct LogonAccountsRequest {
    LogonHead head;
    std::string passwordDigest;
    std::string account;
    std::string machineId;
    std::string mobilePhone;
};
inline constexpr auto kLogonAccountsRequest =
    wire::record<LogonAccountsRequest>(
        "LogonAccountsRequest", 227, wire::nested("head", &LogonAccountsRequest::head, 0, kLogonHead),
        wire::text("passwordDigest", &LogonAccountsRequest::passwordDigest, 7, 33),
        wire::text("account", &LogonAccountsRequest::account, 73, 32),
        wire::text("machineId", &LogonAccountsRequest::machineId, 137, 33),
        wire::text("mobilePhone", &LogonAccountsRequest::mobilePhone, 203, 12))
        .request(wire::login(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS));

struct RegisterAccountsRequest {
    LogonHead head;
    std::string passwordDigest;
    uint16_t faceId = 0;
    uint8_t gender = 0;
    std::string account;
    std::string nickname;
    std::string machineId;
    std::string mobilePhone;
};
inline constexpr auto kRegisterAccountsRequest =
    wire::record<RegisterAccountsRequest>(
        "RegisterAccountsRequest", 294, wire::nested("head", &RegisterAccountsRequest::head, 0, kLogonHead),
        wire::text("passwordDigest", &RegisterAccountsRequest::passwordDigest, 7, 33),
        wire::u16("faceId", &RegisterAccountsRequest::faceId, 73),
        wire::u8("gender", &RegisterAccountsRequest::gender, 75),
        wire::text("account", &RegisterAccountsRequest::account, 76, 32),
        wire::text("nickname", &RegisterAccountsRequest::nickname, 140, 32),
        wire::text("machineId", &RegisterAccountsRequest::machineId, 204, 33),
        wire::text("mobilePhone", &RegisterAccountsRequest::mobilePhone, 270, 12))
        .request(wire::login(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS));

struct LogonMethodRequest {
    LogonHead head;
    uint8_t gender = 0;
    uint8_t platform = 0; // kPlatformSina, kPlatformP360 or kPlatformKQ
    std::string user;     // the platform's user identifier
    std::string nickname;
    std::string machineId; // bytes 139..170 and 237..260 stay zero
};
inline constexpr auto kLogonMethodRequest =
    wire::record<LogonMethodRequest>("LogonMethodRequest", 261,
                                     wire::nested("head", &LogonMethodRequest::head, 0, kLogonHead),
                                     wire::u8("gender", &LogonMethodRequest::gender, 7),
                                     wire::u8("platform", &LogonMethodRequest::platform, 8),
                                     wire::text("user", &LogonMethodRequest::user, 9, 33),
                                     wire::text("nickname", &LogonMethodRequest::nickname, 75, 32),
                                     wire::text("machineId", &LogonMethodRequest::machineId, 171, 33))
        .request(wire::login(MDM_GP_LOGON, SUB_GP_LOGON_METHOD));

// The visitor login as the client sends it: the common head alone.
struct LogonVisitorRequest {
    LogonHead head;
};
inline constexpr auto kLogonVisitorRequest =
    wire::record<LogonVisitorRequest>("LogonVisitorRequest", 7,
                                      wire::nested("head", &LogonVisitorRequest::head, 0, kLogonHead))
        .request(wire::login(MDM_GP_LOGON, SUB_GP_LOGON_VISITOR));
// The head and then a machine ID, which the reference login service takes to give a visitor his own
// account back at his next visit. The client sends it only when its settings say so (the play command
// does): a login server that reads only the head refuses a longer request.
struct LogonVisitorMachineRequest {
    LogonHead head;
    std::string machineId;
};
inline constexpr auto kLogonVisitorMachineRequest =
    wire::record<LogonVisitorMachineRequest>(
        "LogonVisitorMachineRequest", 73,
        wire::nested("head", &LogonVisitorMachineRequest::head, 0, kLogonHead),
        wire::text("machineId", &LogonVisitorMachineRequest::machineId, 7, 33))
        .request(wire::login(MDM_GP_LOGON, SUB_GP_LOGON_VISITOR));

// --- replies (main 100) ---

struct LogonSuccess {
    uint16_t faceId = 0;
    uint8_t gender = 0;
    uint16_t customFaceId = 0;
    uint32_t userId = 0;
    uint32_t moduleId = 0;
    std::string nickname;
    std::string dynamicPassword;
    int64_t score = 0; // game coins
    int64_t ingots = 0;
    int64_t insure = 0; // bank balance
    double beans = 0;
    uint8_t bankEnabled = 0;
    std::string account;
};
inline constexpr auto kLogonSuccess =
    wire::record<LogonSuccess>(
        "LogonSuccess", 186, wire::u16("faceId", &LogonSuccess::faceId, 0),
        wire::u8("gender", &LogonSuccess::gender, 2),
        wire::u16("customFaceId", &LogonSuccess::customFaceId, 3),
        wire::u32("userId", &LogonSuccess::userId, 7), wire::u32("moduleId", &LogonSuccess::moduleId, 11),
        wire::text("nickname", &LogonSuccess::nickname, 23, 32),
        wire::text("dynamicPassword", &LogonSuccess::dynamicPassword, 87, 33),
        wire::i64("score", &LogonSuccess::score, 153), wire::i64("ingots", &LogonSuccess::ingots, 161),
        wire::i64("insure", &LogonSuccess::insure, 169), wire::f64("beans", &LogonSuccess::beans, 177),
        wire::u8("bankEnabled", &LogonSuccess::bankEnabled, 185),
        wire::textToEnd("account", &LogonSuccess::account, 186))
        .reply(wire::login(MDM_GP_LOGON, SUB_GP_LOGON_SUCCESS));

// A result code and a message behind it; the login server answers with it in several places.
struct ResultMessage {
    int32_t code = 0;
    std::string message;
};
constexpr auto resultMessageRecord(const char* name) {
    return wire::record<ResultMessage>(name, 4, wire::i32("code", &ResultMessage::code, 0),
                                       wire::textToEnd("message", &ResultMessage::message, 4));
}

using LogonFailure = ResultMessage;
inline constexpr auto kLogonFailure =
    resultMessageRecord("LogonFailure").reply(wire::login(MDM_GP_LOGON, SUB_GP_LOGON_FAILURE));

inline constexpr auto kLogonUpdateNotice =
    wire::record<wire::Empty>("LogonUpdateNotice", 0).reply(wire::login(MDM_GP_LOGON, SUB_GP_UPDATE_NOTICE));

// --- room list (main 101): sub 101 is a run of rooms, sub 200 ends the list ---

inline constexpr auto kListFinish =
    wire::record<wire::Empty>("ListFinish", 0).reply(wire::login(MDM_GP_SERVER_LIST, SUB_GP_LIST_FINISH));

inline constexpr auto kGameServer =
    wire::record<tagGameServer>("tagGameServer", 176,
                                wire::u16("wServerFlags", &tagGameServer::wServerFlags, 8),
                                wire::u16("wServerType", &tagGameServer::wServerType, 10),
                                // Picks one of six title pictures; any other grade counts as 1.
                                wire::u16("wServerGrade", &tagGameServer::wServerGrade, 12).range(1, 6, 1),
                                wire::u16("wServerPort", &tagGameServer::wServerPort, 14),
                                wire::i64("lSecondFigure", &tagGameServer::lSecondFigure, 16),
                                wire::i64("lFirstFigure", &tagGameServer::lFirstFigure, 24),
                                wire::u32("dwServerRule", &tagGameServer::dwServerRule, 32),
                                wire::u32("dwOnLineCount", &tagGameServer::dwOnLineCount, 36),
                                wire::u32("dwAndroidCount", &tagGameServer::dwAndroidCount, 40),
                                wire::raw("szServerAddr", &tagGameServer::szServerAddr, 48))
        .reply(wire::login(MDM_GP_SERVER_LIST, SUB_GP_LIST_SERVER));

// --- avatar upload (main 3) ---

struct CustomFaceRequest {
    uint32_t userId = 0;
    std::string passwordDigest;
    // Where the check-in, the relief and the level info carry it: the login service takes a face only
    // from a machine the user is logged in on (a platform player has no digest of his own).
    std::string machineId;
    // 48 x 48 pixels, row after row: blue, green, red, 255.
    std::array<uint8_t, kFacePixels * 4> pixels{};
};
inline constexpr auto kCustomFaceRequest =
    wire::record<CustomFaceRequest>("CustomFaceRequest", 9352,
                                    wire::u32("userId", &CustomFaceRequest::userId, 0),
                                    wire::text("passwordDigest", &CustomFaceRequest::passwordDigest, 4, 33),
                                    wire::text("machineId", &CustomFaceRequest::machineId, 70, 33),
                                    wire::raw("pixels", &CustomFaceRequest::pixels, 136))
        .request(wire::login(MDM_GP_USER_SERVICE, SUB_GP_CUSTOM_FACE_INFO));

// Sub 120: the faces after an accepted upload.
struct UserFaceInfoReply {
    uint16_t faceId = 0;
    uint16_t customFaceId = 0;
};
inline constexpr auto kUserFaceInfoReply =
    wire::record<UserFaceInfoReply>("UserFaceInfoReply", 4,
                                    wire::u16("faceId", &UserFaceInfoReply::faceId, 0),
                                    wire::u16("customFaceId", &UserFaceInfoReply::customFaceId, 2))
        .reply(wire::login(MDM_GP_USER_SERVICE, SUB_GP_USER_FACE_INFO));

// Subs 500 (success) and 501 (failure) of the account services; the code is not read.
using OperateReply = ResultMessage;
inline constexpr auto kOperateReply = resultMessageRecord("OperateReply");
inline constexpr auto kOperateSuccess =
    kOperateReply.reply(wire::login(MDM_GP_USER_SERVICE, SUB_GP_OPERATE_SUCCESS));
inline constexpr auto kOperateFailure =
    kOperateReply.reply(wire::login(MDM_GP_USER_SERVICE, SUB_GP_OPERATE_FAILURE));

static_assert(kLogonHead.valid() && kLogonAccountsRequest.valid() && kRegisterAccountsRequest.valid() &&
              kLogonMethodRequest.valid() && kLogonVisitorRequest.valid() &&
              kLogonVisitorMachineRequest.valid() && kLogonSuccess.valid() && kLogonFailure.valid() &&
              kGameServer.valid() && kCustomFaceRequest.valid() && kUserFaceInfoReply.valid() &&
              kOperateReply.valid());
// The visitor's two requests share their command: the service tells them apart by their size.
static_assert(wire::distinctCommands(kLogonAccountsRequest, kRegisterAccountsRequest, kLogonMethodRequest,
                                     kLogonVisitorRequest, kLogonSuccess, kLogonFailure, kLogonUpdateNotice,
                                     kGameServer, kListFinish, kCustomFaceRequest, kUserFaceInfoReply,
                                     kOperateSuccess, kOperateFailure));

// Every record above, replies first: for walks over all of them (the fuzz target, the tests).
template <class Visit> void forEachRecord(Visit&& visit) {
    visit(kLogonSuccess);
    visit(kLogonFailure);
    visit(kGameServer);
    visit(kUserFaceInfoReply);
    visit(kOperateReply);
    visit(kLogonHead);
    visit(kLogonAccountsRequest);
    visit(kRegisterAccountsRequest);
    visit(kLogonMethodRequest);
    visit(kLogonVisitorRequest);
    visit(kLogonVisitorMachineRequest);
    visit(kCustomFaceRequest);
}
constexpr int kRecordCount = 12;

} // namespace loginmsg
