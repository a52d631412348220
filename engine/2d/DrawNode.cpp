/*
 * Records shapes as point lists with a colour and turns them into triangles at draw time. Filled
 * forms end up in drawPolygon and straight strokes in drawSegment, which both append to the shape
 * list. That list survives drawing, so shapes add up until clear is called. Later shapes are
 * submitted after earlier ones.
 */
#include "engine/2d/DrawNode.h"

#include <cmath>

#include "engine/renderer/Renderer.h"

namespace eng {

namespace {
Color4B toColor4B(const Color4F& c) {
    // Clamping first keeps the cast in range, and the added half rounds to nearest: 0.5 becomes
    // 128.
    auto u = [](float v) { return static_cast<uint8_t>(clampf(v, 0, 1) * 255.f + 0.5f); };
    return Color4B(u(c.r), u(c.g), u(c.b), u(c.a));
}
} // namespace

DrawNode* DrawNode::create() {
    auto* d = new DrawNode();
    d->autorelease();
    return d;
}

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    if (!verts || count < 3) return;
    _shapes.push_back(Shape{std::vector<Vec2>(verts, verts + count), toColor4B(fillColor), true});
    // Half the width goes to each side of the edge, so the border also covers a strip of the fill.
    // The modulo joins the last corner back to the first.
    if (borderWidth > 0 && borderColor.a > 0)
        for (int i = 0; i < count; ++i)
            drawSegment(verts[i], verts[(i + 1) % count], borderWidth / 2, borderColor);
}

void DrawNode::drawSolidPoly(const Vec2* verts, unsigned int count, const Color4F& color) {
    drawPolygon(verts, static_cast<int>(count), color, 0, color);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    Vec2 v[4] = {origin, {destination.x, origin.y}, destination, {origin.x, destination.y}};
    drawSolidPoly(v, 4, color);
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    Vec2 v[4] = {origin, {destination.x, origin.y}, destination, {origin.x, destination.y}};
    for (int i = 0; i < 4; ++i)
        drawLine(v[i], v[(i + 1) % 4], color);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, unsigned int segments,
                               const Color4F& color) {
    // Fewer than three points would make no polygon and drawPolygon would drop the shape.
    if (segments < 3) segments = 3;
    std::vector<Vec2> pts;
    for (unsigned int i = 0; i < segments; ++i) {
        // Four segments with radius 10 give (10, 0), (0, 10), (-10, 0) and (0, -10) around the
        // center; the first point is not repeated at the end.
        float a = 2.f * 3.14159265f * static_cast<float>(i) / static_cast<float>(segments);
        pts.push_back(center + Vec2(std::cos(a), std::sin(a)) * radius);
    }
    drawSolidPoly(pts.data(), segments, color);
}

void DrawNode::drawDot(const Vec2& pos, float radius, const Color4F& color) {
    drawSolidCircle(pos, radius, 24, color);
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    Vec2 d = (to - from).getNormalized();
    // A segment of no length has no direction to widen, so nothing is stored.
    if (d == Vec2()) return;
    // The direction turned by a quarter and scaled to the radius. From (0, 0) to (10, 0) with
    // radius 2 it is (0, 2), giving a quad 4 high with ends cut flush at both points.
    Vec2 n(-d.y * radius, d.x * radius);
    _shapes.push_back(Shape{{from + n, from - n, to - n, to + n}, toColor4B(color), false});
}

void DrawNode::clear() {
    _shapes.clear();
}

void DrawNode::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer) return;
    std::vector<Vertex>& v = _vertices;
    std::vector<uint16_t>& idx = _indices;
    for (const Shape& s : _shapes) {
        Color4B c = s.color;
        // Tints a copy, leaving the stored colour intact for the next draw. A channel of 200 under
        // a displayed value of 128 becomes 100, while 255 leaves it unchanged.
        c.r = static_cast<uint8_t>(c.r * _displayedColor.r / 255);
        c.g = static_cast<uint8_t>(c.g * _displayedColor.g / 255);
        c.b = static_cast<uint8_t>(c.b * _displayedColor.b / 255);
        c.a = static_cast<uint8_t>(c.a * _displayedOpacity / 255);
        v.clear();
        idx.clear();
        for (const Vec2& p : s.points)
            v.push_back(Vertex{p, c, {0, 0}});
        // Makes a triangle fan around point 0: five points give (0, 1, 2), (0, 2, 3) and (0, 3,
        // 4). This fills convex outlines exactly, so callers should pass concave ones in convex
        // pieces.
        for (size_t k = 1; k + 1 < s.points.size(); ++k) {
            idx.push_back(0);
            idx.push_back(static_cast<uint16_t>(k));
            idx.push_back(static_cast<uint16_t>(k + 1));
        }
        renderer->drawTriangles(transform, nullptr, v.data(), v.size(), idx.data(), idx.size(), _blend);
    }
}

} // namespace eng
