// The four-pixel span kernels must draw exactly what the one-pixel ones draw, for every blend, tint and
// sampling they may be picked for, at span lengths that leave every remainder and with texel positions
// clamped at the picture's edges.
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

// The picture turned by `degrees` about (cx, cy) and stretched to `size` target pixels, reaching a
// little outside it in texel space so the edges clamp.
void drawTurned(Renderer& r, Texture2D* tex, float cx, float cy, float size, float degrees,
                const Color4B& color, const BlendFunc& blend) {
    const float a = degrees * 3.14159265f / 180.f, c = std::cos(a), s = std::sin(a), h = size / 2;
    const Vec2 local[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    Vec2 corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = Vec2(cx + local[i].x * c - local[i].y * s, cy + local[i].x * s + local[i].y * c);
    const Vec2 uvs[4] = {{-0.05f, 1.05f}, {1.05f, 1.05f}, {1.05f, -0.05f}, {-0.05f, -0.05f}};
    r.drawQuad(AffineTransform::IDENTITY, tex, corners, uvs, color, blend);
}

std::vector<uint32_t> drawScene(bool wide, int threads, Texture2D* tex, const Color4B& tint,
                                const BlendFunc& blend) {
    const int w = 97, h = 61;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    SoftRenderer r(px.data(), w, h, w * 4);
    r.setThreads(threads);
    r.setWideSpans(wide);
    r.beginFrame(Color4B(20, 40, 60, 255));
    // A backdrop of half-covering stripes, so blending has varied pixels under it.
    for (int i = 0; i < 6; ++i)
        r.drawColorQuad(AffineTransform::IDENTITY, Rect(float(i * 16), 0, 9, float(h)),
                        Color4B(uint8_t(40 * i), uint8_t(200 - 30 * i), 90, uint8_t(100 + 30 * i)),
                        BlendFunc::ALPHA_NON_PREMULTIPLIED);
    const float sizes[] = {3, 6, 23, 58, 130};
    const float angles[] = {0, 7, 33, 90, 151};
    for (int i = 0; i < 5; ++i)
        drawTurned(r, tex, 10.f + 19.f * float(i), 8.f + 11.f * float(i), sizes[i], angles[i], tint, blend);
    // Stretched along one axis only, and upside down.
    drawTurned(r, tex, 48, 30, 41, 180, tint, blend);
    r.endFrame();
    return px;
}

class WideSpanTest : public drawtest::DrawFixture {};

TEST_F(WideSpanTest, SameAsOnePixelKernels) {
    {
        std::vector<uint32_t> probe(16);
        SoftRenderer r(probe.data(), 4, 4, 16);
        r.setWideSpans(true);
        if (!r.wideSpans()) GTEST_SKIP() << "no four-pixel kernels on this processor";
    }
    struct Blend {
        const char* name;
        BlendFunc func;
    } blends[] = {{"alpha", BlendFunc::ALPHA_NON_PREMULTIPLIED}, {"additive", BlendFunc::ADDITIVE}};
    struct Tint {
        const char* name;
        Color4B color;
    } tints[] = {{"none", Color4B(255, 255, 255, 255)},
                 {"opacity", Color4B(255, 255, 255, 140)},
                 {"colour", Color4B(250, 120, 30, 255)},
                 {"colour and opacity", Color4B(90, 255, 200, 77)}};
    for (bool smooth : {true, false}) {
        Texture2D* tex = busyPicture(smooth);
        for (const Blend& b : blends) {
            for (const Tint& t : tints) {
                for (int threads : {1, 3}) {
                    SCOPED_TRACE(std::string(smooth ? "smooth" : "aliased") + ", " + b.name +
                                 " blend, tint " + t.name + ", threads " + std::to_string(threads));
                    std::vector<uint32_t> narrow = drawScene(false, threads, tex, t.color, b.func);
                    std::vector<uint32_t> wide = drawScene(true, threads, tex, t.color, b.func);
                    int differing = 0, first = -1;
                    for (size_t i = 0; i < narrow.size(); ++i) {
                        if (narrow[i] == wide[i]) continue;
                        if (first < 0) first = static_cast<int>(i);
                        ++differing;
                    }
                    EXPECT_EQ(differing, 0) << "first at pixel " << first;
                    // The scene must really have drawn the picture over the backdrop.
                    EXPECT_NE(narrow, drawScene(false, threads, tex, Color4B(0, 0, 0, 0), b.func));
                }
            }
        }
    }
}

} // namespace
