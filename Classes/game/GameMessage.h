// The game commands of main 200 while the player sits at a table: registered with the network manager
// for as long as this object lives. The game layer it hands the commands to is not owned and is null
// until the game scene has finished entering.
#pragma once

#include <cstdint>

#include "engine/base/Ref.h"

class GameMessage : public eng::Ref {
public:
    static GameMessage* create();
    ~GameMessage() override;

    eng::Ref* getLayer() const { return m_pLayer; }
    void setLayer(eng::Ref* layer) { m_pLayer = layer; }

    void GameMessageResult(uint16_t sub, void* data, uint16_t size);

private:
    GameMessage();
    eng::Ref* m_pLayer = nullptr;
};
