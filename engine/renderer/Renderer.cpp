/*
 * Turns quads and triangles into transformed, clipped triangle lists for submitTriangles(). A
 * colour quad is drawn as a quad and a quad as two triangles; drawTriangles() applies the
 * transform, cuts against the top of the clip stack and counts what it submits. pushClipPolygon()
 * stores a clip already transformed and cut by the one below, so drawing needs only the last
 * entry. An empty stack means no clipping, while an empty polygon on it hides everything, so
 * pushes and pops must pair up.
 */
#include "engine/renderer/Renderer.h"

#include <algorithm>

namespace eng {

namespace {

// Twice the signed area of the triangle o, a, b: with y upwards, positive when b lies left of the
// line from o to a, zero when on it.
float cross(const Vec2& o, const Vec2& a, const Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Counter-clockwise convex hull (monotone chain); also fixes orientation and drops concave dents.
std::vector<Vec2> convexHull(std::vector<Vec2> p) {
    std::sort(p.begin(), p.end(),
              [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end()), p.end());
    // Fewer than three distinct points enclose no area; the empty result makes drawTriangles()
    // draw nothing under this clip.
    if (p.size() < 3) return {};
    std::vector<Vec2> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Drops the last point unless the new one makes a left turn; <= 0 also removes points in
        // the middle of a straight edge.
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // Walks back for the upper chain; t keeps the pops from eating into the finished lower chain.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    // The second chain ends on the starting point again, so that repeat is cut off.
    h.resize(k - 1);
    return h;
}

Vertex lerp(const Vertex& a, const Vertex& b, float t) {
    auto mix = [t](uint8_t x, uint8_t y) {
        // Adding 0.5 rounds to the nearest value: halfway from 0 to 255 is 127.5 + 0.5 = 128.
        return static_cast<uint8_t>(std::clamp(x + (y - x) * t + 0.5f, 0.f, 255.f));
    };
    Vertex v;
    v.pos = a.pos + (b.pos - a.pos) * t;
    v.uv = a.uv + (b.uv - a.uv) * t;
    v.color = Color4B(mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
                      mix(a.color.a, b.color.a));
    return v;
}

// Sutherland–Hodgman against a counter-clockwise convex polygon; works on any vertex kind through
// `posOf` and `interp`.
template <typename V, typename Pos, typename Interp>
void clipConvex(std::vector<V>& poly, const std::vector<Vec2>& clip, Pos posOf, Interp interp) {
    std::vector<V> out;
    // Each clip edge cuts what the earlier edges left, keeping the part on its left side.
    for (size_t e = 0; e < clip.size() && !poly.empty(); ++e) {
        const Vec2& a = clip[e];
        const Vec2& b = clip[(e + 1) % clip.size()];
        out.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const V& cur = poly[i];
            const V& prev = poly[(i + poly.size() - 1) % poly.size()];
            float dc = cross(a, b, posOf(cur));
            float dp = cross(a, b, posOf(prev));
            if (dc >= 0) {
                // The crossing is where the signed distance reaches zero: dp = -2 and dc = 6 give
                // t = -2 / -8 = 0.25 of the way from prev. With dp negative and dc not, the
                // divisor cannot be zero.
                if (dp < 0) out.push_back(interp(prev, cur, dp / (dp - dc)));
                out.push_back(cur);
            } else if (dp >= 0) {
                out.push_back(interp(prev, cur, dp / (dp - dc)));
            }
        }
        poly.swap(out);
    }
}

bool insideConvex(const std::vector<Vec2>& clip, const Vec2& p) {
    for (size_t e = 0; e < clip.size(); ++e)
        if (cross(clip[e], clip[(e + 1) % clip.size()], p) < 0) return false;
    return true;
}

} // namespace

void Renderer::drawColorQuad(const AffineTransform& transform, const Rect& rect, const Color4B& color,
                             const BlendFunc& blend) {
    Vec2 c[4] = {{rect.getMinX(), rect.getMinY()},
                 {rect.getMaxX(), rect.getMinY()},
                 {rect.getMaxX(), rect.getMaxY()},
                 {rect.getMinX(), rect.getMaxY()}};
    // v falls as y rises: the corners at minimum y get 1, those at maximum y get 0.
    Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    drawQuad(transform, nullptr, c, uv, color, blend);
}

void Renderer::drawQuad(const AffineTransform& transform, const Texture2D* texture, const Vec2 corners[4],
                        const Vec2 uvs[4], const Color4B& color, const BlendFunc& blend) {
    Vertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = Vertex{corners[i], color, uvs[i]};
    // Both triangles share the diagonal from 0 to 2, so the corners must be given in order around
    // the quad.
    static const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    drawTriangles(transform, texture, v, 4, idx, 6, blend);
}

void Renderer::drawTriangles(const AffineTransform& transform, const Texture2D* texture,
                             const Vertex* vertices, size_t vertexCount, const uint16_t* indices,
                             size_t indexCount, const BlendFunc& blend) {
    if (!vertices || !indices || vertexCount == 0 || indexCount < 3) return;
    _scratchVertices.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        _scratchVertices[i] = vertices[i];
        _scratchVertices[i].pos = transform.apply(vertices[i].pos);
    }
    // An incomplete last triangle is dropped: 8 indices become 6.
    indexCount -= indexCount % 3;
    if (_clips.empty()) {
        _scratchIndices.clear();
        for (size_t i = 0; i < indexCount; ++i)
            if (indices[i] < vertexCount) _scratchIndices.push_back(indices[i]);
        _scratchIndices.resize(_scratchIndices.size() - _scratchIndices.size() % 3);
        if (_scratchIndices.empty()) return;
        _submittedTriangles += _scratchIndices.size() / 3;
        submitTriangles(texture, _scratchVertices.data(), vertexCount, _scratchIndices.data(),
                        _scratchIndices.size(), blend);
        return;
    }
    const std::vector<Vec2>& clip = _clips.back();
    if (clip.empty()) return; // nothing visible
    std::vector<Vertex> outV;
    std::vector<uint16_t> outI;
    std::vector<Vertex> poly;
    for (size_t i = 0; i + 2 < indexCount + 0; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        const Vertex& a = _scratchVertices[indices[i]];
        const Vertex& b = _scratchVertices[indices[i + 1]];
        const Vertex& c = _scratchVertices[indices[i + 2]];
        poly.assign({a, b, c});
        // Keep the winding the clip expects; a clockwise triangle is the same area.
        if (cross(a.pos, b.pos, c.pos) < 0) std::swap(poly[1], poly[2]);
        // The clip is convex, so three corners inside mean the whole triangle is inside and needs
        // no cutting.
        if (!(insideConvex(clip, a.pos) && insideConvex(clip, b.pos) && insideConvex(clip, c.pos)))
            clipConvex(
                poly, clip, [](const Vertex& v) { return v.pos; }, lerp);
        // Output indices have 16 bits; a piece that would take the vertex count past 65535 is left
        // out so that base + k cannot wrap.
        if (poly.size() < 3 || outV.size() + poly.size() > 65535) continue;
        auto base = static_cast<uint16_t>(outV.size());
        for (const Vertex& v : poly)
            outV.push_back(v);
        // Splits the convex piece as a fan from its first vertex: 5 vertices give the triangles
        // 0-1-2, 0-2-3 and 0-3-4.
        for (size_t k = 1; k + 1 < poly.size(); ++k) {
            outI.push_back(base);
            outI.push_back(static_cast<uint16_t>(base + k));
            outI.push_back(static_cast<uint16_t>(base + k + 1));
        }
    }
    if (outI.empty()) return;
    _submittedTriangles += outI.size() / 3;
    submitTriangles(texture, outV.data(), outV.size(), outI.data(), outI.size(), blend);
}

void Renderer::pushClipPolygon(const AffineTransform& transform, const std::vector<Vec2>& polygon) {
    std::vector<Vec2> world;
    world.reserve(polygon.size());
    for (const Vec2& p : polygon)
        world.push_back(transform.apply(p));
    world = convexHull(std::move(world));
    if (!_clips.empty() && !world.empty()) {
        const std::vector<Vec2>& outer = _clips.back();
        if (outer.empty()) {
            world.clear();
        } else {
            // Keeps the overlap with the enclosing clip: an outer range of 0 to 100 and an inner
            // one of 50 to 150 leave 50 to 100.
            clipConvex(
                world, outer, [](const Vec2& v) { return v; },
                [](const Vec2& a, const Vec2& b, float t) { return a + (b - a) * t; });
            if (world.size() < 3) world.clear();
        }
    }
    // Pushed even when empty, so that the matching popClip() removes this entry and not the outer
    // clip.
    _clips.push_back(std::move(world));
}

void Renderer::popClip() {
    if (!_clips.empty()) _clips.pop_back();
}

} // namespace eng
