// The web build's reading of decimal numbers (settings, scripted input, saved options) on arbitrary
// text, against the standard library's reading of the same text: the same end, the same outcome, the
// same value. The page's library has no floating-point from_chars; the desktop's is the reference.
//
// Input: one byte choosing the format (even: general, odd: fixed) and the width (bit 1: float), then
// the text.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/FromChars.h"

namespace {

template <typename T> void compare(const char* first, const char* last, std::chars_format format) {
    T own = 7, standard = 7;
    const auto a = eng::fromCharsFallback(first, last, own, format);
    const auto b = std::from_chars(first, last, standard, format);
    if (a.ec != b.ec || a.ptr != b.ptr) __builtin_trap();
    if (a.ec != std::errc()) return;
    if (std::isnan(standard) ? !std::isnan(own) : std::memcmp(&own, &standard, sizeof own) != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* first = reinterpret_cast<const char*>(data + 1);
    const char* last = first + (size - 1);
    const std::chars_format format = data[0] & 1 ? std::chars_format::fixed : std::chars_format::general;
    if (data[0] & 2)
        compare<float>(first, last, format);
    else
        compare<double>(first, last, format);
    return 0;
}
