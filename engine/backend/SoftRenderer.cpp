#include "engine/backend/SoftRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/Texture2D.h"

namespace eng {

namespace {

enum Mode { BLEND, ADD, COPY };

int modeOf(const BlendFunc& b) {
    if (b.dst == BlendFactor::ONE) return ADD;
    if (b.src == BlendFactor::ONE && b.dst == BlendFactor::ZERO) return COPY;
    return BLEND;
}

inline uint32_t div255(uint32_t v) {
    return (v + 1 + (v >> 8)) >> 8;
}

// One source pixel (straight alpha, already tinted) onto the target word.
inline void put(uint32_t& d, uint32_t r, uint32_t g, uint32_t b, uint32_t a, int mode) {
    if (mode == COPY) {
        d = (a << 24) | (r << 16) | (g << 8) | b;
        return;
    }
    if (a == 0) return;
    uint32_t dr = (d >> 16) & 255, dg = (d >> 8) & 255, db = d & 255, da = d >> 24;
    if (mode == ADD) {
        dr = std::min(255u, dr + div255(r * a));
        dg = std::min(255u, dg + div255(g * a));
        db = std::min(255u, db + div255(b * a));
    } else if (a == 255) {
        dr = r;
        dg = g;
        db = b;
        da = 255;
    } else {
        uint32_t ia = 255 - a;
        dr = div255(r * a + dr * ia);
        dg = div255(g * a + dg * ia);
        db = div255(b * a + db * ia);
        da = a + div255(da * ia);
    }
    d = (da << 24) | (dr << 16) | (dg << 8) | db;
}

} // namespace

SoftRenderer::SoftRenderer(uint32_t* pixels, int width, int height, int pitch) {
    setTarget(pixels, width, height, pitch);
}

void SoftRenderer::setTarget(uint32_t* pixels, int width, int height, int pitch) {
    _pixels = pixels;
    _w = width;
    _h = height;
    _pitchWords = pitch / 4;
}

void SoftRenderer::setProjection(float originX, float originY, float scaleX, float scaleY) {
    _ox = originX;
    _oy = originY;
    _sx = scaleX;
    _sy = scaleY;
}

void SoftRenderer::clear(const Color4B& c) {
    uint32_t word = (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    for (int y = 0; y < _h; ++y)
        std::fill(_pixels + static_cast<size_t>(y) * _pitchWords,
                  _pixels + static_cast<size_t>(y) * _pitchWords + _w, word);
}

void SoftRenderer::beginFrame(const Color4B& color) {
    resetFrameCounters();
    clear(color);
}

void SoftRenderer::submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                   const uint16_t* indices, size_t indexCount, const BlendFunc& blend) {
    if (!_pixels) return;
    if (texture &&
        (texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0 ||
         texture->getPixels().size() < size_t(texture->getPixelsWide()) * texture->getPixelsHigh() * 4))
        return;
    int mode = modeOf(blend);
    auto toP = [this](const Vertex& v) {
        return P{_ox + v.pos.x * _sx,
                 static_cast<float>(_h) - (_oy + v.pos.y * _sy),
                 v.uv.x,
                 v.uv.y,
                 float(v.color.r),
                 float(v.color.g),
                 float(v.color.b),
                 float(v.color.a)};
    };
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        triangle(texture, toP(vertices[indices[i]]), toP(vertices[indices[i + 1]]),
                 toP(vertices[indices[i + 2]]), mode);
    }
}

