/*
 * Turns the session's identity into login-server payloads and reads the server's answers back into
 * records. Each builder fills a request struct and hands it with its table to wire::write, which
 * yields the bytes; the readers pass the raw payload on with the table of the expected record.
 * Nothing here keeps state or sends, so a caller can build a payload before it opens a connection.
 */
#include "DataMgrSrc/LoginMessages.h"

#include <algorithm>

#include "net/ReadReply.h"
#include "protocol/WireText.h"

namespace loginmsg {
namespace {

LogonHead head(const RequestIdentity& id) {
    LogonHead h;
    // Only the low 16 bits fit the head's field: 0x12345 goes out as 0x2345.
    h.moduleId = static_cast<uint16_t>(id.moduleId & 0xFFFF);
    h.deviceType = id.deviceType;
    return h;
}

} // namespace

std::vector<uint8_t> buildLogonAccountsRequest(const RequestIdentity& id) {
    return wire::write(kLogonAccountsRequest, LogonAccountsRequest{head(id), id.passwordDigest, id.account,
                                                                   id.machineId, id.mobilePhone});
}

std::vector<uint8_t> buildRegisterAccountsRequest(const RequestIdentity& id) {
    RegisterAccountsRequest r;
    r.head = head(id);
    r.passwordDigest = id.passwordDigest;
    r.gender = id.gender;
    r.account = id.account;
    r.nickname = id.account;
    r.machineId = id.machineId;
    r.mobilePhone = id.mobilePhone;
    return wire::write(kRegisterAccountsRequest, r);
}

std::vector<uint8_t> buildLogonMethodRequest(const RequestIdentity& id, uint8_t platform) {
    return wire::write(kLogonMethodRequest, LogonMethodRequest{head(id), id.gender, platform, id.account,
                                                               id.nickname, id.machineId});
}

std::vector<uint8_t> buildLogonVisitorRequest(const RequestIdentity& id) {
    return wire::write(kLogonVisitorRequest, LogonVisitorRequest{head(id)});
}

std::vector<uint8_t> buildLogonVisitorMachineRequest(const RequestIdentity& id) {
    return wire::write(kLogonVisitorMachineRequest, LogonVisitorMachineRequest{head(id), id.machineId});
}

std::vector<uint8_t> buildCustomFaceRequest(uint32_t userId, const std::string& passwordDigest,
                                            const uint8_t* rgba, size_t length,
                                            const std::string& machineId) {
    CustomFaceRequest r;
    r.userId = userId;
    r.passwordDigest = passwordDigest;
    r.machineId = machineId;
    // Whole pixels are counted, capped at the record's face size: 10 bytes give 2 pixels and the
    // last 2 bytes are dropped. A null picture gives 0, so the request is still built, without a
    // picture.
    const size_t pixels = rgba ? std::min(length / 4, kFacePixels) : 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* in = rgba + 4 * i;
        uint8_t* out = r.pixels.data() + 4 * i;
        // Red and blue change places and the source alpha is dropped: input 10, 20, 30, 40 becomes
        // 30, 20, 10, 255.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
    }
    return wire::write(kCustomFaceRequest, r);
}

std::optional<LogonSuccess> readLogonSuccess(const void* data, size_t size) {
    return readReply(kLogonSuccess, data, size);
}

std::optional<LogonFailure> readLogonFailure(const void* data, size_t size) {
    return readReply(kLogonFailure, data, size);
}

std::vector<tagGameServer> readRoomList(const void* data, size_t size) {
    return readReplyRun(kGameServer, data, size);
}

std::string roomHostAddress(const tagGameServer& room) {
    return wire::unitsToText(room.szServerAddr, std::size(room.szServerAddr));
}

} // namespace loginmsg
