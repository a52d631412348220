/*
 * Lets the player set music and effect volume, mute both and pick the net colour, with changes
 * taking effect at once. Volumes and the mute flag live in the session, the colour index in the
 * game data, and the controls are filled from them when the panel is built. Handlers write
 * straight back to those places and to the audio engine, so there is no cancel. Saving the
 * configuration is left to the close button, which does it before the panel goes away.
 */
#include "game/panels/GameSettingLayer.h"

#include <cstdio>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "common/NodeParts.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/audio/AudioEngine.h"
#include "engine/ui/Button.h"
#include "common/VolumePercent.h"

using eng::ui::Slider;
using eng::ui::Widget;

namespace {

// The position in this table is the colour index and also the tag of that colour's button; %d
// takes the button state.
const char* const kColorPatterns[GameSettingLayer::kColorCount] = {
    "game_res/bt_blue_%d.png", "game_res/bt_green_%d.png", "game_res/bt_purple_%d.png",
    "game_res/bt_red_%d.png", "game_res/bt_yellow_%d.png"};

const eng::Size kBackground(750, 540);
// Heights on the background, measured from its bottom. The upper frame is centred between the two
// sliders at 325 and, being 210 high, spans 220 to 430; the lower one spans 65 to 185 around the
// colour row.
constexpr float kMusicY = 375;
constexpr float kEffectY = 275;
constexpr float kColorY = 125;
// The lobby's slider pictures, narrowed to leave room for the captions and the mute button.
constexpr float kSliderX = 400;
constexpr float kSliderScale = 0.82f;

// The rect marks the part of the picture that stretches, so the line's corners keep their size
// whatever the frame's.
void placeFrame(eng::Node* parent, const eng::Size& size, const eng::Vec2& at) {
    eng::Scale9Sprite* frame =
        eng::Scale9Sprite::create(eng::Rect(7, 7, 16, 6), "game_res/im_line_frame.png");
    frame->setPreferredSize(size);
    frame->setPosition(at);
    parent->addChild(frame);
}

} // namespace

// An index that names no colour gives an empty string; touchEvent uses this as its test for a
// valid tag.
std::string GameSettingLayer::colorPicture(int index, int state) {
    if (index < 0 || index >= kColorCount) return "";
    char name[48];
    std::snprintf(name, sizeof name, kColorPatterns[index], state);
    return name;
}

GameSettingLayer* GameSettingLayer::create() {
    auto* layer = new GameSettingLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameSettingLayer::init() {
    if (!GamePanel::init()) return false;
    const HallDataMgr* session = HallDataMgr::getInstance();
    const GameDataMgr* game = GameDataMgr::getInstance();
    addTouchShield(this);

    eng::Node* bg = addPopBackground(kBackground, kTagBackground);
    const float w = kBackground.width, h = kBackground.height;

    addPicture(bg, "setting_res/im_setting_title.png", eng::Vec2(w / 2, h - 45));
    placeFrame(bg, eng::Size(600, 210), eng::Vec2(w / 2, (kMusicY + kEffectY) / 2));
    placeFrame(bg, eng::Size(600, 120), eng::Vec2(w / 2, kColorY));
    addPicture(bg, "setting_res/txt_music.png", eng::Vec2(150, kMusicY));
    addPicture(bg, "setting_res/txt_effect.png", eng::Vec2(150, kEffectY));

    // While muted the sliders stand at 0, although the session still holds the volumes to return
    // to.
    const bool muted = session->m_bOptionMute;
    m_pMusicSlider = addSlider(bg, kMusicY, kTagMusicSlider, muted ? 0 : session->m_fOptionMusic);
    m_pEffectSlider = addSlider(bg, kEffectY, kTagEffectSlider, muted ? 0 : session->m_fOptionSound);
    addButton(bg, muted ? kMuteOn : kMuteNormal, kMutePressed, eng::Vec2(w - 110, kEffectY), kTagMute,
              [this](eng::Ref*) { muteEvent(); });

    addPicture(bg, "game_res/txt_netcolor.png", eng::Vec2(150, kColorY));
    eng::Sprite* preview = eng::Sprite::create("game_res/im_color_bg.png");
    if (!preview) preview = eng::Sprite::create();
    preview->setPosition(eng::Vec2(290, kColorY));
    bg->addChild(preview, 0, kTagPreview);
    const eng::Vec2 middle(preview->getContentSize().width / 2, preview->getContentSize().height / 2);
    eng::Sprite* net = eng::Sprite::create("game_res/im_net.png");
    if (!net) net = eng::Sprite::create();
    const float netWidth = net->getContentSize().width;
    // Fits the net to a width of 60: a picture 120 wide gets scale 0.5. An empty sprite has no
    // width to divide by, so it keeps scale 1.
    const float scale = netWidth > 0 ? 60 / netWidth : 1;
    net->setScale(scale);
    net->setPosition(middle);
    preview->addChild(net);
    m_pNetDot = eng::Sprite::create("game_res/im_net_dot.png");
    if (!m_pNetDot) m_pNetDot = eng::Sprite::create();
    // The dot takes the net's scale and place so that the two pictures line up. It alone is tinted
    // with the chosen colour.
    m_pNetDot->setScale(scale);
    m_pNetDot->setPosition(middle);
    m_pNetDot->setColor(game->getNetColor());
    preview->addChild(m_pNetDot, 1);

    const int current = game->getNetColorIndex();
    // The buttons run from x 400 to 640 in steps of 60. If the stored index is outside the table,
    // none of them is drawn as the current one.
    for (int i = 0; i < kColorCount; ++i)
        addButton(bg, colorPicture(i, i == current ? kColorCurrent : kColorNormal),
                  colorPicture(i, kColorPressed), eng::Vec2(400 + 60.f * i, kColorY), i,
                  [this](eng::Ref* sender) { touchEvent(sender, Widget::TouchEventType::ENDED); });

    addButton(bg, "setting_res/bt_close_0.png", "setting_res/bt_close_1.png", eng::Vec2(w - 60, h - 50),
              kTagClose, [this](eng::Ref*) { closeEvent(); });
    return true;
}

Slider* GameSettingLayer::addSlider(eng::Node* bg, float y, int tag, float volume) {
    Slider* slider = Slider::create();
    slider->loadBarTexture("setting_res/slider_bg.png");
    slider->loadSlidBallTextures("setting_res/slider_thumb.png", "setting_res/slider_thumb.png");
    slider->loadProgressBarTexture("setting_res/slider_progress.png");
    slider->setScale(kSliderScale);
    slider->setPosition(eng::Vec2(kSliderX, y));
    // Set before the listener is attached, so that the starting value cannot reach sliderEvent.
    // There the 0 shown while muted would be stored as the player's volume.
    slider->setPercent(wholePercent(volume));
    slider->addEventListener([this](eng::Ref* sender, Slider::EventType type) { sliderEvent(sender, type); });
    bg->addChild(slider, 1, tag);
    return slider;
}

// Swaps just the normal picture, the pressed one stays; without the background or the button it
// does nothing.
void GameSettingLayer::setMutePicture(const char* picture) {
    eng::Node* bg = getChildByTag(kTagBackground);
    if (auto* mute = bg ? dynamic_cast<eng::ui::Button*>(bg->getChildByTag(kTagMute)) : nullptr)
        mute->loadTextureNormal(picture);
}

void GameSettingLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    auto* button = dynamic_cast<eng::ui::Button*>(sender);
    if (!button || type != Widget::TouchEventType::ENDED) return;
    const int tag = button->getTag();
    GameDataMgr* game = GameDataMgr::getInstance();
    // Read before the index changes, since the old button must be found to lose its mark. Going
    // from colour 1 to 3, button 3 gets the current picture, button 1 its normal one, and then 3
    // is stored.
    const int previous = game->getNetColorIndex();
    if (tag == previous || colorPicture(tag, kColorCurrent).empty()) return;
    button->loadTextureNormal(colorPicture(tag, kColorCurrent));
    // The index may have been set to one without a button; then no button shows it.
    eng::Node* bg = getChildByTag(kTagBackground);
    if (auto* old = bg ? dynamic_cast<eng::ui::Button*>(bg->getChildByTag(previous)) : nullptr;
        old && !colorPicture(previous, kColorNormal).empty())
        old->loadTextureNormal(colorPicture(previous, kColorNormal));
    game->setNetColorIndex(tag);
    // Must come after the index is stored, because getNetColor is asked for the new colour.
    m_pNetDot->setColor(game->getNetColor());
}

