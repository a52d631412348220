/*
 * Draws nine-slice boxes from pictures generated in memory and checks how the slices are placed,
 * stretched and joined. The generators register each picture in the texture cache under a key, and
 * the sprites are then created by that key or through a sprite frame, so registration has to come
 * first. One picture gives each slice its own colour, which tells where a pixel was sampled from;
 * the other is uniform along its edges, which turns a seam into a mismatch between neighbouring
 * rows or columns.
 */
#include <cmath>

#include "DrawFixture.h"

using namespace eng;
using drawtest::DrawFixture;
using drawtest::RGBA;

namespace {

// A 30 x 30 picture in nine 10 x 10 blocks, block (col, row) coloured (col * 100, row * 100, 50).
Texture2D* ninePatch() {
    // Four bytes per texel in the order red, green, blue, alpha, top row first.
    std::vector<uint8_t> px(30 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            uint8_t* p = px.data() + (y * 30 + x) * 4;
            // Integer division gives the block index 0 to 2, so the channel is 0, 100 or 200 and
            // fits a byte. Texel (25, 14) becomes (200, 100, 50).
            p[0] = static_cast<uint8_t>((x / 10) * 100);
            p[1] = static_cast<uint8_t>((y / 10) * 100);
            p[2] = 50;
            p[3] = 255;
        }
    Image* img = Image::create();
    img->initWithRawData(px.data(), px.size(), 30, 30);
    Texture2D* t = TextureCache::getInstance()->addImage(img, "ninepatch");
    // Without smoothing a stretched block keeps hard edges, so a probe right beside a slice
    // boundary reads a pure block colour and not a mix.
    t->setAliasTexParameters();
    return t;
}

// The expected colour for a probe; it must stay in step with the formula in ninePatch.
RGBA block(int col, int row) {
    return RGBA{col * 100, row * 100, 50, 255};
}

// A button or popup frame: a light border `border` texels wide round a dark inside, square corners,
// so that every row between the top and bottom border is alike, and so is every column.
void framePicture(const std::string& key, int w, int h, int border) {
    // The cast comes before the multiplication so that the byte count is computed in size_t and
    // not in int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
            // For a width of 461 and a border of 3 the rim is columns 0 to 2 and 458 to 460, and
            // likewise for rows.
            bool rim = x < border || y < border || x >= w - border || y >= h - border;
            p[0] = rim ? 126 : 13;
            p[1] = rim ? 183 : 41;
            p[2] = rim ? 254 : 67;
            p[3] = 255;
        }
    Image* img = Image::create();
    img->initWithRawData(px.data(), px.size(), w, h);
    TextureCache::getInstance()->addImage(img, key);
}

class Scale9Test : public DrawFixture {};

TEST_F(Scale9Test, CornersKeepTheirSizeWhileEdgesAndCentreStretch) {
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::createWithTexture(ninePatch(), Rect(0, 0, 30, 30)), "nine");
    struct Case {
        const char* what;
        Rect insets;
    } cases[] = {{"explicit insets", Rect(10, 10, 10, 10)}, {"default middle third", Rect::ZERO}};
    // Both cases must give the same picture: a zero rectangle means the middle third, and a third
    // of 30 is the 10 that the explicit insets spell out.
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
        // At 90 x 60 the corners stay 10 wide, so the columns split at 10 and 80 and the rows at
        // 10 and 50. The probes sit in pairs on both sides of such splits, such as x = 79 and 80
        // or y = 49 and 50, so a boundary that is off by one pixel fails.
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

