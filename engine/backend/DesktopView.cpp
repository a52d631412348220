/*
 * Picks the view to draw into, falling back step by step from a window to an off-screen surface
 * and then to the plain GLView. The window is tried only when wanted and a display exists. A
 * missing display is logged as information, a failed window as a warning.
 */
#include "engine/platform/DesktopView.h"

#include "engine/backend/OffscreenView.h"
#include "engine/backend/WindowView.h"
#include "engine/base/Log.h"

namespace eng {

bool isDisplayAvailable() {
    return WindowView::isDisplayAvailable();
}

GLView* createDesktopView(const std::string& title, const Size& frameSize, bool wantWindow) {
    if (wantWindow) {
        if (!WindowView::isDisplayAvailable()) {
            log(Info, "DesktopView", "no display: drawing off screen");
        } else if (GLView* v = WindowView::create(title, frameSize)) {
            return v;
        } else {
            log(Warn, "DesktopView", "no window: drawing off screen");
        }
    }
    if (GLView* v = OffscreenView::create(title, frameSize)) return v;
    log(Error, "DesktopView", "no off-screen surface: nothing is drawn");
    return GLView::create(title, frameSize);
}

} // namespace eng
