/*
 * Draws the engine's triangle batches with an SDL_Renderer. For each batch, submitTriangles() gets
 * the uploaded texture, sends plain rectangles through copyQuad() and collects the remaining
 * indices for one SDL_RenderGeometry call. Uploads are cached by texture name and version, and the
 * observer callback drops them when a texture dies. Both drawing paths apply the same projection,
 * which turns y-up design points into y-down output pixels, so it must be set before anything is
 * submitted.
 */
#include "engine/backend/SdlRenderer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/base/Log.h"

namespace eng {

namespace {

// Only the listed pairs have their own mode; any other pair falls through to ordinary blending.
SDL_BlendMode toSdl(const BlendFunc& b) {
    if (b.src == BlendFactor::SRC_ALPHA && b.dst == BlendFactor::ONE) return SDL_BLENDMODE_ADD;
    if (b.src == BlendFactor::ONE && b.dst == BlendFactor::ONE) return SDL_BLENDMODE_ADD;
    if (b.src == BlendFactor::ONE && b.dst == BlendFactor::ZERO) return SDL_BLENDMODE_NONE;
    // Straight and premultiplied alpha both come out as ordinary blending here.
    return SDL_BLENDMODE_BLEND;
}

} // namespace

bool ensureSdlVideo() {
    // SDL counts subsystem starts, so checking first avoids adding a start with every call.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log(Error, "SDL", "cannot start video: %s", SDL_GetError());
        return false;
    }
    return true;
}

void ensureSdlTimer() {
    if (!SDL_WasInit(SDL_INIT_TIMER)) SDL_InitSubSystem(SDL_INIT_TIMER);
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, bool owns) : _renderer(renderer), _owns(owns) {
    Texture2D::addObserver(this);
    int w = 0, h = 0;
    // Gives the y flip a usable height before setProjection() is called; it stays 0 without a
    // renderer.
    if (_renderer) SDL_GetRendererOutputSize(_renderer, &w, &h);
    _outH = static_cast<float>(h);
}

SdlRenderer::~SdlRenderer() {
    // Unregistered first, so no callback can reach an object being torn down. Textures are
    // destroyed while their SDL_Renderer still exists, as destroying that frees its textures too.
    Texture2D::removeObserver(this);
    for (auto& [n, u] : _textures)
        SDL_DestroyTexture(u.texture);
    _textures.clear();
    if (_owns && _renderer) SDL_DestroyRenderer(_renderer);
}

void SdlRenderer::setProjection(float originX, float originY, float scaleX, float scaleY,
                                float outputHeight) {
    _ox = originX;
    _oy = originY;
    _sx = scaleX;
    _sy = scaleY;
    _outH = outputHeight;
}

void SdlRenderer::clear(const Color4B& c) {
    // Without blending the clear colour replaces the old pixels, alpha included.
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
    SDL_RenderClear(_renderer);
}

void SdlRenderer::beginFrame(const Color4B& color) {
    resetFrameCounters();
    clear(color);
    // A null rectangle switches clipping off, which also removes a limit left from an earlier
    // frame.
    SDL_RenderSetClipRect(_renderer, _area.w > 0 && _area.h > 0 ? &_area : nullptr);
}

void SdlRenderer::endFrame() {
    ++_frames;
    if (_present) {
        SDL_RenderPresent(_renderer);
    } else {
        // SDL queues draw commands; with no present to push them out, the flush makes the target's
        // pixels complete for whoever reads them.
        SDL_RenderFlush(_renderer);
    }
}

void SdlRenderer::textureDestroyed(unsigned int name) {
    auto it = _textures.find(name);
    if (it == _textures.end()) return;
    SDL_DestroyTexture(it->second.texture);
    _textures.erase(it);
}

