// The bottom bar's settings and share popups and its help screen: volumes, mute and vibration as the
// player changes them and as the store keeps them; the share calls the host records; the help text from
// the resources, also when the file is missing or is not all text.
#include "LobbyFixture.h"

#include <fish_art/ArtDir.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DataMgrSrc/HallDataMgr.h"
#include "app/DesktopHostBridge.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/audio/NullAudio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UserDefault.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "lobby/HelpLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/SettingLayer.h"
#include "lobby/ShareLayout.h"

using namespace lobbytest;
using Bar = RoomBottomLayer;
using eng::ui::Slider;

namespace {

// Puts a bottom bar alone in a scene, with a silent audio player and a desktop host that records
// its calls, so a test opens a popup by tapping the bar's own button. The options live in the
// HallDataMgr singleton and outlast a test, so SetUp and TearDown both put them back to full
// volume, no mute and no vibration.
class BarPopupsTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        audio = eng::NullAudio::install();
        auto desktop = std::make_unique<DesktopHostBridge>();
        // The raw pointer has to be taken before the move: HostBridge holds the object afterwards,
        // and `host` only serves to read the recorded calls until TearDown replaces the instance.
        host = desktop.get();
        HostBridge::setInstance(std::move(desktop));
        registerSettingPanel();
        registerSharePanel();
        registerHelpPanel();
        setOptions(100, 100, false, false);
        eng::Scene* scene = runScene();
        bar = Bar::create();
        scene->addChild(bar);
        step();
    }
    void TearDown() override {
        // The makers are registered on the bar's class, not on one bar, so they would stay set for
        // later tests if they were not cleared here.
        for (int tag : {Bar::kPanelSetting, Bar::kPanelShare, Bar::kPanelHelp})
            Bar::setPanelMaker(tag, nullptr);
        HostBridge::setInstance(nullptr);
        setOptions(100, 100, false, false);
        LobbyTest::TearDown();
    }
    // Takes volumes in percent, 0 to 100 like the sliders, while the audio player works in 0..1: a
    // music option of 70 plays at 0.7. The fields are written directly, past the popup and the
    // store, so this also serves to wipe what a test changed.
    static void setOptions(float music, float sound, bool mute, bool shake) {
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_fOptionMusic = music;
        s->m_fOptionSound = sound;
        s->m_bOptionMute = mute;
        s->m_bOptionShake = shake;
        // The player as the start-up leaves it for these options.
        s->applySoundSettings();
    }
    // Opens a panel with the bar's button, as the player would.
    eng::Node* open(int button, int panel) {
        // The lookup by tag gives null when the tap opened nothing, so callers assert the result
        // before using it.
        tapNode(bar->getButton(button));
        return bar->getChildByTag(panel);
    }
    SettingLayer* openSettings() {
        // The cast gives null both for a panel that did not open and for one of another type, so
        // one ASSERT_NE in the test covers both.
        return dynamic_cast<SettingLayer*>(open(Bar::kTagSetting, Bar::kPanelSetting));
    }

    eng::NullAudio* audio = nullptr;
    DesktopHostBridge* host = nullptr;
    Bar* bar = nullptr;
};

using SettingsTest = BarPopupsTest;

