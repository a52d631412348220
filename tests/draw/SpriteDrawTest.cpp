/*
 * Draws sprites and compares chosen pixels of the result with colours worked out beforehand. Most
 * tests build a sprite or a small node tree, hand it to the fixture's render and read the returned
 * image; the last one lets the Director draw a running scene into a recording renderer and looks
 * at the batches it received. The sheet's colours encode texel positions, so a wrong pixel also
 * tells which texel was taken instead.
 */
#include "DrawFixture.h"

#include "engine/backend/NullRenderer.h"

using namespace eng;
using drawtest::DrawFixture;
using drawtest::RGBA;

namespace {

class SpriteDrawTest : public DrawFixture {
protected:
    // The fixture sheet encodes each texel's place: red = 4x, green = 8y.
    static RGBA sheetTexel(int x, int y) { return RGBA{x * 4, y * 8, 128, 255}; }
    // Anchoring at the origin lines sprite pixels up with image pixels, and aliased sampling stops
    // neighbouring texels from mixing, so exact comparison is possible. The sampling mode is set
    // on the texture, so it holds for whatever else draws from it. The sprite must not be null.
    Sprite* placed(Sprite* s) {
        s->getTexture()->setAliasTexParameters();
        s->setAnchorPoint(Vec2());
        return s;
    }
};

// A flip mirrors the displayed picture, not the packed one. For b.png, displayed x runs along the
// sheet's y, so flipX reverses the texel's y: pixel (0, 0) comes from texel (23, 0) unflipped and
// from (23, 15) flipped.
TEST_F(SpriteDrawTest, FramesSampleTheRightTexelsIncludingRotatedAndFlipped) {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet_f2.plist");
    struct Case {
        const char* frame;
        bool flipX, flipY;
        int w, h;
        // displayed pixel (x, y top first) → sheet texel
        std::function<RGBA(int, int)> texel;
        // Upright quads copy texel for pixel; frames packed turned go through the triangle
        // rasteriser, which may land one texel off (4 or 8 in these colours).
        int tolerance;
    } cases[] = {
        {"a.png", false, false, 16, 16, [](int x, int y) { return sheetTexel(x, y); }, 0},
        {"a.png", true, false, 16, 16, [](int x, int y) { return sheetTexel(15 - x, y); }, 0},
        {"a.png", false, true, 16, 16, [](int x, int y) { return sheetTexel(x, 15 - y); }, 0},
        // packed turned clockwise into the 8 x 16 region at (16, 0)
        {"b.png", false, false, 16, 8, [](int x, int y) { return sheetTexel(16 + 7 - y, x); }, 8},
        {"b.png", true, false, 16, 8, [](int x, int y) { return sheetTexel(16 + 7 - y, 15 - x); }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frame) + (c.flipX ? " flipX" : "") + (c.flipY ? " flipY" : ""));
        Sprite* s = placed(Sprite::create(std::string("#") + c.frame));
        s->setFlippedX(c.flipX);
        s->setFlippedY(c.flipY);
        Image* img = render(s, c.w, c.h);
        ASSERT_NE(img, nullptr);
        // For a 16 x 8 frame these are (0, 0), (15, 0), (3, 7) and (8, 4). The points are not
        // symmetrical, so a missing or swapped flip shows up: a.png flipped in x must give red 60
        // at the left corner, not 0.
        for (auto [x, y] : {std::pair{0, 0}, {c.w - 1, 0}, {3, c.h - 1}, {c.w / 2, c.h / 2}}) {
            SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
            EXPECT_LE(drawtest::diff(drawtest::pixel(img, x, y), c.texel(x, y)), c.tolerance);
        }
    }
}

TEST_F(SpriteDrawTest, TrimmedFramesSitAtTheirOffsetInsideTheOriginalSize) {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet_f2.plist");
    Sprite* s = placed(Sprite::create("#c.png"));
    Image* img = render(s, 16, 20);
    // The 10 x 12 picture starts 4 from the left and 2 above the bottom: rows 6..17 from the top.
    EXPECT_EQ(drawtest::pixel(img, 3, 10).a, 0);
    // With 10 columns from x = 4, the last covered one is 13, so 3 and 14 are the nearest clear
    // columns; likewise rows 5 and 18 enclose 6..17.
    EXPECT_EQ(drawtest::pixel(img, 14, 10).a, 0);
    EXPECT_EQ(drawtest::pixel(img, 8, 5).a, 0);
    EXPECT_EQ(drawtest::pixel(img, 8, 18).a, 0);
    // Opposite corners of the trimmed picture: (13, 17) lies 9 right and 11 down from (4, 6),
    // hence texel (32 + 9, 0 + 11).
    EXPECT_EQ(drawtest::diff(drawtest::pixel(img, 4, 6), sheetTexel(32, 0)), 0);
    EXPECT_EQ(drawtest::diff(drawtest::pixel(img, 13, 17), sheetTexel(41, 11)), 0);
}

