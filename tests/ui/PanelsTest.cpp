/*
 * Checks ImageView, Text, Layout and CheckBox, and the two places pictures come from. A picture is
 * either a file made by picture() or a frame that addFrame registers in the SpriteFrameCache,
 * looked up by name with TextureResType::PLIST. That cache is shared between tests, so the fixture
 * empties it after each one. The panel and check box tests also send touches, to see which widget
 * takes them.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"

using namespace eng;
using namespace eng::ui;

namespace test {
namespace {

class PanelsTest : public UiFixture {
protected:
    // Frames left in the cache would still be found by name in a later test, and could hide a
    // missing one there.
    void TearDown() override {
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        UiFixture::TearDown();
    }
    // A 50 x 20 frame cut from a sheet picture, under `name`.
    void addFrame(const std::string& name) {
        // The frame is smaller than its sheet and off its corner, so a widget of 50 x 20 shows
        // that the frame was used and not the whole 128 x 64.
        Texture2D* sheet = TextureCache::getInstance()->addImage(picture("sheet.png", 128, 64));
        // In a helper, ASSERT leaves just the helper, so the calling test goes on after a failure
        // here.
        ASSERT_NE(sheet, nullptr);
        SpriteFrameCache::getInstance()->addSpriteFrame(
            SpriteFrame::createWithTexture(sheet, Rect(10, 4, 50, 20)), name);
    }
};

TEST_F(PanelsTest, PicturesComeFromFilesOrSpriteFrames) {
    Scene* scene = runScene();
    addFrame("bt_seat.png");
    auto* fromFrame = Button::create("bt_seat.png", "", "", TextureResType::PLIST);
    auto* image = ImageView::create("bt_seat.png", TextureResType::PLIST);
    auto* fromFile = ImageView::create(picture("desk_bg.png", 700, 130));
    scene->addChild(fromFrame);
    scene->addChild(image);
    scene->addChild(fromFile);
    EXPECT_TRUE(fromFrame->isNormalTextureLoaded());
    EXPECT_EQ(fromFrame->getContentSize(), Size(50, 20));
    EXPECT_EQ(image->getContentSize(), Size(50, 20));
    EXPECT_EQ(fromFile->getContentSize(), Size(700, 130));

    // A missing frame logs and leaves an empty picture.
    auto* missing = ImageView::create("nothing.png", TextureResType::PLIST);
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isTextureLoaded());
    EXPECT_EQ(missing->getContentSize(), Size());
}

TEST_F(PanelsTest, ImageViewStretchesOrSlicesToASetSize) {
    Scene* scene = runScene();
    auto* image = ImageView::create(picture("frame.png", 60, 30));
    scene->addChild(image);
    image->setContentSize(Size(300, 90));
    auto* r = static_cast<Scale9Sprite*>(image->getVirtualRenderer());
    // Without slicing the picture keeps its own size and is scaled, 300 / 60 = 5 by 90 / 30 = 3.
    // With slicing the renderer takes the full size itself at scale 1, and the insets keep borders
    // of 10 (10 + 40 + 10 across, 10 + 10 + 10 up).
    EXPECT_EQ(r->getContentSize(), Size(60, 30));
    EXPECT_FLOAT_EQ(r->getScaleX(), 5);
    EXPECT_FLOAT_EQ(r->getScaleY(), 3);
    image->setScale9Enabled(true);
    image->setCapInsets(Rect(10, 10, 40, 10));
    EXPECT_EQ(r->getContentSize(), Size(300, 90));
    EXPECT_FLOAT_EQ(r->getScaleX(), 1);
    EXPECT_EQ(r->getPosition(), Vec2(150, 45));
    // A later picture keeps the size that was set.
    image->loadTexture(picture("other.png", 20, 20));
    EXPECT_EQ(image->getContentSize(), Size(300, 90));
}

TEST_F(PanelsTest, TextWidgetIsAsBigAsItsText) {
    Scene* scene = runScene();
    auto* text = Text::create("房间密码：", "Arial-BoldMT", 22);
    scene->addChild(text);
    const Size one = text->getContentSize();
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    text->setString("房间密码：房间密码：");
    // Twice the characters should be about twice as wide; 1.5 avoids depending on the font's exact
    // spacing.
    EXPECT_GT(text->getContentSize().width, one.width * 1.5f);
    // Counts characters; in UTF-8 the same text is 30 bytes.
    EXPECT_EQ(text->getStringLength(), 10);
    text->setTextAreaSize(Size(380, 55));
    // A set area replaces the size measured from the text.
    EXPECT_EQ(text->getContentSize(), Size(380, 55));
    text->setFontName("Arial");
    EXPECT_EQ(text->getString(), "房间密码：房间密码：");
}

TEST_F(PanelsTest, PanelBackgroundAndTouches) {
    Scene* scene = runScene();
    auto* panel = Layout::create();
    panel->setContentSize(Size(1136, 156));
    panel->setBackGroundImage(picture("bottom.png", 1136, 156));
    scene->addChild(panel);
    EXPECT_EQ(panel->getAnchorPoint(), Vec2());
    EXPECT_FALSE(panel->isClippingEnabled());
    ASSERT_NE(panel->getBackGroundImage(), nullptr);
    EXPECT_EQ(panel->getBackGroundImage()->getPosition(), Vec2(568, 78));
    EXPECT_EQ(panel->getBackGroundImageTextureSize(), Size(1136, 156));

    // Touches pass through a panel unless it takes them.
    Probe behind;
    // z -1 puts this button behind the panel, which covers (500, 80).
    probeButton(scene, Vec2(500, 80), behind, -1);
    tap(Vec2(500, 80));
    EXPECT_EQ(behind.clicks, 1);
    panel->setTouchEnabled(true);
    tap(Vec2(500, 80));
    EXPECT_EQ(behind.clicks, 1);

    // Without clipping, a child sticking out of the panel is still touchable there.
    Probe child;
    // The panel is 156 high, so y 300 lies above its top edge and the child can be touched there
    // only while clipping is off.
    probeButton(panel, Vec2(500, 300), child);
    tap(Vec2(500, 300));
    EXPECT_EQ(child.clicks, 1);
    panel->setClippingEnabled(true);
    tap(Vec2(500, 300));
    EXPECT_EQ(child.clicks, 1);
}

TEST_F(PanelsTest, CheckBoxFlipsOnReleaseOverIt) {
    Scene* scene = runScene();
    auto* box = CheckBox::create(picture("no.png", 40, 40), picture("yes.png", 30, 30, 20));
    box->setPosition(200, 200);
    scene->addChild(box);
    std::vector<CheckBox::EventType> told;
    box->addEventListener([&](Ref*, CheckBox::EventType t) { told.push_back(t); });
    tap(Vec2(200, 200));
    EXPECT_TRUE(box->isSelected());
    touchDown(Vec2(200, 200));
    // Released away from the box, so the press changes nothing and adds no entry; the list below
    // holds the two taps alone.
    touchUp(Vec2(400, 200));
    EXPECT_TRUE(box->isSelected());
    tap(Vec2(210, 190));
    EXPECT_FALSE(box->isSelected());
    EXPECT_EQ(told, (std::vector<CheckBox::EventType>{CheckBox::EventType::SELECTED,
                                                      CheckBox::EventType::UNSELECTED}));
    // A change made by code is not told to the listener, so the count stays at 2.
    box->setSelected(true);
    EXPECT_EQ(told.size(), 2u);
}

} // namespace
} // namespace test
