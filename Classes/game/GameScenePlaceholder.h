// A stand-in for the game scene until the sea has its fish, cannons and bottom bar: it shows the
// background of the scene record's scene number and leads back to the table list, by its quit button,
// by the back key, or when the server reports that the player stands again.
#pragma once

#include "engine/2d/Scene.h"

namespace eng {
class EventListenerCustom;
class EventListenerKeyboard;
} // namespace eng

class GameScenePlaceholder : public eng::Layer {
public:
    static constexpr int kLayerTag = 30;
    static constexpr int kTagBackground = 1;
    static constexpr int kTagQuit = 2;

    static eng::Scene* createScene();
    static GameScenePlaceholder* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;

    // Stands up, forgets the game and returns to the table list.
    void leaveGame();

private:
    // Back to the table list once the seat is left; the game's state, frames and animations go.
    void returnToTables();

    eng::EventListenerCustom* m_pLeaveListener = nullptr;
    eng::EventListenerKeyboard* m_pKeyListener = nullptr;
    bool m_bLeaving = false;
};