TEST_F(SpriteDrawTest, TintOpacityAndBlendFunctions) {
    // White texels leave the tint and opacity as the only source colour, so each expected value
    // follows from the case's own numbers.
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    Image* img = Image::create();
    img->initWithRawData(white.data(), white.size(), 4, 4);
    Texture2D* tex = Texture2D::createWithImage(img);
    // Additive blending still weights the source by its alpha: 200 at opacity 128 adds about 100
    // to the background's 10, giving 110. Half opacity over blue gives red 255 * 128 / 255 = 128
    // while blue stays full.
    struct Case {
        const char* what;
        Color3B color;
        uint8_t opacity;
        BlendFunc blend;
        Color4B background;
        RGBA expected;
    } cases[] = {
        {"tint",
         Color3B(255, 0, 0),
         255,
         BlendFunc::ALPHA_NON_PREMULTIPLIED,
         Color4B(0, 0, 0, 255),
         {255, 0, 0, 255}},
        {"half opacity",
         Color3B(255, 255, 255),
         128,
         BlendFunc::ALPHA_NON_PREMULTIPLIED,
         Color4B(0, 0, 255, 255),
         {128, 128, 255, 255}},
        {"additive",
         Color3B(100, 100, 100),
         255,
         BlendFunc::ADDITIVE,
         Color4B(100, 50, 0, 255),
         {200, 150, 100, 255}},
        {"additive by alpha",
         Color3B(200, 200, 200),
         128,
         BlendFunc::ADDITIVE,
         Color4B(10, 10, 10, 255),
         {110, 110, 110, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sprite* s = Sprite::createWithTexture(tex);
        s->setAnchorPoint(Vec2());
        s->setColor(c.color);
        s->setOpacity(c.opacity);
        s->setBlendFunc(c.blend);
        Image* out = render(s, 4, 4, c.background);
        EXPECT_LE(drawtest::diff(drawtest::pixel(out, 1, 1), c.expected), 3);
    }
}

TEST_F(SpriteDrawTest, RotatedAndScaledSpritesCoverTheirTransformedArea) {
    std::vector<uint8_t> white(10 * 2 * 4, 255);
    Image* img = Image::create();
    img->initWithRawData(white.data(), white.size(), 10, 2);
    Sprite* bar = Sprite::createWithTexture(Texture2D::createWithImage(img));
    Node* root = Node::create();
    root->addChild(bar);
    bar->setPosition(10, 10);
    bar->setRotation(90); // clockwise: the 10 x 2 bar stands up
    bar->setScale(1.5f);  // 15 x 3
    Image* out = render(root, 20, 20);
    // Centred on (10, 10), the turned bar covers about x 8.5..11.5 and y 2.5..17.5. Pixel (14, 10)
    // would be covered if the rotation were lost, and (10, 3) would be clear.
    EXPECT_EQ(drawtest::pixel(out, 10, 10).a, 255);
    EXPECT_EQ(drawtest::pixel(out, 10, 3).a, 255);
    EXPECT_EQ(drawtest::pixel(out, 10, 16).a, 255);
    EXPECT_EQ(drawtest::pixel(out, 14, 10).a, 0);
    EXPECT_EQ(drawtest::pixel(out, 10, 0).a, 0);
}

TEST_F(SpriteDrawTest, TheDirectorDrawsTheSceneThroughItsRenderer) {
    NullRenderer r;
    r.setRecording(true);
    Director::getInstance()->setRenderer(&r);
    Scene* scene = runScene();
    Sprite* a = Sprite::create("sheet.png");
    Sprite* hidden = Sprite::create("sheet.png");
    hidden->setVisible(false);
    Sprite* glow = Sprite::create("digits.png");
    glow->setBlendFunc(BlendFunc::ADDITIVE);
    scene->addChild(a, 1);
    scene->addChild(hidden, 2);
    scene->addChild(glow, 0);
    a->setPosition(100, 100);
    step();
    // The two visible sprites differ in texture and blend function, so they cannot share a batch.
    ASSERT_EQ(r.batches().size(), 2u);
    EXPECT_EQ(r.batches()[0].texture, glow->getTexture()); // lower z first
    EXPECT_EQ(r.batches()[0].blend, BlendFunc::ADDITIVE);
    // Two triangles for each visible quad; the hidden sprite would raise this to 6.
    EXPECT_EQ(r.submittedTriangles(), 4u);
    // The sprite's quad lands centred on its position.
    const auto& v = r.batches()[1].vertices;
    // The sheet is 64 x 32, so its first corner is (100 - 32, 100 - 16).
    EXPECT_TRUE(v[0].pos.fuzzyEquals(Vec2(68, 84), 0.01f));
    // The renderer lives on this function's stack, so the Director must drop its pointer before
    // the function ends.
    Director::getInstance()->setRenderer(nullptr);
}

} // namespace