// Each case sets the options, opens a new popup, plays its steps and then compares the sliders,
// the stored options, the mute button and the audio player. These may rightly disagree: after a
// plain "mute" from 70 and 40 the sliders stand at 0 and nothing plays, yet 70 and 40 stay stored
// for unmuting.
TEST_F(SettingsTest, VolumesMuteAndTheirEdgeCases) {
    // Steps: "music=N" / "effect=N" the player moves a slider to N; "music+", "effect-" the buttons;
    // "mute" the mute button.
    struct Case {
        const char* name;
        float music, effect;
        bool mute;
        std::vector<std::string> steps;
        // Where the sliders stand after the steps. A channel silenced by the mute shows 0 here
        // while its stored volume below keeps the old value, so the two pairs need separate
        // expectations.
        int musicSlider, effectSlider;
        float musicStored, effectStored;
        bool muteAfter;
        float musicPlays, effectPlays; // the player's volumes, 0..1
    };
    // Plus and minus go in steps of 10 and stop at the ends: from 70 the third plus reaches 100
    // and two more change nothing, and from 5 the first minus gives 0. Under mute a step starts
    // from the shown 0, not from the stored volume, so "effect+" gives 10 rather than 50. It also
    // ends the mute, but the music slider stays at 0, silent, with its 70 still stored.
    const std::vector<Case> cases = {
        {"muted, a slider moved to 0 keeps the mute", 70, 40, true, {"music=0"}, 0, 0, 0, 40, true, 0, 0},
        {"muted, a slider moved up plays that channel only",
         70,
         40,
         true,
         {"music=1"},
         1,
         0,
         1,
         40,
         false,
         0.01f,
         0},
        {"... until the other one is moved",
         70,
         40,
         true,
         {"music=1", "effect=30"},
         1,
         30,
         1,
         30,
         false,
         0.01f,
         0.3f},
        {"muted, minus leaves 0 and stores it", 70, 40, true, {"music-"}, 0, 0, 0, 40, true, 0, 0},
        {"muted, plus unmutes at 10", 70, 40, true, {"effect+"}, 0, 10, 70, 10, false, 0, 0.1f},
        {"plus five times from 70 ends at 100",
         70,
         40,
         false,
         {"music+", "music+", "music+", "music+", "music+"},
         100,
         40,
         100,
         40,
         false,
         1,
         0.4f},
        {"minus at 0 stays at 0", 70, 5, false, {"effect-", "effect-"}, 70, 0, 70, 0, false, 0.7f, 0},
        {"mute silences and keeps the volumes", 70, 40, false, {"mute"}, 0, 0, 70, 40, true, 0, 0},
        {"unmuting brings the volumes back",
         70,
         40,
         false,
         {"mute", "mute"},
         70,
         40,
         70,
         40,
         false,
         0.7f,
         0.4f},
        {"a slider moved while unmuted", 70, 40, false, {"effect=55"}, 70, 55, 70, 55, false, 0.7f, 0.55f},
    };
    HallDataMgr* s = HallDataMgr::getInstance();
    for (const Case& c : cases) {
        // Has to come before the popup opens, because the sliders and the mute button take their
        // first state from these options, as the checks before the steps confirm.
        setOptions(c.music, c.effect, c.mute, false);
        SettingLayer* layer = openSettings();
        ASSERT_NE(layer, nullptr) << c.name;
        Slider* music = layer->getSlider(SettingLayer::kTagMusicSlider);
        Slider* effect = layer->getSlider(SettingLayer::kTagEffectSlider);
        ASSERT_TRUE(music && effect);
        EXPECT_EQ(music->getPercent(), c.mute ? 0 : static_cast<int>(c.music)) << c.name;
        EXPECT_TRUE(shows(layer->getButton(SettingLayer::kTagMute),
                          c.mute ? SettingLayer::kTicked : SettingLayer::kUnticked))
            << c.name;
        for (const std::string& st : c.steps) {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test. "mute" does not begin with "music" and picks the effect slider, which its
            // branch never uses.
            Slider* slider = st.rfind("music", 0) == 0 ? music : effect;
            if (const size_t eq = st.find('='); eq != std::string::npos) {
                // The popup's handler is called by hand after the slider is set, in place of a
                // finger's drag. The route through real touches has its own test below.
                slider->setPercent(std::stoi(st.substr(eq + 1)));
                layer->sliderEvent(slider, Slider::EventType::ON_PERCENTAGE_CHANGED);
            } else if (st == "mute") {
                tapNode(layer->getButton(SettingLayer::kTagMute));
            } else {
                // Any step that is neither a slider move nor "mute" is a button press, and its
                // last character tells plus from minus: "effect-" taps the effect minus.
                const bool plus = st.back() == '+';
                tapNode(layer->getButton(
                    slider == music ? (plus ? SettingLayer::kTagMusicPlus : SettingLayer::kTagMusicMinus)
                                    : (plus ? SettingLayer::kTagEffectPlus : SettingLayer::kTagEffectMinus)));
            }
        }
        EXPECT_EQ(music->getPercent(), c.musicSlider) << c.name;
        EXPECT_EQ(effect->getPercent(), c.effectSlider) << c.name;
        EXPECT_FLOAT_EQ(s->m_fOptionMusic, c.musicStored) << c.name;
        EXPECT_FLOAT_EQ(s->m_fOptionSound, c.effectStored) << c.name;
        EXPECT_EQ(s->m_bOptionMute, c.muteAfter) << c.name;
        EXPECT_TRUE(shows(layer->getButton(SettingLayer::kTagMute),
                          c.muteAfter ? SettingLayer::kTicked : SettingLayer::kUnticked))
            << c.name;
        // The player gets the percentage as a fraction, 55 becoming 0.55, so a small tolerance
        // absorbs the float rounding.
        EXPECT_NEAR(audio->getBackgroundMusicVolume(), c.musicPlays, 1e-5) << c.name;
        EXPECT_NEAR(audio->getEffectsVolume(), c.effectPlays, 1e-5) << c.name;
        // The popup has to go before the next case, which opens its own from its own options.
        layer->removeFromParent();
        step();
    }
}

