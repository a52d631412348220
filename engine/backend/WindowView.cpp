#include "engine/backend/WindowView.h"

#include <cstdlib>

#include "engine/backend/SdlRenderer.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/Event.h"
#include "engine/platform/TextInput.h"
#include "engine/renderer/Image.h"

namespace eng {

namespace {

using Key = EventKeyboard::KeyCode;

int s_windows = 0; // open windows (main thread)

Key mapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::KEY_A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::KEY_0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::KEY_F1) + (k - SDLK_F1));
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::KEY_ENTER;
    case SDLK_TAB:
        return Key::KEY_TAB;
    case SDLK_SPACE:
        return Key::KEY_SPACE;
    case SDLK_MENU:
        return Key::KEY_MENU;
    case SDLK_LEFT:
        return Key::KEY_LEFT_ARROW;
    case SDLK_RIGHT:
        return Key::KEY_RIGHT_ARROW;
    case SDLK_UP:
        return Key::KEY_UP_ARROW;
    case SDLK_DOWN:
        return Key::KEY_DOWN_ARROW;
    case SDLK_DELETE:
        return Key::KEY_DELETE;
    case SDLK_HOME:
        return Key::KEY_HOME;
    case SDLK_END:
        return Key::KEY_END;
    default:
        return Key::KEY_NONE;
    }
}

} // namespace

struct WindowView::Impl {
    SDL_Window* window = nullptr;
    std::unique_ptr<SdlRenderer> renderer;
    bool shouldClose = false;
    bool mouseDown = false;
    uint64_t nextFrame = 0;

    ~Impl() {
        renderer.reset();
        if (window) {
            SDL_DestroyWindow(window);
            // The last window gone: let the video driver go too (it is started again on demand).
            if (--s_windows == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
};

WindowView::WindowView() : _impl(std::make_unique<Impl>()) {}
WindowView::~WindowView() = default;

bool WindowView::isDisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

WindowView* WindowView::create(const std::string& title, const Size& frameSize, bool resizable) {
    if (!ensureSdlVideo()) return nullptr;
    ensureSdlTimer();
    auto* v = new WindowView();
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    v->_impl->window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(frameSize.width), static_cast<int>(frameSize.height), flags);
    if (v->_impl->window) ++s_windows;
    if (!v->_impl->window) {
        log("WindowView: cannot open a window: %s", SDL_GetError());
        delete v;
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateRenderer(v->_impl->window, -1, SDL_RENDERER_ACCELERATED);
    if (!r) r = SDL_CreateRenderer(v->_impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        log("WindowView: no renderer for the window: %s", SDL_GetError());
        delete v;
        return nullptr;
    }
    v->_impl->renderer = std::make_unique<SdlRenderer>(r, true);
    v->_impl->renderer->setPresentOnEnd(true);
    // Text input is opened by edit boxes only (it shows an input method window).
    SDL_StopTextInput();
    v->_title = title;
    int w = 0, h = 0;
    SDL_GetWindowSize(v->_impl->window, &w, &h);
    v->GLView::setFrameSize(static_cast<float>(w), static_cast<float>(h));
    v->setDesignResolutionSize(frameSize.width, frameSize.height, ResolutionPolicy::NO_BORDER);
    v->autorelease();
    return v;
}

void WindowView::setFrameSize(float width, float height) {
    GLView::setFrameSize(width, height);
    if (_impl->window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(_impl->window, &w, &h);
        if (w != static_cast<int>(width) || h != static_cast<int>(height))
            SDL_SetWindowSize(_impl->window, static_cast<int>(width), static_cast<int>(height));
    }
}

bool WindowView::windowShouldClose() {
    return _impl->shouldClose;
}

void WindowView::pollEvents() {
    Director* d = Director::getInstance();
    TextInput* input = TextInput::getInstance();
    // Where the window ends up after this batch of events: a window being made hides and shows
    // itself a few times, and a restore comes with a show and the focus; only a change of the final
    // state is reported (and the view reports each change once).
    int background = -1;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            _impl->shouldClose = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (e.window.data1 > 0 && e.window.data2 > 0)
                    GLView::setFrameSize(static_cast<float>(e.window.data1),
                                         static_cast<float>(e.window.data2));
                break;
            // A minimised or hidden window is the desktop's background; any sign of it being back
            // ends that.
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                background = 1;
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                background = 0;
                break;
            default:
                break;
            }
            break;
        // Platforms with an application life cycle of their own (SDL on phones) say so directly.
        case SDL_APP_WILLENTERBACKGROUND:
            background = 1;
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            background = 0;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                _impl->mouseDown = true;
                d->touchBegan(0,
                              windowToDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            }
            break;
        case SDL_MOUSEMOTION:
            if (_impl->mouseDown)
                d->touchMoved(0,
                              windowToDesign(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && _impl->mouseDown) {
                _impl->mouseDown = false;
                d->touchEnded(0,
                              windowToDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            }
            break;
        case SDL_TEXTINPUT:
            input->insertText(e.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            SDL_Keycode k = e.key.keysym.sym;
            if (input->isActive() && (k == SDLK_BACKSPACE || k == SDLK_RETURN || k == SDLK_KP_ENTER)) {
                if (down && k == SDLK_BACKSPACE) input->deleteBackward();
                if (down && k != SDLK_BACKSPACE && !e.key.repeat) input->returnPressed();
                break;
            }
            if (e.key.repeat) break;
            Key key =
                (k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK) ? Key::KEY_BACK : mapKey(k);
            if (key == Key::KEY_NONE) break;
            if (down) {
                d->keyPressed(key);
            } else {
                d->keyReleased(key);
            }
            break;
        }
        default:
            break;
        }
    }
    if (background >= 0) notifyBackground(background == 1);
}

void WindowView::swapBuffers() {
    // The frame was presented at endFrame; here the loop waits for the next frame's turn.
    double interval = Director::getInstance()->getAnimationInterval();
    uint64_t freq = SDL_GetPerformanceFrequency();
    auto step = static_cast<uint64_t>(interval * static_cast<double>(freq));
    uint64_t now = SDL_GetPerformanceCounter();
    if (_impl->nextFrame == 0 || now > _impl->nextFrame + step * 4) _impl->nextFrame = now;
    _impl->nextFrame += step;
    while ((now = SDL_GetPerformanceCounter()) < _impl->nextFrame) {
        uint64_t left = (_impl->nextFrame - now) * 1000 / freq;
        SDL_Delay(left > 1 ? static_cast<Uint32>(left - 1) : 0);
    }
}

Renderer* WindowView::getRenderer() {
    if (!_impl->renderer) return nullptr;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(_impl->renderer->sdl(), &ow, &oh);
    // High-density screens have more pixels than window units.
    float k = _frameSize.width > 0 ? static_cast<float>(ow) / _frameSize.width : 1;
    _impl->renderer->setProjection(_viewport.origin.x * k, _viewport.origin.y * k, _scaleX * k, _scaleY * k,
                                   static_cast<float>(oh));
    return _impl->renderer.get();
}

void WindowView::setIMEKeyboardState(bool open) {
    if (open) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void WindowView::end() {
    _impl->shouldClose = true;
}

Image* WindowView::captureImage() {
    if (!_impl->renderer) return nullptr;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_impl->renderer->sdl(), &w, &h);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    if (SDL_RenderReadPixels(_impl->renderer->sdl(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4) !=
        0) {
        log("WindowView: cannot read the window: %s", SDL_GetError());
        return nullptr;
    }
    Image* img = Image::create();
    img->initWithPixels(std::move(px), w, h);
    return img;
}

} // namespace eng
