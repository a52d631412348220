// What the lobby's two small popups (settings and share) have in common: a shade over the whole lobby
// that takes the touches beneath them, their background picture at the centre (tag 0) with a close
// button near its top right, and the player's options written to the store when the popup goes, the
// way it goes (its close button, the bar's back key, the scene being replaced).
#pragma once

#include <string>

#include "engine/2d/Scene.h"

namespace eng {
class Sprite;
}

class LobbyPopup : public eng::Layer {
public:
    static constexpr int kTagBackground = 0;
    // Children of the popup itself (the controls are children of the background).
    static constexpr int kTagShade = 100;
    static constexpr int kTagClose = 101; // in the background

    void onExit() override;

protected:
    // The shade ("login_res/method_bg.png" stretched over the visible area, dimmed), the background
    // `picture` at the centre and the close button (`closeStem` + "0.png", pressed "1.png") at
    // (background width - fromRight, background height - fromTop), which removes the popup.
    bool buildPopup(const std::string& picture, const std::string& closeStem, float fromRight, float fromTop);

    eng::Sprite* background() const { return m_pBackground; }

private:
    eng::Sprite* m_pBackground = nullptr;
};
