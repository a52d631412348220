// A renderer that draws nothing but counts what it was given (tests that check what a scene draws).
#pragma once

#include <vector>

#include "engine/renderer/Renderer.h"

namespace eng {

class NullRenderer : public Renderer {
public:
    struct Batch {
        const Texture2D* texture;
        BlendFunc blend;
        std::vector<Vertex> vertices; // world space, one triangle per three
    };
    void beginFrame(const Color4B& clear) override;
    void endFrame() override {}
    // Off by default: keeps every triangle of the frame in batches().
    void setRecording(bool on) { _recording = on; }
    const std::vector<Batch>& batches() const { return _batches; }
    size_t frames() const { return _frames; }

protected:
    void submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                         const uint16_t* indices, size_t indexCount, const BlendFunc& blend) override;

private:
    bool _recording = false;
    std::vector<Batch> _batches;
    size_t _frames = 0;
};

} // namespace eng
