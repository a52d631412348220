#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/backend/NullRenderer.h"

using namespace eng;
using namespace eng::ui;
using ET = ScrollView::EventType;

namespace test {
namespace {

// A vertical 300 x 200 view with its lower left corner at (400, 200) over a 300 x 600 container.
// The container starts at y = -400 (content top shown) and may go up to y = 0 (bottom shown).
class ScrollViewTest : public UiFixture {
protected:
    ScrollView* makeView(bool bounce, bool inertia) {
        Scene* scene = runScene();
        view = ScrollView::create();
        view->setContentSize(Size(300, 200));
        view->setPosition(400, 200);
        view->setInnerContainerSize(Size(300, 600));
        view->setBounceEnabled(bounce);
        view->setInertiaScrollEnabled(inertia);
        view->addEventListener([this](Ref*, ET t) {
            if (t != ET::SCROLLING) events.push_back(t);
        });
        scene->addChild(view);
        return view;
    }
    // Drags in steps of `stepY` with a frame between moves.
    void drag(const Vec2& from, float dy, float stepY = 10) {
        touchDown(from);
        Vec2 p = from;
        const int n = static_cast<int>(std::fabs(dy) / stepY);
        for (int i = 0; i < n; ++i) {
            p.y += dy > 0 ? stepY : -stepY;
            step();
            touchMove(p);
        }
        step();
        touchUp(p);
    }
    float innerY() const { return view->getInnerContainerPosition().y; }
    int count(ET t) const { return static_cast<int>(std::count(events.begin(), events.end(), t)); }

    ScrollView* view = nullptr;
    std::vector<ET> events;
};

// The wheel scrolls the view under the pointer by steps, between its bounds, also over a control inside
// it (which is not pressed); a widget that takes touches in front of it, or a modal shield, keeps it.
TEST_F(ScrollViewTest, TheWheelScrollsTheViewUnderThePointerOnly) {
    makeView(false, false);
    Probe probe;
    probeButton(view, Vec2(150, 500), probe); // at (550, 300) while the top is shown
    const float step = ScrollView::kWheelStep;
    wheel(Vec2(450, 380), -1);
    EXPECT_FLOAT_EQ(innerY(), -400 + step) << "towards the player: further down the content";
    wheel(Vec2(550, 300 + step), -2);
    EXPECT_FLOAT_EQ(innerY(), -400 + 3 * step) << "over the button inside";
    EXPECT_EQ(probe.clicks, 0);
    EXPECT_TRUE(probe.phases.empty());
    wheel(Vec2(450, 380), 10);
    EXPECT_FLOAT_EQ(innerY(), -400) << "kept to the top";
    wheel(Vec2(350, 380), -1);
    wheel(Vec2(450, 150), -1);
    EXPECT_FLOAT_EQ(innerY(), -400) << "beside the view, below it";

    auto* cover = Layout::create();
    cover->setContentSize(Size(100, 100));
    cover->setPosition(Vec2(400, 300));
    cover->setTouchEnabled(true);
    Director::getInstance()->getRunningScene()->addChild(cover, 1);
    wheel(Vec2(450, 350), -1);
    EXPECT_FLOAT_EQ(innerY(), -400) << "a widget in front that takes touches";
    cover->setSwallowTouches(false);
    wheel(Vec2(450, 350), -1);
    EXPECT_FLOAT_EQ(innerY(), -400 + step) << "one that lets touches through lets the wheel through";
    cover->removeFromParent();

    for (const bool swallow : {true, false}) {
        EventListenerTouchOneByOne* shield = EventListenerTouchOneByOne::create();
        shield->setSwallowTouches(swallow);
        shield->onTouchBegan = [](Touch*, Event*) { return true; };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(shield, -2);
        const float before = innerY();
        wheel(Vec2(450, 350), -1);
        EXPECT_FLOAT_EQ(innerY(), swallow ? before : before + step) << "a modal shield keeps it: " << swallow;
        Director::getInstance()->getEventDispatcher()->removeEventListener(shield);
    }
}

TEST_F(ScrollViewTest, StartsAtTheTopAndClampsWithoutBounce) {
    makeView(false, false);
    EXPECT_EQ(view->getInnerContainerSize(), Size(300, 600));
    EXPECT_FLOAT_EQ(innerY(), -400);
    struct Move {
        float dy;
        float expectY;
    };
    // Finger down at the top: nothing to show above. Up by 150: content follows. Far up: bottom.
    const Move moves[] = {{-100, -400}, {150, -250}, {1000, 0}, {-50, -50}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.dy);
        drag(Vec2(550, 300), m.dy);
        advance(1);
        EXPECT_FLOAT_EQ(innerY(), m.expectY);
    }
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, 0);
}

TEST_F(ScrollViewTest, PulledPastTheEdgeFollowsAtHalfSpeedThenBouncesBack) {
    makeView(true, false);
    touchDown(Vec2(550, 300));
    touchMove(Vec2(550, 260));
    EXPECT_FLOAT_EQ(innerY(), -420);
    touchUp(Vec2(550, 260));
    EXPECT_TRUE(view->isScrolling());
    advance(1);
    EXPECT_FLOAT_EQ(innerY(), -400);
    EXPECT_FALSE(view->isScrolling());
    EXPECT_EQ(count(ET::BOUNCE_TOP), 1);

    // The same at the bottom end.
    view->jumpToBottom();
    drag(Vec2(550, 250), 100);
    EXPECT_GT(innerY(), 0);
    advance(1);
    EXPECT_FLOAT_EQ(innerY(), 0);
    EXPECT_EQ(count(ET::BOUNCE_BOTTOM), 1);
}

