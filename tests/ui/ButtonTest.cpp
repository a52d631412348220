/*
 * Checks ui::Button by sending it simulated touches and looking at what its listeners heard and
 * which pictures it shows. A typical test runs a fresh scene, places a button through probeButton,
 * which ties it to a Probe, then taps or goes through touchDown, touchMove and touchUp. The Probe
 * keeps clicks apart from touch phases, so a press that was cancelled can be told from one that
 * was never taken. Table-driven tests build a new scene and Probe for each row, so counts start
 * afresh.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"

using namespace eng;
using namespace eng::ui;
using TE = Widget::TouchEventType;

namespace test {
namespace {

class ButtonTest : public UiFixture {};

// One finger's journey and what the button must report for it. The path needs at least one point,
// since its first goes to touchDown and its last to touchUp.
struct ReleaseCase {
    const char* name;
    std::vector<Vec2> path; // down, moves..., up
    int clicks;
    std::vector<TE> phases;
};

TEST_F(ButtonTest, ActsOnlyOnReleaseOverItself) {
    // The 100 x 40 picture centred at (500, 300) covers x 450..550 and y 280..320: in and in2 lie
    // on it, out lies far to the right.
    const Vec2 in(500, 300), in2(540, 310), out(800, 300);
    const std::vector<ReleaseCase> cases = {
        {"tap", {in, in}, 1, {TE::BEGAN, TE::ENDED}},
        {"drag within", {in, in2, in2}, 1, {TE::BEGAN, TE::MOVED, TE::ENDED}},
        {"released outside without a move", {in, out}, 0, {TE::BEGAN, TE::CANCELED}},
        {"dragged out", {in, out, out}, 0, {TE::BEGAN, TE::MOVED, TE::CANCELED}},
        {"out and back in", {in, out, in2, in2}, 1, {TE::BEGAN, TE::MOVED, TE::MOVED, TE::ENDED}},
        {"began outside, ended inside", {out, in, in}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = runScene();
        Probe probe;
        probeButton(scene, Vec2(500, 300), probe);
        touchDown(c.path.front());
        // Skips the first and last points: a two-point path sends no move at all, while {in, out,
        // in2, in2} sends moves for i = 1 and 2.
        for (size_t i = 1; i + 1 < c.path.size(); ++i)
            touchMove(c.path[i]);
        touchUp(c.path.back());
        EXPECT_EQ(probe.clicks, c.clicks);
        EXPECT_EQ(probe.phases, c.phases);
    }
}

TEST_F(ButtonTest, IgnoresTouchesWhenDisabledHiddenOrTouchOff) {
    struct Case {
        const char* name;
        void (*setup)(Button* b, Node* parent);
    };
    const Case cases[] = {
        {"disabled", [](Button* b, Node*) { b->setEnabled(false); }},
        {"touch off", [](Button* b, Node*) { b->setTouchEnabled(false); }},
        {"hidden", [](Button* b, Node*) { b->setVisible(false); }},
        {"hidden parent", [](Button*, Node* parent) { parent->setVisible(false); }},
        {"disabled parent widget",
         [](Button*, Node* parent) { static_cast<Widget*>(parent)->setEnabled(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = runScene();
        // A Layout is a Widget, which the static_cast in the last row relies on; with a plain Node
        // as parent that cast would be invalid.
        auto* holder = Layout::create();
        scene->addChild(holder);
        Probe probe;
        Button* b = probeButton(holder, Vec2(500, 300), probe);
        c.setup(b, holder);
        tap(Vec2(500, 300));
        EXPECT_EQ(probe.clicks, 0);
        // No phases either: the touch must be turned away at its start, not begun and then
        // cancelled.
        EXPECT_TRUE(probe.phases.empty());
    }
}

TEST_F(ButtonTest, DisablingDuringAPressCancelsTheClick) {
    Scene* scene = runScene();
    Probe probe;
    Button* b = probeButton(scene, Vec2(500, 300), probe);
    touchDown(Vec2(500, 300));
    b->setEnabled(false);
    touchUp(Vec2(500, 300));
    EXPECT_EQ(probe.clicks, 0);
    // Looks at the last phase alone, so it holds whether CANCELED is sent by setEnabled(false) or
    // by the touchUp that follows.
    EXPECT_EQ(probe.phases.back(), TE::CANCELED);
}

TEST_F(ButtonTest, FrontMostOverlappingButtonWinsAndSwallows) {
    struct Case {
        const char* name;
        int zFirst, zSecond;
        int expectFirst, expectSecond;
    };
    const Case cases[] = {
        {"same z: the later one is in front", 0, 0, 0, 1},
        {"higher z is in front", 5, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = runScene();
        Probe first, second;
        probeButton(scene, Vec2(500, 300), first, c.zFirst);
        probeButton(scene, Vec2(520, 300), second, c.zSecond);
        // x 510 lies on both pictures, which span 450..550 and 470..570, so z order and order of
        // adding decide who gets the tap.
        tap(Vec2(510, 300));
        EXPECT_EQ(first.clicks, c.expectFirst);
        EXPECT_EQ(second.clicks, c.expectSecond);
    }
}

TEST_F(ButtonTest, NotSwallowingLetsTheButtonBehindHearTheTouch) {
    Scene* scene = runScene();
    Probe back, front;
    probeButton(scene, Vec2(500, 300), back);
    // Added later at the same z, this button is in front; with its swallowing off the touch goes
    // on to the one behind.
    probeButton(scene, Vec2(500, 300), front)->setSwallowTouches(false);
    tap(Vec2(500, 300));
    EXPECT_EQ(front.clicks, 1);
    EXPECT_EQ(back.clicks, 1);
}

// A modal layer takes every touch ahead of the scene graph and hands them to its own button.
TEST_F(ButtonTest, ALayerCanForwardTouchesToItsButton) {
    Scene* scene = runScene();
    Probe beneath, inPopup;
    probeButton(scene, Vec2(500, 300), beneath);
    auto* popup = Layer::create();
    scene->addChild(popup, 15);
    Button* ok = probeButton(popup, Vec2(500, 300), inPopup);
    // Holds the button for the length of one touch, or null when the touch did not begin on it.
    // The three callbacks share it by reference.
    Button* target = nullptr;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [&](Touch* t, Event* e) {
        // Set anew at each begin, so a button kept from the previous touch cannot receive this
        // one's end.
        target = ok->onTouchBegan(t, e) ? ok : nullptr;
        // Claims the touch even when the button refused it; with swallowing on, that keeps the
        // button beneath from hearing it.
        return true;
    };
    listener->onTouchMoved = [&](Touch* t, Event* e) {
        if (target) target->onTouchMoved(t, e);
    };
    listener->onTouchEnded = [&](Touch* t, Event* e) {
        if (target) target->onTouchEnded(t, e);
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -2);

    tap(Vec2(500, 300));
    EXPECT_EQ(inPopup.clicks, 1);
    EXPECT_EQ(beneath.clicks, 0);

    // Begun beside the button and ended on it: nothing.
    touchDown(Vec2(100, 100));
    // The begin at (100, 100) left target null, so this end is not forwarded although it lies on
    // the button, and the count stays at 1 from the tap before.
    touchUp(Vec2(500, 300));
    EXPECT_EQ(inPopup.clicks, 1);
    // The callbacks refer to locals of this test, so the listener has to leave the dispatcher
    // before they go out of scope.
    Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(ButtonTest, HandlerMayRemoveTheButton) {
    Scene* scene = runScene();
    auto* b = Button::create(picture("btn.png", 100, 40));
    b->setPosition(500, 300);
    scene->addChild(b);
    int ended = 0;
    // The button leaves its parent from inside its own callback, while the touch is still being
    // delivered. Other phases arrive here too, hence the filter.
    b->addTouchEventListener([&](Ref* sender, TE t) {
        if (t != TE::ENDED) return;
        ++ended;
        static_cast<Node*>(sender)->removeFromParent();
    });
    tap(Vec2(500, 300));
    step();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(ButtonTest, PicturesFollowThePressState) {
    Scene* scene = runScene();
    const std::string normal = picture("n.png", 100, 40), pressed = picture("p.png", 100, 40, 90),
                      disabled = picture("d.png", 100, 40, 30);
    auto* single = Button::create(normal);
    single->setPosition(300, 300);
    auto* full = Button::create(normal, pressed, disabled);
    full->setPosition(700, 300);
    scene->addChild(single);
    scene->addChild(full);

    EXPECT_EQ(single->getContentSize(), Size(100, 40));
    // A button with no pressed picture scales the normal one to show a press; one that has a
    // pressed picture swaps pictures, so its press action starts switched off.
    EXPECT_TRUE(single->isPressedActionEnabled());
    EXPECT_FALSE(full->isPressedActionEnabled());

    touchDown(Vec2(300, 300));
    EXPECT_TRUE(single->getRendererNormal()->isVisible());
    EXPECT_FLOAT_EQ(single->getRendererNormal()->getScaleX(), 1.1f);
    touchUp(Vec2(300, 300));
    EXPECT_FLOAT_EQ(single->getRendererNormal()->getScaleX(), 1.0f);

    single->setPressedActionEnabled(false);
    touchDown(Vec2(300, 300));
    EXPECT_FLOAT_EQ(single->getRendererNormal()->getScaleX(), 1.0f);
    touchUp(Vec2(300, 300));

    touchDown(Vec2(700, 300));
    EXPECT_TRUE(full->getRendererClicked()->isVisible());
    EXPECT_FALSE(full->getRendererNormal()->isVisible());
    touchUp(Vec2(700, 300));
    EXPECT_TRUE(full->getRendererNormal()->isVisible());

    full->setEnabled(false);
    EXPECT_TRUE(full->getRendererDisabled()->isVisible());
    EXPECT_FALSE(full->getRendererNormal()->isVisible());
    // Enabled again first, so that the disabled picture seen next comes from setBright alone.
    full->setEnabled(true);
    full->setBright(false);
    EXPECT_TRUE(full->getRendererDisabled()->isVisible());

    // A tint of the button reaches its pictures and title.
    single->setTitleText("go");
    single->setColor(Color3B(255, 0, 0));
    EXPECT_EQ(single->getRendererNormal()->getDisplayedColor(), Color3B(255, 0, 0));
    EXPECT_EQ(single->getTitleRenderer()->getDisplayedColor(), Color3B(255, 0, 0));
}

TEST_F(ButtonTest, SetSizeMovesTheHitAreaAndStretchesNineSlices) {
    Scene* scene = runScene();
    Probe probe;
    Button* b = probeButton(scene, Vec2(500, 300), probe);
    b->setScale9Enabled(true);
    // Keeps a border of 10 on each side of the 100 x 40 picture (10 + 80 + 10 and 10 + 20 + 10);
    // the middle part stretches.
    b->setCapInsets(Rect(10, 10, 80, 20));
    b->setContentSize(Size(400, 200));
    EXPECT_EQ(b->getRendererNormal()->getContentSize(), Size(400, 200));
    tap(Vec2(680, 380)); // outside the 100 x 40 picture, inside the new size
    EXPECT_EQ(probe.clicks, 1);
    // The new size centred at x 500 spans 300..700, so 710 misses by 10 and the count stays.
    tap(Vec2(710, 300));
    EXPECT_EQ(probe.clicks, 1);
}

TEST_F(ButtonTest, TitleIsCentredAndKeepsItsText) {
    Scene* scene = runScene();
    auto* b = Button::create(picture("btn.png", 100, 40));
    scene->addChild(b);
    b->setTitleText("确定");
    b->setTitleFontSize(24);
    b->setTitleColor(Color3B::YELLOW);
    ASSERT_NE(b->getTitleRenderer(), nullptr);
    EXPECT_EQ(b->getTitleText(), "确定");
    EXPECT_EQ(b->getTitleRenderer()->getPosition(), Vec2(50, 20));
    b->setTitleFontName("Arial-BoldMT");
    EXPECT_EQ(b->getTitleText(), "确定");
    EXPECT_EQ(b->getTitleRenderer()->getSystemFontName(), "Arial-BoldMT");
}

TEST_F(ButtonTest, MissingPictureLogsAndLeavesAnEmptyButton) {
    Scene* scene = runScene();
    auto* b = Button::create(tempDir() + "nothere.png");
    ASSERT_NE(b, nullptr);
    scene->addChild(b);
    EXPECT_FALSE(b->isNormalTextureLoaded());
    EXPECT_EQ(b->getContentSize(), Size());
    EXPECT_TRUE(logged(eng::Warn, "TextureCache", "nothere.png"));
    tap(b->getPosition());
    step();
}

TEST_F(ButtonTest, RemoveAllChildrenKeepsThePictures) {
    Scene* scene = runScene();
    Probe probe;
    Button* b = probeButton(scene, Vec2(500, 300), probe);
    b->addChild(Node::create(), 1, 7);
    b->removeAllChildren();
    EXPECT_EQ(b->getChildByTag(7), nullptr);
    // The pictures hang in the button too, but removeAllChildren must spare them: a renderer that
    // has a parent is still attached.
    EXPECT_NE(b->getRendererNormal()->getParent(), nullptr);
    tap(Vec2(500, 300));
    EXPECT_EQ(probe.clicks, 1);
}

} // namespace
} // namespace test
