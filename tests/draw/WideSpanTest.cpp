// The four-pixel span kernels must draw exactly what the one-pixel ones draw, for every blend, tint and
// sampling they may be picked for, at span lengths that leave every remainder and with texel positions
// clamped at the picture's edges. Spans cut to where the picture is not clear must draw exactly what
// uncut ones draw, for parts of a picture turned, stretched and shrunk as sprite frames are.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DrawFixture.h"

#include "engine/backend/SoftRenderer.h"

using namespace eng;

namespace {

// A picture of mixed texels: clear ones, half-covering ones and covering ones, with a clear margin
// wider than the renderer's clear blocks round a busy middle.
Texture2D* busyPicture(bool smooth) {
    const int w = 45, h = 37, margin = 11;
    std::vector<uint8_t> px;
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            bool inside = x >= margin && x < w - margin && y >= margin && y < h - margin;
            uint8_t a = !inside ? 0 : (seed >> 28) < 3 ? 0 : (seed >> 28) < 7 ? uint8_t(seed >> 8) : 255;
            px.insert(px.end(), {uint8_t(seed >> 16), uint8_t(seed >> 20), uint8_t(seed >> 24), a});
        }
    }
    Image* img = Image::create();
    img->initWithRawData(px.data(), px.size(), w, h);
    Texture2D* t = Texture2D::createWithImage(img);
    if (!smooth) t->setAliasTexParameters();
    return t;
}

// The picture turned by `degrees` about (cx, cy) and stretched to `size` x `size * aspect` target
// pixels. `reach` -0.05 reaches a little outside it in texel space so the edges clamp; a positive one
// takes a part inside it, as a sprite frame in a sheet.
void drawTurned(Renderer& r, Texture2D* tex, float cx, float cy, float size, float degrees,
                const Color4B& color, const BlendFunc& blend, float reach = -0.05f, float aspect = 1) {
    const float a = degrees * 3.14159265f / 180.f, c = std::cos(a), s = std::sin(a), h = size / 2,
                k = h * aspect;
    const Vec2 local[4] = {{-h, -k}, {h, -k}, {h, k}, {-h, k}};
    Vec2 corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = Vec2(cx + local[i].x * c - local[i].y * s, cy + local[i].x * s + local[i].y * c);
    const float lo = reach, hi = 1 - reach;
    const Vec2 uvs[4] = {{lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}};
    r.drawQuad(AffineTransform::IDENTITY, tex, corners, uvs, color, blend);
}

struct Options {
    bool wide = true;
    bool cuts = true;
    float reach = -0.05f;
};

std::vector<uint32_t> drawScene(const Options& o, int threads, Texture2D* tex, const Color4B& tint,
                                const BlendFunc& blend) {
    const int w = 97, h = 61;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    SoftRenderer r(px.data(), w, h, w * 4);
    r.setThreads(threads);
    r.setWideSpans(o.wide);
    r.setOpaqueCuts(o.cuts);
    r.beginFrame(Color4B(20, 40, 60, 255));
    // A backdrop of half-covering stripes, so blending has varied pixels under it.
    for (int i = 0; i < 6; ++i)
        r.drawColorQuad(AffineTransform::IDENTITY, Rect(float(i * 16), 0, 9, float(h)),
                        Color4B(uint8_t(40 * i), uint8_t(200 - 30 * i), 90, uint8_t(100 + 30 * i)),
                        BlendFunc::ALPHA_NON_PREMULTIPLIED);
    const float sizes[] = {3, 6, 23, 58, 130, 17, 71};
    const float angles[] = {0, 7, 33, 90, 151, 212, 299};
    for (int i = 0; i < 7; ++i)
        drawTurned(r, tex, 10.f + 13.f * float(i), 8.f + 7.f * float(i), sizes[i], angles[i], tint, blend,
                   o.reach, i % 2 ? 0.6f : 1.f);
    // Stretched along one axis only, and upside down.
    drawTurned(r, tex, 48, 30, 41, 180, tint, blend, o.reach);
    // One texel to a pixel, where whole texels are taken.
    drawTurned(r, tex, 70.5f, 20.5f, 45 * (1 - 2 * o.reach), 0, tint, blend, o.reach, 37.f / 45.f);
    r.endFrame();
    return px;
}

struct Blend {
    const char* name;
    BlendFunc func;
} const kBlends[] = {{"alpha", BlendFunc::ALPHA_NON_PREMULTIPLIED}, {"additive", BlendFunc::ADDITIVE}};
struct Tint {
    const char* name;
    Color4B color;
} const kTints[] = {{"none", Color4B(255, 255, 255, 255)},
                    {"opacity", Color4B(255, 255, 255, 140)},
                    {"colour", Color4B(250, 120, 30, 255)},
                    {"colour and opacity", Color4B(90, 255, 200, 77)}};

// Every smoothness, blend and tint, on one thread and on three: `check` gets the trace set.
template <typename F> void forEveryDrawing(F&& check) {
    for (bool smooth : {true, false}) {
        Texture2D* tex = busyPicture(smooth);
        for (const Blend& b : kBlends)
            for (const Tint& t : kTints)
                for (int threads : {1, 3}) {
                    SCOPED_TRACE(std::string(smooth ? "smooth" : "aliased") + ", " + b.name +
                                 " blend, tint " + t.name + ", threads " + std::to_string(threads));
                    check(tex, t.color, b.func, threads);
                }
    }
}

void expectSame(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int differing = 0, first = -1;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (first < 0) first = static_cast<int>(i);
        ++differing;
    }
    EXPECT_EQ(differing, 0) << "first at pixel " << first;
}

class WideSpanTest : public drawtest::DrawFixture {};

TEST_F(WideSpanTest, SameAsOnePixelKernels) {
    {
        std::vector<uint32_t> probe(16);
        SoftRenderer r(probe.data(), 4, 4, 16);
        r.setWideSpans(true);
        if (!r.wideSpans()) GTEST_SKIP() << "no four-pixel kernels on this processor";
    }
    forEveryDrawing([](Texture2D* tex, const Color4B& tint, const BlendFunc& blend, int threads) {
        std::vector<uint32_t> narrow = drawScene({.wide = false}, threads, tex, tint, blend);
        expectSame(narrow, drawScene({.wide = true}, threads, tex, tint, blend));
        // The scene must really have drawn the picture over the backdrop.
        EXPECT_NE(narrow, drawScene({.wide = false}, threads, tex, Color4B(0, 0, 0, 0), blend));
    });
}

TEST_F(WideSpanTest, SpansCutToWhatIsNotClearDrawTheSame) {
    // Parts reaching into the clear margin, to its edge, and just inside the busy middle.
    for (float reach : {0.1f, 11.f / 45.f, 0.26f})
        forEveryDrawing([reach](Texture2D* tex, const Color4B& tint, const BlendFunc& blend, int threads) {
            SCOPED_TRACE("part from " + std::to_string(reach));
            std::vector<uint32_t> uncut =
                drawScene({.cuts = false, .reach = reach}, threads, tex, tint, blend);
            expectSame(uncut, drawScene({.cuts = true, .reach = reach}, threads, tex, tint, blend));
            EXPECT_NE(uncut,
                      drawScene({.cuts = false, .reach = reach}, threads, tex, Color4B(0, 0, 0, 0), blend));
        });
}

} // namespace