TEST_F(ScrollViewTest, FlickGlidesOnAndStopsInsideTheBounds) {
    struct Case {
        const char* name;
        bool bounce;
    };
    for (const Case c : {Case{"bounce", true}, Case{"no bounce", false}}) {
        SCOPED_TRACE(c.name);
        makeView(c.bounce, true);
        drag(Vec2(550, 250), 90, 30); // fast: 30 points a frame
        const float atRelease = innerY();
        step();
        EXPECT_GT(innerY(), atRelease);
        advance(4);
        EXPECT_FALSE(view->isScrolling());
        EXPECT_GE(innerY(), -400);
        EXPECT_LE(innerY(), 0);
        EXPECT_GT(innerY(), atRelease + 20);
    }
}

TEST_F(ScrollViewTest, ScrollsToTopAndBottomOverTime) {
    makeView(false, false);
    view->scrollToBottom(0.5f, true);
    advance(0.25f);
    EXPECT_GT(innerY(), -400);
    EXPECT_LT(innerY(), 0);
    advance(0.3f);
    EXPECT_FLOAT_EQ(innerY(), 0);
    EXPECT_EQ(count(ET::AUTOSCROLL_ENDED), 1);
    EXPECT_EQ(count(ET::SCROLL_TO_BOTTOM), 1);
    view->jumpToTop();
    EXPECT_FLOAT_EQ(innerY(), -400);
    view->jumpToPercentVertical(50);
    EXPECT_FLOAT_EQ(innerY(), -200);
}

TEST_F(ScrollViewTest, InnerContainerIsNeverSmallerThanTheViewAndKeepsItsTop) {
    makeView(false, false);
    view->setInnerContainerSize(Size(100, 50));
    EXPECT_EQ(view->getInnerContainerSize(), Size(300, 200));
    EXPECT_FLOAT_EQ(innerY(), 0);
    view->setInnerContainerSize(Size(300, 500));
    EXPECT_FLOAT_EQ(innerY(), -300);
    view->jumpToPercentVertical(50); // y = -150
    view->setInnerContainerSize(Size(300, 700));
    EXPECT_FLOAT_EQ(innerY(), -350);
}

TEST_F(ScrollViewTest, ChildOutsideTheViewportIsNotHit) {
    makeView(false, false);
    Probe inside, behind;
    // In container space y = 300 is world y = 200 + (-400) + 300 = 100: below the view.
    Button* child = probeButton(view, Vec2(150, 300), inside);
    ASSERT_EQ(child->getParent(), view->getInnerContainer());
    probeButton(Director::getInstance()->getRunningScene(), Vec2(550, 100), behind, -1);

    tap(Vec2(550, 100));
    EXPECT_EQ(inside.clicks, 0);
    EXPECT_EQ(behind.clicks, 1);

    view->jumpToPercentVertical(50); // container y = -200: the child is at world y 300
    tap(Vec2(550, 300));
    EXPECT_EQ(inside.clicks, 1);

    // Half in view: only the visible part takes touches (the view's bottom edge is y = 200).
    view->setInnerContainerPosition(Vec2(0, -300)); // child centre at world y 200
    tap(Vec2(550, 210));
    EXPECT_EQ(inside.clicks, 2);
    tap(Vec2(550, 190));
    EXPECT_EQ(inside.clicks, 2);
    EXPECT_EQ(behind.clicks, 1); // 190 is above the button behind (80..120)
}

TEST_F(ScrollViewTest, DragThatStartsOnAChildScrollsAndDoesNotClickIt) {
    makeView(false, false);
    Probe probe;
    view->jumpToPercentVertical(50);
    probeButton(view, Vec2(150, 300), probe); // world (550, 300)
    drag(Vec2(550, 300), 60);
    EXPECT_EQ(probe.clicks, 0);
    EXPECT_EQ(probe.phases.back(), Widget::TouchEventType::CANCELED);
    EXPECT_FLOAT_EQ(innerY(), -140);
    // A small wobble is still a tap.
    tap(Vec2(550, 360));
    touchDown(Vec2(550, 360));
    touchMove(Vec2(552, 364));
    touchUp(Vec2(552, 364));
    EXPECT_EQ(probe.clicks, 2);
}

TEST_F(ScrollViewTest, HiddenViewTakesNoTouches) {
    makeView(false, false);
    Probe probe;
    view->jumpToPercentVertical(50);
    probeButton(view, Vec2(150, 300), probe);
    view->setVisible(false);
    drag(Vec2(550, 300), 60);
    EXPECT_EQ(probe.clicks, 0);
    EXPECT_TRUE(probe.phases.empty());
    EXPECT_FLOAT_EQ(innerY(), -200);
}

TEST_F(ScrollViewTest, DrawsOnlyInsideTheViewport) {
    makeView(false, false);
    // A 200 x 200 picture straddling the view's bottom edge (world y 100..300 against the view's 200..400).
    auto* image = ImageView::create(picture("img.png", 200, 200));
    image->setPosition(150, 400);
    view->addChild(image);
    NullRenderer r;
    r.setRecording(true);
    Director::getInstance()->setRenderer(&r);
    step();
    Director::getInstance()->setRenderer(nullptr);
    float minY = 1e9f, maxY = -1e9f;
    size_t vertices = 0;
    for (const auto& b : r.batches())
        for (const auto& v : b.vertices) {
            minY = std::min(minY, v.pos.y);
            maxY = std::max(maxY, v.pos.y);
            ++vertices;
        }
    ASSERT_GT(vertices, 0u);
    EXPECT_NEAR(minY, 200, 0.01);
    EXPECT_NEAR(maxY, 300, 0.01);
}

} // namespace
} // namespace test