// Stretching such a frame must give rows (and columns) that are all alike between the borders: a
// seam between two slices shows as a row or column unlike its neighbours. Drawn see-through over red,
// so that a line drawn twice or left open shows as well as one sampled differently.
TEST_F(Scale9Test, SlicesMeetWithoutSeams) {
    framePicture("button_frame", 461, 59, 3);
    framePicture("popup_frame", 120, 120, 6);
    // With default thirds the 461 wide button has corners of about 154, and two of them do not fit
    // in 160, so they are squeezed until they meet. The 120 wide popup has corners of 40, which
    // fit at their own size. Fractional offsets, sizes and scales put the slice boundaries between
    // pixels.
    struct Case {
        const char* what;
        const char* picture;
        int border;
        Size size;
        float scale, offset;
        uint8_t opacity;
    } cases[] = {
        {"squeezed corners meeting in the middle", "button_frame", 3, Size(160, 44), 1, 0.5f, 230},
        {"squeezed corners, zoomed", "button_frame", 3, Size(160, 44), 1.05f, 0.5f, 230},
        {"squeezed corners, opaque", "button_frame", 3, Size(160, 44), 1, 0.5f, 255},
        {"one-to-one corners beside stretched edges", "popup_frame", 6, Size(960, 518.4f), 1, 0.3f, 230},
        {"one-to-one corners at half a pixel", "popup_frame", 6, Size(540, 280), 1, 0.5f, 255},
        {"design scale of a 1152 x 648 frame", "popup_frame", 6, Size(960, 518.4f), 1.0125f, 0.f, 230},
        {"popping in", "popup_frame", 6, Size(540, 280), 0.9f, 0.3f, 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scale9Sprite* s = Scale9Sprite::create(c.picture);
        ASSERT_NE(s, nullptr);
        s->setContentSize(c.size);
        s->setAnchorPoint(Vec2());
        s->setScale(c.scale);
        s->setOpacity(c.opacity);
        s->setPosition(2 + c.offset, 2 + c.offset);
        // The sprite starts 2 pixels in plus the offset, so 6 extra pixels leave background on
        // both sides: a width of 160 at scale 1 gives 166.
        const int w = static_cast<int>(c.size.width * c.scale) + 6;
        const int h = static_cast<int>(c.size.height * c.scale) + 6;
        Image* img = render(s, w, h, Color4B(255, 0, 0, 255));
        ASSERT_NE(img, nullptr);
        // Past the border and its filtered edge.
        const int m = static_cast<int>(std::ceil(c.border * c.scale)) + 5;
        int rowsOff = 0, colsOff = 0;
        // Each pixel is compared with the one in the middle row at the same x, so left and right
        // borders compare with themselves. The counter counts pixels, but only the first mismatch
        // prints its position, to keep a failure readable.
        for (int y = m; y < h - m; ++y)
            for (int x = 0; x < w; ++x)
                if (drawtest::diff(drawtest::pixel(img, x, y), drawtest::pixel(img, x, h / 2)) > 1) {
                    if (rowsOff++ == 0) ADD_FAILURE() << "row " << y << " differs at x " << x;
                }
        for (int y = 0; y < h; ++y)
            for (int x = m; x < w - m; ++x)
                if (drawtest::diff(drawtest::pixel(img, x, y), drawtest::pixel(img, w / 2, y)) > 1) {
                    if (colsOff++ == 0) ADD_FAILURE() << "column " << x << " differs at y " << y;
                }
        EXPECT_EQ(rowsOff, 0);
        EXPECT_EQ(colsOff, 0);
    }
}

TEST_F(Scale9Test, ABoxSmallerThanTheCornersShrinksThem) {
    // Called only for its effect on the cache: it registers the key used on the next line.
    ninePatch();
    Scale9Sprite* s = Scale9Sprite::create("ninepatch", Rect::ZERO, Rect(10, 10, 10, 10));
    ASSERT_NE(s, nullptr);
    // The corners ask for 10 + 10 in a box of 10, so each has to shrink to 5. Pixel (1, 1) then
    // still falls in the top left block and (8, 8) in the bottom right one.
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
    // The rectangle is the stretchable middle, in texels from the top left: x and y are the left
    // and top insets, and the size is 30 - 4 - 6 = 20 by 30 - 3 - 7 = 20.
    EXPECT_EQ(s->getCapInsets(), Rect(4, 3, 20, 20));
    EXPECT_FLOAT_EQ(s->getInsetRight(), 6);
    EXPECT_FLOAT_EQ(s->getInsetBottom(), 7);

    // A missing picture or frame gives a null sprite, unlike a label, which is still created.
    // Callers have to check the result.
    EXPECT_EQ(Scale9Sprite::create("no_box.png"), nullptr);
    EXPECT_TRUE(logged(eng::Warn, "Scale9Sprite", "no_box.png"));
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("no_frame"), nullptr);
    EXPECT_FALSE(s->setTexture("no_box.png"));
    // The failed setTexture must leave the previous picture in place.
    EXPECT_EQ(s->getOriginalSize(), Size(30, 30));
}

} // namespace
