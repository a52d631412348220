// The login service's bean exchange, daily check-in and low-balance relief (main 3). The check-in and
// the relief carry the login password's digest and the machine ID, the exchange the machine ID alone,
// the check-in query the digest alone: each is taken only with what it carries proving the user
// (LoginServiceGuard.cpp).
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "base/Log.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/LoginRecords.h"
#include "protocol/RewardRecords.h"
#include "server/login/LoginService.h"

namespace server {
namespace {

using Outcome = WealthChange::Outcome;
using namespace rewardmsg;

// Gives an empty result for a payload that does not fit the table and logs why; the caller still
// has to send the refusal.
template <class Table> auto readRequest(const Table& table, const uint8_t* p, size_t n) {
    wire::Drop drop;
    auto r = wire::read(table, p, n, drop);
    if (!r) eng::log(eng::Warn, "login", "%s", drop.line().c_str());
    return r;
}

// `format` must hold exactly one PRId64 conversion. The longest text built here takes 50 bytes in
// UTF-8, a 20-character number included, so 96 leaves room; a longer one would be cut at 95 bytes.
std::string coinsText(const char* format, int64_t coins) {
    char text[96];
    std::snprintf(text, sizeof text, format, coins);
    return text;
}

// Check-in and relief results share one record and differ only in the table; a sub other than the
// check-in result is sent as a relief result.
OutPacket rewardReply(uint16_t sub, bool ok, int64_t score, const std::string& message) {
    const auto& table = sub == SUB_GP_CHECKIN_RESULT ? kCheckinResultReply : kBaseEnsureResultReply;
    return outPacket(table, RewardResultReply{static_cast<uint8_t>(ok ? 1 : 0), score, message});
}

} // namespace

// Uses the local date, so the day changes at local midnight. Years are counted from March, which
// puts the leap day last. For 2024-03-01: y 2024, era 5, yoe 24, doy 0, doe 8766, and 5 * 146097 +
// 8766 - 719468 = 19783.
int64_t localDayNumber() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Days from 1970-01-01 to the local calendar date (the civil-from-days inverse).
    const int64_t y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
    const int64_t m = local.tm_mon + 1;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: April has month index 1 and (153 + 2) / 5 = 31 days before it. January
    // and February take indexes 10 and 11 of the year before.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Unlike loginAndMachine, this makes no exception for method accounts: their digest has to match
// as well.
bool LoginService::digestMatches(uint32_t userId, const std::string& digest) {
    const auto account = _store.findById(userId);
    return account ? passwordMatches(*account, digest) : _store.checkNoPassword(digest);
}

// A configured today function replaces the clock. Check-in query, check-in and relief all take
// their day from here, so they agree on when a new day starts.
int64_t LoginService::today() const {
    return _config.today ? _config.today() : localDayNumber();
}

std::vector<OutPacket> LoginService::exchangeParameter(const uint8_t*, size_t) {
    return {outPacket(exchangemsg::kExchangeParameterResultGP, exchangemsg::ExchangeParameterReply{})};
}

// A refusal before the exchange fills in only the message. Once the machine ID matches,
// exchangeBeans decides, and its own refusals travel back in the same reply with the score, ingots
// and beans it reports.
std::vector<OutPacket> LoginService::exchangeBean(const uint8_t* p, size_t n) {
    exchangemsg::ExchangeResultReply reply;
    const auto req = readRequest(exchangemsg::kExchangeBeanRequest, p, n);
    if (req && !machineMatches(req->userId, req->machineId)) {
        reply.message = "帐号或密码错误";
    } else if (req) {
        const BeanExchangeOutcome out = exchangeBeans(_store, req->userId, req->beans);
        reply = {static_cast<uint8_t>(out.ok ? 1 : 0), out.score, out.ingots, out.beans, out.message};
    } else {
        reply.message = "请求数据错误";
    }
    return {outPacket(exchangemsg::kExchangeResultGP, reply)};
}

std::vector<OutPacket> LoginService::checkinQuery(const uint8_t* p, size_t n) {
    // The information has no refusal of its own: a refused query is answered as a refused check-in,
    // whose text the panel shows.
    const auto req = readRequest(kCheckinQueryRequest, p, n);
    if (!req) return {rewardReply(SUB_GP_CHECKIN_RESULT, false, 0, "请求数据错误")};
    if (!digestMatches(req->userId, req->passwordDigest))
        return {rewardReply(SUB_GP_CHECKIN_RESULT, false, 0, "帐号或密码错误")};
    const auto track = _store.checkinState(req->userId, today());
    if (!track) return {rewardReply(SUB_GP_CHECKIN_RESULT, false, 0, "签到信息查询失败，请稍后再试")};
    CheckinInfoReply info;
    info.count = track->count;
    info.todayDone = track->doneToday ? 1 : 0;
    // Stops at the shorter of the reply's track and the configured list: surplus rewards are not
    // sent, and days without a configured reward keep the reply's initial value.
    for (size_t d = 0; d < kTrackDays && d < _config.checkinRewards.size(); ++d)
        info.rewards[d] = _config.checkinRewards[d];
    return {outPacket(kCheckinInfoReply, info)};
}

// Refusals made before the store is asked carry a score of 0; after that the reply carries the
// score the store returned, also when nothing was paid.
std::vector<OutPacket> LoginService::checkinDone(const uint8_t* p, size_t n) {
    const auto req = readRequest(kCheckinDoneRequest, p, n);
    if (!req) return {rewardReply(SUB_GP_CHECKIN_RESULT, false, 0, "请求数据错误")};
    if (!loginAndMachine(req->userId, req->passwordDigest, req->machineId))
        return {rewardReply(SUB_GP_CHECKIN_RESULT, false, 0, "帐号或密码错误")};
    // Whether the user has already checked in today is left to this one store call; an earlier
    // checkinQuery is not relied on.
    const WealthChange c = _store.checkIn(req->userId, today(), _config.checkinRewards);
    switch (c.outcome) {
    case Outcome::kOk:
        return {rewardReply(SUB_GP_CHECKIN_RESULT, true, c.score,
                            coinsText("签到成功，获得%" PRId64 "游戏币", c.paid))};
    case Outcome::kDoneToday:
        return {rewardReply(SUB_GP_CHECKIN_RESULT, false, c.score, "您今天已经签到过了，明天再来吧")};
    case Outcome::kOverflow:
        return {rewardReply(SUB_GP_CHECKIN_RESULT, false, c.score, "游戏币已达上限，签到失败")};
    default:
        return {rewardReply(SUB_GP_CHECKIN_RESULT, false, c.score, "签到失败，请稍后再试")};
    }
}

// Needs no proof of the user, as it only tells the configured rule. These are the same three
// values baseEnsureTake hands to the store, so the rule shown and the rule applied stay alike.
std::vector<OutPacket> LoginService::baseEnsureQuery(const uint8_t*, size_t) {
    const BaseEnsureParameterReply rule{_config.reliefThreshold, _config.reliefAmount,
                                        _config.reliefTimesPerDay};
    return {outPacket(kBaseEnsureParameterReply, rule)};
}

std::vector<OutPacket> LoginService::baseEnsureTake(const uint8_t* p, size_t n) {
    const auto req = readRequest(kBaseEnsureTakeRequest, p, n);
    if (!req) return {rewardReply(SUB_GP_BASEENSURE_RESULT, false, 0, "请求数据错误")};
    if (!loginAndMachine(req->userId, req->passwordDigest, req->machineId))
        return {rewardReply(SUB_GP_BASEENSURE_RESULT, false, 0, "帐号或密码错误")};
    // The store weighs threshold, daily count and coin limit together, and the outcome only picks
    // the text.
    const WealthChange c = _store.takeRelief(req->userId, today(), _config.reliefThreshold,
                                             _config.reliefAmount, _config.reliefTimesPerDay);
    switch (c.outcome) {
    case Outcome::kOk:
        return {rewardReply(SUB_GP_BASEENSURE_RESULT, true, c.score,
                            coinsText("领取成功，获得%" PRId64 "游戏币", c.paid))};
    case Outcome::kNotBelow:
        // Names the configured threshold: with 2000 the text reads 游戏币少于2000才能领取.
        return {rewardReply(SUB_GP_BASEENSURE_RESULT, false, c.score,
                            coinsText("游戏币少于%" PRId64 "才能领取", _config.reliefThreshold))};
    case Outcome::kNoneLeft:
        return {rewardReply(SUB_GP_BASEENSURE_RESULT, false, c.score, "今天的领取次数已用完，明天再来吧")};
    case Outcome::kOverflow:
        return {rewardReply(SUB_GP_BASEENSURE_RESULT, false, c.score, "游戏币已达上限，领取失败")};
    default:
        return {rewardReply(SUB_GP_BASEENSURE_RESULT, false, c.score, "领取失败，请稍后再试")};
    }
}

} // namespace server
