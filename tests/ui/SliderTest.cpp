/*
 * Drives a Slider with simulated presses, moves and releases, then compares its percent, its
 * renderers and the change events it reports. The fixture's listener appends the percent to a
 * shared list at every change event, so a test can check the steps on the way as well as the final
 * value. Expected numbers follow from the bar's place in the world: it is 400 points wide, so 4
 * points are 1 %.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"

using namespace eng;
using namespace eng::ui;

namespace test {
namespace {

class SliderTest : public UiFixture {
protected:
    // A 400 x 20 bar centred at (500, 300): x = 300 is 0 %, x = 700 is 100 %.
    Slider* makeSlider() {
        Scene* scene = runScene();
        auto* s = Slider::create();
        s->loadBarTexture(picture("bar.png", 400, 20));
        s->loadProgressBarTexture(picture("progress.png", 380, 14, 120));
        s->loadSlidBallTextures(picture("ball.png", 40, 40, 60), picture("ball1.png", 40, 40, 50));
        s->setPosition(500, 300);
        s->addEventListener([this](Ref*, Slider::EventType t) {
            if (t == Slider::EventType::ON_PERCENTAGE_CHANGED) told.push_back(slider->getPercent());
        });
        scene->addChild(s);
        // The listener reads this member, so it has to be set before the first touch is sent.
        slider = s;
        return s;
    }
    Slider* slider = nullptr;
    std::vector<int> told;
};

TEST_F(SliderTest, PercentFollowsPressAndDragAlongTheBar) {
    struct Case {
        const char* name;
        std::vector<Vec2> path;
        int percent;
        std::vector<int> told;
    };
    // The first point is the press, the last the release, and those between are moves. World x =
    // 650 is (650 - 300) / 400 = 87.5 %, expected as 88, and x = 350 is 12.5 %, expected as 13:
    // halves round up.
    const std::vector<Case> cases = {
        {"press on the bar", {Vec2(400, 300), Vec2(400, 300)}, 25, {25}},
        {"drag right", {Vec2(400, 300), Vec2(500, 305), Vec2(600, 310), Vec2(600, 310)}, 75, {25, 50, 75}},
        {"drag past the end clamps", {Vec2(650, 300), Vec2(900, 200), Vec2(900, 200)}, 100, {88, 100}},
        {"drag past the start clamps", {Vec2(350, 300), Vec2(100, 300), Vec2(100, 300)}, 0, {13, 0}},
        {"a press beside the bar is not taken", {Vec2(500, 400), Vec2(600, 300), Vec2(600, 300)}, 50, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise carry events over from the previous
        // case.
        told.clear();
        makeSlider()->setPercent(50);
        touchDown(c.path.front());
        for (size_t i = 1; i + 1 < c.path.size(); ++i)
            touchMove(c.path[i]);
        touchUp(c.path.back());
        EXPECT_EQ(slider->getPercent(), c.percent);
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(SliderTest, ThumbCanBeGrabbedBesideTheBarAndShowsWhereThePercentIs) {
    makeSlider()->setPercent(50);
    // The thumb is 40 high on a 20 high bar: its upper part is outside the bar.
    touchDown(Vec2(500, 317));
    // The thumb spans y = 280 to 320 and the bar 290 to 310, so y = 317 hits the thumb alone.
    EXPECT_TRUE(slider->isHighlighted());
    touchMove(Vec2(700, 317));
    touchUp(Vec2(700, 317));
    EXPECT_EQ(slider->getPercent(), 100);
    // In the slider's own space the bar's right end is x = 400 and its middle height y = 10.
    EXPECT_EQ(slider->getSlidBallNormalRenderer()->getPosition(), Vec2(400, 10));
    EXPECT_FLOAT_EQ(slider->getProgressBarRenderer()->getPercentage(), 100);
}

TEST_F(SliderTest, SetPercentClampsAndTellsNobody) {
    makeSlider();
    slider->setPercent(140);
    EXPECT_EQ(slider->getPercent(), 100);
    slider->setPercent(-3);
    EXPECT_EQ(slider->getPercent(), 0);
    EXPECT_TRUE(told.empty());
    // A press at the value it already has changes nothing and tells nothing.
    tap(Vec2(300, 300));
    EXPECT_TRUE(told.empty());
}

TEST_F(SliderTest, DisabledSliderIgnoresDrags) {
    makeSlider()->setPercent(30);
    slider->setEnabled(false);
    touchDown(Vec2(600, 300));
    touchMove(Vec2(650, 300));
    touchUp(Vec2(650, 300));
    EXPECT_EQ(slider->getPercent(), 30);
    EXPECT_TRUE(told.empty());
}

} // namespace
} // namespace test
