// The leave panel over the fishing game: what the player has caught at this table per fish type, what
// the shots cost, what was won and the coins now held, with a button that asks the game server to let
// the player stand up and one that goes back to the sea. The figures are a snapshot taken when the panel
// is built. Standing up changes nothing here: the server's status report for the player takes the game
// scene back to the table list.
#pragma once

#include <array>
#include <cstdint>

#include "game/panels/GamePanel.h"

class GameClearLayer : public GamePanel {
public:
    // Buttons on the background (handler touchEvent).
    static constexpr int kTagQuit = 0;
    static constexpr int kTagReturn = 1;
    // Other children: the background on the panel; the close button and the labels on the background.
    static constexpr int kTagBackground = 2;
    static constexpr int kTagClose = 3;
    static constexpr int kTagCountFirst = 100; // + fish type, 0 to 17
    static constexpr int kTagSpent = 130;
    static constexpr int kTagWinnings = 131;
    static constexpr int kTagCoins = 132;
    static constexpr int kTagMinus = 1; // on a total below zero: the sign the digit strip lacks

    // Fish types 0 to 17 have a count on the panel; 18 (the bomb) and 19 (the supply box) have none.
    static constexpr int kShownTypes = 18;

    struct Settlement {
        std::array<uint32_t, kShownTypes> counts{}; // of the session's own chair
        int64_t spent = 0;
        bool hasUser = false; // the player's own record is in the user table
        int64_t winnings = 0; // coins - the reference score of the player's chair + spent
        int64_t coins = 0;
    };
    // The figures of the game state and the session as they stand.
    static Settlement settlement();

    static GameClearLayer* create();
    bool init() override;

    // Quit (tag 0): the stand-up request of the own seat, as often as it is released. Return (tag 1):
    // the panel closes.
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
};
