// A view with no window: it draws every frame with our software rasteriser (on a few threads) into a
// memory surface of the frame size, so screenshots work with no display at all.
#pragma once

#include <memory>
#include <string>

#include "engine/platform/GLView.h"

namespace eng {

class Image;

class OffscreenView : public GLView {
public:
    // nullptr (with a log line) if the surface cannot be made.
    static OffscreenView* create(const std::string& title, const Size& frameSize);
    ~OffscreenView() override;

    void setFrameSize(float width, float height) override;
    Renderer* getRenderer() override;

    Image* captureImage() override;
    bool saveScreenshot(const std::string& path);

private:
    OffscreenView();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace eng
