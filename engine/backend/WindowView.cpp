#include "engine/backend/WindowView.h"

#include <cstdlib>

#include "engine/renderer/Image.h"

namespace eng {

struct WindowView::Impl {};

WindowView::WindowView() : _impl(std::make_unique<Impl>()) {}
WindowView::~WindowView() = default;
bool WindowView::isDisplayAvailable() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}
WindowView* WindowView::create(const std::string& title, const Size& frameSize, bool resizable) {
    (void)title, (void)frameSize, (void)resizable;
    return nullptr;
}
void WindowView::setFrameSize(float width, float height) {
    GLView::setFrameSize(width, height);
}
bool WindowView::windowShouldClose() {
    return true;
}
void WindowView::pollEvents() {}
void WindowView::swapBuffers() {}
Renderer* WindowView::getRenderer() {
    return nullptr;
}
void WindowView::setIMEKeyboardState(bool open) {
    (void)open;
}
void WindowView::end() {}
Image* WindowView::captureImage() {
    return nullptr;
}

} // namespace eng
