#include "engine/backend/WindowView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/backend/FrameRecorder.h"
#include "engine/backend/SdlRenderer.h"
#include "engine/backend/SoftRenderer.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/Event.h"
#include "engine/platform/TextInput.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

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

// Why a renderer that SDL calls accelerated still draws on the CPU (empty when it does not): SDL counts
// every OpenGL as accelerated, Mesa's and other CPU rasterisers too.
std::string cpuDrawing(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0) return "no renderer information";
    if (info.flags & SDL_RENDERER_SOFTWARE) return "SDL's software renderer";
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return "";
    // The renderer's context is current once it is made.
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    if (!name) return "";
    const std::string gl = reinterpret_cast<const char*>(name);
    for (const char* cpu :
         {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader", "Basic Render Driver"})
        if (gl.find(cpu) != std::string::npos) return "OpenGL on " + gl;
    return "";
}

// Whether the system shows a graphics device that OpenGL could draw on. Loading OpenGL only to learn
// that it draws on the CPU is not free: Mesa's libraries (LLVM among them, some 75 MB) stay resident
// for the life of the process. So where Linux shows no device at all (no DRM node, no NVIDIA or WSL
// device: Xvfb, containers) the rasteriser is taken without asking OpenGL.
bool graphicsDeviceInReach() {
#if defined(__linux__)
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* device : {"/dev/nvidiactl", "/dev/dxg"})
        if (fs::exists(device, ec)) return true;
    for (fs::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    return false;
#else
    return true;
#endif
}

// The engine's rasteriser drawing into a streaming texture over the window's design area; SDL's
// software renderer puts it on the window cleared to the frame's colour. Triangles are collected over
// the frame and drawn at its end, unless they are the last frame's again.
class WindowRaster final : public RecordingRenderer {
public:
    explicit WindowRaster(SDL_Renderer* sdl) : _sdl(sdl), _raster(nullptr, 0, 0, 0) {
        _raster.setThreads(SoftRenderer::defaultThreads());
    }
    ~WindowRaster() override {
        _frames.releaseHeld();
        if (_texture) SDL_DestroyTexture(_texture);
        SDL_DestroyRenderer(_sdl);
    }
    WindowRaster(const WindowRaster&) = delete;
    WindowRaster& operator=(const WindowRaster&) = delete;

    SDL_Renderer* sdl() const { return _sdl; }
    // `area`: the output pixels (top-left origin) the design area covers; the projection is that of
    // the whole output (design point → pixel, y up from the bottom row).
    void place(const SDL_Rect& area, int outputW, int outputH, float originX, float originY, float scaleX,
               float scaleY) {
        FrameList& next = _frames.next();
        next.area = area;
        next.outputW = outputW;
        next.outputH = outputH;
        next.originX = originX - static_cast<float>(area.x);
        next.originY = originY - static_cast<float>(outputH - area.y - area.h);
        next.scaleX = scaleX;
        next.scaleY = scaleY;
    }
    // The window lost what it showed (it was covered, say): the next frame is presented again.
    void presentAgain() { _stale = true; }
    uint64_t framesDrawn() const { return _drawn; }
    uint64_t framesPresented() const { return _presented; }

    void endFrame() override {
        if (_frames.still(_drawn > 0)) {
            if (_stale) present();
        } else {
            draw();
            present();
            _frames.keep();
        }
        // The pictures may go now; the last frame's list keeps only their names.
        _frames.releaseHeld();
    }

private:
    void draw() {
        ++_drawn;
        _picture = false;
        const SDL_Rect& area = _frames.next().area;
        void* pixels = nullptr;
        int pitch = 0;
        if (area.w <= 0 || area.h <= 0 || !makeTexture(area.w, area.h) ||
            SDL_LockTexture(_texture, nullptr, &pixels, &pitch) != 0)
            return;
        _raster.setTarget(static_cast<uint32_t*>(pixels), area.w, area.h, pitch);
        _frames.draw(_raster);
        _raster.setTarget(nullptr, 0, 0, 0);
        SDL_UnlockTexture(_texture);
        _picture = true;
    }

    void present() {
        // An unchanged frame is placed as the last one was, so the frame recorded serves either way.
        const FrameList& next = _frames.next();
        SDL_SetRenderDrawColor(_sdl, next.clear.r, next.clear.g, next.clear.b, 255);
        SDL_RenderClear(_sdl);
        if (_picture) SDL_RenderCopy(_sdl, _texture, nullptr, &next.area);
        SDL_RenderPresent(_sdl);
        _stale = false;
        ++_presented;
    }

    bool makeTexture(int w, int h) {
        if (_textureW == w && _textureH == h) return _texture != nullptr;
        if (_texture) SDL_DestroyTexture(_texture);
        _texture = SDL_CreateTexture(_sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        _textureW = w;
        _textureH = h;
        if (!_texture) {
            // Said once per size: the frames after it would only repeat it.
            log(Error, "WindowView", "no %d x %d frame texture: %s", w, h, SDL_GetError());
            return false;
        }
        SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_NONE);
        return true;
    }

    SDL_Renderer* _sdl;
    SoftRenderer _raster;
    SDL_Texture* _texture = nullptr;
    int _textureW = 0, _textureH = 0;
    bool _picture = false; // the texture holds the last frame drawn
    bool _stale = false;
    uint64_t _drawn = 0, _presented = 0;
};

} // namespace

struct WindowView::Impl {
    SDL_Window* window = nullptr;
    std::unique_ptr<SdlRenderer> renderer; // SDL's renderer draws
    std::unique_ptr<WindowRaster> raster;  // or the rasteriser does
    bool shouldClose = false;
    bool mouseDown = false;
    uint64_t nextFrame = 0;