// Sends touches instead of calling sliderEvent, so it also covers the link from the slider to the
// popup's handler. SetUp leaves the music at 100, which is why the finger goes down at the right
// end.
TEST_F(SettingsTest, DraggingASliderReachesThePlayer) {
    SettingLayer* layer = openSettings();
    ASSERT_NE(layer, nullptr);
    Slider* music = layer->getSlider(SettingLayer::kTagMusicSlider);
    const eng::Size size = music->getContentSize();
    // From the thumb at 100 % to the bar's left end.
    touchDown(music->convertToWorldSpace(eng::Vec2(size.width, size.height / 2)));
    // The middle of the bar is 50 %, and the player must already be at 0.5 before the finger
    // lifts: the volume follows the thumb, not just its release.
    touchMove(music->convertToWorldSpace(eng::Vec2(size.width / 2, size.height / 2)));
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.5f) << "while the thumb moves";
    // The finger ends 20 units left of the bar. The slider must keep following it out there and
    // stop at 0 instead of going negative.
    touchMove(music->convertToWorldSpace(eng::Vec2(-20, size.height / 2)));
    touchUp(music->convertToWorldSpace(eng::Vec2(-20, size.height / 2)));
    step();
    EXPECT_EQ(music->getPercent(), 0);
    EXPECT_FLOAT_EQ(HallDataMgr::getInstance()->m_fOptionMusic, 0);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0);
}

// The two buttons work as a pair in which exactly one carries the tick. SetUp turns vibration off,
// so the first tap is a real change, and each repeated tap shows that a button sets its state and
// does not toggle it.
TEST_F(SettingsTest, VibrationButtonsTickOneAndSetTheOption) {
    SettingLayer* layer = openSettings();
    ASSERT_NE(layer, nullptr);
    HallDataMgr* s = HallDataMgr::getInstance();
    struct Case {
        int tap;
        bool shake;
    };
    // Tapping the ticked one again sets the same state again.
    for (const Case& c : {Case{SettingLayer::kTagShakeOn, true}, Case{SettingLayer::kTagShakeOn, true},
                          Case{SettingLayer::kTagShakeOff, false}, Case{SettingLayer::kTagShakeOff, false}}) {
        tapNode(layer->getButton(c.tap));
        EXPECT_EQ(s->m_bOptionShake, c.shake) << c.tap;
        EXPECT_TRUE(shows(layer->getButton(SettingLayer::kTagShakeOn),
                          c.shake ? SettingLayer::kTicked : SettingLayer::kUnticked));
        EXPECT_TRUE(shows(layer->getButton(SettingLayer::kTagShakeOff),
                          c.shake ? SettingLayer::kUnticked : SettingLayer::kTicked));
    }
}

