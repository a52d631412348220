// The drawing surface and the design resolution. The frame size is the window in pixels; screens are
// laid out in design points. Backends derive from it to own a real window.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Image;
class Renderer;

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL, FIXED_HEIGHT, FIXED_WIDTH };

struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
};

class GLView : public Ref {
public:
    // A surface with no window: the null backend and tests.
    static GLView* create(const std::string& title, const Size& frameSize);

    virtual void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return _frameSize; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // The part of the design space that is on screen.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // Where the design rectangle lands in the window, in pixels (may overflow the window).
    Rect getViewportRect() const { return _viewport; }
    // A window pixel (y downwards, origin top left) to a design point (y upwards).
    Vec2 windowToDesign(float px, float py) const;
    const std::string& getTitle() const { return _title; }

    // Backend hooks. The null surface has no window: it never asks to close.
    virtual bool windowShouldClose() { return false; }
    virtual void pollEvents() {}
    virtual void swapBuffers() {}
    virtual Renderer* getRenderer() { return nullptr; }
    virtual void setIMEKeyboardState(bool open) { (void)open; }
    virtual bool isOpenGLReady() const { return true; }
    virtual void end() {}
    // The last frame drawn, rows top first (autoreleased); null for a surface that draws nothing.
    virtual Image* captureImage() { return nullptr; }

    // The application goes to the background (true: minimised, hidden) or comes back (false). Window
    // backends report it; the application's life cycle listens. Repeated reports of the same state are
    // passed on once.
    void setBackgroundHandler(std::function<void(bool background)> handler) {
        _backgroundHandler = std::move(handler);
    }
    void notifyBackground(bool background) {
        if (background == _inBackground) return;
        _inBackground = background;
        if (_backgroundHandler) _backgroundHandler(background);
    }
    bool isInBackground() const { return _inBackground; }

    static void setGLContextAttrs(const GLContextAttrs& a) { s_attrs = a; }
    static const GLContextAttrs& getGLContextAttrs() { return s_attrs; }

protected:
    GLView() = default;
    void updateDesignResolution();

    std::string _title;
    Size _frameSize{1152, 648};
    Size _designSize{1152, 648};
    ResolutionPolicy _policy = ResolutionPolicy::NO_BORDER;
    float _scaleX = 1, _scaleY = 1;
    Rect _viewport;
    std::function<void(bool)> _backgroundHandler;
    bool _inBackground = false;
    static GLContextAttrs s_attrs;
};

} // namespace eng
