// Fish pictures (seen from above, head up) and the collision outlines that match them.
#pragma once

#include "Canvas.h"
#include "Text.h"

#include <vector>

namespace artgen {

enum class FishMode { Swim, Die };

// Draws fish `f` into the box (0, 0, f.w, f.h) of local space placed by `xf`. `phase` in [0, 1) moves
// the tail and fins. Fish carry no lettering: players read a figure on a fish as its worth. `text` (may
// be null) labels only the supply box, which is no fish.
void drawFish(Canvas& canvas, const Xf& xf, const FishSpec& f, float phase, FishMode mode, float opacity,
              TextRenderer* text);

// Convex polygons covering the fish picture of size w × h in pixels, y down from the top left.
std::vector<std::vector<P>> fishOutline(const std::string& shape, int w, int h);

// Convex polygon of a bullet picture of size w × h.
std::vector<P> bulletOutline(int w, int h);

} // namespace artgen
