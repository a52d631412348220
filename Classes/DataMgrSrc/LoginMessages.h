// The client's side of the login-server records (protocol/LoginRecords.h): the requests built from what
// the session carries, and the replies read with a log line for any the client cannot read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/LoginRecords.h"

namespace loginmsg {

constexpr size_t kLogonAccountsSize = kLogonAccountsRequest.size;
constexpr size_t kRegisterAccountsSize = kRegisterAccountsRequest.size;
constexpr size_t kLogonMethodSize = kLogonMethodRequest.size;
constexpr size_t kLogonVisitorSize = kLogonVisitorRequest.size;
constexpr size_t kCustomFaceSize = kCustomFaceRequest.size;
constexpr size_t kLogonSuccessFixedSize = kLogonSuccess.size; // every field before the trailing account
constexpr size_t kLogonFailureFixedSize = kLogonFailure.size;
constexpr size_t kGameServerSize = kGameServer.size;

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
// The head and the identity's machine ID, for a login server that reads it (the reference one).
std::vector<uint8_t> buildLogonVisitorMachineRequest(const RequestIdentity& id);

// The avatar upload: min(length / 4, 48 * 48) RGBA pixels become blue, green, red, 255; pixels the
// picture does not supply stay zero.
std::vector<uint8_t> buildCustomFaceRequest(uint32_t userId, const std::string& passwordDigest,
                                            const uint8_t* rgba, size_t length,
                                            const std::string& machineId = {});

// nullopt (with a log line naming the record and the field) when the payload is too short.
std::optional<LogonSuccess> readLogonSuccess(const void* data, size_t size);
std::optional<LogonFailure> readLogonFailure(const void* data, size_t size);

// The records of a room list packet, in order; bytes after the last whole record are ignored.
std::vector<tagGameServer> readRoomList(const void* data, size_t size);
// The game server's host address at the start of the record's text area.
std::string roomHostAddress(const tagGameServer& room);

} // namespace loginmsg
