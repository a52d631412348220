// Text as the wire carries it: fixed fields of little-endian UTF-16 units, zero behind the text, while
// both programs work with UTF-8. The field conversions follow the standard: malformed UTF-8 (overlong
// forms included) and lone surrogates become U+FFFD, pairs are joined, and nothing a peer sends can
// make a read leave its field.
//
// The code-point steps below are shared with the client's older text helpers, which keep rules of their
// own for their callers (see Classes/common/QVHelpers.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wire {

inline constexpr uint32_t kReplacement = 0xFFFD;

// Which UTF-8 forms a decoder accepts.
enum class Utf8Form : uint8_t {
    Standard, // the shortest form of a code point up to U+10FFFF that is not a surrogate
    Lenient,  // any well-built sequence of 1 to 6 bytes, overlong forms and surrogate values included
};

// One UTF-8 sequence at `p`, of which `avail` bytes may be read: its length with the code point in
// `codePoint`; 0 (and `codePoint` untouched) when the sequence is invalid or cut by `avail`.
size_t decodeUtf8(const uint8_t* p, size_t avail, uint32_t& codePoint, Utf8Form form);
// A code point as 1 or 2 UTF-16 units in `out`: values up to 0xFFFF as they are (surrogate values
// included), the planes above as a pair; 0 above U+10FFFF.
size_t encodeUtf16(uint32_t codePoint, uint16_t out[2]);
// A code point as 1 to 4 UTF-8 bytes in `out` (values up to 0xFFFF, surrogates included, take at most
// 3); 0 above U+10FFFF.
size_t encodeUtf8(uint32_t codePoint, char out[4]);

// Whole texts. Zero units and bytes are text like any other here.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view units);

// A text field of `units` units at `field`: the text, cut to the field without splitting a pair, and
// zeros behind it. A text that fills the field has no terminator.
void writeText(uint8_t* field, size_t units, std::string_view utf8);
// The text of a field of `bytes` bytes at `field` (any alignment; an odd last byte is ignored), up to
// its first zero unit.
std::string readText(const uint8_t* field, size_t bytes);

// The same for records kept in wire form in memory: `n` units in host order.
void textToUnits(std::string_view utf8, uint16_t* out, size_t n);
std::string unitsToText(const uint16_t* units, size_t n);

} // namespace wire
