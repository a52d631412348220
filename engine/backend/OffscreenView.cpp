#include "engine/backend/OffscreenView.h"

#include "engine/renderer/Image.h"

namespace eng {

struct OffscreenView::Impl {};

OffscreenView::OffscreenView() : _impl(std::make_unique<Impl>()) {}
OffscreenView::~OffscreenView() = default;
OffscreenView* OffscreenView::create(const std::string& title, const Size& frameSize) {
    auto* v = new OffscreenView();
    v->_title = title;
    v->setFrameSize(frameSize.width, frameSize.height);
    v->autorelease();
    return v;
}
void OffscreenView::setFrameSize(float width, float height) {
    GLView::setFrameSize(width, height);
}
Renderer* OffscreenView::getRenderer() {
    return nullptr;
}
Image* OffscreenView::captureImage() {
    return nullptr;
}
bool OffscreenView::saveScreenshot(const std::string& path) {
    (void)path;
    return false;
}

} // namespace eng
