// The in-game settings: the net colour chosen on the popup is the game state's and the preview's, the
// sliders and the mute button follow the session's sound rules, and only the close button saves them.
#include "PanelFixture.h"

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "engine/2d/Sprite.h"
#include "engine/audio/NullAudio.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "game/panels/GameSettingLayer.h"

using gametest::PanelTest;

namespace {

// Tests drive the panel with taps and then compare up to four places: the picture or slider on
// screen, the session's settings, the audio player and the stored defaults. The panel sits under
// tag 23. A colour button's tag is its colour index, so a loop index can serve as the tag.
class SettingPanelTest : public PanelTest {
protected:
    GameSettingLayer* open() {
        GameSettingLayer* panel = GameSettingLayer::create();
        EXPECT_NE(panel, nullptr);
        if (panel) host()->addChild(panel, 9, 23);
        return panel;
    }
    static eng::Node* onBackground(GameSettingLayer* panel, int tag) {
        return panel->getChildByTag(GameSettingLayer::kTagBackground)->getChildByTag(tag);
    }
    // Presses a slider's bar where `percent` lies, as the player would.
    void slideTo(eng::ui::Slider* slider, int percent) {
        const eng::Size size = slider->getContentSize();
        // The x is the given share of the bar's width and the y its middle, turned into screen
        // coordinates. On a bar 200 wide, 30 percent is tapped at x 60.
        const eng::Vec2 at =
            slider->convertToWorldSpace(eng::Vec2(size.width * percent / 100, size.height / 2));
        tap(at);
    }
    // A tap gives a percentage by way of a pixel position, so the result may be slightly off the
    // one asked for. The margin of 1.5 is on the 0 to 100 scale.
    static bool near(float a, float b) { return std::abs(a - b) <= 1.5f; }
};

bool sameColor(const eng::Color3B& a, const eng::Color3B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

} // namespace

TEST_F(SettingPanelTest, TheChosenNetColourIsTheGameStatesAndThePreviewsAtOnce) {
    runScene();
    GameSettingLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    GameDataMgr* game = GameDataMgr::getInstance();
    struct Press {
        int button;
        int index; // the game state's afterwards
        eng::Color3B color;
    };
    // The order matters, as each press starts from the colour left by the one before, and the last
    // one leaves index 4 for the reopened popup below.
    const Press presses[] = {
        {3, 3, {255, 0, 0}}, {3, 3, {255, 0, 0}}, // the colour in use again: nothing changes
        {0, 0, {0, 0, 255}}, {1, 1, {0, 255, 0}}, {2, 2, {255, 0, 255}}, {4, 4, {255, 255, 0}},
    };
    for (const Press& p : presses) {
        tapNode(onBackground(panel, p.button));
        EXPECT_EQ(game->getNetColorIndex(), p.index) << "button " << p.button;
        EXPECT_TRUE(sameColor(game->getNetColor(), p.color)) << "button " << p.button;
        EXPECT_TRUE(sameColor(panel->getNetDot()->getColor(), p.color)) << "button " << p.button;
        // All the buttons are checked after each press: the chosen one must take the current
        // picture and the one it replaces must go back to normal.
        for (int i = 0; i < GameSettingLayer::kColorCount; ++i)
            EXPECT_TRUE(shows(onBackground(panel, i), GameSettingLayer::colorPicture(
                                                          i, i == p.index ? GameSettingLayer::kColorCurrent
                                                                          : GameSettingLayer::kColorNormal)))
                << "button " << i << " after pressing " << p.button;
    }
    // The choice outlives the popup: a new one starts from it, and the next nets take it.
    panel->removeFromParent();
    GameSettingLayer* again = open();
    ASSERT_NE(again, nullptr);
    // Index 4 was pressed last. The new popup has received no tap, so its marked button and yellow
    // preview can come only from the game state.
    EXPECT_TRUE(
        shows(onBackground(again, 4), GameSettingLayer::colorPicture(4, GameSettingLayer::kColorCurrent)));
    EXPECT_TRUE(sameColor(again->getNetDot()->getColor(), {255, 255, 0}));
}

TEST_F(SettingPanelTest, AColourIndexWithoutAButtonMarksNoneAndIsLeftByAnyPress) {
    runScene();
    // Index 7 has no button. The preview falls back to white and the colour buttons all keep
    // picture state 0.
    GameDataMgr::getInstance()->setNetColorIndex(7);
    GameSettingLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(sameColor(panel->getNetDot()->getColor(), {255, 255, 255}));
    for (int i = 0; i < GameSettingLayer::kColorCount; ++i)
        EXPECT_TRUE(shows(onBackground(panel, i), GameSettingLayer::colorPicture(i, 0))) << i;
    tapNode(onBackground(panel, 2));
    EXPECT_EQ(GameDataMgr::getInstance()->getNetColorIndex(), 2);
    EXPECT_TRUE(shows(onBackground(panel, 2), GameSettingLayer::colorPicture(2, 2)));
    // An index outside the colours gives an empty name on either side of the range, so no picture
    // name is built from it.
    EXPECT_EQ(GameSettingLayer::colorPicture(7, 0), "");
    EXPECT_EQ(GameSettingLayer::colorPicture(-1, 0), "");
    EXPECT_EQ(GameSettingLayer::colorPicture(1, 2), "game_res/bt_green_2.png");
}

TEST_F(SettingPanelTest, TheSlidersAndTheMuteButtonFollowTheSoundRules) {
    runScene();
    GameSettingLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    HallDataMgr* s = HallDataMgr::getInstance();
    eng::ui::Slider* music = panel->getMusicSlider();
    eng::ui::Slider* effects = panel->getEffectSlider();
    // Sliders and stored settings use 0 to 100, the audio player 0 to 1. The starting 60 and 40
    // are the values that the first steps below must keep through the mute.
    EXPECT_EQ(music->getPercent(), 60);
    EXPECT_EQ(effects->getPercent(), 40);
    EXPECT_TRUE(shows(onBackground(panel, GameSettingLayer::kTagMute), GameSettingLayer::kMuteNormal));

    enum Action { Mute, MusicTo0, EffectsTo30, MusicTo80, MusicReports0 };
    // What each action must leave behind: the mute flag, the sliders, the stored volumes and the
    // played ones. While muted, the stored values differ from the other two, which is how the old
    // volumes survive.
    struct Step {
        Action action;
        bool muted;
        int musicSlider, effectsSlider;
        float musicStored, effectsStored;
        float musicPlayed, effectsPlayed; // the audio player's volumes, 0..1
    };
    // The steps form one sequence, each starting from the state before it, so they cannot be
    // reordered or dropped singly. After the first mute both sliders show 0 with 60 and 40 still
    // stored. Moving effects to 30 then ends the mute, yet music stays at 0 with its 60 kept until
    // the mute is pressed on and off again.
    const Step steps[] = {
        {Mute, true, 0, 0, 60, 40, 0, 0},
        // Moved up while muted: the mute ends; the other channel stays silent until it is moved or unmuted.
        {EffectsTo30, false, 0, 30, 60, 30, 0, 0.3f},
        {Mute, true, 0, 0, 60, 30, 0, 0},
        // Unmuting restores the volumes from before.
        {Mute, false, 60, 30, 60, 30, 0.6f, 0.3f},
        {MusicTo0, false, 0, 30, 0, 30, 0, 0.3f},
        {Mute, true, 0, 0, 0, 30, 0, 0},
        // A slider that reports 0 while muted stores it and leaves the mute on.
        {MusicReports0, true, 0, 0, 0, 30, 0, 0},
        {MusicTo80, false, 80, 0, 80, 30, 0.8f, 0},
        {Mute, true, 0, 0, 80, 30, 0, 0},
        {Mute, false, 80, 30, 80, 30, 0.8f, 0.3f},
    };
    int n = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        switch (st.action) {
        case Mute:
            tapNode(onBackground(panel, GameSettingLayer::kTagMute));
            break;
        case MusicTo0:
            slideTo(music, 0);
            break;
        case EffectsTo30:
            slideTo(effects, 30);
            break;
        case MusicTo80:
            slideTo(music, 80);
            break;
        case MusicReports0:
            // Muting has already put the slider at 0, so a tap there might bring no change to
            // report. The handler is called directly to deliver a 0 while the mute is on.
            panel->sliderEvent(music, eng::ui::Slider::EventType::ON_PERCENTAGE_CHANGED);
            break;
        }
        EXPECT_EQ(s->m_bOptionMute, st.muted);
        EXPECT_TRUE(near(static_cast<float>(music->getPercent()), static_cast<float>(st.musicSlider)))
            << music->getPercent();
        EXPECT_TRUE(near(static_cast<float>(effects->getPercent()), static_cast<float>(st.effectsSlider)))
            << effects->getPercent();
        EXPECT_TRUE(near(s->m_fOptionMusic, st.musicStored)) << s->m_fOptionMusic;
        EXPECT_TRUE(near(s->m_fOptionSound, st.effectsStored)) << s->m_fOptionSound;
        // Played volumes allow 0.015, the same margin as near() after division by 100.
        EXPECT_NEAR(audio->getBackgroundMusicVolume(), st.musicPlayed, 0.015f);
        EXPECT_NEAR(audio->getEffectsVolume(), st.effectsPlayed, 0.015f);
        EXPECT_TRUE(shows(onBackground(panel, GameSettingLayer::kTagMute),
                          st.muted ? GameSettingLayer::kMuteOn : GameSettingLayer::kMuteNormal));
    }
}

