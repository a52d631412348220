// A small anti-aliased rasterizer: shapes are signed distance functions in a local coordinate
// system that an affine transform places on the canvas (pixels, y down).
#pragma once

#include "Manifest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace artgen {

struct P {
    float x = 0, y = 0;
};

inline P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y};
}
inline P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y};
}
inline P operator*(P a, float k) {
    return {a.x * k, a.y * k};
}
inline float dot(P a, P b) {
    return a.x * b.x + a.y * b.y;
}
inline float len(P a) {
    return std::sqrt(dot(a, a));
}

// Maps local (x, y) to canvas (a x + c y + tx, b x + d y + ty).
struct Xf {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Xf translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Xf scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Xf rotate(float rad) {
        float s = std::sin(rad), co = std::cos(rad);
        return {co, s, -s, co, 0, 0};
    }
    // (this * o)(p) = this(o(p))
    Xf operator*(const Xf& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    P apply(P p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Xf inverse() const {
        float det = a * d - b * c;
        if (std::fabs(det) < 1e-12f) return {};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    float unitScale() const { return std::sqrt(std::fabs(a * d - b * c)); }
};

inline Color rgba(float r, float g, float b, float a = 1) {
    return {r, g, b, a};
}
inline Color withAlpha(Color c, float a) {
    return {c.r, c.g, c.b, c.a * a};
}
inline Color mix(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
inline Color darker(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
inline Color lighter(Color c, float k) {
    return mix(c, rgba(1, 1, 1, c.a), k);
}
inline Color grey(Color c, float k) {
    float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    return mix(c, rgba(l, l, l, c.a), k);
}

namespace sdf {
inline float circle(P p, P c, float r) {
    return len(p - c) - r;
}
float ellipse(P p, P c, float rx, float ry);
float box(P p, P c, float hw, float hh, float radius);
float segment(P p, P a, P b, float halfWidth);
float polygon(P p, const std::vector<P>& pts);
} // namespace sdf

class Canvas {
public:
    Canvas(int w, int h) : _w(w), _h(h), _px(static_cast<size_t>(w) * h * 4, 0.f) {}
    int width() const { return _w; }
    int height() const { return _h; }

    // Paints every pixel whose centre maps into the shape. `shape(P local)` is a signed distance in
    // local units, `paint(P local)` the straight-alpha colour there; `feather` softens the edge (pixels).
    template <class Shape, class Paint>
    void fill(const Xf& xf, P lo, P hi, Shape shape, Paint paint, float feather = 1.f) {
        P corners[4] = {xf.apply(lo), xf.apply({hi.x, lo.y}), xf.apply({lo.x, hi.y}), xf.apply(hi)};
        float minx = corners[0].x, maxx = minx, miny = corners[0].y, maxy = miny;
        for (const P& c : corners) {
            minx = std::min(minx, c.x);
            maxx = std::max(maxx, c.x);
            miny = std::min(miny, c.y);
            maxy = std::max(maxy, c.y);
        }
        float pad = feather + 1;
        int x0 = std::max(0, static_cast<int>(std::floor(minx - pad)));
        int x1 = std::min(_w, static_cast<int>(std::ceil(maxx + pad)));
        int y0 = std::max(0, static_cast<int>(std::floor(miny - pad)));
        int y1 = std::min(_h, static_cast<int>(std::ceil(maxy + pad)));
        Xf inv = xf.inverse();
        float k = xf.unitScale();
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                P l = inv.apply({x + 0.5f, y + 0.5f});
                float dist = shape(l) * k;
                float cov = std::clamp(0.5f - dist / feather, 0.f, 1.f);
                if (cov <= 0) continue;
                blend(x, y, paint(l), cov);
            }
        }
    }

    // Solid colour shortcut.
    template <class Shape> void fill(const Xf& xf, P lo, P hi, Shape shape, Color c, float feather = 1.f) {
        fill(
            xf, lo, hi, shape, [c](P) { return c; }, feather);
    }

    void blend(int x, int y, Color c, float cov) {
        float a = std::clamp(c.a * cov, 0.f, 1.f);
        float* d = &_px[(static_cast<size_t>(y) * _w + x) * 4];
        d[0] = c.r * a + d[0] * (1 - a);
        d[1] = c.g * a + d[1] * (1 - a);
        d[2] = c.b * a + d[2] * (1 - a);
        d[3] = a + d[3] * (1 - a);
    }
    // Composites straight-alpha 8-bit RGBA pixels at (x, y), tinted by `tint`.
    void blitRGBA8(const uint8_t* src, int w, int h, int pitch, int x, int y, Color tint);
    void draw(const Canvas& src, int x, int y);
    // Composites `src` shrunk by `k` (0 < k <= 1), its point `from` landing on `to`, area-averaged, into
    // the pixels of the rectangle (x, y, w, h) only.
    void drawShrunk(const Canvas& src, P from, float k, P to, int x, int y, int w, int h);
    // The smallest rectangle holding every pixel with more alpha than `threshold`; w = 0 when none.
    void inkBounds(float threshold, int& x, int& y, int& w, int& h) const;
    // Multiplies every pixel's colour (not alpha) by k.
    void darken(float k);

    // Straight-alpha RGBA8, rows top first.
    std::vector<uint8_t> toRGBA8() const;

private:
    int _w, _h;
    std::vector<float> _px; // premultiplied RGBA
};

} // namespace artgen
