/*
 * Draws masks, progress bars and render targets off screen and judges them by their pixels. White
 * opaque sprites serve as content, so the number of opaque pixels in the result equals the visible
 * area and can be compared with plain geometry, while single pixels confirm that the area is in
 * the right place. Nodes count y upwards but images have their top row first, so vertical
 * positions flip between the two.
 */
#include <cmath>

#include "DrawFixture.h"

using namespace eng;
using drawtest::DrawFixture;

namespace {

class ClipProgressTest : public DrawFixture {
protected:
    // Neighbouring points are 360 / points degrees apart, so 360 points give one per degree and 90
    // points one every four degrees. The outline has zero width and no colour, which keeps the
    // mask to the filled area.
    static DrawNode* circle(float radius, int points) {
        // The avatar mask: a polygon of `points` points on a circle.
        std::vector<Vec2> pts;
        for (int i = 0; i < points; ++i) {
            float a = degreesToRadians(float(i) * 360.f / float(points));
            pts.push_back(Vec2(radius * std::cos(a), radius * std::sin(a)));
        }
        DrawNode* d = DrawNode::create();
        d->drawPolygon(pts.data(), points, Color4F(1, 1, 1, 1), 0, Color4F(0, 0, 0, 0));
        return d;
    }
    static Sprite* whiteSprite(int w, int h) {
        // Each byte is 255, so the sprite is white and fully opaque. Widening w first makes the
        // size calculation run in size_t and not in int.
        std::vector<uint8_t> px(size_t(w) * h * 4, 255);
        Image* img = Image::create();
        img->initWithRawData(px.data(), px.size(), w, h);
        return Sprite::createWithTexture(Texture2D::createWithImage(img));
    }
    static int opaqueCount(Image* img) {
        int n = 0;
        // Edge pixels that are partly covered count when their alpha is above 128, so the total
        // stays close to the true area even with a smoothed edge.
        for (int y = 0; y < img->getHeight(); ++y)
            for (int x = 0; x < img->getWidth(); ++x)
                if (drawtest::pixel(img, x, y).a > 128) ++n;
        return n;
    }
};

TEST_F(ClipProgressTest, CircularStencilShowsOnlyTheDisc) {
    Node* root = Node::create();
    ClippingNode* clip = ClippingNode::create(circle(20, 360));
    clip->setPosition(30, 30);
    root->addChild(clip);
    Sprite* face = whiteSprite(60, 60); // bigger than the mask
    clip->addChild(face);
    Image* img = render(root, 60, 60);
    EXPECT_EQ(drawtest::pixel(img, 30, 30).a, 255);
    // The disc has its centre at 30, 30 and a radius of 20. Row 12 is 18 pixels above the centre
    // and inside, row 8 is 22 above and outside.
    EXPECT_EQ(drawtest::pixel(img, 30, 12).a, 255);
    EXPECT_EQ(drawtest::pixel(img, 30, 8).a, 0);
    // This point is 16 pixels off the centre both ways, about 22.6 in all. It is outside the disc
    // but inside its bounding square, so it would show if only a rectangle were clipped.
    EXPECT_EQ(drawtest::pixel(img, 14, 14).a, 0); // corner of the square around the disc
    EXPECT_EQ(drawtest::pixel(img, 2, 2).a, 0);
    // The area of the disc is about 1257 pixels; the tolerance of 60 leaves room for the jagged
    // edge.
    EXPECT_NEAR(opaqueCount(img), 3.14159 * 20 * 20, 60);
}

TEST_F(ClipProgressTest, NestedClipsIntersectAndAMissingStencilShowsNothing) {
    Node* root = Node::create();
    DrawNode* leftHalf = DrawNode::create();
    leftHalf->drawSolidRect(Vec2(0, 0), Vec2(30, 60), Color4F(1, 1, 1, 1));
    ClippingNode* outer = ClippingNode::create(leftHalf);
    root->addChild(outer);
    ClippingNode* inner = ClippingNode::create(circle(20, 90));
    inner->setPosition(30, 30);
    outer->addChild(inner);
    inner->addChild(whiteSprite(60, 60));
    Image* img = render(root, 60, 60);
    EXPECT_EQ(drawtest::pixel(img, 20, 30).a, 255);
    EXPECT_EQ(drawtest::pixel(img, 40, 30).a, 0);
    // The outer mask ends at x = 30, through the centre of the disc, so half of the disc is left,
    // about 628 pixels.
    EXPECT_NEAR(opaqueCount(img), 3.14159 * 20 * 20 / 2, 50);

    ClippingNode* empty = ClippingNode::create();
    empty->addChild(whiteSprite(10, 10));
    EXPECT_EQ(opaqueCount(render(empty, 20, 20)), 0);
    // A picture stencil clips to its rectangle.
    Sprite* stencil = whiteSprite(10, 10);
    // The stencil is centred on this position and covers 5 to 15 both ways, which is the 100
    // pixels expected. The content reaches 20 from the origin, so it fills the stencil completely.
    stencil->setPosition(10, 10);
    ClippingNode* rect = ClippingNode::create(stencil);
    rect->addChild(whiteSprite(40, 40));
    EXPECT_EQ(opaqueCount(render(rect, 20, 20)), 100);
}

TEST_F(ClipProgressTest, BarProgressFillsFromItsMidpointAlongTheChangeRate) {
    struct Case {
        const char* what;
        Vec2 midpoint, rate;
        float percent;
        int expectedPixels;
        // A first coordinate of -1 means there is no such point to test: an empty bar has no
        // inside and a full one no outside.
        std::pair<int, int> inside, outside; // image coordinates, rows top first
    } cases[] = {
        {"from the left", Vec2(0, 0.5f), Vec2(1, 0), 25, 10 * 40 / 4, {2, 5}, {12, 5}},
        {"from the right", Vec2(1, 0.5f), Vec2(1, 0), 50, 10 * 40 / 2, {38, 5}, {10, 5}},
        {"from the bottom", Vec2(0.5f, 0), Vec2(0, 1), 50, 10 * 40 / 2, {20, 8}, {20, 2}},
        {"empty", Vec2(0, 0.5f), Vec2(1, 0), 0, 0, {-1, -1}, {2, 5}},
        {"full", Vec2(0, 0.5f), Vec2(1, 0), 100, 400, {39, 9}, {-1, -1}},
    };
    // The expected count is the 400 pixels of the bar times the percentage. At 25 from the left,
    // columns 0 to 9 are filled, so x = 2 is opaque and x = 12 is not. From the bottom at 50, the
    // filled half is rows 5 to 9 of the image, so row 8 is inside and row 2 outside.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sprite* bar = whiteSprite(40, 10);
        ProgressTimer* p = ProgressTimer::create(bar);
        p->setType(ProgressTimer::Type::BAR);
        p->setMidpoint(c.midpoint);
        p->setBarChangeRate(c.rate);
        p->setPercentage(c.percent);
        // With the anchor at the lower left corner, the timer at the origin covers the target
        // exactly.
        p->setAnchorPoint(Vec2());
        EXPECT_EQ(p->getContentSize(), Size(40, 10));
        Image* img = render(p, 40, 10);
        EXPECT_NEAR(opaqueCount(img), c.expectedPixels, 2);
        if (c.inside.first >= 0) {
            EXPECT_EQ(drawtest::pixel(img, c.inside.first, c.inside.second).a, 255);
        }
        if (c.outside.first >= 0) {
            EXPECT_EQ(drawtest::pixel(img, c.outside.first, c.outside.second).a, 0);
        }
    }
}