// Follows the options from the popup into the store and back through readConfig, then checks that
// another way of closing the popup saves as well.
TEST_F(SettingsTest, ClosingWritesTheOptionsForTheNextStart) {
    eng::UserDefault* store = eng::UserDefault::getInstance();
    SettingLayer* layer = openSettings();
    ASSERT_NE(layer, nullptr);
    // The mute comes last on purpose. One minus from 100 stores 90, but pressed while muted it
    // would start from the shown 0 and store 0.
    tapNode(layer->getButton(SettingLayer::kTagMusicMinus));
    tapNode(layer->getButton(SettingLayer::kTagShakeOn));
    tapNode(layer->getButton(SettingLayer::kTagMute));
    EXPECT_FALSE(store->hasKey("opt_music")) << "nothing is saved while the popup is open";

    tapNode(layer->getChildByTag(LobbyPopup::kTagBackground)->getChildByTag(LobbyPopup::kTagClose));
    EXPECT_EQ(bar->getChildByTag(Bar::kPanelSetting), nullptr) << "the close button removes it";
    // The next start reads what the popup left.
    setOptions(100, 100, false, false);
    // The options in memory were just set to other values, so the 90 and the two true flags
    // checked below can only come from what closing the popup saved.
    store->reload();
    HallDataMgr::getInstance()->readConfig();
    HallDataMgr* s = HallDataMgr::getInstance();
    EXPECT_FLOAT_EQ(s->m_fOptionMusic, 90);
    // The sound is saved as 100 although the popup closed muted: the mute is a flag of its own and
    // the silenced slider position does not replace the volume.
    EXPECT_FLOAT_EQ(s->m_fOptionSound, 100);
    EXPECT_TRUE(s->m_bOptionMute);
    EXPECT_TRUE(s->m_bOptionShake);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0) << "muted from the start";

    // Whatever removes the popup saves: here the bar's back key.
    ASSERT_NE(openSettings(), nullptr);
    // Written to the option directly, without moving a slider, so finding 20 in the store shows
    // that removal saves the options as they are at that moment.
    HallDataMgr::getInstance()->m_fOptionSound = 20;
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    advance(0.5f);
    EXPECT_EQ(bar->getChildByTag(Bar::kPanelSetting), nullptr);
    store->reload();
    // The default of -1 lies outside the volume range, so a missing key cannot pass for a saved
    // value.
    EXPECT_FLOAT_EQ(store->getFloatForKey("opt_sound", -1), 20);
}

