// Every reply the exchange and rewards panels read, on arbitrary payloads: the exchange panel's on the
// login connection and inside a room (through its main-7 dispatch), the rewards panel's check-in and
// relief replies with both views built; then the exchange and rewards records read and written back.
// The first byte picks what is fed; the rest is the payload, in a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "engine/Engine.h"
#include "lobby/ExchangeLayer.h"
#include "lobby/RewardLayer.h"
#include "net/ReadReply.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/RewardRecords.h"
#include "protocol/RoomRecords.h"
#include "support/Rewrite.h"

namespace {

// Selectors 0 to 9 are the switch cases below and the record tables start at 10, so a new case
// needs this number raised with it, or that case would hide the first record.
constexpr int kHandlerCount = 10;
constexpr int kRecordCount = exchangemsg::kRecordCount + rewardmsg::kRecordCount;

// The panels live in statics across inputs while the autorelease pool is cleared after each one,
// so they need a reference of their own. A null panel passes through for the caller to check.
template <class Panel> Panel* keep(Panel* panel) {
    if (panel) panel->retain();
    return panel;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static initialisers run once, in the order reached, so the log hook is in place before the
    // first panel is built.
    static const bool quiet = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        return true;
    }();
    (void)quiet;
    HallDataMgr* s = HallDataMgr::getInstance();
    // The room type is set before create(), so this panel is built under Data_Load and the next
    // one under Data_Room.
    static ExchangeLayer* onLogin = [s] {
        s->m_RoomType = Data_Load;
        return keep(ExchangeLayer::create());
    }();
    static ExchangeLayer* inRoom = [s] {
        s->m_RoomType = Data_Room;
        return keep(ExchangeLayer::create());
    }();
    static RewardLayer* rewards = [] {
        RewardLayer* r = keep(RewardLayer::create());
        if (r) r->lowinit(); // both views exist: every handler reaches its view
        return r;
    }();
    // A panel that could not be built stays null, and every later input then returns here too.
    if (size == 0 || !onLogin || !inRoom || !rewards) return 0;
    const int which = data[0] % (kHandlerCount + kRecordCount);
    std::vector<uint8_t> payload(data + 1, data + size);
    uint8_t* p = payload.empty() ? nullptr : payload.data();
    // Checked before the cast, which keeps only the low 16 bits: a size of 65537 would become 1.
    if (payload.size() > roommsg::kMaxPayload) return 0;
    const auto n = static_cast<uint16_t>(payload.size());
    switch (which) {
    case 0:
        // replyHandler gives back a callable, run at once on the payload. The panel's method takes
        // no arguments, so the reply that was read is ignored here.
        replyHandler(exchangemsg::kExchangeParameterResultGP,
                     [](const std::optional<exchangemsg::ExchangeParameterReply>&) {
                         onLogin->ExchangeParameterResult();
                     })(p, n);
        break;
    case 1:
        // This overload takes the raw bytes, while case 4 hands over a reply already read.
        onLogin->ExchangeResult(p, n);
        break;
    case 2:
        replyHandler(roommsg::kScoreQueryResultGP,
                     [](const roommsg::ScoreQueryReply& r) { onLogin->queryScoreResult(r); })(p, n);
        break;
    case 3:
        replyHandler(exchangemsg::kExchangeParameterResultGR,
                     [](const std::optional<exchangemsg::ExchangeParameterReply>&) {
                         inRoom->ExchangeParameterResult();
                     })(p, n);
        break;
    case 4:
        replyHandler(exchangemsg::kExchangeResultGR,
                     [](const std::optional<exchangemsg::ExchangeResultReply>& r) {
                         inRoom->ExchangeResult(r);
                     })(p, n);
        break;
    case 5:
        replyHandler(roommsg::kScoreQueryResultGR,
                     [](const roommsg::ScoreQueryReply& r) { inRoom->queryScoreResult(r); })(p, n);
        break;
    case 6:
        replyHandler(rewardmsg::kCheckinInfoReply, [](const std::optional<rewardmsg::CheckinInfoReply>& r) {
            rewards->checkininfo(r);
        })(p, n);
        break;
    case 7:
        replyHandler(rewardmsg::kCheckinResultReply,
                     [](const std::optional<rewardmsg::RewardResultReply>& r) { rewards->checkinresult(r); })(
            p, n);
        break;
    case 8:
        replyHandler(rewardmsg::kBaseEnsureParameterReply,
                     [](const std::optional<rewardmsg::BaseEnsureParameterReply>& r) {
                         rewards->baseensureparamter(r);
                     })(p, n);
        break;
    case 9:
        replyHandler(
            rewardmsg::kBaseEnsureResultReply,
            [](const std::optional<rewardmsg::RewardResultReply>& r) { rewards->baseensureresult(r); })(p, n);
        break;
    default: {
        // The count runs on through both passes, going up for each table whether it matches or
        // not. Selector 10 is thus the first exchange record, and 10 + exchangemsg::kRecordCount
        // the first reward record.
        int index = kHandlerCount;
        auto visit = [&](const auto& table) {
            if (index++ == which) fuzzsupport::readAndRewrite(table, p, payload.size());
        };
        exchangemsg::forEachRecord(visit);
        rewardmsg::forEachRecord(visit);
        break;
    }
    }
    s->AddpopLayer("", "", MODE_CLOSE);
    // No main loop runs here to empty the pool, so without this autoreleased objects would pile up
    // from input to input.
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