// The sweep is measured on a 40 x 40 square of 1600 pixels: 25 percent is the upper right quarter
// with 400, and 62.5 percent is 1000. Reversed, the same 25 percent lands in the upper left
// quarter instead.
TEST_F(ClipProgressTest, RadialProgressSweepsClockwiseFromTwelve) {
    ProgressTimer* p = ProgressTimer::create(whiteSprite(40, 40));
    p->setType(ProgressTimer::Type::RADIAL);
    p->setAnchorPoint(Vec2());
    p->setPercentage(25);
    Image* img = render(p, 40, 40);
    EXPECT_EQ(drawtest::pixel(img, 30, 10).a, 255); // upper right quarter
    EXPECT_EQ(drawtest::pixel(img, 10, 10).a, 0);
    EXPECT_EQ(drawtest::pixel(img, 30, 30).a, 0);
    EXPECT_NEAR(opaqueCount(img), 400, 30);
    p->setPercentage(62.5f);
    EXPECT_NEAR(opaqueCount(render(p, 40, 40)), 1000, 40);
    p->setReverseDirection(true);
    p->setPercentage(25);
    Image* rev = render(p, 40, 40);
    EXPECT_EQ(drawtest::pixel(rev, 10, 10).a, 255);
    EXPECT_EQ(drawtest::pixel(rev, 30, 10).a, 0);
}

