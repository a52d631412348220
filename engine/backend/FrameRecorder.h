// Backend-private: what a frame asks the rasteriser to draw, recorded over the frame, so that a frame
// that asks for exactly what the one before drew (a still screen) is neither drawn nor shown again.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/backend/SoftRenderer.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

namespace eng {

// What a frame asks to draw and where: a frame that asks for exactly what the one before drew gives
// the same pixels (the rasteriser depends on nothing else), so a still screen is drawn once.
struct FrameList {
    struct Batch {
        const Texture2D* texture; // held until the end of the frame that recorded it
        unsigned int name;        // names are never reused; with the version they say which pixels
        uint32_t version;
        bool smooth;
        BlendFunc blend;
        size_t vertexCount, indexCount; // taken from the arrays after the batch before
    };
    SDL_Rect area{0, 0, 0, 0};
    int outputW = 0, outputH = 0;
    float originX = 0, originY = 0, scaleX = 1, scaleY = 1;
    Color4B clear;
    std::vector<Batch> batches;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;

    bool sameAs(const FrameList& o) const {
        auto sameVertex = [](const Vertex& a, const Vertex& b) {
            return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.uv.x == b.uv.x && a.uv.y == b.uv.y &&
                   a.color == b.color;
        };
        auto sameBatch = [](const Batch& a, const Batch& b) {
            return a.name == b.name && a.version == b.version && a.smooth == b.smooth && a.blend == b.blend &&
                   a.vertexCount == b.vertexCount && a.indexCount == b.indexCount;
        };
        return area.x == o.area.x && area.y == o.area.y && area.w == o.area.w && area.h == o.area.h &&
               outputW == o.outputW && outputH == o.outputH && originX == o.originX && originY == o.originY &&
               scaleX == o.scaleX && scaleY == o.scaleY && clear == o.clear &&
               std::equal(batches.begin(), batches.end(), o.batches.begin(), o.batches.end(), sameBatch) &&
               std::equal(vertices.begin(), vertices.end(), o.vertices.begin(), o.vertices.end(),
                          sameVertex) &&
               indices == o.indices;
    }
};

// The frame being recorded and the last one drawn. The pictures of the frame being recorded are held
// until it ends, whatever the nodes do meanwhile; the last frame's list keeps only their names.
class FrameRecorder {
public:
    FrameRecorder() = default;
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;
    ~FrameRecorder() { releaseHeld(); }

    FrameList& next() { return _next; }
    const FrameList& last() const { return _last; }

    void begin(const Color4B& clear) {
        _next.clear = clear;
        _next.batches.clear();
        _next.vertices.clear();
        _next.indices.clear();
    }

    void record(const Texture2D* texture, const Vertex* vertices, size_t vertexCount, const uint16_t* indices,
                size_t indexCount, const BlendFunc& blend) {
        FrameList::Batch b{texture, 0, 0, false, blend, vertexCount, indexCount};
        if (texture) {
            auto* held = const_cast<Texture2D*>(texture);
            held->retain();
            _held.push_back(held);
            b.name = texture->getName();
            b.version = texture->getVersion();
            b.smooth = texture->isSmooth();
        }
        _next.batches.push_back(b);
        _next.vertices.insert(_next.vertices.end(), vertices, vertices + vertexCount);
        _next.indices.insert(_next.indices.end(), indices, indices + indexCount);
    }

    // True when the frame recorded is the last one drawn again (`drawnBefore`: one was).
    bool still(bool drawnBefore) const { return drawnBefore && _next.sameAs(_last); }

    // Draws the frame recorded (its projection and clear included) with `raster` onto its target.
    void draw(SoftRenderer& raster) const {
        raster.setProjection(_next.originX, _next.originY, _next.scaleX, _next.scaleY);
        raster.beginFrame(_next.clear);
        const Vertex* v = _next.vertices.data();
        const uint16_t* i = _next.indices.data();
        for (const FrameList::Batch& b : _next.batches) {
            raster.drawTriangles(AffineTransform::IDENTITY, b.texture, v, b.vertexCount, i, b.indexCount,
                                 b.blend);
            v += b.vertexCount;
            i += b.indexCount;
        }
        raster.endFrame();
    }
    // The frame recorded becomes the last one drawn.
    void keep() { std::swap(_next, _last); }

    void releaseHeld() {
        for (Texture2D* t : _held)
            t->release();
        _held.clear();
    }

private:
    FrameList _next, _last;
    std::vector<Texture2D*> _held;
};

// A renderer that records its frames; what it does with them at their end is its own.
class RecordingRenderer : public Renderer {
public:
    void beginFrame(const Color4B& clear) override {
        resetFrameCounters();
        _frames.begin(clear);
    }

protected:
    void submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                         const uint16_t* indices, size_t indexCount, const BlendFunc& blend) override {
        _frames.record(texture, vertices, vertexCount, indices, indexCount, blend);
    }
    FrameRecorder _frames;
};

} // namespace eng
