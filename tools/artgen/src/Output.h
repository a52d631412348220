// Writing the art folder's files: PNG pictures and plain bytes, with parent folders created.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

// Straight-alpha RGBA8 rows, top first, encoded as an 8-bit RGBA PNG without time stamps.
bool encodePng(int w, int h, const std::vector<uint8_t>& rgba, std::vector<uint8_t>& out, std::string& error);
bool writeFile(const std::string& path, const std::string& bytes, std::string& error);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// gzip stream of `data` (for textures embedded in particle files).
bool gzip(const std::vector<uint8_t>& data, std::vector<uint8_t>& out);
std::string base64(const std::vector<uint8_t>& data);

} // namespace artgen
