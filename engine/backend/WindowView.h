// A desktop window (SDL2). The mouse is touch 0; Esc and Backspace are the back key (reported on
// release); resizing keeps the design-resolution policy (with show-all, the window outside the design
// area is black and nothing is drawn there); closing the window ends the loop; text input goes to the
// TextInput delegate; minimising or hiding the window is the application's background
// (GLView::setBackgroundHandler), restoring it the foreground.
//
// A graphics processor draws through SDL's renderer. Without one (no graphics device on Linux, which
// spares loading OpenGL at all; no accelerated renderer; or an OpenGL that is itself a CPU rasteriser,
// as on a virtual display) the engine's own banded rasteriser
// draws each frame into a streaming texture that SDL's software renderer puts on the window: far
// cheaper than feeding triangles to a software OpenGL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/GLView.h"

namespace eng {

class Image;

class WindowView : public GLView {
public:
    // True when a display is reachable ($DISPLAY or $WAYLAND_DISPLAY, or an SDL video driver set).
    static bool isDisplayAvailable();
    enum class Drawing {
        Automatic,   // SDL's renderer on a graphics processor, else the rasteriser
        SdlRenderer, // SDL's renderer whatever it runs on
        Rasteriser,  // the engine's rasteriser
    };
    // nullptr (with a log line) when no window can be opened.
    static WindowView* create(const std::string& title, const Size& frameSize, bool resizable = true,
                              Drawing drawing = Drawing::Automatic);
    // How this window draws: SdlRenderer or Rasteriser.
    Drawing drawing() const;
    // Frames drawn and put on the window so far. The rasteriser neither draws nor presents a frame
    // that is the last one again (a still screen); it presents it when the window was uncovered.
    uint64_t framesDrawn() const;
    uint64_t framesPresented() const;
    ~WindowView() override;

    void setFrameSize(float width, float height) override;
    bool windowShouldClose() override;
    void pollEvents() override;
    // Waits out the rest of the frame interval (60 fps by default).
    void swapBuffers() override;
    Renderer* getRenderer() override;
    void setIMEKeyboardState(bool open) override;
    void end() override;

    Image* captureImage() override;

private:
    WindowView();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace eng