TEST_F(ClipProgressTest, ProgressActionsMoveThePercentageOverTime) {
    Scene* scene = runScene();
    ProgressTimer* p = ProgressTimer::create(whiteSprite(10, 10));
    scene->addChild(p);
    p->setPercentage(10);
    p->runAction(ProgressTo::create(0.5f, 90));
    // Halfway from 10 to 90 is 50. The next advance goes past the 0.5 s duration, and the value
    // must stop exactly at 90.
    advance(0.25f);
    EXPECT_NEAR(p->getPercentage(), 50, 2);
    advance(0.3f);
    EXPECT_FLOAT_EQ(p->getPercentage(), 90);
    p->runAction(ProgressFromTo::create(1, 100, 0));
    advance(0.5f);
    EXPECT_NEAR(p->getPercentage(), 50, 2);
    advance(0.6f);
    EXPECT_FLOAT_EQ(p->getPercentage(), 0);
    // Values above 100 are clamped by the setter.
    p->setPercentage(150);
    EXPECT_FLOAT_EQ(p->getPercentage(), 100);
}

TEST_F(ClipProgressTest, RenderTargetReadsBackTopRowFirst) {
    Node* root = Node::create();
    LayerColor* top = LayerColor::create(Color4B(255, 0, 0, 255), 8, 4);
    top->setPosition(0, 4); // the upper half, y upwards
    root->addChild(top);
    RenderTexture* rt = RenderTexture::create(8, 8);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 0, 1, 1);
    // The target has a renderer only between begin and end, which is why it is null again after
    // end.
    EXPECT_NE(rt->getRenderer(), nullptr);
    rt->drawNode(root);
    rt->end();
    EXPECT_EQ(rt->getRenderer(), nullptr);
    Image* img = rt->newImage();
    EXPECT_EQ(drawtest::diff(drawtest::pixel(img, 3, 0), {255, 0, 0, 255}), 0);
    EXPECT_EQ(drawtest::diff(drawtest::pixel(img, 3, 7), {0, 0, 255, 255}), 0);
    // Passing false keeps the bottom row first, so the blue of the lower half appears in row 0.
    Image* flipped = rt->newImage(false);
    EXPECT_EQ(drawtest::diff(drawtest::pixel(flipped, 3, 0), {0, 0, 255, 255}), 0);
    // The target's sprite shows the same pixels.
    EXPECT_EQ(rt->getTexture()->getPixels(), img->getPixels());
    EXPECT_EQ(rt->getSprite()->getContentSize(), Size(8, 8));

    // Clearing to transparent gives an empty picture again.
    rt->clear(0, 0, 0, 0);
    // Clearing works outside a begin and end pair, and a new image must be taken to see the
    // result.
    EXPECT_EQ(opaqueCount(rt->newImage()), 0);
    EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
}

TEST_F(ClipProgressTest, AvatarScaledIntoA48Target) {
    // A 60 x 40 picture scaled by 48 / 60 into 48 x 48 leaves the top 16 rows transparent.
    Sprite* pic = whiteSprite(60, 40);
    pic->setAnchorPoint(Vec2());
    pic->setScale(48.f / 60.f);
    // The width becomes 60 * 0.8 = 48 and the height 40 * 0.8 = 32. The picture stands on the
    // bottom edge, so rows 15 and 16 are the two sides of its upper border.
    Image* img = render(pic, 48, 48);
    for (int y : {0, 15})
        EXPECT_EQ(drawtest::pixel(img, 24, y).a, 0) << y;
    for (int y : {16, 47})
        EXPECT_EQ(drawtest::pixel(img, 24, y).a, 255) << y;
}

} // namespace
