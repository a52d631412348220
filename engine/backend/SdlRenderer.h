// Backend-private: the Renderer on top of an SDL_Renderer (window, software surface, render target).
// Textures are uploaded on first use and again when their version moves (a picture read from a file
// then lets its decoded pixels go); destroyed textures drop their upload through the texture observer.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

namespace eng {

class SdlRenderer : public Renderer, public Texture2D::Observer {
public:
    // Takes ownership of `renderer` when `owns` is set.
    SdlRenderer(SDL_Renderer* renderer, bool owns);
    ~SdlRenderer() override;

    // Design point (x, y up) → output pixel: px = originX + x * scaleX, py = outputHeight − (originY + y *
    // scaleY).
    void setProjection(float originX, float originY, float scaleX, float scaleY, float outputHeight);
    // Present the frame at endFrame (windows).
    void setPresentOnEnd(bool on) { _present = on; }
    // Output pixels (top-left origin) that drawing stays inside; the clear at beginFrame still covers
    // the whole output. Empty: no limit.
    void setDrawArea(const SDL_Rect& area) { _area = area; }

    void beginFrame(const Color4B& clear) override;
    void endFrame() override;
    void clear(const Color4B& color);
    void textureDestroyed(unsigned int name) override;

    SDL_Renderer* sdl() const { return _renderer; }
    uint64_t framesEnded() const { return _frames; }
    size_t uploadedTextureCount() const { return _textures.size(); }

protected:
    void submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                         const uint16_t* indices, size_t indexCount, const BlendFunc& blend) override;

private:
    struct Upload {
        SDL_Texture* texture;
        uint32_t version;
    };
    SDL_Texture* textureFor(const Texture2D* t);
    bool copyQuad(SDL_Texture* tex, const Texture2D* texture, const Vertex* q, SDL_BlendMode mode);

    SDL_Renderer* _renderer;
    bool _owns;
    bool _present = false;
    uint64_t _frames = 0;
    float _ox = 0, _oy = 0, _sx = 1, _sy = 1, _outH = 0;
    SDL_Rect _area{0, 0, 0, 0};
    std::unordered_map<unsigned int, Upload> _textures;
    std::vector<SDL_Vertex> _verts;
    std::vector<int> _indices;
};

// Starts SDL's subsystems once per process (video only when asked), safe to call often.
bool ensureSdlVideo();
void ensureSdlTimer();

} // namespace eng
