// The records of the personal data panel: the nickname and gender change, the login and bank password
// changes. They travel on the login server's account services (main 3) in both lobby scenes; the
// replies are the account services' OperateReply (subs 500 and 501), and the avatar upload and its
// face reply are the login records' CustomFaceRequest and UserFaceInfoReply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/LoginRecords.h"
#include "protocol/RecordTable.h"

namespace personmsg {

constexpr uint16_t SUB_GP_MODIFY_LOGON_PASS = 101;
constexpr uint16_t SUB_GP_MODIFY_INSURE_PASS = 102;
constexpr uint16_t SUB_GP_MODIFY_INDIVIDUAL = 152;

// The kind word of the text behind AlterIndividualRequest: a nickname.
constexpr uint16_t kTextNickname = 2;

// Nicknames of 6 to 32 characters; the login reply and the room's user head carry 32 units.
constexpr int kNicknameMin = 6;
constexpr int kNicknameMax = 32;

// Sub 152: gender and nickname at once. The nickname follows the fixed part in a text area of
// `textSize` bytes, zero-filled (buildAlterIndividual / readAlterIndividual).
struct AlterIndividualRequest {
    uint8_t gender = 0; // 1 male, 0 female
    uint32_t userId = 0;
    std::string passwordDigest; // the login password's digest
    uint16_t textSize = 0;      // bytes of the text area behind the fixed part
    uint16_t textKind = kTextNickname;
    std::string nickname;
};
constexpr size_t kAlterIndividualFixed = 75;
inline constexpr auto kAlterIndividualRequest =
    wire::record<AlterIndividualRequest>(
        "AlterIndividualRequest", kAlterIndividualFixed,
        wire::u8("gender", &AlterIndividualRequest::gender, 0),
        wire::u32("userId", &AlterIndividualRequest::userId, 1),
        wire::text("passwordDigest", &AlterIndividualRequest::passwordDigest, 5, 33),
        wire::u16("textSize", &AlterIndividualRequest::textSize, 71),
        wire::u16("textKind", &AlterIndividualRequest::textKind, 73),
        wire::textToEnd("nickname", &AlterIndividualRequest::nickname, 75))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_MODIFY_INDIVIDUAL));

// Subs 101 and 102: the same layout for the login and the bank password; the old digest is the
// request's only proof of who asks.
struct AlterPassRequest {
    uint32_t userId = 0;
    std::string newDigest;
    std::string oldDigest;
};
constexpr auto alterPassRecord(const char* name) {
    return wire::record<AlterPassRequest>(name, 136, wire::u32("userId", &AlterPassRequest::userId, 0),
                                          wire::text("newDigest", &AlterPassRequest::newDigest, 4, 33),
                                          wire::text("oldDigest", &AlterPassRequest::oldDigest, 70, 33));
}
inline constexpr auto kAlterLoginPassRequest =
    alterPassRecord("AlterLoginPassRequest")
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_MODIFY_LOGON_PASS));
inline constexpr auto kAlterBankPassRequest =
    alterPassRecord("AlterBankPassRequest")
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_MODIFY_INSURE_PASS));

static_assert(kAlterIndividualRequest.valid() && kAlterLoginPassRequest.valid() &&
              kAlterBankPassRequest.valid());

// The size of the nickname's text area: twice its UTF-8 bytes plus one terminating unit, always at
// least as much as its UTF-16 form with the terminator needs.
inline size_t nicknameAreaSize(const std::string& nickname) {
    return 2 * nickname.size() + 2;
}

// The request with its text area: empty when the nickname does not fit a packet's size word.
inline std::vector<uint8_t> buildAlterIndividual(uint8_t gender, uint32_t userId, const std::string& digest,
                                                 const std::string& nickname) {
    const size_t area = nicknameAreaSize(nickname);
    if (area > 0xFFFF - kAlterIndividualFixed) return {};
    AlterIndividualRequest r;
    r.gender = gender;
    r.userId = userId;
    r.passwordDigest = digest;
    r.textSize = static_cast<uint16_t>(area);
    r.nickname = nickname;
    std::vector<uint8_t> bytes = wire::write(kAlterIndividualRequest, r);
    bytes.resize(kAlterIndividualFixed + area, 0);
    return bytes;
}

// The request as the service takes it: the text area must lie inside the payload, and the nickname is
// read from it alone. Nullopt (with `drop` telling why) otherwise.
inline std::optional<AlterIndividualRequest> readAlterIndividual(const void* data, size_t size,
                                                                 wire::Drop& drop) {
    auto r = wire::read(kAlterIndividualRequest, data, size, drop);
    if (!r) return std::nullopt;
    if (r->textSize > size - kAlterIndividualFixed) {
        drop = wire::Drop{wire::Drop::Why::Short,
                          kAlterIndividualRequest.name,
                          "nickname",
                          size,
                          kAlterIndividualFixed + r->textSize,
                          kAlterIndividualFixed,
                          r->textSize};
        return std::nullopt;
    }
    r->nickname =
        wire::RecordReader(data, kAlterIndividualFixed + r->textSize).textToEnd(kAlterIndividualFixed);
    return r;
}

// Every record above: for walks over all of them (the fuzz target, the tests).
template <class Visit> void forEachRecord(Visit&& visit) {
    visit(kAlterIndividualRequest);
    visit(kAlterLoginPassRequest);
    visit(kAlterBankPassRequest);
}
constexpr int kRecordCount = 3;

} // namespace personmsg