// Starts with the tag table: the two share buttons have a target name and other tags, such as 0
// and 3, give null. The taps then have to reach the host one by one while the popup stays open.
TEST_F(BarPopupsTest, SharingCallsTheHostEveryTimeAndStaysOpen) {
    EXPECT_STREQ(ShareLayout::targetOf(ShareLayout::kTagKQ), "KQ");
    EXPECT_STREQ(ShareLayout::targetOf(ShareLayout::kTagOrbly), "Orbly");
    EXPECT_EQ(ShareLayout::targetOf(0), nullptr);
    EXPECT_EQ(ShareLayout::targetOf(3), nullptr);

    auto* layer = dynamic_cast<ShareLayout*>(open(Bar::kTagShare, Bar::kPanelShare));
    ASSERT_NE(layer, nullptr);
    eng::Node* bg = layer->getChildByTag(LobbyPopup::kTagBackground);
    ASSERT_NE(bg, nullptr);
    // The first button is tapped twice in a row so that a repeated share is seen to make a second
    // call and not be swallowed.
    for (int tag : {ShareLayout::kTagKQ, ShareLayout::kTagKQ, ShareLayout::kTagOrbly}) {
        tapNode(bg->getChildByTag(tag));
        // The desktop's stand-in says what a phone would open.
        EXPECT_TRUE(popupShows(DesktopHostBridge::shareText(ShareLayout::targetOf(tag))));
        // Takes down the message that the share brought up, so that the next tap meets the share
        // popup again and the next text check cannot pass on an old message.
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    }
    EXPECT_EQ(host->recordedCalls(), (std::vector<std::string>{"share KQ", "share KQ", "share Orbly"}));
    EXPECT_EQ(bar->getChildByTag(Bar::kPanelShare), layer) << "the popup stays";
    EXPECT_TRUE(logged(eng::Info, "host", "sharing to Orbly would open"));

    // A touch beside the popup stays in the popup: the bar's buttons beneath are out of reach.
    tapNode(bar->getButton(Bar::kTagSetting));
    EXPECT_EQ(bar->getChildByTag(Bar::kPanelSetting), nullptr);

    tapNode(bg->getChildByTag(LobbyPopup::kTagClose));
    EXPECT_EQ(bar->getChildByTag(Bar::kPanelShare), nullptr);
    EXPECT_EQ(host->recordedCalls().size(), 3u) << "closing shares nothing";
    EXPECT_TRUE(eng::UserDefault::getInstance()->hasKey("opt_music")) << "closing saves the options";
}

// --- help ---

class HelpTest : public BarPopupsTest {
protected:
    void SetUp() override {
        BarPopupsTest::SetUp();
        std::filesystem::create_directories(tempDir() + "help/public_res");
        // The folders are searched in this order, so a help.txt written by a test hides the
        // generated one while the pictures are still found in the art folder.
        eng::FileUtils::getInstance()->setSearchPaths({tempDir() + "help", fish::buildArtDirectory()});
    }
    // Binary mode keeps the bytes as given, including those that are not valid text. The stream is
    // a temporary and closes at the end of the statement, so the file is complete before a screen
    // reads it.
    void writeHelp(const std::string& text) {
        std::ofstream(tempDir() + "help/public_res/help.txt", std::ios::binary) << text;
    }
    // The text is read when the screen opens, so the file must be written first. The wait lets the
    // panel finish moving; positions measured earlier would be those of a panel on its way.
    HelpLayer* openHelp() {
        auto* layer = dynamic_cast<HelpLayer*>(open(Bar::kTagHelp, Bar::kPanelHelp));
        advance(0.5f); // down in place
        return layer;
    }
};