TEST_F(SettingPanelTest, OpenedWhileMutedBothSlidersStandAtZero) {
    runScene();
    // Set before the panel is made, so this checks how it is built and not how the mute button
    // acts.
    HallDataMgr::getInstance()->m_bOptionMute = true;
    GameSettingLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getMusicSlider()->getPercent(), 0);
    EXPECT_EQ(panel->getEffectSlider()->getPercent(), 0);
    EXPECT_TRUE(shows(onBackground(panel, GameSettingLayer::kTagMute), GameSettingLayer::kMuteOn));
    // A stored volume that is no number opens as 0.
    panel->removeFromParent();
    // The mute has to be off, or the slider would stand at 0 for that reason and the check on the
    // bad value would prove nothing.
    HallDataMgr::getInstance()->m_bOptionMute = false;
    HallDataMgr::getInstance()->m_fOptionMusic = std::numeric_limits<float>::quiet_NaN();
    GameSettingLayer* odd = open();
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->getMusicSlider()->getPercent(), 0);
}

TEST_F(SettingPanelTest, OnlyTheCloseButtonSavesTheSoundSettings) {
    runScene();
    // Reads below pass -1 as the default, a value no volume takes, so -1 means that the key has
    // not been written.
    eng::UserDefault* store = eng::UserDefault::getInstance();
    GameSettingLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    slideTo(panel->getMusicSlider(), 80);
    // Taken away by the game scene (the back key): in force now, but not written.
    eng::Node* parent = panel->getParent();
    parent->removeChild(panel);
    // The session has the new volume although the store does not, so the setting works at once but
    // would be lost on a restart.
    EXPECT_TRUE(near(HallDataMgr::getInstance()->m_fOptionMusic, 80));
    EXPECT_FLOAT_EQ(store->getFloatForKey("opt_music", -1), -1);

    // The old panel was removed above, so the pointer must be renewed. The new panel takes its 80
    // from the session and no slider is touched before closing.
    panel = open();
    ASSERT_NE(panel, nullptr);
    int closed = 0;
    panel->setOnClosed([&] { ++closed; });
    parent = panel->getParent();
    tapNode(onBackground(panel, GameSettingLayer::kTagClose));
    EXPECT_EQ(parent->getChildByTag(23), nullptr);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(near(store->getFloatForKey("opt_music", -1), 80));
    // The effects volume is written too although its slider was not moved: closing saves both
    // channels, not just the changed one.
    EXPECT_TRUE(near(store->getFloatForKey("opt_sound", -1), 40));
}
