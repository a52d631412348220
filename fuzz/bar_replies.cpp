// Every reply the lobby's bottom bar reads, on arbitrary payloads: the level record (which the level
// box then shows), the upgrade notice and the score reply of either connection, handed to the bar's
// handlers as a received packet would be; then the lobby's level records read and written back. The
// first byte picks what is fed; the rest is the payload, in a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "engine/Engine.h"
#include "lobby/RoomBottomLayer.h"
#include "net/ReadReply.h"
#include "protocol/LobbyRecords.h"
#include "protocol/RoomRecords.h"
#include "support/Rewrite.h"

namespace {

constexpr int kHandlerCount = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RoomBottomLayer* bar = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        RoomBottomLayer* b = RoomBottomLayer::create();
        b->retain();
        return b;
    }();
    if (size == 0 || !bar) return 0;
    const int which = data[0] % (kHandlerCount + lobbymsg::kRecordCount);
    std::vector<uint8_t> payload(data + 1, data + size);
    uint8_t* p = payload.empty() ? nullptr : payload.data();
    if (payload.size() > roommsg::kMaxPayload) return 0;
    const auto n = static_cast<uint16_t>(payload.size());
    HallDataMgr* s = HallDataMgr::getInstance();
    switch (which) {
    case 0:
        replyHandler(lobbymsg::kLevelInfoGP, [](const lobbymsg::LevelInfoReply& r) { bar->levelInfo(r); })(p,
                                                                                                           n);
        bar->showLevelInfo(true);
        bar->showLevelInfo(false);
        break;
    case 1:
        replyHandler(lobbymsg::kLevelUpgradeGP,
                     [](const lobbymsg::LevelUpgradeNotice& r) { bar->levelUpgrade(r); })(p, n);
        break;
    case 2:
        s->m_RoomType = Data_Load;
        bar->queryScore();
        replyHandler(roommsg::kScoreQueryResultGP, [](const std::optional<roommsg::ScoreQueryReply>& r) {
            bar->queryScoreResult(r);
        })(p, n);
        break;
    case 3:
        s->m_RoomType = Data_Room;
        bar->queryScore();
        replyHandler(roommsg::kScoreQueryResultGR, [](const std::optional<roommsg::ScoreQueryReply>& r) {
            bar->queryScoreResult(r);
        })(p, n);
        break;
    default: {
        int index = kHandlerCount;
        lobbymsg::forEachRecord([&](const auto& table) {
            if (index++ == which) fuzzsupport::readAndRewrite(table, p, payload.size());
        });
        break;
    }
    }
    s->AddpopLayer("", "", MODE_CLOSE);
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