// The session keeps volumes as percent while the audio engine takes a fraction: a slider at 50
// stores 50 and plays at 0.5.
void GameSettingLayer::sliderEvent(eng::Ref* sender, Slider::EventType type) {
    auto* slider = dynamic_cast<Slider*>(sender);
    if (!slider || type != Slider::EventType::ON_PERCENTAGE_CHANGED) return;
    HallDataMgr* session = HallDataMgr::getInstance();
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    const int percent = slider->getPercent();
    // Whatever slider is not the effect slider counts as music, so a third one would need its own
    // branch.
    if (slider == m_pEffectSlider) {
        session->m_fOptionSound = static_cast<float>(percent);
        audio->setEffectsVolume(percent / 100.0f);
    } else {
        session->m_fOptionMusic = static_cast<float>(percent);
        audio->setBackgroundMusicVolume(percent / 100.0f);
    }
    // Moving a slider to 1 or more ends the mute; reaching 0 leaves the flag and the button's
    // picture as they are.
    if (percent >= 1) {
        setMutePicture(kMuteNormal);
        session->m_bOptionMute = false;
    }
}

// The flag is flipped first and the branches follow its new value. Neither branch writes the
// stored volumes, which is how a second press can bring them back: a stored 80 returns as slider
// 80 and engine volume 0.8.
void GameSettingLayer::muteEvent() {
    HallDataMgr* session = HallDataMgr::getInstance();
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    session->m_bOptionMute = !session->m_bOptionMute;
    if (session->m_bOptionMute) {
        m_pMusicSlider->setPercent(0);
        m_pEffectSlider->setPercent(0);
        audio->setBackgroundMusicVolume(0);
        audio->setEffectsVolume(0);
        setMutePicture(kMuteOn);
    } else {
        m_pMusicSlider->setPercent(wholePercent(session->m_fOptionMusic));
        m_pEffectSlider->setPercent(wholePercent(session->m_fOptionSound));
        audio->setBackgroundMusicVolume(session->m_fOptionMusic / 100);
        audio->setEffectsVolume(session->m_fOptionSound / 100);
        setMutePicture(kMuteNormal);
    }
}

// The panel may be gone once closeSelf returns, so saving comes first and nothing may follow the
// close.
void GameSettingLayer::closeEvent() {
    HallDataMgr::getInstance()->saveConfig();
    closeSelf();
}
