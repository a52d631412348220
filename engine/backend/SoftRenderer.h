// Backend-private: a software rasteriser drawing straight into a 32-bit ARGB pixel buffer (an SDL
// surface of the off-screen view or of a render target). Triangles are filled by spans at pixel
// centres (shared edges are neither doubled nor left open). Each texture axis that runs one texel per
// pixel takes the nearest texel; the others are bilinear (smooth pictures only).
//
// Pictures are sampled from a premultiplied copy made once per texture version and shared by every
// soft renderer, so filtering needs no division and blending is a multiply-add per channel; a picture
// read from a file lets its own decoded pixels go once its copy is made, so it is in memory once. Each copy
// keeps a map of its clear 8 x 8 blocks, so clear margins are skipped without reading them, and bilinear
// spans run eight pixels at a time where the processor has AVX-512 and four where it has AVX2, with the
// same pixels as one at a time. The
// spans of a picture are cut beforehand to the octagon round the texels the triangle can read that are not
// clear, worked out once per part of the picture (a sprite frame in its sheet). With
// more than one thread, the triangles of a frame are queued and drawn at endFrame in horizontal bands shared
// by a few worker threads; every band draws every triangle in submission order, so the pixels are the same
// whatever the thread count.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/Renderer.h"

namespace eng {

class SoftRenderer : public Renderer {
public:
    // `pixels` holds `height` rows of `pitch` bytes, 0xAARRGGBB words, top row first.
    SoftRenderer(uint32_t* pixels, int width, int height, int pitch);
    ~SoftRenderer() override;
    void setTarget(uint32_t* pixels, int width, int height, int pitch);
    // Design point (x, y up) → pixel: px = originX + x * scaleX, py = height − (originY + y * scaleY).
    void setProjection(float originX, float originY, float scaleX, float scaleY);

    // 1 (the default) draws each triangle as it comes; more queues them for banded drawing at
    // endFrame() or flush(). Clamped to 1..16.
    void setThreads(int threads);
    int threads() const;
    // Four- and eight-pixel span kernels, on by default where the processor has them (AVX2, AVX-512).
    // They draw the same pixels as the one-pixel kernels; turning them off is for comparing the two.
    void setWideSpans(bool on);
    bool wideSpans() const;
    // Spans of pictures cut to the part of the picture that is not clear, on by default. The pixels are
    // the same either way; turning it off is for comparing.
    void setOpaqueCuts(bool on);
    bool opaqueCuts() const;
    // 0xAARRGGBB words as RGBA8888 bytes.
    static std::vector<uint8_t> toRGBA(const uint32_t* words, size_t count);
    // The thread count for views: FISH_RASTER_THREADS when set, else one per core the process may run on
    // (at most 16).
    static int defaultThreads();

    void beginFrame(const Color4B& clear) override;
    void endFrame() override;
    void clear(const Color4B& color);
    // Draws what is queued (nothing to do when drawing at once).
    void flush();

protected:
    void submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                         const uint16_t* indices, size_t indexCount, const BlendFunc& blend) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace eng
