/*
 * Draws the part of a sprite that a percentage uncovers. The setters only store clamped values;
 * each draw() asks visiblePolygon() for the shape in unit-square coordinates, y upwards, then maps
 * it onto the sprite's quad and submits it as a triangle fan. The sprite is retained but not added
 * as a child: it lends its quad, texture, colour and blend function, while placement comes from
 * the transform given to the timer.
 */
#include "engine/2d/ProgressTimer.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/Sprite.h"
#include "engine/renderer/Renderer.h"

namespace eng {

namespace {
constexpr float kTwoPi = 6.28318530718f;

// Clockwise angle from twelve o'clock of the direction d, in [0, 2π).
float clockAngle(const Vec2& d) {
    // Passing x before y measures from the y axis, clockwise: (1, 0) gives π/2, and (-1, 0) gives
    // -π/2, wrapped to 3π/2.
    float a = std::atan2(d.x, d.y);
    return a < 0 ? a + kTwoPi : a;
}

// Where the ray from m (inside the unit square) along d leaves the square.
Vec2 exitPoint(const Vec2& m, const Vec2& d) {
    // The smallest t among the sides that d faces is the first hit: from (0.5, 0.5) along (1, 0),
    // t is 0.5 and the exit (1, 0.5). Components near zero are skipped to avoid dividing by them.
    float t = 1e9f;
    if (d.x > 1e-6f) t = std::min(t, (1 - m.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, -m.x / d.x);
    if (d.y > 1e-6f) t = std::min(t, (1 - m.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, -m.y / d.y);
    Vec2 p = m + d * t;
    return Vec2(clampf(p.x, 0, 1), clampf(p.y, 0, 1));
}
} // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* p = new ProgressTimer();
    if (!p->initWithSprite(sprite)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

ProgressTimer::~ProgressTimer() {
    if (_sprite) _sprite->release();
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (sprite == _sprite) return;
    // The new sprite is retained before the old one is released. A null sprite is accepted, and
    // draw() then does nothing.
    if (sprite) sprite->retain();
    if (_sprite) _sprite->release();
    _sprite = sprite;
    setContentSize(_sprite ? _sprite->getContentSize() : Size());
}

void ProgressTimer::setPercentage(float percentage) {
    _percentage = clampf(percentage, 0, 100);
}

void ProgressTimer::setMidpoint(const Vec2& m) {
    // exitPoint() relies on the midpoint lying inside the unit square.
    _midpoint = Vec2(clampf(m.x, 0, 1), clampf(m.y, 0, 1));
}

void ProgressTimer::setBarChangeRate(const Vec2& r) {
    _barChangeRate = Vec2(clampf(r.x, 0, 1), clampf(r.y, 0, 1));
}

std::vector<Vec2> ProgressTimer::visiblePolygon() const {
    float a = _percentage / 100.f;
    if (a <= 0) return {};
    if (_type == Type::BAR) {
        // A rate of 1 lets the axis shrink with the percentage, 0 keeps it full. At 25 % with
        // midpoint (0, 0.5) and rate (1, 0), sx is 0.25 and sy 1, so the rectangle spans x 0..0.25
        // and y 0..1.
        float sx = a * _barChangeRate.x + (1 - _barChangeRate.x);
        float sy = a * _barChangeRate.y + (1 - _barChangeRate.y);
        float x0 = _midpoint.x * (1 - sx), y0 = _midpoint.y * (1 - sy);
        return {{x0, y0}, {x0 + sx, y0}, {x0 + sx, y0 + sy}, {x0, y0 + sy}};
    }
    // Radial: a fan around the midpoint, sweeping clockwise (anticlockwise when reversed).
    const Vec2 m = _midpoint;
    float sweep = a * kTwoPi;
    float sign = _reverse ? -1.f : 1.f;
    auto dirAt = [sign](float ang) { return Vec2(sign * std::sin(ang), std::cos(ang)); };
    std::vector<Vec2> poly{m, exitPoint(m, dirAt(0))};
    std::vector<std::pair<float, Vec2>> corners;
    // Corners passed by the sweep must become vertices, or the outline would cut across them. From
    // the centre at 25 %, only (1, 1) at 45° qualifies, giving (0.5, 0.5), (0.5, 1), (1, 1), (1,
    // 0.5).
    for (Vec2 c : {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)}) {
        Vec2 d = c - m;
        // A corner that coincides with the midpoint has no direction.
        if (d.length() < 1e-6f) continue;
        // Mirroring x for a reversed sweep keeps the angles growing along it, so the same test and
        // sort serve both directions.
        float ang = clockAngle(Vec2(sign * d.x, d.y));
        if (ang > 0 && ang < sweep) corners.push_back({ang, c});
    }
    std::sort(corners.begin(), corners.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    for (const auto& c : corners)
        poly.push_back(c.second);
    // A full turn ends exactly on its starting point, free of rounding from sin and cos.
    poly.push_back(a >= 1 ? poly[1] : exitPoint(m, dirAt(sweep)));
    return poly;
}

void ProgressTimer::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || !_sprite) return;
    Vec2 corners[4], uvs[4];
    if (!_sprite->getQuad(corners, uvs)) return;
    std::vector<Vec2> poly = visiblePolygon();
    if (poly.size() < 3) return;
    // The unit square spans the sprite's content; map each point onto the drawn quad.
    Size cs = _sprite->getContentSize();
    Color4B color(_sprite->getDisplayedColor(),
                  static_cast<uint8_t>(_sprite->getDisplayedOpacity() * _displayedOpacity / 255));
    Vec2 q0 = corners[0], q2 = corners[2];
    float qw = q2.x - q0.x, qh = q2.y - q0.y;
    std::vector<Vertex>& v = _vertices;
    std::vector<uint16_t>& idx = _indices;
    v.clear();
    idx.clear();
    for (const Vec2& p : poly) {
        // With content 100 wide and a quad from x 20 to 80, a point at 0.25 lands on 25, so s is
        // 5/60; one at 0.1 is pulled to the quad's edge at 20.
        Vec2 pos(p.x * cs.width, p.y * cs.height);
        // Share of the trimmed quad (clamped: trimmed-away margins have no texels).
        float s = qw > 0 ? clampf((pos.x - q0.x) / qw, 0, 1) : 0;
        float t = qh > 0 ? clampf((pos.y - q0.y) / qh, 0, 1) : 0;
        Vec2 bottom = uvs[0] + (uvs[1] - uvs[0]) * s;
        Vec2 top = uvs[3] + (uvs[2] - uvs[3]) * s;
        Vec2 uv = bottom + (top - bottom) * t;
        v.push_back(Vertex{Vec2(q0.x + s * qw, q0.y + t * qh), color, uv});
    }
    // Vertex 0 is shared by every triangle: four points give (0, 1, 2) and (0, 2, 3).
    for (size_t k = 1; k + 1 < v.size(); ++k) {
        idx.push_back(0);
        idx.push_back(static_cast<uint16_t>(k));
        idx.push_back(static_cast<uint16_t>(k + 1));
    }
    renderer->drawTriangles(transform, _sprite->getTexture(), v.data(), v.size(), idx.data(), idx.size(),
                            _sprite->getBlendFunc());
}

} // namespace eng
