// Every room record and every handler of the room's own messages on arbitrary payloads: no read past
// the payload, no table or chair index outside the session's arrays. The first byte picks what is fed:
// below kHandlerCount one of the handled (main, sub) commands, given to the network manager's handler as
// a received packet would be; above, a record of roommsg::forEachRecord or gamemsg::forEachRecord, read and
// written back. The rest is the payload, in a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "engine/Engine.h"
#include "engine/renderer/TextureCache.h"
#include "protocol/GameCommands.h"
#include "protocol/GameRecords.h"
#include "protocol/RoomRecords.h"
#include "support/Rewrite.h"

namespace {

using namespace roommsg;

struct Command {
    uint16_t main, sub;
};
constexpr Command kCommands[] = {
    {MDM_GR_CONFIG, SUB_GR_CONFIG_SERVER}, {MDM_GR_USER, SUB_GR_USER_ENTER},
    {MDM_GR_USER, SUB_GR_USER_SCORE},      {MDM_GR_USER, SUB_GR_USER_STATUS},
    {MDM_GR_USER, SUB_GR_REQUEST_FAILURE}, {MDM_GR_STATUS, SUB_GR_TABLE_INFO},
    {MDM_GR_STATUS, SUB_GR_TABLE_STATUS},  {MDM_GF_FRAME, SUB_GF_GAME_STATUS},
    {MDM_GF_FRAME, SUB_GF_GAME_SCENE},     {MDM_CM_SYSTEM, SUB_CM_SYSTEM_MESSAGE},
};
constexpr int kHandlerCount = sizeof kCommands / sizeof kCommands[0];

// A delegate that reads what a screen would: the seat of each user it is told about.
struct SeatReader : UserItemDelegate {
    uint64_t sum = 0;
    void OnUserEnter(UserData* user) override { read(user); }
    void OnUserStatus(UserData* user) override { read(user); }
    void read(UserData* user) {
        const HallDataMgr* s = HallDataMgr::getInstance();
        const uint16_t table = user->m_head.wTableID;
        if (table != kNoTable) sum += s->m_Tablestatus.TableStatusArray[table].cbTableLock;
        if (s->seatExists(table, user->m_head.wChairID)) sum += user->m_head.wChairID;
        sum += user->m_nickname.size();
    }
};

void handle(const Command& c, void* data, uint16_t size) {
    NetworkMgr* mgr = NetworkMgr::getInstance();
    switch (c.main) {
    case MDM_GR_CONFIG:
        mgr->roomconfigResult(c.sub, data, size);
        break;
    case MDM_GR_USER:
        mgr->networkGRUser(c.sub, data, size);
        break;
    case MDM_GR_STATUS:
        mgr->networkGRStatus(c.sub, data, size);
        break;
    case MDM_GF_FRAME:
        mgr->networkGRFrame(c.sub, data, size);
        break;
    default:
        mgr->networkGRSystem(c.sub, data, size);
        break;
    }
}

// The user table is never emptied by the client; here it is, now and then, to keep memory flat.
void trimUsers() {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (s->m_UserList.size() < 4096) return;
    for (auto& [id, user] : s->m_UserList)
        user->release();
    s->m_UserList.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SeatReader* reader = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        auto* r = new SeatReader();
        NetworkMgr::getInstance()->setUserItemDelegate(r);
        HallDataMgr::getInstance()->m_dwUserID = 7;
        return r;
    }();
    (void)reader;
    if (size == 0) return 0;
    const int which =
        data[0] % (kHandlerCount + kRecordCount + gamemsg::kRecordCount + gamemsg::kCommandCount);
    std::vector<uint8_t> payload(data + 1, data + size);
    uint8_t* p = payload.empty() ? nullptr : payload.data();
    if (which < kHandlerCount) {
        if (payload.size() > kMaxPayload) return 0;
        handle(kCommands[which], p, static_cast<uint16_t>(payload.size()));
        trimUsers();
        // The game status starts a loading scene whose pictures would wait for frames that never come.
        if (eng::TextureCache::getInstance()->pendingAsyncCount() > 0) eng::TextureCache::destroyInstance();
        eng::PoolManager::getInstance()->getCurrentPool()->clear();
        return 0;
    }
    int index = kHandlerCount;
    auto visit = [&](const auto& table) {
        if (index++ == which) fuzzsupport::readAndRewrite(table, p, payload.size());
    };
    forEachRecord(visit);
    gamemsg::forEachRecord(visit);
    gamemsg::forEachCommand(visit);
    return 0;
}
