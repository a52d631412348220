// Every reply the bank popup of the game reads, on arbitrary payloads and with arbitrary coins on both
// sides of a withdrawal: the popup (both views built once) hears main 5 with any sub command, while the
// player's own record and the session hold the coins the input gives. There is no game connection, so
// what a reply makes the popup send goes nowhere. Layout of the input: two bytes of sub command (a set
// top bit picks one of the subs the popup reads), eight bytes of the own record's coins, eight of the
// session's, then the payload in a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "common/ModeLayer.h"
#include "engine/Engine.h"
#include "game/panels/GameBankLayer.h"
#include "protocol/BankRecords.h"
#include "protocol/RoomRecords.h"

namespace {

constexpr uint32_t kOwnUserID = 9001;
constexpr size_t kHead = 2 + 8 + 8;

int64_t i64At(const uint8_t* p) {
    int64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GameBankLayer* bank = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_dwUserID = kOwnUserID;
        s->m_cbInsureEnable = 0;
        GameBankLayer* b = GameBankLayer::create();
        if (!b) return b;
        b->retain();
        b->accessinit();
        return b;
    }();
    static UserData* own = [] {
        UserData* u = HallDataMgr::getInstance()->getOrAddUserData(kOwnUserID);
        u->m_head.dwUserID = kOwnUserID;
        return u;
    }();
    if (size < kHead || !bank || !own) return 0;
    uint16_t sub = static_cast<uint16_t>(data[0] | data[1] << 8);
    if (sub & 0x8000) sub = static_cast<uint16_t>(bankmsg::SUB_GR_USER_INSURE_INFO + sub % 5);
    HallDataMgr* s = HallDataMgr::getInstance();
    // Any coins on both sides of a reply: what the wallet showed, and what it last heard.
    s->wallet(kOwnUserID).report(i64At(data + 2));
    s->wallet(kOwnUserID).fire(i64At(data + 10) & 0xFFFF);
    std::vector<uint8_t> payload(data + kHead, data + size);
    if (payload.size() > roommsg::kMaxPayload) return 0;
    bank->BankInsureResult(sub, payload.empty() ? nullptr : payload.data(),
                           static_cast<uint16_t>(payload.size()));
    s->m_cbInsureEnable = 0;
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
