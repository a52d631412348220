// The surface a desktop run draws on, chosen in one place: a window when one is wanted and a display
// is reachable, else the off-screen view (our software rasteriser, so screenshots work without any
// display), else the window-less surface that draws nothing. Each fall-back gives one log line.
#pragma once

#include <string>

#include "engine/base/Types.h"

namespace eng {

class GLView;

// True when a window could be shown: $DISPLAY or $WAYLAND_DISPLAY is set.
bool isDisplayAvailable();

// Never null. `wantWindow` false goes straight to the off-screen view.
GLView* createDesktopView(const std::string& title, const Size& frameSize, bool wantWindow);

} // namespace eng