// Opens the help screen once per file content and checks the text, the warning, where the text
// starts and whether its area scrolls.
TEST_F(HelpTest, ShowsTheFileAndScrollsOnlyALongText) {
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "第" + std::to_string(i) + "行帮助文字\n";
    struct Case {
        const char* name;
        std::string file;
        std::string shown;
        bool scrolls;
        bool warned; // a line about the file
    };
    // In the last case 0xff and 0xfe never occur in UTF-8, and 0xe5 opens a three-byte character
    // that the end of the file cuts off. All three bytes are dropped, the valid text around them
    // stays, and a warning is logged.
    const std::vector<Case> cases = {
        {"empty file", "", "", false, false},
        {"short text", "游戏帮助", "游戏帮助", false, false},
        {"line breaks", "第一行\n第二行\n第三行", "第一行\n第二行\n第三行", false, false},
        {"long text", longText, longText, true, false},
        {"not all text", "帮助\xff\xfe文字\xe5", "帮助文字", false, true},
    };
    // Filled in by the "short text" case and used by "line breaks", so those two must keep their
    // order; with 0 left in it the height comparison would prove nothing.
    float oneLine = 0;
    for (const Case& c : cases) {
        writeHelp(c.file);
        // Without this a warning logged for an earlier case would count for the present one.
        clearLog();
        HelpLayer* help = openHelp();
        ASSERT_NE(help, nullptr) << c.name;
        eng::Label* label = help->getTextLabel();
        eng::ui::ScrollView* area = help->getTextArea();
        EXPECT_EQ(label->getString(), c.shown) << c.name;
        EXPECT_EQ(logged(eng::Warn, "HelpLayer"), c.warned) << c.name;
        const float height = label->getContentSize().height;
        if (std::string(c.name) == "short text") oneLine = height;
        if (std::string(c.name) == "line breaks") {
            // Asks for 2.5 lines rather than 3, because line spacing need not make three lines
            // exactly three times as high as one.
            EXPECT_GT(height, 2.5f * oneLine) << "three lines";
        }
        // The area can scroll only when its inner container is taller than the visible part, so
        // comparing these heights tells whether the text scrolls.
        EXPECT_EQ(area->getInnerContainerSize().height > HelpLayer::kTextHeight, c.scrolls) << c.name;
        // The text starts at the top of its area, however short.
        const float top = area->convertToWorldSpace(eng::Vec2(0, HelpLayer::kTextHeight)).y;
        // The y axis points up, so the label's upper edge lies at its own height. Both edges are
        // turned into world coordinates because label and area have different parents.
        EXPECT_NEAR(label->convertToWorldSpace(eng::Vec2(0, height)).y, top, 0.5f) << c.name;
        if (c.scrolls) {
            // The wheel over the text scrolls it, the panel's own way down and up.
            const eng::Vec2 over = area->convertToWorldSpace(eng::Vec2(20, HelpLayer::kTextHeight / 2));
            const float startY = area->getInnerContainerPosition().y;
            wheel(over, -2);
            // Scrolling down moves the text up, and with y pointing up the container's position
            // grows: two notches add two wheel steps.
            EXPECT_FLOAT_EQ(area->getInnerContainerPosition().y,
                            startY + 2 * eng::ui::ScrollView::kWheelStep);
            // Five notches back are more than the two that went down, so the container has to stop
            // at its starting position and not run past the top.
            wheel(over, 5);
            EXPECT_FLOAT_EQ(area->getInnerContainerPosition().y, startY) << "back at the top";
            area->jumpToBottom();
            EXPECT_NEAR(label->convertToWorldSpace(eng::Vec2(0, 0)).y,
                        area->convertToWorldSpace(eng::Vec2(0, 0)).y, 0.5f)
                << "its end comes into view";
        }
        // The panel needs time to leave. It must be gone before the next case, whose tap has to
        // open a new screen that reads the new file.
        tapNode(help->getChildByTag(LobbyPanel::kTagReturn));
        advance(0.5f);
        EXPECT_EQ(bar->getChildByTag(Bar::kPanelHelp), nullptr) << c.name;
    }
}

TEST_F(HelpTest, AMissingFileGivesAnEmptyHelpAndALogLine) {
    // No art either: the screen comes up all the same.
    eng::FileUtils::getInstance()->setSearchPaths({tempDir() + "help"});
    // SetUp made the folder but this test writes nothing into it, so opening must survive with
    // neither text nor pictures to load.
    HelpLayer* help = openHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->getTextLabel()->getString(), "");
    EXPECT_FALSE(help->getTextArea()->getInnerContainerSize().height > HelpLayer::kTextHeight);
    EXPECT_TRUE(logged(eng::Warn, "HelpLayer", "public_res/help.txt is missing"));
}

TEST_F(HelpTest, TheGeneratedArtCarriesAHelpText) {
    // The temporary folder is left out of the search, so the text can only come from the generated
    // art. The absence of a warning also shows that the file was found and is valid text
    // throughout.
    eng::FileUtils::getInstance()->setSearchPaths({fish::buildArtDirectory()});
    EXPECT_FALSE(HelpLayer::readHelpText().empty());
    EXPECT_FALSE(logged(eng::Warn, "HelpLayer"));
}

} // namespace
