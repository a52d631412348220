// Picture files made in memory for the avatar tests: GIFs through giflib's encoder (screen size,
// image rectangle, interlace, colour maps), PNGs through the engine, and small byte helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avatartest {

struct GifColour {
    uint8_t r, g, b;
};

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    std::vector<GifColour> localMap; // empty: the frame uses the global map
    // Colour index of the pixel at (x, y) of the frame, in display order.
    std::vector<uint8_t> indices;
};

struct GifLayout {
    int screenWidth = 0, screenHeight = 0;
    std::vector<GifColour> globalMap; // empty: none
    std::vector<GifFrame> frames;
};

// A frame filled with one colour index.
GifFrame solidFrame(int left, int top, int width, int height, uint8_t index);
std::vector<uint8_t> gifFile(const GifLayout& layout);
// A w x h PNG of one colour.
std::vector<uint8_t> pngFile(int width, int height, uint8_t r, uint8_t g, uint8_t b);
std::vector<uint8_t> readFile(const std::string& path);
std::vector<uint8_t> bytesOf(const std::string& text);

} // namespace avatartest