void SoftRenderer::triangle(const Texture2D* tex, P p0, P p1, P p2, int mode) {
    // Attribute planes: a(x, y) = a0 + dadx (x − x0) + dady (y − y0).
    float det = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (std::fabs(det) < 1e-6f) return;
    auto grad = [&](float a0, float a1, float a2, float& dx, float& dy) {
        dx = ((a1 - a0) * (p2.y - p0.y) - (a2 - a0) * (p1.y - p0.y)) / det;
        dy = ((a2 - a0) * (p1.x - p0.x) - (a1 - a0) * (p2.x - p0.x)) / det;
    };
    float dudx, dudy, dvdx, dvdy, drdx, drdy, dgdx, dgdy, dbdx, dbdy, dadx, dady;
    grad(p0.u, p1.u, p2.u, dudx, dudy);
    grad(p0.v, p1.v, p2.v, dvdx, dvdy);
    grad(p0.r, p1.r, p2.r, drdx, drdy);
    grad(p0.g, p1.g, p2.g, dgdx, dgdy);
    grad(p0.b, p1.b, p2.b, dbdx, dbdy);
    grad(p0.a, p1.a, p2.a, dadx, dady);
    bool flat =
        drdx == 0 && drdy == 0 && dgdx == 0 && dgdy == 0 && dbdx == 0 && dbdy == 0 && dadx == 0 && dady == 0;

    const uint8_t* texels = tex ? tex->getPixels().data() : nullptr;
    int tw = tex ? tex->getPixelsWide() : 1, th = tex ? tex->getPixelsHigh() : 1;
    // Each texture axis is filtered on its own: one that runs one texel per pixel along x or y (and
    // not at all along the other) takes the nearest texel, any other is bilinear. Deciding per axis
    // and not per triangle keeps the slices of one picture alike: a nine-slice corner drawn one to one
    // and the edge stretched beside it sample their shared border rows the same way, so no step shows
    // where they meet.
    auto oneToOne = [](float alongX, float alongY) {
        return (std::fabs(std::fabs(alongX) - 1) < 0.01f && std::fabs(alongY) < 0.01f) ||
               (std::fabs(std::fabs(alongY) - 1) < 0.01f && std::fabs(alongX) < 0.01f);
    };
    bool smooth = tex && tex->isSmooth();
    bool nearestU = !smooth || oneToOne(dudx * tw, dudy * tw);
    bool nearestV = !smooth || oneToOne(dvdx * th, dvdy * th);
    bool bilinear = !(nearestU && nearestV);

    // Sort by y for the spans.
    if (p1.y < p0.y) std::swap(p0, p1);
    if (p2.y < p0.y) std::swap(p0, p2);
    if (p2.y < p1.y) std::swap(p1, p2);
    int yStart = std::max(0, static_cast<int>(std::ceil(p0.y - 0.5f)));
    int yEnd = std::min(_h, static_cast<int>(std::ceil(p2.y - 0.5f)));
    // x of edge (a, b) at y; the same edge gives the same x in both triangles that share it.
    auto edgeX = [](const P& a, const P& b, float y) { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); };
    const P base = p0;
    for (int y = yStart; y < yEnd; ++y) {
        float yc = static_cast<float>(y) + 0.5f;
        float xa = edgeX(p0, p2, yc);
        float xb = yc < p1.y ? edgeX(p0, p1, yc) : edgeX(p1, p2, yc);
        if (p1.y == p0.y && yc < p1.y) continue;
        if (xa > xb) std::swap(xa, xb);
        int x0 = std::max(0, static_cast<int>(std::ceil(xa - 0.5f)));
        int x1 = std::min(_w, static_cast<int>(std::ceil(xb - 0.5f)));
        if (x0 >= x1) continue;
        float fx = static_cast<float>(x0) + 0.5f - base.x, fy = yc - base.y;
        float u = base.u + dudx * fx + dudy * fy, v = base.v + dvdx * fx + dvdy * fy;
        float r = base.r + drdx * fx + drdy * fy, g = base.g + dgdx * fx + dgdy * fy;
        float b = base.b + dbdx * fx + dbdy * fy, a = base.a + dadx * fx + dady * fy;
        uint32_t* row = _pixels + static_cast<size_t>(y) * _pitchWords;
        uint32_t tr = static_cast<uint32_t>(std::clamp(r, 0.f, 255.f));
        uint32_t tg = static_cast<uint32_t>(std::clamp(g, 0.f, 255.f));
        uint32_t tb = static_cast<uint32_t>(std::clamp(b, 0.f, 255.f));
        uint32_t ta = static_cast<uint32_t>(std::clamp(a, 0.f, 255.f));
        // Texel coordinates in 16.16 fixed point, stepped per pixel.
        auto fixed = [](float f) { return static_cast<int64_t>(std::floor(f * 65536.f)); };
        int64_t fu = fixed(u * tw), fv = fixed(v * th), dfu = fixed(dudx * tw), dfv = fixed(dvdx * th);
        // A nearest axis steps by whole texels from the texel under the first pixel centre; the
        // position is rounded to 1/256 texel first so that the two triangles of a quad, whose
        // planes differ by a rounding error, pick the same texel for a centre on a texel edge.
        auto whole = [](float t, int64_t& f, int64_t& df) {
            f = static_cast<int64_t>(std::floor(std::nearbyint(t * 256.f) / 256.f)) * 65536;
            df = (df + (df < 0 ? -32768 : 32768)) / 65536 * 65536;
        };
        if (nearestU) {
            whole(u * tw, fu, dfu);
        } else {
            fu -= 32768; // sample between texel centres
        }
        if (nearestV) {
            whole(v * th, fv, dfv);
        } else {
            fv -= 32768;
        }
        const int64_t maxU = int64_t(tw - 1) << 16, maxV = int64_t(th - 1) << 16;
        for (int x = x0; x < x1; ++x) {
            if (!flat) {
                tr = static_cast<uint32_t>(std::clamp(r, 0.f, 255.f));
                tg = static_cast<uint32_t>(std::clamp(g, 0.f, 255.f));
                tb = static_cast<uint32_t>(std::clamp(b, 0.f, 255.f));
                ta = static_cast<uint32_t>(std::clamp(a, 0.f, 255.f));
                r += drdx;
                g += dgdx;
                b += dbdx;
                a += dadx;
            }
            uint32_t cr = 255, cg = 255, cb = 255, ca = 255;
            if (texels) {
                int64_t cu = std::clamp<int64_t>(fu, 0, maxU), cv = std::clamp<int64_t>(fv, 0, maxV);
                int ix = static_cast<int>(cu >> 16), iy = static_cast<int>(cv >> 16);
                const uint8_t* t = texels + (static_cast<size_t>(iy) * tw + ix) * 4;
                if (!bilinear) {
                    cr = t[0];
                    cg = t[1];
                    cb = t[2];
                    ca = t[3];
                } else {
                    uint32_t wx = static_cast<uint32_t>(cu >> 8) & 255,
                             wy = static_cast<uint32_t>(cv >> 8) & 255;
                    const uint8_t* t10 = t + (ix + 1 < tw ? 4 : 0);
                    const uint8_t* t01 = t + (iy + 1 < th ? static_cast<size_t>(tw) * 4 : 0);
                    const uint8_t* t11 = t01 + (ix + 1 < tw ? 4 : 0);
                    uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy,
                             w11 = wx * wy;
                    // Weighted by alpha so that transparent texels do not bleed their colour in.
                    uint32_t a00 = t[3] * w00, a10 = t10[3] * w10, a01 = t01[3] * w01, a11 = t11[3] * w11;
                    uint32_t asum = a00 + a10 + a01 + a11; // alpha << 16
                    ca = asum >> 16;
                    if (ca > 0) {
                        // Premultiplied sums, then back to straight colour with a reciprocal.
                        uint64_t inv = (uint64_t(1) << 32) / asum;
                        cr = static_cast<uint32_t>(((uint64_t(t[0]) * a00 + uint64_t(t10[0]) * a10 +
                                                     uint64_t(t01[0]) * a01 + uint64_t(t11[0]) * a11) *
                                                    inv) >>
                                                   32);
                        cg = static_cast<uint32_t>(((uint64_t(t[1]) * a00 + uint64_t(t10[1]) * a10 +
                                                     uint64_t(t01[1]) * a01 + uint64_t(t11[1]) * a11) *
                                                    inv) >>
                                                   32);
                        cb = static_cast<uint32_t>(((uint64_t(t[2]) * a00 + uint64_t(t10[2]) * a10 +
                                                     uint64_t(t01[2]) * a01 + uint64_t(t11[2]) * a11) *
                                                    inv) >>
                                                   32);
                        cr = std::min(cr, 255u);
                        cg = std::min(cg, 255u);
                        cb = std::min(cb, 255u);
                    }
                }
                fu += dfu;
                fv += dfv;
            }
            if (tr != 255) cr = div255(cr * tr);
            if (tg != 255) cg = div255(cg * tg);
            if (tb != 255) cb = div255(cb * tb);
            if (ta != 255) ca = div255(ca * ta);
            put(row[x], cr, cg, cb, ca, mode);
        }
    }
}

} // namespace eng
