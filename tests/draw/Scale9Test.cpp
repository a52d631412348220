#include "DrawFixture.h"

using namespace eng;
using drawtest::DrawFixture;
using drawtest::RGBA;

namespace {

// A 30 x 30 picture in nine 10 x 10 blocks, block (col, row) coloured (col * 100, row * 100, 50).
Texture2D* ninePatch() {
    std::vector<uint8_t> px(30 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            uint8_t* p = px.data() + (y * 30 + x) * 4;
            p[0] = static_cast<uint8_t>((x / 10) * 100);
            p[1] = static_cast<uint8_t>((y / 10) * 100);
            p[2] = 50;
            p[3] = 255;
        }
    Image* img = Image::create();
    img->initWithRawData(px.data(), px.size(), 30, 30);
    Texture2D* t = TextureCache::getInstance()->addImage(img, "ninepatch");
    t->setAliasTexParameters();
    return t;
}

RGBA block(int col, int row) {
    return RGBA{col * 100, row * 100, 50, 255};
}

class Scale9Test : public DrawFixture {};

TEST_F(Scale9Test, CornersKeepTheirSizeWhileEdgesAndCentreStretch) {
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::createWithTexture(ninePatch(), Rect(0, 0, 30, 30)), "nine");
    struct Case {
        const char* what;
        Rect insets;
    } cases[] = {{"explicit insets", Rect(10, 10, 10, 10)}, {"default middle third", Rect::ZERO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scale9Sprite* s = Scale9Sprite::createWithSpriteFrameName("nine", c.insets);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getOriginalSize(), Size(30, 30));
        EXPECT_EQ(s->getContentSize(), Size(30, 30));
        s->setPreferredSize(Size(90, 60));
        EXPECT_EQ(s->getContentSize(), Size(90, 60));
        s->setAnchorPoint(Vec2());
        Image* img = render(s, 90, 60);
        struct Probe {
            int x, y, col, row;
        } probes[] = {{0, 0, 0, 0},   {9, 9, 0, 0},   {10, 5, 1, 0}, {79, 5, 1, 0}, {80, 5, 2, 0},
                      {89, 59, 2, 2}, {45, 30, 1, 1}, {5, 49, 0, 1}, {5, 50, 0, 2}, {85, 30, 2, 1}};
        for (const Probe& p : probes) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
            EXPECT_LE(drawtest::diff(drawtest::pixel(img, p.x, p.y), block(p.col, p.row)), 2);
        }
    }
}

TEST_F(Scale9Test, ABoxSmallerThanTheCornersShrinksThem) {
    ninePatch();
    Scale9Sprite* s = Scale9Sprite::create("ninepatch", Rect::ZERO, Rect(10, 10, 10, 10));
    ASSERT_NE(s, nullptr);
    s->setContentSize(Size(10, 10));
    s->setAnchorPoint(Vec2());
    Image* img = render(s, 10, 10);
    EXPECT_LE(drawtest::diff(drawtest::pixel(img, 1, 1), block(0, 0)), 2);
    EXPECT_LE(drawtest::diff(drawtest::pixel(img, 8, 8), block(2, 2)), 2);
}

TEST_F(Scale9Test, InsetSettersAndMissingPictures) {
    ninePatch();
    Scale9Sprite* s = Scale9Sprite::create("ninepatch");
    ASSERT_NE(s, nullptr);
    s->setInsetLeft(4);
    s->setInsetRight(6);
    s->setInsetTop(3);
    s->setInsetBottom(7);
    EXPECT_EQ(s->getCapInsets(), Rect(4, 3, 20, 20));
    EXPECT_FLOAT_EQ(s->getInsetRight(), 6);
    EXPECT_FLOAT_EQ(s->getInsetBottom(), 7);

    EXPECT_EQ(Scale9Sprite::create("no_box.png"), nullptr);
    EXPECT_TRUE(logContains("no_box.png"));
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("no_frame"), nullptr);
    EXPECT_FALSE(s->setTexture("no_box.png"));
    EXPECT_EQ(s->getOriginalSize(), Size(30, 30));
}

} // namespace
