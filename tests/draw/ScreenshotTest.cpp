/*
 * Draws whole scenes through the director into an off-screen view and checks the captured frames.
 * One scene built from many node types is compared with a stored picture, and also used to show
 * that an unchanged scene is not drawn again. A last test checks how design points land on the
 * pixels of a smaller frame. In each test the view is given to the director before the scene runs,
 * and a step has to pass before a capture shows the change made before it.
 */
#include <cmath>
#include <cstdlib>

#include "DrawFixture.h"

#include "engine/backend/OffscreenView.h"

using namespace eng;
using drawtest::DrawFixture;

namespace {

class ScreenshotTest : public DrawFixture {
protected:
    // A fixed scene with one of each drawing node: rotated, tinted and additive sprites, a nine-slice
    // box, text, digits, a circular mask and a progress bar.
    static Scene* buildScene() {
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(20, 40, 90, 255)));
        // The sheet has to be loaded before the sprites below, which name its frames with a
        // leading '#'.
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet_f2.plist");
        for (int i = 0; i < 5; ++i) {
            Sprite* s = Sprite::create("#a.png");
            s->setPosition(30.f + i * 28.f, 150);
            s->setRotation(i * 20.f);
            s->setScale(1.5f);
            // The tint moves from green towards blue: i = 0 gives (255, 255, 0) and i = 4 gives
            // (255, 55, 200), so both products stay within a byte.
            s->setColor(Color3B(255, static_cast<uint8_t>(255 - i * 50), static_cast<uint8_t>(i * 50)));
            scene->addChild(s);
        }
        Sprite* rotated = Sprite::create("#b.png");
        rotated->setPosition(190, 150);
        rotated->setScale(2);
        rotated->setFlippedX(true);
        scene->addChild(rotated);
        for (int i = 0; i < 2; ++i) {
            Sprite* glow = Sprite::create("sheet.png");
            // The two glows stand 20 points apart, less than the picture's width, so they overlap
            // and their light adds up there.
            glow->setPosition(250.f + i * 20.f, 150);
            glow->setBlendFunc(BlendFunc::ADDITIVE);
            glow->setOpacity(160);
            scene->addChild(glow);
        }
        Scale9Sprite* box = Scale9Sprite::create("sheet.png", Rect::ZERO, Rect(16, 8, 32, 16));
        box->setPreferredSize(Size(140, 50));
        box->setPosition(80, 80);
        scene->addChild(box);
        Label* text = Label::createWithSystemFont("系统提示 OK", "Arial-BoldMT", 18);
        text->setTextColor(Color4B(255, 255, 0, 255));
        text->setPosition(80, 80);
        scene->addChild(text);
        Label* digits = Label::createWithCharMap("digits.png", 10, 13, '0');
        digits->setString("1234:56");
        digits->setPosition(80, 30);
        scene->addChild(digits);
        std::vector<Vec2> pts;
        // One point per degree at radius 30 makes a near circle around the mask's origin, where
        // the face sprite also sits.
        for (int i = 0; i < 360; ++i)
            pts.push_back(
                Vec2(30 * std::cos(degreesToRadians(float(i))), 30 * std::sin(degreesToRadians(float(i)))));
        DrawNode* mask = DrawNode::create();
        mask->drawPolygon(pts.data(), 360, Color4F(1, 1, 1, 1), 0, Color4F());
        ClippingNode* clip = ClippingNode::create(mask);
        clip->setPosition(220, 70);
        Sprite* face = Sprite::create("sheet.png");
        face->setScale(1.2f);
        clip->addChild(face);
        scene->addChild(clip);
        ProgressTimer* bar = ProgressTimer::create(Sprite::create("digits.png"));
        bar->setType(ProgressTimer::Type::BAR);
        // The fixed point at the left edge and a change along x alone make the bar grow to the
        // right, so 65 percent shows the left 65 percent of the picture at full height.
        bar->setMidpoint(Vec2(0, 0.5f));
        bar->setBarChangeRate(Vec2(1, 0));
        bar->setPercentage(65);
        bar->setPosition(240, 20);
        scene->addChild(bar);
        return scene;
    }
};