// Returns the upload for this version, making or refreshing it if needed. The pointer belongs to
// the cache, and nullptr means the batch cannot be drawn.
SDL_Texture* SdlRenderer::textureFor(const Texture2D* t) {
    int w = t->getPixelsWide(), h = t->getPixelsHigh();
    if (w <= 0 || h <= 0) return nullptr;
    auto it = _textures.find(t->getName());
    if (it != _textures.end() && it->second.version == t->getVersion()) return it->second.texture;
    // A picture whose pixels went is decoded again from its file here.
    const std::vector<uint8_t>& pixels = t->getPixels();
    // The conversion below reads 4 bytes for each pixel, so a 64 x 32 texture needs 8192 bytes; a
    // shorter buffer would be read past its end.
    if (pixels.size() < static_cast<size_t>(w) * h * 4) return nullptr;
    SDL_Texture* tex = nullptr;
    if (it != _textures.end()) {
        int qw = 0, qh = 0;
        SDL_QueryTexture(it->second.texture, nullptr, nullptr, &qw, &qh);
        // A changed picture of the same size reuses its SDL texture. For another size the old one
        // is destroyed, and the iterator must not be used after the erase.
        if (qw == w && qh == h) {
            tex = it->second.texture;
        } else {
            SDL_DestroyTexture(it->second.texture);
            _textures.erase(it);
        }
    }
    if (!tex) {
        // ARGB8888 is the layout the software blitters are fastest with.
        tex = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!tex) {
            log(Warn, "SDL", "cannot make a %dx%d texture: %s", w, h, SDL_GetError());
            return nullptr;
        }
    }
    std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4);
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4, SDL_PIXELFORMAT_ARGB8888,
                      argb.data(), w * 4);
    const bool uploaded = SDL_UpdateTexture(tex, nullptr, argb.data(), w * 4) == 0;
    SDL_SetTextureScaleMode(tex, t->isSmooth() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    _textures[t->getName()] = Upload{tex, t->getVersion()};
    // The upload is what this renderer draws from now.
    if (uploaded) t->releasePixels();
    return tex;
}

