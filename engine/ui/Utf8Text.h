// UTF-8 text as characters: edit boxes count, cut and mask by character, never by byte, and drop
// malformed bytes instead of passing them on to the font code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng::ui::utf8 {

// The well-formed characters of `text`, each as its own UTF-8 string; malformed bytes are skipped.
std::vector<std::string> characters(const std::string& text);
// The code point of one character as returned by characters().
uint32_t codePoint(const std::string& character);
// Number of well-formed characters.
size_t length(const std::string& text);
// The first `count` characters (malformed bytes dropped).
std::string truncate(const std::string& text, size_t count);
// Removes the last character; false when the text was empty.
bool popBack(std::string& text);

} // namespace eng::ui::utf8
