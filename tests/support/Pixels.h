// Reading pixels of off-screen screenshots at design points, for tests that check where things are.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/renderer/Image.h"

namespace test {

struct Px {
    int r, g, b;
};

inline Px pixelAt(eng::Image* img, float x, float y) {
    // Design points have their origin at the bottom left, image rows start at the top.
    const uint32_t p = img->getPixelRGBA(static_cast<int>(x), img->getHeight() - 1 - static_cast<int>(y));
    return Px{int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255)};
}

inline bool near(const Px& a, const Px& b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline bool differs(const Px& a, const Px& b, int by = 30) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > by;
}

} // namespace test
