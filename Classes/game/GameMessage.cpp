#include "game/GameMessage.h"

#include <algorithm>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/QVHelpers.h"
#include "engine/base/Log.h"
#include "game/Fish.h"
#include "game/GameLayer.h"
#include "net/ReadReply.h"
#include "protocol/GameCommands.h"

using namespace gamemsg;

GameMessage* GameMessage::create() {
    auto* message = new GameMessage();
    message->autorelease();
    return message;
}

GameMessage::GameMessage() {
    NetworkMgr::getInstance()->registerroomfunction(
        MDM_GF_GAME, [this](uint16_t sub, void* data, uint16_t size) { GameMessageResult(sub, data, size); });
}

GameMessage::~GameMessage() {
    NetworkMgr::getInstance()->unregisterroomfunction(MDM_GF_GAME);
}

void GameMessage::GameMessageResult(uint16_t sub, void* data, uint16_t size) {
    eng::log(eng::Debug, "GameMessage", "MainCmdID:%d,SubCmdID:%d", MDM_GF_GAME, sub);
    eng::log(eng::Debug, "GameMessage", "接收长度%d", size);
    if (!data) size = 0;
    switch (sub) {
    case SUB_S_RESET_TIME:
        GameDataMgr::getInstance()->setEnterTime(getsystemtomillisecond());
        return;
    case SUB_S_FISH_CREATE:
        onFishCreate(data, size);
        return;
    case SUB_S_TIME_ADJUST:
        onTimeAdjust(data, size);
        return;
    case SUB_S_GAME_CONFIG:
        onGameConfig(data, size);
        return;
    default:
        break;
    }
    if (!toLayer(sub, data, size))
        eng::log(eng::Debug, "GameMessage", "SubCmdID:%d before the game layer is shown; dropped", sub);
}

void GameMessage::sceneRecordArrived() {
    if (m_pLayer) m_pLayer->messageGameScene();
}

void GameMessage::onFishCreate(const void* data, uint16_t size) {
    if (size % kFishCreate.size != 0) {
        eng::log(eng::Warn, "GameMessage", "%s", "创建鱼游戏消息数据不匹配");
        return;
    }
    GameDataMgr* game = GameDataMgr::getInstance();
    for (const CMD_S_FishCreate& record : readReplyRun(kFishCreate, data, size))
        if (Fish* fish = Fish::create(record)) GameDataMgr::putFish(game->m_waitFishes, fish);
}

void GameMessage::onTimeAdjust(const void* data, uint16_t size) {
    const auto adjust = readReply(kTimeAdjust, data, size);
    if (!adjust) return;
    GameDataMgr* game = GameDataMgr::getInstance();
    if (adjust->unTime != 0) game->setEnterTime(game->getEnterTime() - adjust->unTime);
    for (auto& [index, fish] : game->m_waitFishes)
        fish->dealproductime();
}

void GameMessage::onGameConfig(const void* data, uint16_t size) {
    const auto config = readReply(kGameConfig, data, size);
    if (!config) return;
    GameScene& scene = GameDataMgr::getInstance()->sceneData();
    scene.nMultiple = config->nMultiple;
    GameDataMgr::holdBets(scene.nMultiple, kGameConfig.name);
    // The bar shows the bet a shot costs.
    if (m_pLayer) m_pLayer->messageGameScene();
    scene.cbConfig = config->cbConfig;
    scene.cbUnlimitedBounce = config->cbUnlimitedBounce;
}

bool GameMessage::toLayer(uint16_t sub, const void* data, uint16_t size) {
    GameLayer* layer = m_pLayer;
    switch (sub) {
    case SUB_S_FAST_MOVE:
        if (!layer) return false;
        layer->messageFastMove();
        return true;
    case SUB_S_CATCH_FISH: {
        if (!layer) return false;
        if (size % kCatchFish.size != 0) {
            eng::log(eng::Warn, "protocol", "%s: %u bytes, not a whole number of %zu-byte catches; dropped",
                     kCatchFish.name, size, kCatchFish.size);
            return true;
        }
        const std::vector<CMD_S_CatchFish> catches = readReplyRun(kCatchFish, data, size);
        if (!catches.empty()) layer->messageCatchFish(catches);
        return true;
    }
    case SUB_S_FIRE:
        if (!layer) return false;
        if (const auto fire = readReply(kFire, data, size)) layer->messageFire(*fire);
        return true;
    case SUB_S_EXCHANGE_SCENE:
        if (!layer) return false;
        if (const auto scene = readReply(kExchangeScene, data, size))
            layer->messageExchangeScene(scene->cbSceneIndex);
        return true;
    case SUB_S_LASER:
        if (!layer) return false;
        if (const auto laser = readReply(kLaser, data, size)) layer->messageLaster(*laser);
        return true;
    case SUB_S_SUPPLY_TIP:
        if (!layer) return false;
        if (const auto tip = readReply(kSupplyTip, data, size)) layer->messageSupplyTip(tip->wChairID);
        return true;
    case SUB_S_SUPPLY:
        if (!layer) return false;
        if (const auto supply = readReply(kSupply, data, size)) layer->messageSupply(*supply);
        return true;
    case SUB_S_AWARD_TIP:
        if (!layer) return false;
        if (const auto award = readReply(kAwardTip, data, size)) layer->messageAwardTip(*award);
        return true;
    default:
        return true; // not a command of this game: ignored
    }
}
