/*
 * Checks how ui::ListView lays out its items and how it shares touches with the buttons inside it.
 * makeList runs a scene and adds an empty list without giving it a position, so touch points can
 * be read as points in the view. Item boxes are compared in the coordinates of the inner
 * container, which grows with the items but stays at least as large as the view. Vertical
 * positions therefore count down from the container's top.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"

using namespace eng;
using namespace eng::ui;

namespace test {
namespace {

class ListViewTest : public UiFixture {
protected:
    ListView* makeList(ScrollView::Direction dir, const Size& size, float margin) {
        Scene* scene = runScene();
        auto* list = ListView::create();
        list->setDirection(dir);
        list->setContentSize(size);
        list->setItemsMargin(margin);
        scene->addChild(list);
        return list;
    }
    static Layout* panel(const Size& s) {
        auto* p = Layout::create();
        p->setContentSize(s);
        return p;
    }
    // The item's box in the inner container.
    static Rect box(Widget* w) { return w->getBoundingBox(); }
};

TEST_F(ListViewTest, VerticalItemsStackFromTheTopWithMargins) {
    ListView* list = makeList(ScrollView::Direction::VERTICAL, Size(200, 300), 10);
    Layout* a = panel(Size(200, 50));
    auto* b = Button::create(picture("b.png", 100, 30)); // centred anchor
    Layout* c = panel(Size(120, 40));
    c->setAnchorPoint(Vec2(1, 1));
    list->pushBackCustomItem(a);
    list->pushBackCustomItem(b);
    list->pushBackCustomItem(c);

    ASSERT_EQ(list->getItems().size(), 3u);
    EXPECT_EQ(list->getInnerContainerSize(), Size(200, 300)); // 140 of items fit
    // Each y is the bottom of the item above less margin and height: a 300 - 50 = 250, b 250 - 10
    // - 30 = 210, c 210 - 10 - 40 = 160. Narrower items are centred, b at (200 - 100) / 2 = 50,
    // whatever their anchor.
    EXPECT_EQ(box(a), Rect(0, 250, 200, 50));
    EXPECT_EQ(box(b), Rect(50, 210, 100, 30));
    EXPECT_EQ(box(c), Rect(40, 160, 120, 40));

    // Enough items to scroll: the container grows and the first item is at its top.
    for (int i = 0; i < 5; ++i)
        list->pushBackCustomItem(panel(Size(200, 60)));
    EXPECT_FLOAT_EQ(list->getInnerContainerSize().height, 140 + 10 + 5 * 60 + 4 * 10);
    EXPECT_FLOAT_EQ(box(a).getMaxY(), list->getInnerContainerSize().height);
    // The view is 300 high and the content 490, so the container sits at -190 and the two tops
    // meet.
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, 300 - 490);
}

TEST_F(ListViewTest, HorizontalItemsRunLeftToRightCentredAcross) {
    // The room strip: a spacer, then room buttons, 20 apart.
    ListView* list = makeList(ScrollView::Direction::HORIZONTAL, Size(1152, 350), 20);
    list->setBounceEnabled(true);
    list->pushBackCustomItem(panel(Size(20, 170)));
    std::vector<Button*> rooms;
    for (int i = 0; i < 5; ++i) {
        rooms.push_back(Button::create(picture("room.png", 300, 320)));
        list->pushBackCustomItem(rooms.back());
    }
    EXPECT_FLOAT_EQ(list->getInnerContainerSize().width, 20 + 5 * 300 + 5 * 20);
    // Across the strip each item is centred: (350 - 170) / 2 = 90 for the spacer, (350 - 320) / 2
    // = 15 for a room. Rooms start at 20 + 20 = 40 and follow every 300 + 20.
    EXPECT_EQ(box(list->getItem(0)), Rect(0, 90, 20, 170));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(box(rooms[static_cast<size_t>(i)]), Rect(40 + 320.f * static_cast<float>(i), 15, 300, 320))
            << i;
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().x, 0);

    list->setGravity(ListView::Gravity::BOTTOM);
    EXPECT_FLOAT_EQ(box(rooms[0]).getMinY(), 0);
}

TEST_F(ListViewTest, RemovingItemsClosesTheGaps) {
    ListView* list = makeList(ScrollView::Direction::VERTICAL, Size(200, 100), 5);
    std::vector<Layout*> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(panel(Size(200, 40)));
        list->pushBackCustomItem(items.back());
    }
    list->removeItem(1);
    ASSERT_EQ(list->getItems().size(), 3u);
    EXPECT_EQ(list->getIndex(items[2]), 1);
    EXPECT_FLOAT_EQ(box(items[2]).getMaxY(), box(items[0]).getMinY() - 5);

    // An item that leaves on its own is dropped too.
    items[3]->removeFromParent();
    EXPECT_EQ(list->getItems().size(), 2u);
    list->doLayout();
    // Two items need 40 + 5 + 40 = 85, less than the view, so the container stays at 100.
    EXPECT_FLOAT_EQ(list->getInnerContainerSize().height, 100);

    list->removeAllItems();
    EXPECT_TRUE(list->getItems().empty());
    EXPECT_EQ(list->getInnerContainer()->getChildrenCount(), 0u);
    list->pushBackCustomItem(panel(Size(200, 40)));
    EXPECT_EQ(list->getItems().size(), 1u);
    EXPECT_EQ(box(list->getItem(0)), Rect(0, 60, 200, 40));
}

TEST_F(ListViewTest, ButtonsInAHorizontalListClickAndDrag) {
    ListView* list = makeList(ScrollView::Direction::HORIZONTAL, Size(400, 100), 0);
    // Without inertia the list stops where the finger lifts, so the offset can be compared
    // exactly.
    list->setInertiaScrollEnabled(false);
    int clicks = 0;
    for (int i = 0; i < 8; ++i) {
        auto* b = Button::create(picture("b.png", 100, 100));
        b->addClickEventListener([&clicks](Ref*) { ++clicks; });
        list->pushBackCustomItem(b);
    }
    tap(Vec2(50, 50));
    EXPECT_EQ(clicks, 1);
    // Drag the strip left by 150 starting on a button.
    touchDown(Vec2(350, 50));
    for (int x = 340; x >= 200; x -= 10) {
        step();
        touchMove(Vec2(static_cast<float>(x), 50));
    }
    touchUp(Vec2(200, 50));
    // The strip moved with the finger, so the release at x 200 is still over the button pressed at
    // 350; there is no click because the touch became a scroll.
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().x, -150);
    // A button beyond the right edge of the view is not reachable.
    tap(Vec2(450, 50));
    // With the strip at -150 this point is content x 600, within the 800 of buttons but beyond the
    // view's 400.
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace test
