// The records of the lobby's rewards: the daily check-in on its seven-day track and the low-balance
// relief. All of them travel on the login server (main 3) over the login-server connection, whichever
// lobby scene is shown. The requests that change a balance carry the login password's digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/LoginRecords.h"
#include "protocol/RecordTable.h"

namespace rewardmsg {

constexpr uint16_t SUB_GP_CHECKIN_QUERY = 220;
constexpr uint16_t SUB_GP_CHECKIN_INFO = 221;
constexpr uint16_t SUB_GP_CHECKIN_DONE = 222;
constexpr uint16_t SUB_GP_CHECKIN_RESULT = 223;
constexpr uint16_t SUB_GP_BASEENSURE_QUERY = 260; // no payload
constexpr uint16_t SUB_GP_BASEENSURE_TAKE = 261;
constexpr uint16_t SUB_GP_BASEENSURE_PARAMETER = 262;
constexpr uint16_t SUB_GP_BASEENSURE_RESULT = 263;

// Places on the check-in track, one per day.
constexpr size_t kTrackDays = 7;

// Sub 220.
struct CheckinQueryRequest {
    uint32_t userId = 0;
    std::string passwordDigest; // MD5 text of the login password
};
inline constexpr auto kCheckinQueryRequest =
    wire::record<CheckinQueryRequest>(
        "CheckinQueryRequest", 70, wire::u32("userId", &CheckinQueryRequest::userId, 0),
        wire::text("passwordDigest", &CheckinQueryRequest::passwordDigest, 4, 33))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_CHECKIN_QUERY));

// Sub 221: days checked in on the current track, whether today's is done, and what each day pays.
struct CheckinInfoReply {
    uint16_t count = 0;
    uint8_t todayDone = 0; // 0: today's check-in is still open
    std::array<int64_t, kTrackDays> rewards{};
};
inline constexpr auto kCheckinInfoReply =
    wire::record<CheckinInfoReply>("CheckinInfoReply", 59, wire::u16("count", &CheckinInfoReply::count, 0),
                                   wire::u8("todayDone", &CheckinInfoReply::todayDone, 2),
                                   wire::ints("rewards", &CheckinInfoReply::rewards, 3))
        .reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_CHECKIN_INFO));

// Sub 222 (check-in) and 261 (relief): the same 136 bytes.
struct RewardTakeRequest {
    uint32_t userId = 0;
    std::string passwordDigest;
    std::string machineId;
};
inline constexpr auto kCheckinDoneRequest =
    wire::record<RewardTakeRequest>("CheckinDoneRequest", 136,
                                    wire::u32("userId", &RewardTakeRequest::userId, 0),
                                    wire::text("passwordDigest", &RewardTakeRequest::passwordDigest, 4, 33),
                                    wire::text("machineId", &RewardTakeRequest::machineId, 70, 33))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_CHECKIN_DONE));
inline constexpr auto kBaseEnsureTakeRequest =
    wire::record<RewardTakeRequest>("BaseEnsureTakeRequest", 136,
                                    wire::u32("userId", &RewardTakeRequest::userId, 0),
                                    wire::text("passwordDigest", &RewardTakeRequest::passwordDigest, 4, 33),
                                    wire::text("machineId", &RewardTakeRequest::machineId, 70, 33))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_BASEENSURE_TAKE));

// Sub 223 (check-in) and 263 (relief): the game coins after it, then a zero-terminated message.
struct RewardResultReply {
    uint8_t success = 0;
    int64_t score = 0;
    std::string message;
};
inline constexpr auto kCheckinResultReply =
    wire::record<RewardResultReply>("CheckinResultReply", 9,
                                    wire::u8("success", &RewardResultReply::success, 0),
                                    wire::i64("score", &RewardResultReply::score, 1),
                                    wire::textToEnd("message", &RewardResultReply::message, 9))
        .reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_CHECKIN_RESULT));
inline constexpr auto kBaseEnsureResultReply =
    wire::record<RewardResultReply>("BaseEnsureResultReply", 9,
                                    wire::u8("success", &RewardResultReply::success, 0),
                                    wire::i64("score", &RewardResultReply::score, 1),
                                    wire::textToEnd("message", &RewardResultReply::message, 9))
        .reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_BASEENSURE_RESULT));

// Sub 262: the relief rule. Paid while the game coins are below the threshold, so many times a day.
struct BaseEnsureParameterReply {
    int64_t threshold = 0;
    int64_t amount = 0;
    uint8_t timesPerDay = 0;
};
inline constexpr auto kBaseEnsureParameterReply =
    wire::record<BaseEnsureParameterReply>(
        "BaseEnsureParameterReply", 17, wire::i64("threshold", &BaseEnsureParameterReply::threshold, 0),
        wire::i64("amount", &BaseEnsureParameterReply::amount, 8),
        wire::u8("timesPerDay", &BaseEnsureParameterReply::timesPerDay, 16))
        .reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_BASEENSURE_PARAMETER));

inline constexpr auto kBaseEnsureQuery =
    wire::record<wire::Empty>("BaseEnsureQuery", 0)
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_BASEENSURE_QUERY));
static_assert(wire::distinctCommands(kCheckinQueryRequest, kCheckinInfoReply, kCheckinDoneRequest,
                                     kBaseEnsureTakeRequest, kCheckinResultReply, kBaseEnsureResultReply,
                                     kBaseEnsureParameterReply, kBaseEnsureQuery));
static_assert(kCheckinQueryRequest.valid() && kCheckinInfoReply.valid() && kCheckinDoneRequest.valid() &&
              kBaseEnsureTakeRequest.valid() && kCheckinResultReply.valid() &&
              kBaseEnsureResultReply.valid() && kBaseEnsureParameterReply.valid());

// Every record above, replies first: for walks over all of them (the fuzz target, the tests).
template <class Visit> void forEachRecord(Visit&& visit) {
    visit(kCheckinInfoReply);
    visit(kCheckinResultReply);
    visit(kBaseEnsureParameterReply);
    visit(kBaseEnsureResultReply);
    visit(kCheckinQueryRequest);
    visit(kCheckinDoneRequest);
    visit(kBaseEnsureTakeRequest);
}
constexpr int kRecordCount = 7;
constexpr int kReplyCount = 4; // the first of forEachRecord

} // namespace rewardmsg
