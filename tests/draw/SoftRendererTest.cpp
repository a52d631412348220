/*
 * Drives the software renderer directly on a small pixel buffer, without a view, to pin down exact
 * pixel results. The cases cover sampling, tinting and blending of single quads, equal output for
 * different thread counts, and textures that change or go away while a frame is still open. A
 * frame runs from beginFrame through the draw calls to endFrame, and the pixels are read after
 * that, because queued triangles may not be drawn before it. Colours go in as RGBA bytes and come
 * back from ARGB words.
 */
#include <cmath>
#include <set>

#include "DrawFixture.h"

#include "engine/backend/SoftRenderer.h"

using namespace eng;
using drawtest::DrawFixture;
using drawtest::RGBA;

namespace {

// A target of its own, top row first, 0xAARRGGBB words.
struct Target {
    int w, h;
    std::vector<uint32_t> px;
    // Has to stay declared after px: members are built in declaration order, and the renderer is
    // given the address of the finished buffer. It keeps drawing there, so px must not be resized.
    SoftRenderer renderer;
    Target(int width, int height, int threads = 1)
        : w(width), h(height), px(static_cast<size_t>(width) * height),
          renderer(px.data(), width, height, width * 4) {
        renderer.setThreads(threads);
    }
    RGBA at(int x, int y) const {
        // Alpha is the top byte here, unlike the packed value that drawtest::pixel takes apart:
        // 0x80FF0000 gives r 255 and a 128.
        uint32_t p = px[static_cast<size_t>(y) * w + x];
        return RGBA{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255), int(p >> 24)};
    }
};

// Takes the texels row by row, w * h of them. Without smooth the texture is sampled at the nearest
// texel instead of blending neighbours.
Texture2D* textureOf(int w, int h, const std::vector<Color4B>& texels, bool smooth = true) {
    std::vector<uint8_t> px;
    for (const Color4B& c : texels)
        px.insert(px.end(), {c.r, c.g, c.b, c.a});
    Image* img = Image::create();
    img->initWithRawData(px.data(), px.size(), w, h);
    Texture2D* t = Texture2D::createWithImage(img);
    if (!smooth) t->setAliasTexParameters();
    return t;
}

// The whole picture on the rectangle (x, y, w, h) in target pixels (y up, as design points).
void drawPicture(Renderer& r, Texture2D* tex, const Rect& at, const Color4B& color = Color4B::WHITE,
                 const BlendFunc& blend = BlendFunc::ALPHA_NON_PREMULTIPLIED) {
    // The corners run from the bottom left, with y upwards. Their texture coordinates have v = 1
    // at the bottom, so the first row of texels ends up at the top.
    Vec2 corners[4] = {{at.getMinX(), at.getMinY()},
                       {at.getMaxX(), at.getMinY()},
                       {at.getMaxX(), at.getMaxY()},
                       {at.getMinX(), at.getMaxY()}};
    Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    r.drawQuad(AffineTransform::IDENTITY, tex, corners, uvs, color, blend);
}

class SoftRendererTest : public DrawFixture {};

