#include "game/GameMessage.h"

#include "DataMgrSrc/NetworkMgr.h"
#include "engine/base/Log.h"
#include "protocol/RoomRecords.h"

GameMessage* GameMessage::create() {
    auto* message = new GameMessage();
    message->autorelease();
    return message;
}

GameMessage::GameMessage() {
    NetworkMgr::getInstance()->registerroomfunction(
        roommsg::MDM_GF_GAME,
        [this](uint16_t sub, void* data, uint16_t size) { GameMessageResult(sub, data, size); });
}

GameMessage::~GameMessage() {
    NetworkMgr::getInstance()->unregisterroomfunction(roommsg::MDM_GF_GAME);
}

void GameMessage::GameMessageResult(uint16_t sub, void* data, uint16_t size) {
    (void)data;
    // Until the game layer takes the commands, each one is only noted.
    eng::log(eng::Debug, "GameMessage", "MainCmdID:%d,SubCmdID:%d", roommsg::MDM_GF_GAME, sub);
    eng::log(eng::Debug, "GameMessage", "接收长度%d", size);
}
