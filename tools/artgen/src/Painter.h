// Shape shortcuts on a canvas, in a local space placed by a transform, with an overall opacity.
#pragma once

#include "Canvas.h"

#include <type_traits>

namespace artgen {

// The drawing methods all end in shape(), which gets a signed distance (negative inside) and a box
// in local units enclosing the drawn area. The canvas is held by reference and must outlive the
// painter.
struct Painter {
    Canvas& canvas;
    Xf xf;
    float opacity = 1;

    // A plain Color is faded once; any other paint is called per local point and wrapped so that
    // the opacity applies to each result.
    template <class Shape, class Paint> void shape(Shape s, P lo, P hi, Paint paint, float feather = 1.f) {
        if constexpr (std::is_same_v<std::decay_t<Paint>, Color>) {
            Color c = withAlpha(paint, opacity);
            canvas.fill(xf, lo, hi, s, c, feather);
        } else {
            float o = opacity;
            canvas.fill(
                xf, lo, hi, s, [&paint, o](P l) { return withAlpha(paint(l), o); }, feather);
        }
    }

    void circle(P c, float r, Color col) {
        shape([=](P l) { return sdf::circle(l, c, r); }, {c.x - r, c.y - r}, {c.x + r, c.y + r}, col);
    }
    // Taking the absolute distance to the circle makes a band on both sides of r: r = 10 with
    // halfWidth 2 covers 8 to 12, hence the larger bounds.
    void ring(P c, float r, float halfWidth, Color col) {
        float o = r + halfWidth;
        shape([=](P l) { return std::fabs(sdf::circle(l, c, r)) - halfWidth; }, {c.x - o, c.y - o},
              {c.x + o, c.y + o}, col);
    }
    void ellipse(P c, float rx, float ry, Color col) {
        shape([=](P l) { return sdf::ellipse(l, c, rx, ry); }, {c.x - rx, c.y - ry}, {c.x + rx, c.y + ry},
              col);
    }
    void rotatedEllipse(P c, float rx, float ry, float angle, Color col) {
        // The rotation follows the move to c, so the ellipse turns about its own centre and its
        // bounds stay tight in the turned space.
        Painter sub{canvas, xf * Xf::translate(c.x, c.y) * Xf::rotate(angle), opacity};
        sub.ellipse({0, 0}, rx, ry, col);
    }
    void box(P c, float hw, float hh, float radius, Color col) {
        shape([=](P l) { return sdf::box(l, c, hw, hh, radius); }, {c.x - hw, c.y - hh}, {c.x + hw, c.y + hh},
              col);
    }
    void segment(P a, P b, float halfWidth, Color col) {
        P lo{std::min(a.x, b.x) - halfWidth, std::min(a.y, b.y) - halfWidth};
        P hi{std::max(a.x, b.x) + halfWidth, std::max(a.y, b.y) + halfWidth};
        shape([=](P l) { return sdf::segment(l, a, b, halfWidth); }, lo, hi, col);
    }
    void polygon(const std::vector<P>& pts, Color col) {
        if (pts.empty()) return;
        P lo = pts[0], hi = pts[0];
        for (const P& q : pts) {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
        shape([&pts](P l) { return sdf::polygon(l, pts); }, lo, hi, col);
    }
    // A soft disc: full colour inside r, fading out over `soft` local units.
    void glow(P c, float r, Color col, float soft) {
        // The edge lies midway through the fade: r = 10 and soft = 4 put it at 12, with the bounds
        // at 14. The unit scale makes the fade grow with the transform, and the feather never
        // drops below 1.
        float k = xf.unitScale();
        float o = r + soft;
        float feather = std::max(1.f, soft * k * 2);
        shape([=](P l) { return sdf::circle(l, c, r + soft * 0.5f); }, {c.x - o, c.y - o}, {c.x + o, c.y + o},
              col, feather);
    }
};

} // namespace artgen
