/*
 * Signed distance functions give a point's distance to a shape's edge, negative inside, which
 * Canvas::fill scales to pixels and turns into edge coverage. The Canvas methods here composite
 * onto, measure or export one float buffer whose colours are premultiplied by alpha. Because of
 * that, whole canvases can be added and averaged without touching their colours, and only toRGBA8
 * divides alpha back out.
 */
#include "Canvas.h"

namespace artgen {

namespace sdf {

// Approximates the distance: k0 is the radius relative to the edge (1 on it) and k1 its rate of
// change. With rx = ry = 10 and a point 5 from the centre, k0 = 0.5 and k1 = 0.05 give -5, which
// is exact for a circle.
float ellipse(P p, P c, float rx, float ry) {
    P d = p - c;
    float k0 = std::sqrt((d.x / rx) * (d.x / rx) + (d.y / ry) * (d.y / ry));
    float k1 = std::sqrt((d.x / (rx * rx)) * (d.x / (rx * rx)) + (d.y / (ry * ry)) * (d.y / (ry * ry)));
    // At the centre both terms vanish and the division would be 0/0; the nearest edge there is the
    // shorter radius away.
    if (k1 < 1e-6f) return -std::min(rx, ry);
    return k0 * (k0 - 1) / k1;
}

float box(P p, P c, float hw, float hh, float radius) {
    // A radius larger than a half side would make the inner box below negative.
    radius = std::min(radius, std::min(hw, hh));
    float qx = std::fabs(p.x - c.x) - (hw - radius);
    float qy = std::fabs(p.y - c.y) - (hh - radius);
    float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - radius;
}

float segment(P p, P a, P b, float halfWidth) {
    P pa = p - a, ba = b - a;
    // The floor on the divisor covers a == b, where the segment becomes a disc round a.
    float h = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-9f), 0.f, 1.f);
    return len(pa - ba * h) - halfWidth;
}

// Keeps the smallest squared distance to an edge and flips the sign at each edge crossed, so the
// winding of the points does not matter.
float polygon(P p, const std::vector<P>& v) {
    // A huge distance means no coverage, so fewer than three points paint nothing.
    if (v.size() < 3) return 1e9f;
    float d = dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        P e = v[j] - v[i];
        P w = p - v[i];
        P b = w - e * std::clamp(dot(w, e) / std::max(dot(e, e), 1e-9f), 0.f, 1.f);
        d = std::min(d, dot(b, b));
        // One end is tested with >= and the other with <, so a corner shared by two edges is not
        // counted twice.
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

} // namespace sdf

void Canvas::blitRGBA8(const uint8_t* src, int w, int h, int pitch, int x, int y, Color tint) {
    for (int j = 0; j < h; ++j) {
        int ty = y + j;
        // Clipping has to happen here because blend indexes the buffer unchecked.
        if (ty < 0 || ty >= _h) continue;
        for (int i = 0; i < w; ++i) {
            int tx = x + i;
            if (tx < 0 || tx >= _w) continue;
            const uint8_t* s = src + static_cast<size_t>(j) * pitch + i * 4;
            if (s[3] == 0) continue;
            Color c{s[0] / 255.f * tint.r, s[1] / 255.f * tint.g, s[2] / 255.f * tint.b, tint.a};
            blend(tx, ty, c, s[3] / 255.f);
        }
    }
}

// The source is already premultiplied, so its colour is added as it is; going through blend would
// apply alpha twice.
void Canvas::draw(const Canvas& src, int x, int y) {
    for (int j = 0; j < src._h; ++j) {
        int ty = y + j;
        if (ty < 0 || ty >= _h) continue;
        for (int i = 0; i < src._w; ++i) {
            int tx = x + i;
            if (tx < 0 || tx >= _w) continue;
            const float* s = &src._px[(static_cast<size_t>(j) * src._w + i) * 4];
            float* d = &_px[(static_cast<size_t>(ty) * _w + tx) * 4];
            float a = s[3];
            for (int k = 0; k < 3; ++k)
                d[k] = s[k] + d[k] * (1 - a);
            d[3] = a + d[3] * (1 - a);
        }
    }
}

