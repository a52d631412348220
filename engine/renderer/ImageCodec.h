// Engine-private: what decodes and writes pictures under Image. The desktop's is SDL_image
// (ImageCodecSdl.cpp), the page's stb_image (engine/web/ImageCodecWeb.cpp). Image checks the
// arguments and the outcome's size around both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/renderer/Image.h"

namespace eng::codec {

// At least 8 bytes; fills RGBA8888 rows, top first, or says why not in `error`.
bool decode(const uint8_t* data, size_t length, std::vector<uint8_t>& rgba, int& width, int& height,
            std::string& error, Image::Format format);
// A PNG of non-empty pixels at `path`.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
              std::string& error);

} // namespace eng::codec