// An axis-aligned quad whose texture coordinates are an axis-aligned rectangle too (most sprites, UI,
// text) goes through SDL's rectangle copy: exact texel for pixel, and much faster in software than
// the triangle rasteriser, which also stretches by a texel.
bool SdlRenderer::copyQuad(SDL_Texture* tex, const Texture2D* texture, const Vertex* q, SDL_BlendMode mode) {
    // A copy has one tint for the whole rectangle, so quads with a colour gradient are refused.
    const Color4B& c = q[0].color;
    for (int i = 1; i < 4; ++i)
        if (!(q[i].color == c)) return false;
    float px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        px[i] = _ox + q[i].pos.x * _sx;
        // Flips y: with output height 600, origin 0 and scale 2, a point at y = 100 lands on row
        // 400.
        py[i] = _outH - (_oy + q[i].pos.y * _sy);
    }
    float minX = std::min({px[0], px[1], px[2], px[3]}), maxX = std::max({px[0], px[1], px[2], px[3]});
    float minY = std::min({py[0], py[1], py[2], py[3]}), maxY = std::max({py[0], py[1], py[2], py[3]});
    const float eps = 0.01f;
    auto near = [eps](float a, float b) { return std::fabs(a - b) <= eps; };
    // Every corner must lie on an outer edge in both x and y, within a hundredth of a pixel; a
    // rotated or skewed quad fails here.
    for (int i = 0; i < 4; ++i)
        if (!(near(px[i], minX) || near(px[i], maxX)) || !(near(py[i], minY) || near(py[i], maxY)))
            return false;
    if (maxX - minX < eps || maxY - minY < eps) return true; // nothing to draw
    // Texture coordinates must follow x and y separately (no quarter turn).
    float uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
    bool seenL = false, seenR = false, seenT = false, seenB = false;
    for (int i = 0; i < 4; ++i) {
        bool left = near(px[i], minX), top = near(py[i], minY);
        float& u = left ? uLeft : uRight;
        bool& su = left ? seenL : seenR;
        // The first corner on a side sets its coordinate and the second must agree. A quarter turn
        // makes u differ along the left edge, so it is refused.
        if (su && std::fabs(u - q[i].uv.x) > 1e-5f) return false;
        u = q[i].uv.x;
        su = true;
        float& v = top ? vTop : vBottom;
        bool& sv = top ? seenT : seenB;
        if (sv && std::fabs(v - q[i].uv.y) > 1e-5f) return false;
        v = q[i].uv.y;
        sv = true;
    }
    SDL_FRect dst{minX, minY, maxX - minX, maxY - minY};
    if (!tex) {
        SDL_SetRenderDrawBlendMode(_renderer, mode);
        SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(_renderer, &dst);
        return true;
    }
    int flip = SDL_FLIP_NONE;
    // Source rectangles need a positive size, so a mirrored quad has its coordinates swapped and
    // the mirroring moved into the flip flag.
    if (uLeft > uRight) {
        std::swap(uLeft, uRight);
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (vTop > vBottom) {
        std::swap(vTop, vBottom);
        flip |= SDL_FLIP_VERTICAL;
    }
    float tw = static_cast<float>(texture->getPixelsWide()),
          th = static_cast<float>(texture->getPixelsHigh());
    // Whole texels are needed: u from 0.25 to 0.5 on a texture 128 wide gives 32 to 64, a source
    // 32 wide. A range that rounds to nothing goes back to the triangle path.
    int sx0 = static_cast<int>(std::lround(uLeft * tw)), sx1 = static_cast<int>(std::lround(uRight * tw));
    int sy0 = static_cast<int>(std::lround(vTop * th)), sy1 = static_cast<int>(std::lround(vBottom * th));
    if (sx1 <= sx0 || sy1 <= sy0) return false;
    SDL_Rect src{sx0, sy0, sx1 - sx0, sy1 - sy0};
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    if (flip == SDL_FLIP_NONE) {
        SDL_RenderCopyF(_renderer, tex, &src, &dst);
    } else {
        SDL_RenderCopyExF(_renderer, tex, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    }
    return true;
}

void SdlRenderer::submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                  const uint16_t* indices, size_t indexCount, const BlendFunc& blend) {
    SDL_Texture* tex = nullptr;
    if (texture) {
        tex = textureFor(texture);
        // Skipped, because going on with a null texture would paint a solid shape instead of the
        // picture.
        if (!tex) return;
    }
    SDL_BlendMode mode = toSdl(blend);
    if (tex) {
        SDL_SetTextureBlendMode(tex, mode);
    }
    _indices.clear();
    for (size_t i = 0; i < indexCount;) {
        // Quads come as (b, b+1, b+2, b, b+2, b+3).
        if (i + 6 <= indexCount) {
            uint16_t b = indices[i];
            // The sums are made in int, so b = 65535 cannot wrap round to vertex 0 and match. The
            // last test keeps b + 3 inside the vertex array before four vertices are read.
            if (indices[i + 1] == b + 1 && indices[i + 2] == b + 2 && indices[i + 3] == b &&
                indices[i + 4] == b + 2 && indices[i + 5] == b + 3 && b + 3u < vertexCount) {
                Vertex q[4] = {vertices[b], vertices[b + 1], vertices[b + 2], vertices[b + 3]};
                if (copyQuad(tex, texture, q, mode)) {
                    i += 6;
                    continue;
                }
            }
        }
        _indices.push_back(indices[i]);
        ++i;
    }
    if (_indices.empty()) return;
    if (tex) {
        // copyQuad() may have left its tint on the texture, while here the colours come with the
        // vertices.
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
    } else {
        SDL_SetRenderDrawBlendMode(_renderer, mode);
    }
    // The whole vertex array is converted, even vertices used only by copied quads, so the
    // collected indices stay valid without renumbering.
    _verts.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        const Vertex& v = vertices[i];
        _verts[i].position.x = _ox + v.pos.x * _sx;
        _verts[i].position.y = _outH - (_oy + v.pos.y * _sy);
        _verts[i].color = SDL_Color{v.color.r, v.color.g, v.color.b, v.color.a};
        _verts[i].tex_coord.x = v.uv.x;
        _verts[i].tex_coord.y = v.uv.y;
    }
    SDL_RenderGeometry(_renderer, tex, _verts.data(), static_cast<int>(vertexCount), _indices.data(),
                       static_cast<int>(_indices.size()));
}

} // namespace eng
