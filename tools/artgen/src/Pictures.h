// Drawing of the single pictures, digit strips and sprite-sheet frames listed in the manifest.
#pragma once

#include "Canvas.h"
#include "Manifest.h"
#include "Text.h"

namespace artgen {

Canvas drawPicture(const ImageAsset& a, const Manifest& m, TextRenderer& text);
Canvas drawDigits(const DigitAsset& d, TextRenderer& text);
Canvas drawFrame(const FrameSpec& f, const Manifest& m, TextRenderer& text);

// A small deterministic generator (same numbers on every machine and run).
class Lcg {
public:
    explicit Lcg(uint32_t seed) : _s(seed * 2654435761u + 12345u) {}
    float next() {
        _s = _s * 1664525u + 1013904223u;
        return static_cast<float>((_s >> 8) & 0xFFFFFF) / 16777216.f;
    }

private:
    uint32_t _s;
};

uint32_t hashName(const std::string& s);

} // namespace artgen
