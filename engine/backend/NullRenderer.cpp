/*
 * Counts frames and, if recording is on, keeps the submitted triangles until the next
 * beginFrame().
 */
#include "engine/backend/NullRenderer.h"

namespace eng {

void NullRenderer::beginFrame(const Color4B& clear) {
    (void)clear;
    resetFrameCounters();
    _batches.clear();
    ++_frames;
}

void NullRenderer::submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                   const uint16_t* indices, size_t indexCount, const BlendFunc& blend) {
    (void)vertexCount;
    if (!_recording) return;
    Batch b{texture, blend, {}};
    // Indices are expanded, so a quad with 4 vertices and 6 indices is stored as 6 vertices.
    b.vertices.reserve(indexCount);
    for (size_t i = 0; i < indexCount; ++i)
        b.vertices.push_back(vertices[indices[i]]);
    _batches.push_back(std::move(b));
}

} // namespace eng
