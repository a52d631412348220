// What the node tree draws with. Backends (null, window, off-screen) implement it; all coordinates
// are design points with y upwards, already transformed to world space by the caller's transform.
#pragma once

#include "engine/base/Types.h"

namespace eng {

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame(const Color4B& clear) = 0;
    virtual void endFrame() = 0;
    // A solid rectangle `rect` in the node space described by `transform`.
    virtual void drawColorQuad(const AffineTransform& transform, const Rect& rect, const Color4B& color,
                               const BlendFunc& blend) = 0;
};

} // namespace eng
