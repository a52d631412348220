// Solid shapes: polygons (convex), rectangles, dots and lines. Also the usual stencil of a clipping
// node: the polygons drawn here are the clip area.
#pragma once

#include <vector>

#include "engine/2d/Node.h"
#include "engine/renderer/Renderer.h"

namespace eng {

class DrawNode : public Node {
public:
    static DrawNode* create();

    // A filled polygon with an optional border; points in this node's space.
    void drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidPoly(const Vec2* verts, unsigned int count, const Color4F& color);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, unsigned int segments, const Color4F& color);
    void drawDot(const Vec2& pos, float radius, const Color4F& color);
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
        drawSegment(from, to, 0.5f, color);
    }
    void clear();

    struct Shape {
        std::vector<Vec2> points; // a convex outline, counter-clockwise or clockwise
        Color4B color;
        bool stencil; // counts as clip area (filled shapes); borders and lines do not
    };
    const std::vector<Shape>& getShapes() const { return _shapes; }

    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    std::vector<Shape> _shapes;
    BlendFunc _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Kept between frames so that drawing does not allocate.
    std::vector<Vertex> _vertices;
    std::vector<uint16_t> _indices;
};

} // namespace eng
