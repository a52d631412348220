// Every reply the bank panel reads, on arbitrary payloads: the five login-server handlers and the
// game-server dispatcher with any sub command, handed to a panel whose three views all exist, as a
// received packet would be; then every bank record read and written back. The panel lives in a room
// without a game connection, so what a reply makes it send goes nowhere. The first byte picks what is
// fed (for the game-server dispatcher the next two are the sub command); the rest is the payload, in a
// buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "engine/Engine.h"
#include "lobby/BankLayer.h"
#include "protocol/BankRecords.h"
#include "protocol/RoomRecords.h"
#include "support/Rewrite.h"

namespace {

constexpr int kHandlerCount = 6;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static BankLayer* bank = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_RoomType = Data_Room;
        s->m_cbInsureEnable = 1;
        BankLayer* b = BankLayer::create();
        if (!b) return b;
        b->retain();
        b->presentedinit();
        return b;
    }();
    if (size == 0 || !bank) return 0;
    const int which = data[0] % (kHandlerCount + bankmsg::kRecordCount);
    size_t from = 1;
    uint16_t sub = 0;
    if (which == 5 && size >= 3) {
        sub = static_cast<uint16_t>(data[1] | data[2] << 8);
        // Mostly the subs the panel reads.
        if (sub & 0x8000) sub = static_cast<uint16_t>(bankmsg::SUB_GR_USER_INSURE_INFO + sub % 5);
        from = 3;
    }
    std::vector<uint8_t> payload(data + from, data + size);
    if (payload.size() > roommsg::kMaxPayload) return 0;
    uint8_t* p = payload.empty() ? nullptr : payload.data();
    const auto n = static_cast<uint16_t>(payload.size());
    switch (which) {
    case 0:
        bank->InsureEnableResult(p, n);
        break;
    case 1:
        bank->InsureInfoResult(p, n);
        break;
    case 2:
        bank->BankSuccedResult(p, n);
        break;
    case 3:
        bank->BankFailureResult(p, n);
        break;
    case 4:
        // A receiver named while a gift waits for him, then one with none waiting.
        bank->sendTransferScore(1, "secret1", BankLayer::kByGameId, "100001");
        bank->BankUserInfoResult(p, n);
        bank->BankUserInfoResult(p, n);
        break;
    case 5:
        bank->BankInsureResult(sub, p, n);
        break;
    default: {
        int index = kHandlerCount;
        bankmsg::forEachRecord([&](const auto& table) {
            if (index++ == which) fuzzsupport::readAndRewrite(table, p, payload.size());
        });
        break;
    }
    }
    bank->updateScore();
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