    SDL_Renderer* sdl() const { return renderer ? renderer->sdl() : raster ? raster->sdl() : nullptr; }

    ~Impl() {
        renderer.reset();
        raster.reset();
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

WindowView* WindowView::create(const std::string& title, const Size& frameSize, bool resizable,
                               Drawing drawing) {
    if (!ensureSdlVideo()) return nullptr;
    ensureSdlTimer();
    auto* v = new WindowView();
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    v->_impl->window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(frameSize.width), static_cast<int>(frameSize.height), flags);
    if (v->_impl->window) ++s_windows;
    if (!v->_impl->window) {
        log(Error, "WindowView", "cannot open a window: %s", SDL_GetError());
        delete v;
        return nullptr;
    }
    SDL_Renderer* r = nullptr;
    if (drawing == Drawing::Automatic && !graphicsDeviceInReach()) {
        log(Info, "WindowView", "no graphics device; the engine's rasteriser draws");
        drawing = Drawing::Rasteriser;
    }
    if (drawing != Drawing::Rasteriser) {
        r = SDL_CreateRenderer(v->_impl->window, -1, SDL_RENDERER_ACCELERATED);
        if (r && drawing == Drawing::Automatic) {
            const std::string cpu = cpuDrawing(r);
            if (!cpu.empty()) {
                log(Info, "WindowView", "%s draws on the CPU; the engine's rasteriser draws instead",
                    cpu.c_str());
                SDL_DestroyRenderer(r);
                r = nullptr;
            }
        }
        if (!r && drawing == Drawing::SdlRenderer)
            r = SDL_CreateRenderer(v->_impl->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (r) {
        v->_impl->renderer = std::make_unique<SdlRenderer>(r, true);
        v->_impl->renderer->setPresentOnEnd(true);
    } else if (drawing != Drawing::SdlRenderer) {
        // The window's own pixels, not a texture of another (CPU) OpenGL renderer, take the frames.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        r = SDL_CreateRenderer(v->_impl->window, -1, SDL_RENDERER_SOFTWARE);
        if (r) v->_impl->raster = std::make_unique<WindowRaster>(r);
    }
    if (!r) {
        log(Error, "WindowView", "no renderer for the window: %s", SDL_GetError());
        delete v;
        return nullptr;
    }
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
            // Uncovered: the window system may have lost what the window showed.
            case SDL_WINDOWEVENT_EXPOSED:
                if (_impl->raster) _impl->raster->presentAgain();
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
        case SDL_MOUSEWHEEL: {
#if SDL_VERSION_ATLEAST(2, 0, 18)
            float notches = e.wheel.preciseY;
#else
            auto notches = static_cast<float>(e.wheel.y);
#endif
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            // The wheel acts where the pointer is, pressed or not.
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            if (notches != 0)
                d->mouseScrolled(windowToDesign(static_cast<float>(x), static_cast<float>(y)), notches);
            break;
        }
        case SDL_TEXTINPUT:
            input->insertText(e.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            SDL_Keycode k = e.key.keysym.sym;
            if (input->isActive() &&
                (k == SDLK_BACKSPACE || k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_TAB)) {
                if (down && k == SDLK_BACKSPACE) input->deleteBackward();
                if (down && k == SDLK_TAB) input->tabPressed();
                if (down && (k == SDLK_RETURN || k == SDLK_KP_ENTER) && !e.key.repeat) input->returnPressed();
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

WindowView::Drawing WindowView::drawing() const {
    return _impl->raster ? Drawing::Rasteriser : Drawing::SdlRenderer;
}

uint64_t WindowView::framesDrawn() const {
    if (_impl->raster) return _impl->raster->framesDrawn();
    return _impl->renderer ? _impl->renderer->framesEnded() : 0;
}

uint64_t WindowView::framesPresented() const {
    if (_impl->raster) return _impl->raster->framesPresented();
    return _impl->renderer ? _impl->renderer->framesEnded() : 0;
}

Renderer* WindowView::getRenderer() {
    SDL_Renderer* sdl = _impl->sdl();
    if (!sdl) return nullptr;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(sdl, &ow, &oh);
    // High-density screens have more pixels than window units.
    const float k = _frameSize.width > 0 ? static_cast<float>(ow) / _frameSize.width : 1;
    const float ox = _viewport.origin.x * k, oy = _viewport.origin.y * k;
    // The design area in output pixels, rows from the top, cut to the output.
    auto px = [](float v, int limit) { return std::clamp(static_cast<int>(std::lround(v)), 0, limit); };
    const int left = px(ox, ow), right = px(ox + _viewport.size.width * k, ow);
    const int top = px(static_cast<float>(oh) - oy - _viewport.size.height * k, oh);
    const int bottom = px(static_cast<float>(oh) - oy, oh);
    const SDL_Rect area{left, top, right - left, bottom - top};
    if (_impl->raster) {
        _impl->raster->place(area, ow, oh, ox, oy, _scaleX * k, _scaleY * k);
        return _impl->raster.get();
    }
    _impl->renderer->setProjection(ox, oy, _scaleX * k, _scaleY * k, static_cast<float>(oh));
    _impl->renderer->setDrawArea(area);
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
    SDL_Renderer* sdl = _impl->sdl();
    if (!sdl) return nullptr;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl, &w, &h);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    if (SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4) != 0) {
        log(Warn, "WindowView", "cannot read the window: %s", SDL_GetError());
        return nullptr;
    }
    Image* img = Image::create();
    img->initWithPixels(std::move(px), w, h);
    return img;
}

} // namespace eng
