// The game commands of main 200 on arbitrary payloads, with a live game scene over the generated art.
// The input first picks the player's chair (a byte; the upper chairs see the sea turned round) and the
// scene record (a count byte and that many changes of three bytes: offset, low byte first, and value,
// made to a sound record), which reaches the game state as the room's frame message does. Then comes
// a run of commands, each a selector byte (one of the game's sub commands, another scene record
// changed the same way, or a frame of the scene), a length byte and that many payload bytes, handed to
// the dispatcher in a buffer of exactly that size as the network manager would. The fish announced
// swim, the shots replay, the scene changes, frames run between the commands; no read past a payload,
// no index outside the game state's arrays. Each input gets a fresh scene and game state.
#include <fish_art/ArtDir.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "common/QVHelpers.h"
#include "engine/Engine.h"
#include "game/GameLayer.h"
#include "game/GameLodingLayer.h"
#include "game/GameMessage.h"
#include "protocol/GameCommands.h"
#include "protocol/GameRecords.h"
#include "protocol/RoomRecords.h"
#include "support/QuietLog.h"

namespace {

using namespace gamemsg;

constexpr uint16_t kSubs[] = {SUB_S_RESET_TIME,
                              SUB_S_FISH_CREATE,
                              SUB_S_FAST_MOVE,
                              SUB_S_CATCH_FISH,
                              SUB_S_FIRE,
                              SUB_S_EXCHANGE_SCENE,
                              SUB_S_TIME_ADJUST,
                              SUB_S_LASER,
                              SUB_S_SUPPLY_TIP,
                              SUB_S_SUPPLY,
                              SUB_S_AWARD_TIP,
                              SUB_S_GAME_CONFIG,
                              999};
constexpr size_t kSubCount = sizeof kSubs / sizeof kSubs[0];
// Selectors past the sub commands: a frame, another scene record.
constexpr size_t kPickFrame = kSubCount;
constexpr size_t kPickScene = kSubCount + 1;

std::vector<uint8_t> soundRecord() {
    GameScene scene;
    scene.nBulletSpeed = 16000;
    scene.nFireInterval = 300;
    scene.nMultiple = {1, 10, 100, 500, 1000, 5000};
    return wire::write(kGameScene, scene);
}

// The sound record with `count` changes of three bytes each from `p` (as many as there are).
std::vector<uint8_t> changedRecord(const uint8_t* p, size_t count) {
    std::vector<uint8_t> record = soundRecord();
    for (size_t i = 0; i < count; ++i, p += 3)
        record[(p[0] | (p[1] << 8)) % record.size()] = p[2];
    return record;
}

void deliverScene(std::vector<uint8_t> record) {
    NetworkMgr::getInstance()->networkGRFrame(roommsg::SUB_GF_GAME_SCENE, record.data(),
                                              static_cast<uint16_t>(record.size()));
}

void setUp() {
    quietLog();
    eng::FileUtils::getInstance()->setSearchPaths({fish::buildArtDirectory()});
    eng::Director* d = eng::Director::getInstance();
    d->setOpenGLView(eng::GLView::create("fuzz", eng::Size(1152, 648)));
    GameLodingLayer::addSheetFrames();
    GameLodingLayer::readFishAniam();
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_dwUserID = 7001;
    s->m_wTableID = 0;
    s->m_wChairID = 4;
    UserData* me = UserData::create();
    me->m_head.dwUserID = 7001;
    me->m_head.wTableID = 0;
    me->m_head.wChairID = 4;
    me->m_head.lScore = 1000000;
    s->wallet(7001).report(1000000);
    me->retain();
    s->m_UserList[7001] = me;
    d->runWithScene(eng::Scene::create());
    d->mainLoop(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        setUp();
        return true;
    }();
    (void)ready;
    eng::Director* d = eng::Director::getInstance();
    GameDataMgr* game = GameDataMgr::getInstance();
    size_t at = 0;
    // The seat, as sitting down leaves it, and the sea turned round as the loading scene decides.
    const uint16_t chair = size > at ? data[at++] % 6 : 4;
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_wChairID = chair;
    UserData* me = s->getUserData(7001);
    me->m_head.wChairID = chair;
    me->m_head.lScore = 1000000;
    s->m_bStartGame = true;
    game->beginGame();
    game->m_bViewFlipped = chair <= 2;
    size_t changes = 0;
    if (size > at) {
        changes = data[at++];
        changes = std::min(changes, (size - at) / 3);
    }
    deliverScene(changedRecord(data + at, changes));
    at += changes * 3;
    // A record the client cannot read is dropped; the commands still deserve a sea.
    if (!game->getGameMessage()) deliverScene(soundRecord());
    d->replaceScene(GameLayer::createScene());
    d->mainLoop(0);

    while (at + 2 <= size) {
        const uint8_t selector = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        at += 2;
        // The high bit marks a fish announcement of whole records; the rest picks the command.
        const size_t pick = (selector & 0x7F) % (kPickScene + 1);
        if (pick == kPickFrame) {
            d->mainLoop(static_cast<float>(length) / 60);
            continue;
        }
        // Exactly the payload's bytes: a read past them is caught.
        std::vector<uint8_t> payload(data + at, data + at + length);
        at += length;
        if (pick == kPickScene) {
            deliverScene(changedRecord(payload.data(), payload.size() / 3));
            continue;
        }
        // A fish announcement is many records long: the length byte counts whole records then.
        const uint16_t sub = kSubs[pick];
        if (sub == SUB_S_FISH_CREATE && (selector & 0x80)) {
            const size_t records = std::min<size_t>(length, 20);
            std::vector<uint8_t> fish(records * kFishCreate.size);
            for (size_t i = 0; i < fish.size(); ++i)
                fish[i] = payload.empty() ? 0 : payload[i % payload.size()];
            payload.swap(fish);
        }
        if (GameMessage* message = game->getGameMessage())
            message->GameMessageResult(sub, payload.empty() ? nullptr : payload.data(),
                                       static_cast<uint16_t>(payload.size()));
    }
    d->mainLoop(1.0f / 60);
    // The scene goes, and the game state with it.
    d->replaceScene(eng::Scene::create());
    d->mainLoop(0);
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