TEST_F(SoftRendererTest, SamplingTintAndBlending) {
    const Color4B red(255, 0, 0, 255), green(0, 255, 0, 255), white(255, 255, 255, 255);
    // Each draw function makes its own texture when it runs, so every thread count starts from
    // fresh state. Rectangles count y from the bottom and x, y from the top: in the 4 x 4 target a
    // rectangle of height 1 at y = 0 fills row 3.
    struct Case {
        const char* what;
        std::function<void(Renderer&)> draw;
        Color4B background;
        int x, y; // pixel, top row first
        RGBA expected;
        int tolerance;
    } cases[] = {
        {"aliased picture twice as big: each texel a 2 x 2 block",
         [&](Renderer& r) {
             drawPicture(r, textureOf(2, 1, {red, green}, false), Rect(0, 0, 4, 2));
         },
         Color4B(0, 0, 0, 255),
         1,
         2,
         {255, 0, 0, 255},
         0},
        {"aliased picture twice as big, second texel",
         [&](Renderer& r) {
             // The centre of pixel 2 lies at 2.5 of 4, which is 1.25 of the 2 texels and so falls
             // in the second.
             drawPicture(r, textureOf(2, 1, {red, green}, false), Rect(0, 0, 4, 2));
         },
         Color4B(0, 0, 0, 255),
         2,
         3,
         {0, 255, 0, 255},
         0},
        {"smooth picture one to one a quarter pixel off stays sharp",
         [&](Renderer& r) {
             // Pixel 1 has its centre at 1.5, which is 1.25 in the picture. Plain smoothing there
             // would mix in a quarter of red; at one to one the expected colour is pure green,
             // with no tolerance.
             drawPicture(r, textureOf(2, 1, {red, green}), Rect(0.25f, 0, 2, 1));
         },
         Color4B(0, 0, 0, 255),
         1,
         3,
         {0, 255, 0, 255},
         0},
        {"smooth picture stretched: a quarter of the way between texels",
         [&](Renderer& r) {
             // Pixel 1 maps to 1.5 / 2 = 0.75 texels, a quarter of the way from the first texel
             // centre at 0.5 to the second at 1.5: 255 / 4 is about 64.
             drawPicture(r, textureOf(2, 1, {Color4B(0, 0, 0, 255), white}), Rect(0, 0, 4, 1));
         },
         Color4B(0, 0, 0, 255),
         1,
         3,
         {64, 64, 64, 255},
         2},
        {"smooth picture stretched: three quarters of the way",
         [&](Renderer& r) {
             drawPicture(r, textureOf(2, 1, {Color4B(0, 0, 0, 255), white}), Rect(0, 0, 4, 1));
         },
         Color4B(0, 0, 0, 255),
         2,
         3,
         {191, 191, 191, 255},
         2},
        {"clear texels do not bleed their colour into a stretched edge",
         [&](Renderer& r) {
             // At three quarters of the way the coverage is 0.75, and white over black gives 191
             // in each channel. Mixing the colours without regard to alpha would let the hidden
             // green in and give about (143, 191, 143).
             drawPicture(r, textureOf(2, 1, {Color4B(0, 255, 0, 0), white}), Rect(0, 0, 4, 1));
         },
         Color4B(0, 0, 0, 255),
         2,
         3,
         {191, 191, 191, 255},
         2},
        {"half-transparent texel over blue",
         [&](Renderer& r) { drawPicture(r, textureOf(1, 1, {Color4B(255, 0, 0, 128)}), Rect(0, 0, 4, 4)); },
         Color4B(0, 0, 255, 255),
         1,
         1,
         {128, 0, 127, 255},
         2},
        {"tint and opacity multiply the texel",
         [&](Renderer& r) {
             // The white texel takes the tint, then the opacity of 128 / 255 weighs it over black:
             // 255 becomes 128, 128 becomes 64. The opaque background keeps alpha at 255.
             drawPicture(r, textureOf(1, 1, {white}), Rect(0, 0, 4, 4), Color4B(255, 128, 0, 128));
         },
         Color4B(0, 0, 0, 255),
         1,
         1,
         {128, 64, 0, 255},
         2},
        {"additive light saturates",
         [&](Renderer& r) {
             // 200 + 255 and 100 + 255 pass the top of a byte and must stop at 255, not wrap
             // round.
             drawPicture(r, textureOf(1, 1, {white}), Rect(0, 0, 4, 4), Color4B::WHITE, BlendFunc::ADDITIVE);
         },
         Color4B(200, 100, 0, 255),
         1,
         1,
         {255, 255, 255, 255},
         0},
        {"a plain copy keeps the source colour and alpha",
         [&](Renderer& r) {
             // With factors ONE and ZERO the background vanishes and the colour is not weighed by
             // its alpha of 100, which is stored as it is.
             drawPicture(r, textureOf(1, 1, {Color4B(10, 20, 30, 100)}), Rect(0, 0, 4, 4), Color4B::WHITE,
                         BlendFunc{BlendFactor::ONE, BlendFactor::ZERO});
         },
         Color4B(255, 255, 255, 255),
         1,
         1,
         {10, 20, 30, 100},
         2},
        {"solid colour, half covering",
         [&](Renderer& r) {
             // Green at 128 / 255 leaves 127 / 255 of the red behind it.
             r.drawColorQuad(AffineTransform::IDENTITY, Rect(0, 0, 4, 4), Color4B(0, 255, 0, 128),
                             BlendFunc::ALPHA_NON_PREMULTIPLIED);
         },
         Color4B(255, 0, 0, 255),
         1,
         1,
         {127, 128, 0, 255},
         2},
        {"colours that change across a triangle",
         [&](Renderer& r) {
             // Black along the left edge and white along the right. The centre of column 2 is at
             // 2.5 / 4, and 255 * 0.625 is about 159.
             Vertex v[4] = {{Vec2(0, 0), Color4B(0, 0, 0, 255), Vec2()},
                            {Vec2(4, 0), white, Vec2()},
                            {Vec2(4, 4), white, Vec2()},
                            {Vec2(0, 4), Color4B(0, 0, 0, 255), Vec2()}};
             // Two triangles share the diagonal from corner 0 to corner 2; with no texture, the
             // corner colours alone fill them.
             const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
             r.drawTriangles(AffineTransform::IDENTITY, nullptr, v, 4, idx, 6,
                             BlendFunc::ALPHA_NON_PREMULTIPLIED);
         },
         Color4B(255, 0, 0, 255),
         2,
         1,
         {159, 159, 159, 255},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three threads cannot share four rows evenly, so the uneven split must give the same
        // result as a single thread.
        for (int threads : {1, 3}) {
            SCOPED_TRACE(threads);
            Target t(4, 4, threads);
            t.renderer.beginFrame(c.background);
            c.draw(t.renderer);
            t.renderer.endFrame();
            EXPECT_LE(drawtest::diff(t.at(c.x, c.y), c.expected), c.tolerance)
                << t.at(c.x, c.y).r << "," << t.at(c.x, c.y).g << "," << t.at(c.x, c.y).b << ","
                << t.at(c.x, c.y).a;
        }
    }
}

TEST_F(SoftRendererTest, BandsGiveTheSamePixelsWhateverTheThreadCount) {
    std::vector<Color4B> disc;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // 19.5 is the middle of pixels 0 to 39. Up to a distance of 18 the disc is opaque, up
            // to 20 half clear and beyond that empty, so the sprites have soft edges to blend.
            float d = std::hypot(x - 19.5f, y - 19.5f);
            disc.push_back(Color4B(static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 6), 200,
                                   d < 18 ? 255 : (d < 20 ? 128 : 0)));
        }
    Texture2D* tex = textureOf(40, 40, disc);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(20, 40, 90, 255), 300, 200));
    for (int i = 0; i < 60; ++i) {
        Sprite* s = Sprite::createWithTexture(tex);
        // The steps of 37 and 23 wrapped at the target's size scatter the sprites so that many
        // overlap: i = 10 lands at (70, 30).
        s->setPosition(static_cast<float>((i * 37) % 300), static_cast<float>((i * 23) % 200));
        s->setRotation(static_cast<float>(i * 13));
        s->setScale(0.6f + static_cast<float>(i % 5) * 0.3f);
        s->setColor(Color3B(static_cast<uint8_t>(255 - i * 3), 200, static_cast<uint8_t>(i * 4)));
        // With i up to 59 the opacity ends at 238 and the tint at (78, 200, 236), so no value
        // leaves the range of a byte.
        s->setOpacity(static_cast<uint8_t>(120 + i * 2));
        // Mixing additive and normal sprites makes the order of drawing visible: a band that drew
        // overlapping sprites in another order would get other colours.
        if (i % 4 == 0) s->setBlendFunc(BlendFunc::ADDITIVE);
        scene->addChild(s);
    }
    LayerColor* veil = LayerColor::create(Color4B(0, 0, 0, 90), 150, 100);
    // The fractional position puts the veil's edges inside pixels, where bands could round
    // differently.
    veil->setPosition(75.3f, 50.6f);
    scene->addChild(veil);

    std::vector<std::vector<uint32_t>> results;
    // 200 rows do not divide evenly by 3 or 7, which puts band borders at uneven places. The
    // single-thread run comes first and is the reference for the rest.
    for (int threads : {1, 2, 3, 4, 7}) {
        Target t(300, 200, threads);
        EXPECT_EQ(t.renderer.threads(), threads);
        t.renderer.beginFrame(Color4B(0, 0, 0, 255));
        scene->visit(&t.renderer, AffineTransform::IDENTITY, true);
        t.renderer.endFrame();
        // Copies the pixels, since the target ends with this round.
        results.push_back(t.px);
    }
    std::set<uint32_t> colours(results[0].begin(), results[0].end());
    EXPECT_GT(colours.size(), 500u); // a busy picture, not an empty one
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_TRUE(results[i] == results[0]) << "thread count #" << i << " differs";
}

