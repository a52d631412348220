// What the node tree draws with. Backends (null, window, off-screen, render targets) implement it; all
// coordinates are design points with y upwards, transformed to world space by the caller's transform.
//
// Drawing nodes hand over triangles in their own space; the base class moves them to world space and
// cuts them against the clip polygons that clipping nodes pushed (intersection of all pushed convex
// polygons), then hands the rest to the backend's submitTriangles. Clipping by geometry works in
// every backend, the software one included, without a stencil buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/Types.h"

namespace eng {

class Texture2D;

// One corner of a triangle: position, tint (multiplied with the texel) and texture coordinate in
// 0..1 with v running downwards from the top row of the picture.
struct Vertex {
    Vec2 pos;
    Color4B color;
    Vec2 uv;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame(const Color4B& clear) = 0;
    virtual void endFrame() = 0;
    // A solid rectangle `rect` in the node space described by `transform`.
    virtual void drawColorQuad(const AffineTransform& transform, const Rect& rect, const Color4B& color,
                               const BlendFunc& blend);
    // Triangles in node space; `texture` may be null (solid colour). `indices` index into `vertices`
    // by threes.
    void drawTriangles(const AffineTransform& transform, const Texture2D* texture, const Vertex* vertices,
                       size_t vertexCount, const uint16_t* indices, size_t indexCount,
                       const BlendFunc& blend);
    // A textured quad: corners bottom-left, bottom-right, top-right, top-left in node space with their
    // texture coordinates.
    void drawQuad(const AffineTransform& transform, const Texture2D* texture, const Vec2 corners[4],
                  const Vec2 uvs[4], const Color4B& color, const BlendFunc& blend);

    // Clip polygons (convex; a concave one is clipped to by its convex hull). Each push narrows the
    // drawable area until the matching pop.
    void pushClipPolygon(const AffineTransform& transform, const std::vector<Vec2>& polygon);
    void popClip();
    size_t clipDepth() const { return _clips.size(); }

    // Triangles handed to the backend since the last beginFrame (after clipping).
    size_t submittedTriangles() const { return _submittedTriangles; }

protected:
    // World-space triangles, already clipped. Index triples into `vertices`.
    virtual void submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                 const uint16_t* indices, size_t indexCount, const BlendFunc& blend) = 0;
    void resetFrameCounters() { _submittedTriangles = 0; }

private:
    std::vector<std::vector<Vec2>> _clips; // world space, counter-clockwise, each already intersected
    std::vector<Vertex> _scratchVertices;
    std::vector<uint16_t> _scratchIndices;
    size_t _submittedTriangles = 0;
};

} // namespace eng
