/*
 * Takes the game commands of one main number from the network manager and turns them into calls.
 * The constructor fills two route tables and registers GameMessageResult, which tries the state
 * table first and then the layer table; the first works without a layer, the second needs m_pLayer
 * to be set. Fish are put into the waiting list of GameDataMgr, and the enter time kept there is
 * the base that later adjustments move.
 */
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

GameMessage::GameMessage()
    : m_state(wire::Peer::Game, MDM_GF_GAME), m_layerRoutes(wire::Peer::Game, MDM_GF_GAME) {
    // The time base, the announced fish and the configuration act on the game state alone.
    m_state.on(kResetTime, [] { GameDataMgr::getInstance()->setEnterTime(getsystemtomillisecond()); });
    m_state.on(
        kFishCreate, [this](const std::vector<CMD_S_FishCreate>& fishes) { onFishCreate(fishes); }, Fit::Run);
    m_state.on(kTimeAdjust, [this](const CMD_S_TimeAdjust& adjust) { onTimeAdjust(adjust); });
    m_state.on(kGameConfig, [this](const CMD_S_GameConfig& config) { onGameConfig(config); });
    // The rest needs the game layer, which is there whenever these are delivered.
    m_layerRoutes.on(kFastMove, [this] { m_pLayer->messageFastMove(); });
    m_layerRoutes.on(
        kCatchFish,
        [this](const std::vector<CMD_S_CatchFish>& catches) {
            if (!catches.empty()) m_pLayer->messageCatchFish(catches);
        },
        Fit::WholeRun);
    m_layerRoutes.on(kFire, [this](const CMD_S_Fire& fire) { m_pLayer->messageFire(fire); });
    m_layerRoutes.on(kExchangeScene, [this](const CMD_S_ExchangeScene& scene) {
        m_pLayer->messageExchangeScene(scene.cbSceneIndex);
    });
    m_layerRoutes.on(kLaser, [this](const CMD_S_Laser& laser) { m_pLayer->messageLaster(laser); });
    m_layerRoutes.on(kSupplyTip,
                     [this](const CMD_S_SupplyTip& tip) { m_pLayer->messageSupplyTip(tip.wChairID); });
    m_layerRoutes.on(kSupply, [this](const CMD_S_Supply& supply) { m_pLayer->messageSupply(supply); });
    m_layerRoutes.on(kAwardTip, [this](const CMD_S_AwardTip& award) { m_pLayer->messageAwardTip(award); });
    // The handler holds a bare this, so the destructor must take it out again.
    NetworkMgr::getInstance()->registerroomfunction(
        MDM_GF_GAME, [this](uint16_t sub, void* data, uint16_t size) { GameMessageResult(sub, data, size); });
}

GameMessage::~GameMessage() {
    NetworkMgr::getInstance()->unregisterroomfunction(MDM_GF_GAME);
}

void GameMessage::GameMessageResult(uint16_t sub, void* data, uint16_t size) {
    eng::log(eng::Debug, "GameMessage", "MainCmdID:%d,SubCmdID:%d", MDM_GF_GAME, sub);
    eng::log(eng::Debug, "GameMessage", "接收长度%d", size);
    // Without data the stated length means nothing; size 0 keeps the steps below from counting on
    // bytes that are not there.
    if (!data) size = 0;
    // A batch with a broken last record is refused whole: its length has to be a multiple of one
    // record's size.
    if (sub == kFishCreate.sub() && size % kFishCreate.size != 0) {
        eng::log(eng::Warn, "GameMessage", "%s", "创建鱼游戏消息数据不匹配");
        return;
    }
    if (m_state.deliver(sub, data, size)) return;
    if (!m_layerRoutes.routes(sub)) return; // not a command of this game: ignored
    if (!m_pLayer) {
        eng::log(eng::Debug, "GameMessage", "SubCmdID:%d before the game layer is shown; dropped", sub);
        return;
    }
    m_layerRoutes.deliver(sub, data, size);
}

void GameMessage::sceneRecordArrived() {
    if (m_pLayer) m_pLayer->messageGameScene();
}

void GameMessage::onFishCreate(const std::vector<CMD_S_FishCreate>& fishes) {
    GameDataMgr* game = GameDataMgr::getInstance();
    // A record that yields no fish is skipped and the rest of the batch still counts.
    for (const CMD_S_FishCreate& record : fishes)
        if (Fish* fish = Fish::create(record)) GameDataMgr::putFish(game->m_waitFishes, fish);
}

void GameMessage::onTimeAdjust(const CMD_S_TimeAdjust& adjust) {
    GameDataMgr* game = GameDataMgr::getInstance();
    // Moving the base back makes more time seem to have passed: 10000 adjusted by 300 becomes
    // 9700. The waiting fish are worked through afterwards, also when the adjustment is 0, so they
    // see the base in its final state.
    if (adjust.unTime != 0) game->setEnterTime(game->getEnterTime() - adjust.unTime);
    for (auto& [index, fish] : game->m_waitFishes)
        fish->dealproductime();
}

void GameMessage::onGameConfig(const CMD_S_GameConfig& config) {
    GameScene& scene = GameDataMgr::getInstance()->sceneData();
    scene.nMultiple = config.nMultiple;
    // The bets are handled in the stored record before the layer is told, so the bar draws from
    // the table holdBets has seen.
    GameDataMgr::holdBets(scene.nMultiple, kGameConfig.name);
    // The bar shows the bet a shot costs.
    if (m_pLayer) m_pLayer->messageGameScene();
    scene.cbConfig = config.cbConfig;
    scene.cbUnlimitedBounce = config.cbUnlimitedBounce;
}
