/*
 * Exercises the popups that HallDataMgr::AddpopLayer shows over a running scene: how each kind is
 * built, which touches and keys it takes, and how it closes. The session keeps one current popup
 * in m_popLayer, and each new request first takes down the one before it, while MODE_CLOSE only
 * takes down. A popup closed by its button or by the back key leaves the scene at once but stays
 * held by the session until the next request; several tests read it in that state. Reference
 * counts are checked along the way, so a missing or doubled release shows up as a wrong number.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/renderer/Image.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "support/EngineFixture.h"

namespace {

using eng::Vec2;

// Gives each test a scene, the shared session and a temporary folder as the only place pictures
// are found, so the popups do not depend on the game's real resources.
class PopupTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The pictures the popups use, as plain rectangles of plausible sizes.
        const std::vector<std::tuple<const char*, int, int>> pictures = {
            {"public_res/pop_frame.png", 60, 60},   {"public_res/waiting.png", 32, 32},
            {"login_res/bt_ensure_0.png", 120, 50}, {"login_res/bt_ensure_1.png", 120, 50},
            {"login_res/bt_cancle_0.png", 120, 50}, {"login_res/bt_cancle_1.png", 120, 50},
            {"public_res/bt_close_0.png", 40, 40},  {"public_res/bt_close_1.png", 40, 40},
        };
        // The folders must exist before the pictures are saved into them.
        std::filesystem::create_directories(tempDir() + "public_res");
        std::filesystem::create_directories(tempDir() + "login_res");
        for (const auto& [name, w, h] : pictures) {
            // Every byte is 200, colour and alpha alike; only the sizes matter here, since they
            // decide where a button can be tapped.
            std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 200);
            eng::RefPtr<eng::Image> img(eng::Image::create());
            ASSERT_TRUE(img->initWithRawData(px.data(), px.size(), w, h));
            ASSERT_TRUE(img->saveToFile(tempDir() + name));
        }
        // The search paths are shared by the whole process, so the old ones are kept for TearDown
        // to put back.
        savedPaths = eng::FileUtils::getInstance()->getSearchPaths();
        eng::FileUtils::getInstance()->setSearchPaths({tempDir()});
        session = HallDataMgr::getInstance();
        session->AddpopLayer("", "", MODE_CLOSE); // no popup left over from another test
        scene = runScene();
    }
    void TearDown() override {
        session->AddpopLayer("", "", MODE_CLOSE);
        eng::FileUtils::getInstance()->setSearchPaths(savedPaths);
        EngineFixture::TearDown();
    }

    // A button of the screen beneath the popup, outside every popup frame.
    eng::ui::Button* addSceneButton(int* clicks) {
        auto* b = eng::ui::Button::create("login_res/bt_ensure_0.png");
        b->setPosition(Vec2(100, 100));
        // The button keeps the pointer, so the counter must live as long as the button can still
        // be clicked.
        b->addClickEventListener([clicks](eng::Ref*) { ++*clicks; });
        scene->addChild(b);
        return b;
    }
    // Where a node's centre is on the screen.
    static Vec2 screenPos(eng::Node* n) { return n->getParent()->convertToWorldSpace(n->getPosition()); }
    // Looks at direct children of the scene only, which is where AddpopLayer puts a popup.
    size_t popupsInScene() const {
        size_t n = 0;
        for (eng::Node* c : scene->getChildren())
            if (dynamic_cast<ModeLayer*>(c)) ++n;
        return n;
    }

    std::vector<std::string> savedPaths;
    HallDataMgr* session = nullptr;
    eng::Scene* scene = nullptr;
};

TEST_F(PopupTest, EachKindIsBuiltAsItsTableSays) {
    struct Case {
        int type;
        // What getType() must return. It is 0 for MODE_WAIT and MODE_WAIT_TEXT alike, so these two
        // cannot be told apart by it.
        int kind;
        bool backdrop;
        float frameW, frameH; // 0: no frame
        // Which buttons exist. The second one is the close button of a waiting text and the cancel
        // button of a question.
        bool ensure, second;
    };
    const std::vector<Case> cases = {
        {MODE_WAIT, 0, true, 0, 0, false, false},        {MODE_WAIT_TEXT, 0, false, 450, 160, false, true},
        {MODE_ENSURE, 2, true, 541, 287, true, false},   {MODE_ENSURE_CANCEL, 3, true, 541, 287, true, true},
        {MODE_REMIND, 4, false, 540, 200, false, false},
    };
    for (const auto& c : cases) {
        // No close between the rows: each call replaces the popup of the row before.
        ModeLayer* p = session->AddpopLayer("标题", "内容", c.type);
        ASSERT_NE(p, nullptr) << c.type;
        step();
        EXPECT_EQ(session->m_popLayer, p);
        EXPECT_EQ(p->getParent(), scene) << c.type;
        EXPECT_EQ(p->getLocalZOrder(), 15) << c.type;
        // Counted after a frame, when only the lasting owners remain: m_popLayer and the scene's
        // child list.
        EXPECT_EQ(p->getReferenceCount(), 2u) << "session and scene, type " << c.type;
        EXPECT_EQ(p->getType(), c.kind) << c.type;
        // The backdrop has to be the first child so that it is drawn beneath everything else in
        // the popup.
        auto* dim = dynamic_cast<eng::LayerColor*>(p->getChildren().empty() ? nullptr : p->getChildren()[0]);
        EXPECT_EQ(dim != nullptr, c.backdrop) << c.type;
        if (dim) {
            EXPECT_EQ(dim->getOpacity(), 100);
            EXPECT_EQ(dim->getContentSize(), eng::Director::getInstance()->getVisibleSize());
        }
        if (c.frameW > 0) {
            ASSERT_NE(p->getFrame(), nullptr) << c.type;
            EXPECT_EQ(p->getFrame()->getContentSize(), eng::Size(c.frameW, c.frameH)) << c.type;
            EXPECT_EQ(p->getFrame()->getOpacity(), 230);
        } else {
            EXPECT_EQ(p->getFrame(), nullptr) << c.type;
        }
        if (c.type == MODE_ENSURE || c.type == MODE_ENSURE_CANCEL) {
            eng::ui::Text* title = nullptr;
            for (eng::Node* n : p->getFrame()->getChildren())
                if (auto* t = dynamic_cast<eng::ui::Text*>(n)) title = t;
            ASSERT_NE(title, nullptr) << c.type;
            EXPECT_EQ(title->getString(), "标题");
            // Centred across the 541 wide frame and 55 below its top edge, which is (270.5, 232).
            EXPECT_EQ(title->getPosition(), Vec2(541 / 2.0f, 287 - 55));
        }
        EXPECT_EQ(p->getEnsureButton() != nullptr, c.ensure) << c.type;
        EXPECT_EQ(p->getSecondButton() != nullptr, c.second) << c.type;
        if (p->getEnsureButton()) {
            // The tags are part of the contract: the popup's touch handler tells ensure (0) from
            // cancel (1) by them.
            EXPECT_EQ(p->getEnsureButton()->getTag(), 0);
        }
        if (c.type == MODE_ENSURE_CANCEL) {
            EXPECT_EQ(p->getSecondButton()->getTag(), 1);
        }
    }
    // An unknown kind gives an empty popup.
    ModeLayer* odd = session->AddpopLayer("", "", 9);
    ASSERT_NE(odd, nullptr);
    EXPECT_TRUE(odd->getChildren().empty());
}

TEST_F(PopupTest, NewPopupReplacesTheCurrentOne) {
    ModeLayer* spinner = session->AddpopLayer("", "", MODE_WAIT);
    step();
    // Keeps the spinner alive after the session and the scene let go of it, so that its count can
    // still be read. A final count of 1 is this reference alone.
    eng::RefPtr<ModeLayer> watch(spinner);
    ModeLayer* msg = session->AddpopLayer("系统提示", "网络错误", MODE_ENSURE);
    // The old popup is gone before any frame has passed, so two are never in the scene together.
    EXPECT_EQ(spinner->getParent(), nullptr);
    EXPECT_EQ(popupsInScene(), 1u);
    EXPECT_EQ(msg->getParent(), scene);
    EXPECT_EQ(session->m_popLayer, msg);
    step();
    EXPECT_EQ(watch->getReferenceCount(), 1u) << "the session released it exactly once";
}

// Closing is repeatable: with nothing up it returns null and changes nothing, before the first
// popup as well as after the last.
TEST_F(PopupTest, CloseCodeClosesOnlyWhatIsUp) {
    EXPECT_EQ(session->AddpopLayer("", "", MODE_CLOSE), nullptr);
    EXPECT_EQ(session->AddpopLayer("", "", MODE_CLOSE), nullptr);
    EXPECT_EQ(popupsInScene(), 0u);
    session->AddpopLayer("", "", MODE_WAIT);
    EXPECT_EQ(popupsInScene(), 1u);
    EXPECT_EQ(session->AddpopLayer("", "", MODE_CLOSE), nullptr);
    EXPECT_EQ(session->m_popLayer, nullptr);
    EXPECT_EQ(popupsInScene(), 0u);
    EXPECT_EQ(session->AddpopLayer("", "", MODE_CLOSE), nullptr);
}

// A popup closed by its button is out of the scene but still in m_popLayer. The next request must
// therefore release it without trying to take it down a second time.
TEST_F(PopupTest, EnsureRunsTheCallbackAndTheNextCallOnlyReleases) {
    int ensured = 0, cancelled = 0;
    ModeLayer* p = session->AddpopLayer("提示", "确定?", MODE_ENSURE);
    p->setEnsureCallback([&] { ++ensured; });
    p->setCancelCallback([&] { ++cancelled; });
    advance(0.5f);
    tap(screenPos(p->getEnsureButton()));
    EXPECT_EQ(ensured, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(p->getParent(), nullptr);
    step();
    EXPECT_EQ(session->m_popLayer, p) << "still held by the session";
    // The scene has dropped its reference, which leaves the session's.
    EXPECT_EQ(p->getReferenceCount(), 1u);
    eng::RefPtr<ModeLayer> watch(p);
    session->AddpopLayer("", "", MODE_WAIT);
    // The session's reference is gone and only watch is left; a second release would have shown
    // here.
    EXPECT_EQ(watch->getReferenceCount(), 1u);
    EXPECT_EQ(watch->getParent(), nullptr);
}

// The callbacks exclude each other: giving the answer "cancel" must not run the ensure callback as
// well.
TEST_F(PopupTest, CancelRunsOnlyTheCancelCallback) {
    int ensured = 0, cancelled = 0;
    ModeLayer* p = session->AddpopLayer("提示", "离开?", MODE_ENSURE_CANCEL);
    p->setEnsureCallback([&] { ++ensured; });
    p->setCancelCallback([&] { ++cancelled; });
    advance(0.5f);
    tap(screenPos(p->getSecondButton()));
    EXPECT_EQ(ensured, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(p->getParent(), nullptr);
}

// The callback replaces the popup whose button is still being handled. The first popup must not go
// on to close whatever is current afterwards, because by then that is the second one.
TEST_F(PopupTest, CallbackThatShowsTheNextPopup) {
    ModeLayer* first = session->AddpopLayer("系统提示", "连接断开", MODE_ENSURE);
    ModeLayer* second = nullptr;
    first->setEnsureCallback([&] { second = session->AddpopLayer("", "", MODE_WAIT); });
    advance(0.5f);
    tap(screenPos(first->getEnsureButton()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(session->m_popLayer, second);
    EXPECT_EQ(second->getParent(), scene);
    EXPECT_EQ(popupsInScene(), 1u);
    step(); // the first one is gone now; nothing may touch it any more
    EXPECT_EQ(popupsInScene(), 1u);
}

// A button fires only when the touch both begins and ends on it, so sliding in and sliding out
// each leave the popup open.
TEST_F(PopupTest, TouchThatBeginsOutsideTheButtonsTriggersNothing) {
    int ensured = 0;
    ModeLayer* p = session->AddpopLayer("提示", "内容", MODE_ENSURE);
    p->setEnsureCallback([&] { ++ensured; });
    advance(0.5f);
    const Vec2 onButton = screenPos(p->getEnsureButton());
    // A point outside the popup's frame.
    touchDown(Vec2(20, 600));
    touchMove(onButton);
    touchUp(onButton);
    EXPECT_EQ(ensured, 0);
    EXPECT_EQ(p->getParent(), scene);
    // Leaving the button before the release cancels too.
    touchDown(onButton);
    touchMove(Vec2(20, 600));
    touchUp(Vec2(20, 600));
    EXPECT_EQ(ensured, 0);
    EXPECT_EQ(p->getParent(), scene);
}

// Two things lie beneath the popup, a button and a listener on the scene, so a leak is noticed
// whether or not a touch lands on a widget.
TEST_F(PopupTest, BlockingKindsSwallowEveryTouchAndReminderDoesNot) {
    struct Case {
        int type;
        bool sceneUsable;
    };
    const std::vector<Case> cases = {
        {MODE_WAIT, false},          {MODE_WAIT_TEXT, false}, {MODE_ENSURE, false},
        {MODE_ENSURE_CANCEL, false}, {MODE_REMIND, true},
    };
    int clicks = 0;
    eng::ui::Button* below = addSceneButton(&clicks);
    int layerTouches = 0;
    auto* listener = eng::EventListenerTouchOneByOne::create();
    // Returning false counts the touch without claiming it, so the listener does not affect who
    // else receives it.
    listener->onTouchBegan = [&](eng::Touch*, eng::Event*) {
        ++layerTouches;
        return false;
    };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                               scene);

    for (const auto& c : cases) {
        session->AddpopLayer("提示", "内容", c.type);
        step();
        clicks = layerTouches = 0;
        tap(screenPos(below));
        // An empty spot, for the scene's listener. Under a reminder the first tap is used up by
        // the button and this one is counted by the listener, which makes one each.
        tap(Vec2(1100, 600));
        EXPECT_EQ(clicks, c.sceneUsable ? 1 : 0) << "type " << c.type;
        EXPECT_EQ(layerTouches, c.sceneUsable ? 1 : 0)
            << "type " << c.type; // the first tap went to the button
    }
    session->AddpopLayer("", "", MODE_CLOSE);
    step();
    clicks = 0;
    tap(screenPos(below));
    EXPECT_EQ(clicks, 1) << "usable again once the popup is closed";
}

// Walks every kind through both back keys. A popup stands above the scene in the scene graph and
// so is asked first; the blocking kinds swallow the key whether or not they act on it.
TEST_F(PopupTest, BackKeyGoesToThePopupBeforeTheSceneAndActsAsItsButtons) {
    // The scene's own back-key rule, as any scene registers it.
    std::vector<std::string> sceneHeard;
    // Notes press and release separately, so a key that gets through leaves two entries and a
    // swallowed one none. A popup that took only half of it would leave one.
    auto* keys = eng::EventListenerKeyboard::create();
    keys->onKeyPressed = [&](eng::EventKeyboard::KeyCode k, eng::Event*) {
        sceneHeard.push_back("down " + std::to_string(int(k)));
    };
    keys->onKeyReleased = [&](eng::EventKeyboard::KeyCode k, eng::Event*) {
        sceneHeard.push_back("up " + std::to_string(int(k)));
    };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);

    struct Case {
        int type;
        const char* callbacks; // what ran: "ensure", "cancel" or ""
        bool closes;
        bool sceneHears;
    };
    const std::vector<Case> cases = {
        {MODE_WAIT, "", false, false},           // a spinner ends by its answer or its time-out
        {MODE_WAIT_TEXT, "cancel", true, false}, // its close button, which gives the wait up
        {MODE_ENSURE, "ensure", true, false},    // its only button
        {MODE_ENSURE_CANCEL, "cancel", true, false},
        {MODE_REMIND, "", false, true}, // lets the key through as it lets touches through
    };
    for (const auto& c : cases) {
        // Escape is the desktop's back key and must do exactly the same.
        for (auto key : {eng::EventKeyboard::KeyCode::KEY_BACK, eng::EventKeyboard::KeyCode::KEY_ESCAPE}) {
            // Appended to by both callbacks, so a callback that ran twice, or both running, would
            // also fail the comparison.
            std::string ran;
            ModeLayer* p = session->AddpopLayer("提示", "内容", c.type);
            p->setEnsureCallback([&] { ran += "ensure"; });
            p->setCancelCallback([&] { ran += "cancel"; });
            step();
            sceneHeard.clear();
            pressKey(key);
            EXPECT_EQ(ran, c.callbacks) << "type " << c.type;
            EXPECT_EQ(p->getParent() == nullptr, c.closes) << "type " << c.type;
            EXPECT_EQ(sceneHeard.size(), c.sceneHears ? 2u : 0u) << "type " << c.type;
            // Other keys are none of the popup's business.
            sceneHeard.clear();
            // Sent even while a popup is still up, as with the spinner: a blocking popup holds
            // back the back keys, not the whole keyboard.
            pressKey(eng::EventKeyboard::KeyCode::KEY_ENTER);
            EXPECT_EQ(sceneHeard.size(), 2u) << "type " << c.type;
            // The spinner and the reminder are still open at this point, and the next pass needs a
            // clear scene.
            session->AddpopLayer("", "", MODE_CLOSE);
            step();
        }
    }
    // With the popup gone the scene has the key again.
    sceneHeard.clear();
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(sceneHeard.size(), 2u);
}

// The press happens before the popup exists and the release after. The popup has seen no press of
// its own, so it does not cancel, yet it keeps the release from the scene, which would otherwise
// act on it while a question is open.
TEST_F(PopupTest, BackKeyPressedBeforeThePopupCameUpIsHeldButNotActedOn) {
    int cancelled = 0, sceneReleases = 0;
    auto* keys = eng::EventListenerKeyboard::create();
    // Only releases are counted, so the early press, which the scene does get, leaves the counter
    // at 0.
    keys->onKeyReleased = [&](eng::EventKeyboard::KeyCode, eng::Event*) { ++sceneReleases; };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    eng::Director::getInstance()->keyPressed(eng::EventKeyboard::KeyCode::KEY_BACK);
    ModeLayer* p = session->AddpopLayer("提示", "离开?", MODE_ENSURE_CANCEL);
    p->setCancelCallback([&] { ++cancelled; });
    step();
    eng::Director::getInstance()->keyReleased(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(sceneReleases, 0);
    EXPECT_EQ(p->getParent(), scene);
    // A whole press and release then cancels it.
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(sceneReleases, 0);
}

// One key press answers one popup. The second is made while the first is still handling the key,
// and the same key must not cancel it too.
TEST_F(PopupTest, BackKeyWhoseCallbackShowsTheNextPopupLeavesOnlyThatOne) {
    ModeLayer* first = session->AddpopLayer("系统提示", "连接断开", MODE_ENSURE);
    ModeLayer* second = nullptr;
    first->setEnsureCallback([&] { second = session->AddpopLayer("提示", "再试?", MODE_ENSURE_CANCEL); });
    step();
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(popupsInScene(), 1u);
    EXPECT_EQ(second->getParent(), scene);
    step();
    // The new popup hears the next key, not the one that made it.
    int cancelled = 0;
    second->setCancelCallback([&] { ++cancelled; });
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(popupsInScene(), 0u);
}

// 1.1 seconds is still short of the limit and 1.3 is past it. Unlike a button, the time-out also
// clears m_popLayer.
TEST_F(PopupTest, ReminderClosesItselfAfter1200ms) {
    ModeLayer* p = session->AddpopLayer("", "已复制", MODE_REMIND);
    eng::RefPtr<ModeLayer> watch(p);
    advance(1.1f);
    EXPECT_EQ(session->m_popLayer, p);
    EXPECT_EQ(p->getParent(), scene);
    advance(0.2f);
    EXPECT_EQ(session->m_popLayer, nullptr);
    EXPECT_EQ(watch->getParent(), nullptr);
    step();
    // Only watch still holds the reminder, so the session has let go of it as well.
    EXPECT_EQ(watch->getReferenceCount(), 1u);
}

// The reminder would have ended at 1.2 seconds. By the last check 1.6 have passed, so a timer that
// outlived its popup would have closed the message.
TEST_F(PopupTest, ReplacedReminderDoesNotCloseItsSuccessor) {
    session->AddpopLayer("", "已复制", MODE_REMIND);
    advance(0.6f);
    ModeLayer* msg = session->AddpopLayer("系统提示", "消息", MODE_ENSURE);
    advance(1.0f);
    EXPECT_EQ(session->m_popLayer, msg);
    EXPECT_EQ(msg->getParent(), scene);
}

// The close button counts as cancelling, just as the back key does for this kind.
TEST_F(PopupTest, AWaitingTextsCloseButtonGivesTheWaitUp) {
    std::string ran;
    ModeLayer* p = session->AddpopLayer("", "正在连接", MODE_WAIT_TEXT);
    p->setEnsureCallback([&] { ran += "ensure"; });
    p->setCancelCallback([&] { ran += "cancel"; });
    advance(0.5f);
    tap(screenPos(p->getSecondButton()));
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(ran, "cancel");
}

// A spinner left alone for kWaitLimit seconds runs its time-out callback once and is replaced by a
// message the player can dismiss.
TEST_F(PopupTest, ASpinnerWithoutAnAnswerEndsWithItsMessage) {
    int timedOut = 0;
    ModeLayer* p = session->AddpopLayer("", "", MODE_WAIT);
    p->setTimeoutCallback([&] { ++timedOut; });
    // One second short of the limit; the next advance goes half a second beyond it.
    advance(ModeLayer::kWaitLimit - 1);
    EXPECT_EQ(session->m_popLayer, p) << "still waiting";
    advance(1.5f);
    EXPECT_EQ(timedOut, 1);
    ASSERT_NE(session->m_popLayer, nullptr);
    EXPECT_EQ(session->m_popLayer->getType(), MODE_ENSURE);
    const auto texts = textsUnder(session->m_popLayer);
    EXPECT_NE(std::find(texts.begin(), texts.end(), ModeLayer::kWaitTimedOut), texts.end());
    EXPECT_TRUE(logged(eng::Warn, "ModeLayer", "no answer"));

    // One answered in time (replaced by what came next) times nothing out.
    session->AddpopLayer("", "", MODE_CLOSE);
    ModeLayer* answered = session->AddpopLayer("", "", MODE_WAIT);
    answered->setTimeoutCallback([&] { ++timedOut; });
    advance(1);
    session->AddpopLayer("", "", MODE_CLOSE);
    // Longer than the whole limit, so a timer still running for the closed spinner would have
    // fired and raised the count to 2.
    advance(ModeLayer::kWaitLimit + 1);
    EXPECT_EQ(timedOut, 1);
    EXPECT_EQ(session->m_popLayer, nullptr);
}

// A message is anchored at its top, 86 below the frame's upper edge (287 - 86 = 201), and grows
// downwards, so a long text does not run up into the title.
TEST_F(PopupTest, MessageTopEdgeStaysPut) {
    // One text that fits on a line and one that must wrap, with long words and Chinese characters
    // that have no spaces between them.
    const std::vector<std::string> texts = {"短", std::string(40, 'x') + " " + std::string(40, 'y') + " " +
                                                      std::string(40, 'z') + " 长长长长长长长长长长长长长"};
    float lastHeight = 0;
    for (const auto& text : texts) {
        ModeLayer* p = session->AddpopLayer("提示", text, MODE_ENSURE);
        eng::Node* frame = p->getFrame();
        eng::Label* message = nullptr;
        for (eng::Node* c : frame->getChildren()) {
            auto* l = dynamic_cast<eng::Label*>(c);
            // Matched by its string, so that another label in the frame is not taken for the
            // message.
            if (l && l->getString() == text) message = l;
        }
        ASSERT_NE(message, nullptr);
        const eng::Rect box = message->getBoundingBox();
        EXPECT_FLOAT_EQ(box.getMaxY(), 287 - 86) << text;
        EXPECT_FLOAT_EQ(box.getMidX(), 541 / 2.0f) << text;
        EXPECT_LE(box.size.width, 465.0f);
        // The second text has to come out taller than the first; otherwise it would not have
        // wrapped and the fixed top edge would prove nothing.
        EXPECT_GT(box.size.height, lastHeight);
        lastHeight = box.size.height;
    }
}

// A reminder's frame is its label's height plus 140 but not less than 200, so a label 100 high
// gives 240 while a single character stays at 200. The width does not change.
TEST_F(PopupTest, ReminderFrameGrowsWithItsText) {
    ModeLayer* shortOne = session->AddpopLayer("", "好", MODE_REMIND);
    EXPECT_EQ(shortOne->getFrame()->getContentSize().height, 200);
    std::string longText;
    for (int i = 0; i < 12; ++i)
        longText += "这是一条很长的提示信息";
    ModeLayer* longOne = session->AddpopLayer("", longText, MODE_REMIND);
    float labelHeight = 0;
    for (eng::Node* c : longOne->getFrame()->getChildren())
        if (auto* l = dynamic_cast<eng::Label*>(c)) labelHeight = l->getContentSize().height;
    // Makes sure the text is long enough to pass the minimum, without which the next comparison
    // would not test the growth.
    ASSERT_GT(labelHeight + 140, 200);
    EXPECT_FLOAT_EQ(longOne->getFrame()->getContentSize().height, labelHeight + 140);
    EXPECT_EQ(longOne->getFrame()->getContentSize().width, 540);
}

} // namespace
