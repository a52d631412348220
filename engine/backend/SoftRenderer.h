// Backend-private: a software rasteriser drawing straight into a 32-bit ARGB pixel buffer (an SDL
// surface of the off-screen view or of a render target). Textures are read from their pixels in
// memory, so there is nothing to upload. Triangles are filled by spans at pixel centres (shared edges
// are neither doubled nor left open), with nearest sampling for pictures drawn one to one and
// bilinear sampling for smooth pictures that are scaled or turned.
#pragma once

#include <cstdint>

#include "engine/renderer/Renderer.h"

namespace eng {

class SoftRenderer : public Renderer {
public:
    // `pixels` holds `height` rows of `pitch` bytes, 0xAARRGGBB words, top row first.
    SoftRenderer(uint32_t* pixels, int width, int height, int pitch);
    void setTarget(uint32_t* pixels, int width, int height, int pitch);
    // Design point (x, y up) → pixel: px = originX + x * scaleX, py = height − (originY + y * scaleY).
    void setProjection(float originX, float originY, float scaleX, float scaleY);

    void beginFrame(const Color4B& clear) override;
    void endFrame() override {}
    void clear(const Color4B& color);

protected:
    void submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                         const uint16_t* indices, size_t indexCount, const BlendFunc& blend) override;

private:
    struct P {
        float x, y, u, v, r, g, b, a;
    };
    void triangle(const Texture2D* tex, P p0, P p1, P p2, int mode);

    uint32_t* _pixels;
    int _w, _h, _pitchWords;
    float _ox = 0, _oy = 0, _sx = 1, _sy = 1;
};

} // namespace eng
