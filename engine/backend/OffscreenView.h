// A view with no window: it draws each frame with our software rasteriser (on a few threads) into a
// memory surface of the frame size, so screenshots work with no display at all. As in the window, a
// frame that is the last one again (a still screen) is not drawn: the surface holds its pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/GLView.h"

namespace eng {

class Image;
class SoftRenderer;

class OffscreenView : public GLView {
public:
    // nullptr (with a log line) if the surface cannot be made.
    static OffscreenView* create(const std::string& title, const Size& frameSize);
    ~OffscreenView() override;

    void setFrameSize(float width, float height) override;
    Renderer* getRenderer() override;
    // What draws into the surface (its thread count and kernels can be set).
    SoftRenderer* rasteriser();
    // Frames drawn into the surface so far (not the still ones).
    uint64_t framesDrawn() const;

    // The surface's 0xAARRGGBB words, rows top first, with every queued triangle drawn; null when
    // there is no surface.
    const uint32_t* pixels();

    Image* captureImage() override;
    bool saveScreenshot(const std::string& path);

protected:
    OffscreenView();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace eng
