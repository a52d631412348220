// The settings popup of the fishing game: the music and effects volumes with their sliders, a mute
// button, and the colour of the player's nets with a preview. The sound settings are the session's and
// are written to the settings store only when the popup's close button is released; the net colour is
// the game state's, kept for the rest of the run (the nets of the next shots take it) but not stored.
#pragma once

#include <string>

#include "engine/ui/Slider.h"
#include "game/panels/GamePanel.h"

namespace eng {
class Sprite;
}

class GameSettingLayer : public GamePanel {
public:
    static constexpr int kColorCount = 5;
    // Picture states of a colour button.
    static constexpr int kColorNormal = 0;
    static constexpr int kColorPressed = 1;
    static constexpr int kColorCurrent = 2;
    // The background; on it the colour buttons (tags 0 to 4, the colour index) and the mute button.
    static constexpr int kTagBackground = 2;
    static constexpr int kTagMute = 8;
    static constexpr int kTagClose = 9;
    static constexpr int kTagMusicSlider = 10;
    static constexpr int kTagEffectSlider = 11;
    static constexpr int kTagPreview = 12;

    static constexpr const char* kMuteNormal = "game_res/bt_mute_0.png";
    static constexpr const char* kMutePressed = "game_res/bt_mute_1.png";
    static constexpr const char* kMuteOn = "game_res/bt_mute_2.png";

    // The picture of colour button `index` in `state`; "" for an index without a button.
    static std::string colorPicture(int index, int state);

    static GameSettingLayer* create();
    bool init() override;

    // A colour button released: its colour becomes the nets' colour.
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    // Either slider moved: its percentage becomes that channel's volume; 1 or more ends the mute.
    void sliderEvent(eng::Ref* sender, eng::ui::Slider::EventType type);
    // The mute button released: flips the session's mute.
    void muteEvent();
    // The close button released: saves the session's settings and closes.
    void closeEvent();

    eng::ui::Slider* getMusicSlider() const { return m_pMusicSlider; }
    eng::ui::Slider* getEffectSlider() const { return m_pEffectSlider; }
    eng::Sprite* getNetDot() const { return m_pNetDot; }

private:
    eng::ui::Slider* addSlider(eng::Node* bg, float y, int tag, float volume);
    void setMutePicture(const char* picture);

    eng::ui::Slider* m_pMusicSlider = nullptr;
    eng::ui::Slider* m_pEffectSlider = nullptr;
    eng::Sprite* m_pNetDot = nullptr;
};
