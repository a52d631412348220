// The lobby's settings popup, opened from the bottom bar: music and effects volumes (sliders and
// plus / minus buttons of 10 percent), mute and vibration. Every change goes to the session's saved
// options and, for sound, to the audio player at once; the options reach the store when the popup goes.
// Muting never changes the stored volumes: it silences the player and shows both sliders at 0, and
// unmuting brings the sliders and the player back to the stored volumes.
#pragma once

#include "engine/ui/Slider.h"
#include "engine/ui/Widget.h"
#include "lobby/LobbyPopup.h"

namespace eng::ui {
class Button;
}

class SettingLayer : public LobbyPopup {
public:
    // The controls, children of the background (tag 0).
    static constexpr int kTagMusicPlus = 1;
    static constexpr int kTagMusicMinus = 2;
    static constexpr int kTagEffectPlus = 3;
    static constexpr int kTagEffectMinus = 4;
    static constexpr int kTagMusicSlider = 5;
    static constexpr int kTagEffectSlider = 6;
    static constexpr int kTagShakeOff = 7;
    static constexpr int kTagShakeOn = 8;
    static constexpr int kTagMute = 9;
    static constexpr int kVolumeStep = 10; // percent, per plus or minus

    static constexpr const char* kTicked = "setting_res/bt_check_yes.png";
    static constexpr const char* kUnticked = "setting_res/bt_check_no.png";

    static SettingLayer* create();
    bool init() override;

    // Buttons 1 to 4 and 7 to 9, on a touch that ends on them.
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    // Both sliders, when the player moves one.
    void sliderEvent(eng::Ref* sender, eng::ui::Slider::EventType type);

    eng::ui::Slider* getSlider(int tag) const;
    eng::ui::Button* getButton(int tag) const;

private:
    void buildVolumeRow(int sliderTag, int plusTag, int minusTag, const char* caption, float y, int percent);
    void buildTick(int tag, const char* label, float x, float y, bool ticked);
    void setTicked(int tag, bool ticked);
    // The slider's percentage becomes its channel's volume, in the session and in the player.
    void takeVolume(eng::ui::Slider* slider);
    void unmuteShown();
};

// Installs the settings popup's maker on the bottom bar.
void registerSettingPanel();
