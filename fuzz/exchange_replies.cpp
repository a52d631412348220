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
#include "protocol/ExchangeRecords.h"
#include "protocol/RewardRecords.h"
#include "protocol/RoomRecords.h"
#include "support/Rewrite.h"

namespace {

constexpr int kHandlerCount = 11;
constexpr int kRecordCount = exchangemsg::kRecordCount + rewardmsg::kRecordCount;

template <class Panel> Panel* keep(Panel* panel) {
    if (panel) panel->retain();
    return panel;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        return true;
    }();
    (void)quiet;
    HallDataMgr* s = HallDataMgr::getInstance();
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
    if (size == 0 || !onLogin || !inRoom || !rewards) return 0;
    const int which = data[0] % (kHandlerCount + kRecordCount);
    std::vector<uint8_t> payload(data + 1, data + size);
    uint8_t* p = payload.empty() ? nullptr : payload.data();
    if (payload.size() > roommsg::kMaxPayload) return 0;
    const auto n = static_cast<uint16_t>(payload.size());
    switch (which) {
    case 0:
        onLogin->ExchangeParameterResult(p, n);
        break;
    case 1:
        onLogin->ExchangeResult(p, n);
        break;
    case 2:
        onLogin->queryScoreResult(p, n);
        break;
    case 3:
        inRoom->ExchangeGRResult(exchangemsg::SUB_GR_EXCHANGE_PARAMETER_RESULT, p, n);
        break;
    case 4:
        inRoom->ExchangeGRResult(exchangemsg::SUB_GR_EXCHANGE_RESULT, p, n);
        break;
    case 5:
        inRoom->ExchangeGRResult(roommsg::SUB_GR_QUERY_SCORE_RESULT, p, n);
        break;
    case 6:
        rewards->checkininfo(p, n);
        break;
    case 7:
        rewards->checkinresult(p, n);
        break;
    case 8:
        rewards->baseensureparamter(p, n);
        break;
    case 9:
        rewards->baseensureresult(p, n);
        break;
    case 10:
        inRoom->ExchangeGRResult(n ? payload[0] : 0, p, n);
        break;
    default: {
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
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
