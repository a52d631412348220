/*
 * Drags, wheels and taps on a page view of three pages and checks which page is current, when the
 * turn event comes and which buttons can be clicked. SetUp builds the view, and its listener
 * appends the current page index to turns at each event, so that list is the history of reported
 * turns. A turn slides over several frames, so tests advance the clock before they look at the
 * settled state.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"

using namespace eng;
using namespace eng::ui;

namespace test {
namespace {

// The table list's page view: 770 x 390, centred at (576, 324), so it spans x 191..961.
class PageViewTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        Scene* scene = runScene();
        pages = PageView::create();
        pages->setContentSize(Size(770, 390));
        pages->setAnchorPoint(Vec2(0.5f, 0.5f));
        pages->setPosition(576, 324);
        // Replaces the default of half a page, so here a drag of more than 200 points turns the
        // page.
        pages->setCustomScrollThreshold(200);
        pages->addEventListener(
            [this](Ref*, PageView::EventType) { turns.push_back(pages->getCurrentPageIndex()); });
        for (int i = 0; i < 3; ++i)
            pages->addPage(Layout::create());
        scene->addChild(pages);
    }
    // Moves in ten equal parts with a frame before each, then lets go at the end point. It does
    // not wait for the slide that follows; the caller advances the time.
    void drag(float fromX, float dx) {
        touchDown(Vec2(fromX, 324));
        const int n = 10;
        for (int i = 1; i <= n; ++i) {
            step();
            touchMove(Vec2(fromX + dx * static_cast<float>(i) / n, 324));
        }
        touchUp(Vec2(fromX + dx, 324));
    }
    PageView* pages = nullptr;
    std::vector<ssize_t> turns;
};

TEST_F(PageViewTest, PagesAreSizedToTheViewAndLaidSideBySide) {
    ASSERT_EQ(pages->getPages().size(), 3u);
    EXPECT_EQ(pages->getCurrentPageIndex(), 0);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pages->getPages()[i]->getContentSize(), Size(770, 390));
        EXPECT_FLOAT_EQ(pages->getPages()[i]->getPositionX(), 770.f * static_cast<float>(i));
    }
}

TEST_F(PageViewTest, DragPastTheThresholdTurnsOnceShorterSnapsBack) {
    struct Case {
        const char* name;
        float dx;
        ssize_t page;
        std::vector<ssize_t> turns;
    };
    // The rows run in order on one view: each starts on the page the row before left, and turns
    // keeps growing. So -210 goes from page 1 to 2, and -400 finds no further page and adds no
    // event.
    const std::vector<Case> cases = {
        {"short drag snaps back", -150, 0, {}},      {"past the threshold turns", -250, 1, {1}},
        {"again to the last page", -210, 2, {1, 2}}, {"no page after the last", -400, 2, {1, 2}},
        {"back by one", 300, 1, {1, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts near the side the finger moves away from, so the whole drag stays within the
        // view's x 191..961.
        drag(c.dx < 0 ? 900 : 250, c.dx);
        advance(1);
        EXPECT_EQ(pages->getCurrentPageIndex(), c.page);
        EXPECT_EQ(turns, c.turns);
        EXPECT_FALSE(pages->isScrolling());
    }
}

// The size of a wheel step does not matter, only its direction: -0.2 turns a whole page, and
// larger steps turn no more than one.
TEST_F(PageViewTest, TheWheelTurnsOnePageAStep) {
    wheel(Vec2(576, 324), -1);
    wheel(Vec2(576, 324), -1);
    EXPECT_EQ(pages->getCurrentPageIndex(), 1) << "no further while the page slides";
    advance(1);
    wheel(Vec2(576, 324), -0.2f);
    advance(1);
    wheel(Vec2(576, 324), -3);
    advance(1);
    EXPECT_EQ(pages->getCurrentPageIndex(), 2) << "none after the last";
    wheel(Vec2(576, 324), 1);
    advance(1);
    wheel(Vec2(100, 324), 1);
    advance(1);
    EXPECT_EQ(pages->getCurrentPageIndex(), 1) << "away from the player: back; beside the view: nothing";
    EXPECT_EQ(turns, (std::vector<ssize_t>{1, 2, 1}));
}

TEST_F(PageViewTest, TheEventComesWhenTheTurnHasSettled) {
    drag(900, -250);
    // The index changes on release, while the page still slides; the event waits for the slide to
    // end and comes once.
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    EXPECT_TRUE(turns.empty());
    advance(0.5f);
    EXPECT_EQ(turns, (std::vector<ssize_t>{1}));
    advance(1);
    EXPECT_EQ(turns.size(), 1u);
}

// A jump with setCurrentPageIndex gives no event, nor does scrolling to the page already shown.
TEST_F(PageViewTest, ScrollToPageTellsJumpDoesNot) {
    pages->scrollToPage(2);
    advance(1);
    EXPECT_EQ(turns, (std::vector<ssize_t>{2}));
    pages->setCurrentPageIndex(0);
    advance(1);
    EXPECT_EQ(pages->getCurrentPageIndex(), 0);
    EXPECT_EQ(turns.size(), 1u);
    pages->scrollToPage(0);
    advance(1);
    EXPECT_EQ(turns.size(), 1u);
}

TEST_F(PageViewTest, DefaultThresholdIsHalfAPage) {
    pages->setUsingCustomScrollThreshold(false);
    EXPECT_FLOAT_EQ(pages->getScrollThreshold(), 385);
    // 300 points would pass the custom threshold of 200 but not 385, half of 770, so the page
    // snaps back.
    drag(900, -300);
    advance(1);
    EXPECT_EQ(pages->getCurrentPageIndex(), 0);
}

TEST_F(PageViewTest, SeatButtonsClickWhenTappedAndNotWhenDraggedOrOffPage) {
    // The view's lower left corner is (576 - 385, 324 - 195) = (191, 129), which added to a
    // button's place on page 0 gives its world position. Page 1 lies 770 further right, so its
    // button at x = 1061 is past the view's edge at 961 and takes no tap.
    Probe first, second;
    probeButton(pages->getPage(0), Vec2(700, 200), first);  // world (891, 329)
    probeButton(pages->getPage(1), Vec2(100, 200), second); // world (1061, 329) while page 0 shows
    tap(Vec2(891, 329));
    EXPECT_EQ(first.clicks, 1);
    tap(Vec2(1061, 329));
    EXPECT_EQ(second.clicks, 0);

    // Starts on the first button and moves 250 points left in steps of 25: the drag turns the
    // page, and the button gets no click from the release.
    touchDown(Vec2(891, 329));
    for (int i = 1; i <= 10; ++i) {
        step();
        touchMove(Vec2(891 - 25.f * static_cast<float>(i), 329));
    }
    touchUp(Vec2(641, 329));
    EXPECT_EQ(first.clicks, 1);
    advance(1);
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    tap(Vec2(291, 329)); // page 1's button is now at x = 191 + 100
    EXPECT_EQ(second.clicks, 1);
}

// Removing the current last page moves the index back to the new last one; an empty view has -1,
// and the first page added becomes current. A drag over the empty view changes nothing, and none
// of these steps gives a turn event.
TEST_F(PageViewTest, RemovingPagesKeepsTheIndexValid) {
    pages->setCurrentPageIndex(2);
    pages->removePageAtIndex(2);
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    pages->removeAllPages();
    EXPECT_EQ(pages->getCurrentPageIndex(), -1);
    drag(900, -250);
    advance(1);
    EXPECT_TRUE(turns.empty());
    pages->addPage(Layout::create());
    EXPECT_EQ(pages->getCurrentPageIndex(), 0);
}

} // namespace
} // namespace test
