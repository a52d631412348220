#include "engine/backend/OffscreenView.h"

#include "engine/backend/FrameRecorder.h"
#include "engine/backend/SoftRenderer.h"
#include "engine/base/Log.h"
#include "engine/renderer/Image.h"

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
    std::vector<uint32_t> surface; // 0xAARRGGBB words, rows top first
    int width = 0, height = 0;
    std::unique_ptr<SoftRenderer> renderer;
    std::unique_ptr<StillFrames> frames; // a new one for a new surface, which holds no frame yet
    ~Impl() { release(); }
    void release() {
        frames.reset();
        renderer.reset();
        surface.clear();
        width = height = 0;
    }
    void make(int w, int h) {
        release();
        surface.assign(static_cast<size_t>(w) * h, 0);
        width = w;
        height = h;
        renderer = std::make_unique<SoftRenderer>(surface.data(), w, h, w * 4);
        renderer->setThreads(SoftRenderer::defaultThreads());
        frames = std::make_unique<StillFrames>(*renderer);
    }
};

OffscreenView::OffscreenView() : _impl(std::make_unique<Impl>()) {}
OffscreenView::~OffscreenView() = default;

// Setting the frame size is what builds the surface, so a missing renderer afterwards means
// failure, including for a size below one pixel. On success the view is autoreleased, so the
// caller must retain it to keep it.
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
    if (_impl->renderer && _impl->width == w && _impl->height == h) return;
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

const uint32_t* OffscreenView::pixels() {
    if (!_impl->renderer) return nullptr;
    _impl->renderer->flush();
    return _impl->surface.data();
}

Image* OffscreenView::captureImage() {
    const uint32_t* words = pixels();
    if (!words) return nullptr;
    Image* img = Image::create();
    img->initWithPixels(SoftRenderer::toRGBA(words, _impl->surface.size()), _impl->width, _impl->height);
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
