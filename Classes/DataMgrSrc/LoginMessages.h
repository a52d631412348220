// The records exchanged with the login server for logging in: the login and registration requests,
// the avatar upload, the login replies and the room list. Builders write packed little-endian records
// into zeroed buffers; readers check the payload size before they read a field and never read a text
// past the end of its field or of the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DataMgrSrc/GameServerRecord.h"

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
constexpr uint16_t SUB_GP_CUSTOM_FACE_INFO = 123;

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

constexpr size_t kLogonAccountsSize = 227;
constexpr size_t kRegisterAccountsSize = 294;
constexpr size_t kLogonMethodSize = 261;
constexpr size_t kLogonVisitorSize = 7;
constexpr size_t kCustomFaceSize = 9352;
constexpr size_t kLogonSuccessFixedSize = 186; // every field before the trailing account text
constexpr size_t kLogonFailureFixedSize = 4;
constexpr size_t kGameServerSize = sizeof(tagGameServer);

constexpr int kFaceSide = 48;
constexpr size_t kFacePixels = kFaceSide * kFaceSide;

// What the login requests carry from the session.
struct RequestIdentity {
    uint32_t moduleId = kDefaultModuleId; // only its low 16 bits travel
    uint8_t deviceType = kDeviceType;
    uint8_t gender = 0;
    std::string passwordDigest;
    std::string account; // for method logins: the platform's user identifier
    std::string nickname;
    std::string machineId;
    std::string mobilePhone;
};

std::vector<uint8_t> buildLogonAccountsRequest(const RequestIdentity& id);
// The nickname field repeats the account: a new account starts with its own name as nickname.
std::vector<uint8_t> buildRegisterAccountsRequest(const RequestIdentity& id);
std::vector<uint8_t> buildLogonMethodRequest(const RequestIdentity& id, uint8_t platform);
std::vector<uint8_t> buildLogonVisitorRequest(const RequestIdentity& id);

// The avatar upload: min(length / 4, 48 * 48) RGBA pixels become blue, green, red, 255; pixels the
// picture does not supply stay zero.
std::vector<uint8_t> buildCustomFaceRequest(uint32_t userId, const std::string& passwordDigest,
                                            const uint8_t* rgba, size_t length);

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
// nullopt (with a log line) when the payload is shorter than its fixed fields.
std::optional<LogonSuccess> readLogonSuccess(const void* data, size_t size);

struct LogonFailure {
    int32_t code = 0;
    std::string message;
};
std::optional<LogonFailure> readLogonFailure(const void* data, size_t size);

// The records of a room list packet, in order; bytes after the last whole record are ignored.
std::vector<tagGameServer> readRoomList(const void* data, size_t size);
// The game server's host address at the start of the record's text area.
std::string roomHostAddress(const tagGameServer& room);

} // namespace loginmsg
