// The page's view: the off-screen view's rasteriser draws each frame into its pixels, which go onto
// the page's canvas (a still frame is neither drawn nor put there again). The page's script
// (web/shell.html) turns pointer events on the canvas into touch 0 in canvas pixels, Esc and
// Backspace into the back key, and the text of an input element laid over the canvas into the
// TextInput delegate, so that the browser's input methods compose Chinese as they do anywhere.
#pragma once

#include <cstdint>
#include <string>

#include "engine/backend/OffscreenView.h"

namespace eng {

class WebView : public OffscreenView {
public:
    // The canvas at `frameSize` pixels; nullptr (with a log line) when no surface could be made.
    static WebView* create(const std::string& title, const Size& frameSize);
    // The view the page's input goes to (the last one made).
    static WebView* current();
    ~WebView() override;

    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override;
    // Frames put on the canvas so far.
    uint64_t framesPresented() const { return _presented; }

private:
    WebView() = default;
    uint64_t _presented = 0;
    uint64_t _lastDrawn = 0;
};

} // namespace eng
