#include "engine/backend/OffscreenView.h"

#include <SDL.h>

#include "engine/backend/FrameRecorder.h"
#include "engine/backend/SoftRenderer.h"
#include "engine/base/Log.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/SdlSurfaces.h"

namespace eng {

namespace {

// Records each frame and has the rasteriser draw it into the surface at its end, unless it is the
// last one drawn again: the surface holds that frame's pixels already (the rasteriser depends on
// nothing else), so a still screen costs no drawing and its screenshots are the same.
class StillFrames final : public RecordingRenderer {
public:
    explicit StillFrames(SoftRenderer& raster) : _raster(raster) {}
    void place(float originX, float originY, float scaleX, float scaleY) {
        FrameList& next = _frames.next();
        next.originX = originX;
        next.originY = originY;
        next.scaleX = scaleX;
        next.scaleY = scaleY;
    }
    uint64_t framesDrawn() const { return _drawn; }

    void endFrame() override {
        if (!_frames.still(_drawn > 0)) {
            _frames.draw(_raster);
            _frames.keep();
            ++_drawn;
        }
        _frames.releaseHeld();
    }

private:
    SoftRenderer& _raster;
    uint64_t _drawn = 0;
};

} // namespace

struct OffscreenView::Impl {
    SDL_Surface* surface = nullptr;
    std::unique_ptr<SoftRenderer> renderer;
    std::unique_ptr<StillFrames> frames; // a new one for a new surface, which holds no frame yet
    ~Impl() { release(); }
    void release() {
        frames.reset();
        renderer.reset();
        std::lock_guard<std::mutex> lock(sdlSurfaceMutex());
        if (surface) SDL_FreeSurface(surface);
        surface = nullptr;
    }
    bool make(int w, int h) {
        release();
        {
            std::lock_guard<std::mutex> lock(sdlSurfaceMutex());
            surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        }
        if (!surface) {
            log(Error, "OffscreenView", "no %d x %d surface: %s", w, h, SDL_GetError());
            return false;
        }
        renderer =
            std::make_unique<SoftRenderer>(static_cast<uint32_t*>(surface->pixels), w, h, surface->pitch);
        renderer->setThreads(SoftRenderer::defaultThreads());
        frames = std::make_unique<StillFrames>(*renderer);
        return true;
    }
};

OffscreenView::OffscreenView() : _impl(std::make_unique<Impl>()) {}
OffscreenView::~OffscreenView() = default;

OffscreenView* OffscreenView::create(const std::string& title, const Size& frameSize) {
    auto* v = new OffscreenView();
    v->_title = title;
    v->setFrameSize(frameSize.width, frameSize.height);
    if (!v->_impl->renderer) {
        delete v;
        return nullptr;
    }
    v->setDesignResolutionSize(frameSize.width, frameSize.height, ResolutionPolicy::NO_BORDER);
    v->autorelease();
    return v;
}

void OffscreenView::setFrameSize(float width, float height) {
    GLView::setFrameSize(width, height);
    int w = static_cast<int>(width), h = static_cast<int>(height);
    if (w <= 0 || h <= 0) return;
    if (_impl->surface && _impl->surface->w == w && _impl->surface->h == h) return;
    _impl->make(w, h);
}

Renderer* OffscreenView::getRenderer() {
    if (!_impl->frames) return nullptr;
    // The design resolution may have changed since the last frame.
    _impl->frames->place(_viewport.origin.x, _viewport.origin.y, _scaleX, _scaleY);
    return _impl->frames.get();
}

SoftRenderer* OffscreenView::rasteriser() {
    return _impl->renderer.get();
}

uint64_t OffscreenView::framesDrawn() const {
    return _impl->frames ? _impl->frames->framesDrawn() : 0;
}

Image* OffscreenView::captureImage() {
    if (!_impl->surface) return nullptr;
    if (_impl->renderer) _impl->renderer->flush();
    SDL_Surface* s = _impl->surface;
    std::vector<uint8_t> px(static_cast<size_t>(s->w) * s->h * 4);
    SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGBA32, px.data(),
                      s->w * 4);
    Image* img = Image::create();
    img->initWithPixels(std::move(px), s->w, s->h);
    return img;
}

bool OffscreenView::saveScreenshot(const std::string& path) {
    Image* img = captureImage();
    if (!img) {
        log(Warn, "OffscreenView", "nothing drawn to save to \"%s\"", path.c_str());
        return false;
    }
    return img->saveToFile(path);
}

} // namespace eng
