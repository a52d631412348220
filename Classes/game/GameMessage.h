// The game commands of main 200 while the player sits at a table: registered with the network manager
// for as long as this object lives. Every command is size-checked and read through its record table
// before anything acts on it. The time base, the announced fish and the configuration act on the game
// state alone; everything else goes to the game layer, which is not owned and is null until the game
// scene has finished entering (such commands are dropped until then).
#pragma once

#include <cstdint>

#include <vector>

#include "engine/base/Ref.h"
#include "net/RecordRoutes.h"
#include "protocol/GameCommands.h"

class GameLayer;

class GameMessage : public eng::Ref {
public:
    static GameMessage* create();
    ~GameMessage() override;

    GameLayer* getLayer() const { return m_pLayer; }
    void setLayer(GameLayer* layer) { m_pLayer = layer; }

    void GameMessageResult(uint16_t sub, void* data, uint16_t size);
    // Another scene record of the game has replaced the one the layer was built from.
    void sceneRecordArrived();

private:
    GameMessage();

    void onFishCreate(const std::vector<CMD_S_FishCreate>& fishes);
    void onTimeAdjust(const CMD_S_TimeAdjust& adjust);
    void onGameConfig(const CMD_S_GameConfig& config);

    GameLayer* m_pLayer = nullptr;
    RecordRoutes m_state;       // the commands for the game state alone
    RecordRoutes m_layerRoutes; // the commands for the game layer, dropped before it is shown
};