TEST_F(ScreenshotTest, FixedSceneMatchesTheStoredPicture) {
    OffscreenView* view = OffscreenView::create("shot", Size(320, 180));
    ASSERT_NE(view, nullptr);
    Director::getInstance()->setOpenGLView(view);
    runScene(buildScene());
    step();
    Image* shot = view->captureImage();
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->getWidth(), 320);
    ASSERT_EQ(shot->getHeight(), 180);
    std::string out = std::string(FISH_BINARY_DIR) + "/draw_screenshot.png";
    // Saved before the comparison, so that a failing run leaves its picture behind for a look.
    ASSERT_TRUE(view->saveScreenshot(out));

    std::string ref = dataPath("screenshot_ref.png");
    // With the variable set, the new shot replaces the reference and is then read back and
    // compared like any other.
    if (std::getenv("FISH_UPDATE_REFERENCE")) {
        ASSERT_TRUE(shot->saveToFile(ref));
    }
    Image* expected = Image::create();
    ASSERT_TRUE(expected->initWithImageFile(ref)) << "reference missing; run with FISH_UPDATE_REFERENCE=1";
    ASSERT_EQ(expected->getWidth(), 320);
    ASSERT_EQ(expected->getHeight(), 180);
    // Font rasterisers and blitters differ a little between library versions: allow small
    // differences, and a few stray pixels along glyph edges.
    int off = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            if (drawtest::diff(drawtest::pixel(shot, x, y), drawtest::pixel(expected, x, y)) > 24) ++off;
    // 320 * 180 / 200 is 288, so fewer than half a percent of the 57600 pixels may be off by more
    // than 24 in some channel.
    EXPECT_LT(off, 320 * 180 / 200) << "see " << out;
}

TEST_F(ScreenshotTest, AStillSceneIsDrawnOnceAndShotTheSameEveryFrame) {
    OffscreenView* view = OffscreenView::create("still", Size(320, 180));
    ASSERT_NE(view, nullptr);
    Director::getInstance()->setOpenGLView(view);
    Scene* scene = runScene(buildScene());
    step();
    Image* first = view->captureImage();
    ASSERT_NE(first, nullptr);
    const std::vector<uint8_t> still = first->getPixels(); // the picture goes with the frame's pool
    // Taken after the first frame, as the base for the counts below: three idle steps must leave
    // it as it is, and the added block may raise it by one even though two steps pass.
    const uint64_t drawn = view->framesDrawn();
    step(1.0f / 60, 3);
    EXPECT_EQ(view->framesDrawn(), drawn) << "the same frame again is not drawn";
    EXPECT_EQ(view->captureImage()->getPixels(), still);
    // Any change is drawn, once.
    LayerColor* block = LayerColor::create(Color4B(0, 255, 0, 255), 20, 20);
    scene->addChild(block);
    step(1.0f / 60, 2);
    EXPECT_EQ(view->framesDrawn(), drawn + 1);
    // Image rows run from the top, while the block lies at the bottom left of the scene. In a 180
    // high picture it covers rows 160 to 179, so row 175 is inside.
    EXPECT_EQ(drawtest::pixel(view->captureImage(), 5, 175).g, 255);
    block->removeFromParent();
    step();
    // With the block gone the picture must match the first one byte for byte, leaving no trace in
    // the area it covered.
    EXPECT_EQ(view->captureImage()->getPixels(), still);
}

TEST_F(ScreenshotTest, DesignResolutionScalesTheSceneToTheFrame) {
    // A 1152 x 648 design drawn into a 576 x 324 frame: everything at half size.
    OffscreenView* view = OffscreenView::create("half", Size(576, 324));
    ASSERT_NE(view, nullptr);
    // Both sides shrink by the same factor of 0.5, so this policy has nothing to crop.
    view->setDesignResolutionSize(1152, 648, ResolutionPolicy::NO_BORDER);
    Director::getInstance()->setOpenGLView(view);
    Scene* scene = runScene();
    LayerColor* block = LayerColor::create(Color4B(255, 0, 0, 255), 100, 100);
    block->setPosition(1052, 0); // bottom right corner of the design
    scene->addChild(block);
    step();
    Image* shot = view->captureImage();
    EXPECT_EQ(drawtest::pixel(shot, 575, 323).r, 255);
    // The block spans x 1052 to 1152 and y 0 to 100, which at half size is columns 526 to 575 and
    // rows 274 to 323. Column 527 is just inside; column 524 and row 272 are just outside.
    EXPECT_EQ(drawtest::pixel(shot, 527, 323).r, 255);
    EXPECT_EQ(drawtest::pixel(shot, 524, 323).r, 0);
    EXPECT_EQ(drawtest::pixel(shot, 575, 272).r, 0);
    EXPECT_EQ(drawtest::pixel(shot, 0, 0).a, 255); // cleared to opaque black
}

} // namespace
