/*
 * Shows the settings popup and applies each change at once to the HallDataMgr session's options
 * and, for sound, to the audio engine. Slider moves and plus or minus taps meet in takeVolume,
 * which stores the percent and plays at it. Muting sets the sliders and the engine to 0 but leaves
 * the stored volumes alone, so that unmuting can bring them back. Controls are found again by
 * their tags under the popup's background, so they must be added there before they are looked up.
 */
#include "lobby/SettingLayer.h"

#include <cmath>

#include "DataMgrSrc/HallDataMgr.h"
#include "engine/2d/Sprite.h"
#include "engine/audio/AudioEngine.h"
#include "engine/ui/Button.h"
#include "lobby/RoomBottomLayer.h"
#include "common/VolumePercent.h"

using eng::ui::Button;
using eng::ui::Slider;
using eng::ui::Widget;

namespace {

constexpr float kTitleFromTop = 40;
// Rows of the background, from its bottom.
constexpr float kMusicY = 265;
constexpr float kEffectY = 165;
// Added to a row's height: the music caption sits at 265 + 45 = 310, the effect caption at 165 +
// 45 = 210.
constexpr float kCaptionAbove = 45;
constexpr float kTickRowY = 70;
constexpr float kCaptionX = 180;
constexpr float kMinusX = 64;
constexpr float kPlusX = 635;
// Each tick button with its label just right of it.
constexpr float kLabelAfter = 38;

// Turns a percent into the fraction the audio engine takes, so 55 becomes 0.55. Every tag but the
// effect slider's sets the music volume.
void playAt(int tag, float percent) {
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    if (tag == SettingLayer::kTagEffectSlider)
        audio->setEffectsVolume(percent / 100);
    else
        audio->setBackgroundMusicVolume(percent / 100);
}

} // namespace

SettingLayer* SettingLayer::create() {
    return eng::createRef<SettingLayer>();
}

bool SettingLayer::init() {
    if (!eng::Layer::init()) return false;
    // Has to succeed before anything else is built: the code below uses background() without a
    // null check.
    if (!buildPopup("setting_res/setting_bg.png", "setting_res/bt_close_", 40, 25)) return false;
    eng::Sprite* bg = background();
    const eng::Size size = bg->getContentSize();
    if (eng::Sprite* title = eng::Sprite::create("setting_res/im_setting_title.png")) {
        title->setPosition(size.width / 2, size.height - kTitleFromTop);
        bg->addChild(title);
    }
    const HallDataMgr* s = HallDataMgr::getInstance();
    // A muted session shows both sliders at 0 whatever volumes are stored; the stored figures are
    // not changed by opening the panel.
    const bool mute = s->m_bOptionMute;
    buildVolumeRow(kTagMusicSlider, kTagMusicPlus, kTagMusicMinus, "setting_res/txt_music.png", kMusicY,
                   mute ? 0 : wholePercent(s->m_fOptionMusic));
    buildVolumeRow(kTagEffectSlider, kTagEffectPlus, kTagEffectMinus, "setting_res/txt_effect.png", kEffectY,
                   mute ? 0 : wholePercent(s->m_fOptionSound));
    buildTick(kTagShakeOn, "setting_res/txt_shack_open.png", 80, kTickRowY, s->m_bOptionShake);
    // Given the opposite state of the tick before it, so one of the pair is ticked and the other
    // is not.
    buildTick(kTagShakeOff, "setting_res/txt_shack_close.png", 280, kTickRowY, !s->m_bOptionShake);
    buildTick(kTagMute, "setting_res/txt_sound_off.png", 480, kTickRowY, mute);
    return true;
}

void SettingLayer::buildVolumeRow(int sliderTag, int plusTag, int minusTag, const char* caption, float y,
                                  int percent) {
    eng::Sprite* bg = background();
    if (eng::Sprite* text = eng::Sprite::create(caption)) {
        text->setPosition(kCaptionX, y + kCaptionAbove);
        bg->addChild(text);
    }
    Slider* slider = Slider::create();
    slider->loadBarTexture("setting_res/slider_bg.png");
    slider->loadSlidBallTextures("setting_res/slider_thumb.png", "setting_res/slider_thumb.png");
    slider->loadProgressBarTexture("setting_res/slider_progress.png");
    // Set before the listener is attached, so the starting figure cannot arrive as a change made
    // by the player.
    slider->setPercent(percent);
    slider->setPosition(eng::Vec2(bg->getContentSize().width / 2, y));
    slider->addEventListener([this](eng::Ref* sender, Slider::EventType type) { sliderEvent(sender, type); });
    bg->addChild(slider, 0, sliderTag);

    // Both buttons share one handler, which tells them apart by the tags given in addChild.
    auto handler = [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); };
    Button* minus = Button::create("setting_res/bt_minus.png");
    minus->setPosition(eng::Vec2(kMinusX, y));
    minus->addTouchEventListener(handler);
    bg->addChild(minus, 0, minusTag);
    Button* plus = Button::create("setting_res/bt_plus.png");
    plus->setPosition(eng::Vec2(kPlusX, y));
    plus->addTouchEventListener(handler);
    bg->addChild(plus, 0, plusTag);
}

