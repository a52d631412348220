#include "engine/web/WebView.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "engine/2d/Node.h"
#include "engine/backend/SoftRenderer.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/TextInput.h"

// The words are 0xAARRGGBB; the canvas wants R, G, B, A bytes: swapped in place in a copy that the
// page keeps between frames.
// clang-format off
EM_JS(void, web_view_present, (const uint32_t* words, int width, int height), {
    const canvas = Module['canvas'];
    if (!canvas) return;
    if (canvas.width != width || canvas.height != height) {
        canvas.width = width;
        canvas.height = height;
    }
    const ctx = canvas.getContext('2d');
    if (!Module.fishFrame || Module.fishFrame.width != width || Module.fishFrame.height != height)
        Module.fishFrame = ctx.createImageData(width, height);
    const out = new Uint32Array(Module.fishFrame.data.buffer);
    const src = HEAPU32.subarray(words >> 2, (words >> 2) + width * height);
    for (let i = 0; i < src.length; ++i) {
        const p = src[i];
        out[i] = (p & 0xFF00FF00) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16);
    }
    ctx.putImageData(Module.fishFrame, 0, 0);
    if (window.fishPage && !window.fishPage.firstFrame) window.fishPage.firstFrame = performance.now();
});
EM_JS(void, web_view_text_input, (int open, float left, float top, float width, float height), {
    if (Module.fishTextInput) Module.fishTextInput(!!open, left, top, width, height);
});
// clang-format on

namespace eng {

namespace {
WebView* s_current = nullptr;
} // namespace

WebView* WebView::create(const std::string& title, const Size& frameSize) {
    auto* v = new WebView();
    v->_title = title;
    v->setFrameSize(frameSize.width, frameSize.height);
    if (!v->rasteriser()) {
        log(Error, "WebView", "no %.0f x %.0f surface", frameSize.width, frameSize.height);
        delete v;
        return nullptr;
    }
    v->setDesignResolutionSize(frameSize.width, frameSize.height, ResolutionPolicy::NO_BORDER);
    v->autorelease();
    s_current = v;
    return v;
}

WebView* WebView::current() {
    return s_current;
}

WebView::~WebView() {
    if (s_current == this) s_current = nullptr;
}

void WebView::swapBuffers() {
    if (framesDrawn() == _lastDrawn) return; // a still frame: the canvas holds it
    _lastDrawn = framesDrawn();
    const uint32_t* words = pixels();
    if (!words) return;
    web_view_present(words, static_cast<int>(getFrameSize().width), static_cast<int>(getFrameSize().height));
    ++_presented;
}

void WebView::setIMEKeyboardState(bool open) {
    // Where the edit box is, in canvas pixels: the page lays its input element beside it.
    Rect box;
    if (const auto* node = dynamic_cast<const Node*>(TextInput::getInstance()->getDelegate())) {
        const Size& size = node->getContentSize();
        const Vec2 a = node->convertToWorldSpace(Vec2()),
                   b = node->convertToWorldSpace(Vec2(size.width, size.height));
        const float left = _viewport.origin.x + std::min(a.x, b.x) * _scaleX;
        const float top = _frameSize.height - (_viewport.origin.y + std::max(a.y, b.y) * _scaleY);
        box = Rect(left, top, std::abs(b.x - a.x) * _scaleX, std::abs(b.y - a.y) * _scaleY);
    }
    web_view_text_input(open, box.origin.x, box.origin.y, box.size.width, box.size.height);
}

} // namespace eng

// ---- the page's input, called from web/shell.html ----

extern "C" {

// phase 0 began, 1 moved, 2 ended, 3 cancelled; x, y in canvas pixels from the top left.
EMSCRIPTEN_KEEPALIVE void fish_touch(int phase, float x, float y) {
    eng::WebView* v = eng::WebView::current();
    if (!v) return;
    eng::Director* d = eng::Director::getInstance();
    const eng::Vec2 p = v->windowToDesign(x, y);
    switch (phase) {
    case 0:
        d->touchBegan(0, p);
        break;
    case 1:
        d->touchMoved(0, p);
        break;
    case 2:
        d->touchEnded(0, p);
        break;
    default:
        d->touchCancelled(0, p);
        break;
    }
}

// The phone's back key (Esc, or Backspace outside a text box), reported on release.
EMSCRIPTEN_KEEPALIVE void fish_back_key(int down) {
    eng::Director* d = eng::Director::getInstance();
    if (down)
        d->keyPressed(eng::EventKeyboard::KeyCode::KEY_BACK);
    else
        d->keyReleased(eng::EventKeyboard::KeyCode::KEY_BACK);
}

// Committed text of the input element (one character or a composed phrase).
EMSCRIPTEN_KEEPALIVE void fish_text_insert(const char* utf8) {
    eng::TextInput::getInstance()->insertText(utf8 ? utf8 : "");
}

EMSCRIPTEN_KEEPALIVE void fish_text_delete() {
    eng::TextInput::getInstance()->deleteBackward();
}

EMSCRIPTEN_KEEPALIVE void fish_text_return() {
    eng::TextInput::getInstance()->returnPressed();
}

EMSCRIPTEN_KEEPALIVE int fish_text_active() {
    return eng::TextInput::getInstance()->isActive() ? 1 : 0;
}

} // extern "C"