TEST_F(SoftRendererTest, PicturesAreReadAsTheyWereWhenDrawn) {
    const Color4B red(255, 0, 0, 255), green(0, 255, 0, 255);
    // Sixteen bytes, the same RGBA colour four times, to fill the 2 x 2 texture.
    auto pixelsOf = [](const Color4B& c) {
        return std::vector<uint8_t>{c.r, c.g, c.b, c.a, c.r, c.g, c.b, c.a,
                                    c.r, c.g, c.b, c.a, c.r, c.g, c.b, c.a};
    };
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        Target t(8, 4, threads);
        Texture2D* tex = textureOf(2, 2, {red, red, red, red});
        t.renderer.beginFrame(Color4B(0, 0, 0, 255));
        drawPicture(t.renderer, tex, Rect(0, 0, 4, 4));
        // New content after the draw: the left half keeps the old, the right half shows the new.
        tex->updatePixels(pixelsOf(green), 2, 2);
        // Both draws use the same texture within one frame, so the renderer has to keep the red
        // content for the first even though the texture already holds green.
        drawPicture(t.renderer, tex, Rect(4, 0, 4, 4));
        t.renderer.endFrame();
        EXPECT_EQ(drawtest::diff(t.at(1, 1), {255, 0, 0, 255}), 0);
        EXPECT_EQ(drawtest::diff(t.at(6, 1), {0, 255, 0, 255}), 0);

        // A picture that goes away before its queued triangles are drawn.
        tex->retain();
        t.renderer.beginFrame(Color4B(0, 0, 0, 255));
        drawPicture(t.renderer, tex, Rect(0, 0, 8, 4));
        tex->release();
        // The retain and release cancel out, and the pool still holds the reference from creation;
        // clearing it drops that one before endFrame. tex must not be used afterwards, and the
        // next round makes a new one.
        PoolManager::getInstance()->getCurrentPool()->clear();
        t.renderer.endFrame();
        // The last column and bottom row must show green, the content set by the update above, so
        // the queued draw still had its pixels.
        EXPECT_EQ(drawtest::diff(t.at(7, 3), {0, 255, 0, 255}), 0);
    }
}

} // namespace