void SettingLayer::buildTick(int tag, const char* label, float x, float y, bool ticked) {
    eng::Sprite* bg = background();
    Button* tick = Button::create(kUnticked);
    tick->setPosition(eng::Vec2(x, y));
    tick->addTouchEventListener(
        [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); });
    bg->addChild(tick, 0, tag);
    // Must follow addChild, because setTicked finds the button by its tag among the background's
    // children.
    setTicked(tag, ticked);
    if (eng::Sprite* text = eng::Sprite::create(label)) {
        // Makes x the label's left edge: the tick at 80 has its text starting at 118, however wide
        // the picture is.
        text->setAnchorPoint(eng::Vec2(0, 0.5f));
        text->setPosition(x + kLabelAfter, y);
        bg->addChild(text);
    }
}

Slider* SettingLayer::getSlider(int tag) const {
    // Null before the popup has a background, and also when the tag belongs to a control of
    // another kind.
    return background() ? dynamic_cast<Slider*>(background()->getChildByTag(tag)) : nullptr;
}

Button* SettingLayer::getButton(int tag) const {
    return background() ? dynamic_cast<Button*>(background()->getChildByTag(tag)) : nullptr;
}

// The second picture is the one shown while pressed, so holding the button previews the state
// opposite to the current one.
void SettingLayer::setTicked(int tag, bool ticked) {
    if (Button* b = getButton(tag))
        b->loadTextures(ticked ? kTicked : kUnticked, ticked ? kUnticked : kTicked);
}

// Reads the figure from the slider, so callers must have moved it first. An effect slider at 40
// stores 40 in m_fOptionSound and plays effects at 0.4.
void SettingLayer::takeVolume(Slider* slider) {
    HallDataMgr* s = HallDataMgr::getInstance();
    const float percent = static_cast<float>(slider->getPercent());
    (slider->getTag() == kTagEffectSlider ? s->m_fOptionSound : s->m_fOptionMusic) = percent;
    playAt(slider->getTag(), percent);
}

// Changes only the tick and the flag. The volume itself comes from takeVolume, which both callers
// run beforehand.
void SettingLayer::unmuteShown() {
    setTicked(kTagMute, false);
    HallDataMgr::getInstance()->m_bOptionMute = false;
}

void SettingLayer::sliderEvent(eng::Ref* sender, Slider::EventType type) {
    if (type != Slider::EventType::ON_PERCENTAGE_CHANGED) return;
    auto* slider = dynamic_cast<Slider*>(sender);
    if (!slider) return;
    takeVolume(slider);
    // Turning a muted channel up is taken as the wish to hear it; down to 0 leaves the mute on.
    if (slider->getPercent() >= 1) unmuteShown();
}

void SettingLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    const int tag = node->getTag();
    switch (tag) {
    case kTagMusicPlus:
    case kTagMusicMinus:
    case kTagEffectPlus:
    case kTagEffectMinus: {
        // Two questions put to the tag, which channel and which direction, let the four buttons
        // share one branch.
        const bool music = tag == kTagMusicPlus || tag == kTagMusicMinus;
        const bool plus = tag == kTagMusicPlus || tag == kTagEffectPlus;
        Slider* slider = getSlider(music ? kTagMusicSlider : kTagEffectSlider);
        if (!slider) break;
        slider->setPercent(slider->getPercent() + (plus ? kVolumeStep : -kVolumeStep));
        // Takes the percent back from the slider instead of reusing the sum, so the stored volume
        // agrees with what the slider shows.
        takeVolume(slider);
        // Only plus lifts the mute; a tap on minus leaves it as it was.
        if (plus) unmuteShown();
        break;
    }
    case kTagShakeOn:
    case kTagShakeOff:
        // The tapped button names the new state instead of toggling it, so tapping the one already
        // ticked changes nothing.
        s->m_bOptionShake = tag == kTagShakeOn;
        setTicked(kTagShakeOn, s->m_bOptionShake);
        setTicked(kTagShakeOff, !s->m_bOptionShake);
        break;
    case kTagMute: {
        s->m_bOptionMute = !s->m_bOptionMute;
        Slider* music = getSlider(kTagMusicSlider);
        Slider* effect = getSlider(kTagEffectSlider);
        // takeVolume is left out on purpose of the stored figure, since it would write the 0 over
        // it. With music stored at 60, muting shows 0 and keeps 60, and the next tap brings the
        // slider back to 60.
        if (music) music->setPercent(s->m_bOptionMute ? 0 : wholePercent(s->m_fOptionMusic));
        if (effect) effect->setPercent(s->m_bOptionMute ? 0 : wholePercent(s->m_fOptionSound));
        // Unmuted, the player follows the sliders, as it does whenever they change.
        playAt(kTagMusicSlider, music ? static_cast<float>(music->getPercent()) : 0);
        playAt(kTagEffectSlider, effect ? static_cast<float>(effect->getPercent()) : 0);
        setTicked(kTagMute, s->m_bOptionMute);
        break;
    }
    default:
        break;
    }
}

void registerSettingPanel() {
    // Until this has run, the bar has no maker for the settings tag and its button only logs. The
    // maker builds a new layer at each call and leaves adding it to the bar.
    RoomBottomLayer::setPanelMaker(RoomBottomLayer::kPanelSetting, [] { return SettingLayer::create(); });
}
