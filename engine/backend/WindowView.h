// A desktop window (SDL2, SDL_Renderer). The mouse is touch 0; Esc and Backspace are the back key
// (reported on release); resizing keeps the design-resolution policy; closing the window ends the
// loop; text input goes to the TextInput delegate; minimising or hiding the window is the
// application's background (GLView::setBackgroundHandler), restoring it the foreground.
#pragma once

#include <memory>
#include <string>

#include "engine/platform/GLView.h"

namespace eng {

class Image;

class WindowView : public GLView {
public:
    // True when a display is reachable ($DISPLAY or $WAYLAND_DISPLAY, or an SDL video driver set).
    static bool isDisplayAvailable();
    // nullptr (with a log line) when no window can be opened.
    static WindowView* create(const std::string& title, const Size& frameSize, bool resizable = true);
    ~WindowView() override;

    void setFrameSize(float width, float height) override;
    bool windowShouldClose() override;
    void pollEvents() override;
    // Waits out the rest of the frame interval (60 fps by default).
    void swapBuffers() override;
    Renderer* getRenderer() override;
    void setIMEKeyboardState(bool open) override;
    void end() override;

    // The last frame drawn, rows top first (autoreleased).
    Image* captureImage();

private:
    WindowView();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace eng