// Each target pixel maps back to a square of 1 / k source pixels a side. With k = 0.5 and both
// anchors at 0, target row 3 averages source rows 6 and 7. Parts of the square outside the source
// add nothing but still count in the area, so borders fade out.
void Canvas::drawShrunk(const Canvas& src, P from, float k, P to, int x, int y, int w, int h) {
    if (k <= 0 || k > 1) return;
    const int x1 = std::min(_w, x + w), y1 = std::min(_h, y + h);
    for (int ty = std::max(0, y); ty < y1; ++ty) {
        // The source rows under this pixel row, with the share of each that it covers.
        const float sy0 = from.y + (ty - to.y) / k, sy1 = sy0 + 1 / k;
        for (int tx = std::max(0, x); tx < x1; ++tx) {
            const float sx0 = from.x + (tx - to.x) / k, sx1 = sx0 + 1 / k;
            float sum[4] = {0, 0, 0, 0};
            for (int j = std::max(0, static_cast<int>(std::floor(sy0)));
                 j < std::min(src._h, static_cast<int>(std::ceil(sy1))); ++j) {
                const float wy = std::min(sy1, j + 1.f) - std::max(sy0, static_cast<float>(j));
                for (int i = std::max(0, static_cast<int>(std::floor(sx0)));
                     i < std::min(src._w, static_cast<int>(std::ceil(sx1))); ++i) {
                    const float wx = std::min(sx1, i + 1.f) - std::max(sx0, static_cast<float>(i));
                    const float* s = &src._px[(static_cast<size_t>(j) * src._w + i) * 4];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += s[c] * wx * wy;
                }
            }
            const float area = k * k; // 1 / (source pixels per target pixel)
            float* d = &_px[(static_cast<size_t>(ty) * _w + tx) * 4];
            const float a = std::clamp(sum[3] * area, 0.f, 1.f);
            for (int c = 0; c < 3; ++c)
                d[c] = sum[c] * area + d[c] * (1 - a);
            d[3] = a + d[3] * (1 - a);
        }
    }
}

void Canvas::inkBounds(float threshold, int& x, int& y, int& w, int& h) const {
    // The bounds start inverted, so x1 is still -1 if no pixel passes the threshold.
    int x0 = _w, y0 = _h, x1 = -1, y1 = -1;
    for (int j = 0; j < _h; ++j)
        for (int i = 0; i < _w; ++i)
            if (_px[(static_cast<size_t>(j) * _w + i) * 4 + 3] > threshold) {
                x0 = std::min(x0, i);
                x1 = std::max(x1, i);
                y0 = std::min(y0, j);
                y1 = std::max(y1, j);
            }
    if (x1 < 0) {
        x = y = w = h = 0;
        return;
    }
    x = x0;
    y = y0;
    w = x1 - x0 + 1;
    h = y1 - y0 + 1;
}

void Canvas::darken(float k) {
    for (size_t i = 0; i < _px.size(); i += 4) {
        _px[i] *= k;
        _px[i + 1] *= k;
        _px[i + 2] *= k;
    }
}

// A stored colour of 0.25 at alpha 0.5 comes out as 0.5, or 128. Pixels whose alpha rounds to 0
// get black, whatever colour they held.
std::vector<uint8_t> Canvas::toRGBA8() const {
    std::vector<uint8_t> out(_px.size());
    for (size_t i = 0; i < _px.size(); i += 4) {
        float a = _px[i + 3];
        uint8_t a8 = static_cast<uint8_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255.f));
        out[i + 3] = a8;
        for (int k = 0; k < 3; ++k) {
            float c = a > 1e-6f ? _px[i + k] / a : 0.f;
            out[i + k] = a8 ? static_cast<uint8_t>(std::lround(std::clamp(c, 0.f, 1.f) * 255.f)) : 0;
        }
    }
    return out;
}

} // namespace artgen
