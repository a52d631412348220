// Text, digest and clock helpers shared by the whole client.
//
// Wire text is little-endian UTF-16 in fixed, zero-filled arrays; in memory the client works with
// UTF-8. The record tables convert their text fields with protocol/WireText.h; the helpers here keep the
// original client's rules for the code that calls them (overlong UTF-8 accepted, planes 15 and 16
// refused, a fault ends the conversion, surrogates encoded unit by unit, at most 255 bytes of UTF-8) and
// take their code-point steps from the same place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One UTF-8 sequence: its length (1 to 6) with the code point in `codePoint`; 0 for a null pointer or
// an invalid sequence. Never reads past a terminating zero byte.
int UTF8_To_UCS4(const char* bytes, uint32_t& codePoint);

// One code point as UTF-16: the number of units (1 or 2), written to `out` when it is not null; 0 when
// the code point cannot be encoded (above 0xEFFFF).
int UCS4_To_UTF16(uint32_t codePoint, uint16_t* out);

// The UTF-8 text as zero-terminated UTF-16 in `out`, which has room for `maxUnits` units. Returns the
// units written without the terminator; 0 on invalid input or a null string (what was written before
// the fault stays, no terminator). Text longer than the field is cut: a full field has no terminator
// and a surrogate pair is never split.
int UTF8Str_To_UTF16Str(const char* utf8, uint16_t* out, size_t maxUnits);
inline int UTF8Str_To_UTF16Str(const std::string& utf8, uint16_t* out, size_t maxUnits) {
    return UTF8Str_To_UTF16Str(utf8.c_str(), out, maxUnits);
}
// Into a fixed wire field.
template <size_t N> int UTF8Str_To_UTF16Str(const std::string& utf8, uint16_t (&field)[N]) {
    return UTF8Str_To_UTF16Str(utf8.c_str(), field, N);
}

// One UTF-16 unit as 1 to 3 UTF-8 bytes written to `buffer` (which needs room for 3).
int QVConverUnicodeToUtf8(char* buffer, uint16_t unit);

// Zero-terminated UTF-16 text as UTF-8, at most 255 bytes (cut before the first unit that does not fit).
std::string QVConverUnicodeToUtf8WithArray(const uint16_t* units);
// The same, stopping after `maxUnits` units when no zero unit comes first: for fields of a received
// record, which need not be terminated.
std::string QVConverUnicodeToUtf8WithArray(const uint16_t* units, size_t maxUnits);
// A little-endian UTF-16 field given as raw bytes (any alignment) of `byteCount` bytes; an odd last
// byte is ignored.
std::string QVConverUnicodeBytesToUtf8(const void* bytes, size_t byteCount);

// The MD5 digest of the text (up to its first zero byte) as 32 upper-case hexadecimal digits: the form
// in which passwords travel and are stored.
std::string MD5Encrypt(const std::string& text);

// Wall-clock milliseconds since 1970; only differences of two readings are meaningful.
int64_t getsystemtomillisecond();
// Tests move the game's millisecond clock by hand (the fish schedules run on it); an empty function
// gives the wall clock back. Main thread only.
void setMillisecondClock(std::function<int64_t()> clock);

// Characters as the input checks count them: a byte of 0x80 or above starts a three-byte character.
// An empty text counts 0 and is logged.
int strLength(const std::string& text);
