/*
 * Converts text between UTF-8 and UTF-16 units, one code point at a time. Towards UTF-16 the path
 * runs through decodeUtf8 and encodeUtf16; back again, surrogate pairs are joined first and then
 * pass through encodeUtf8. The field functions build on these whole-text steps: the writers cut
 * the text with fieldUnits and fill up with zeros, while the readers give unitsUntilZero a small
 * function that supplies units until the field ends. No state is kept between calls.
 */
#include "protocol/WireText.h"

#include "protocol/LittleEndian.h"

namespace wire {
namespace {

bool isHighSurrogate(uint32_t u) {
    return u >= 0xD800 && u < 0xDC00;
}
bool isLowSurrogate(uint32_t u) {
    return u >= 0xDC00 && u < 0xE000;
}

// The units of `utf8` that fit `n` units; a pair that would be cut is left out whole.
std::u16string fieldUnits(std::string_view utf8, size_t n) {
    std::u16string u = toUtf16(utf8);
    if (u.size() > n) {
        // toUtf16 yields whole pairs, so only the last unit can be half of one after a cut. "a"
        // with U+1F600 is 0061 D83D DE00; cut to 2 units it ends in D83D, which goes too and
        // leaves 1 unit.
        u.resize(n);
        if (!u.empty() && isHighSurrogate(u.back())) u.pop_back();
    }
    return u;
}

// Units from `next(unit)` until it returns false or a zero unit comes.
template <typename Next> std::string unitsUntilZero(Next next) {
    std::u16string u;
    uint16_t unit;
    // The order matters: `unit` has no value until `next` has returned true.
    while (next(unit) && unit != 0)
        u.push_back(static_cast<char16_t>(unit));
    return toUtf8(u);
}

} // namespace

size_t decodeUtf8(const uint8_t* p, size_t avail, uint32_t& codePoint, Utf8Form form) {
    if (!p || avail == 0) return 0;
    const uint8_t b = p[0];
    if (b < 0x80) {
        codePoint = b;
        return 1;
    }
    size_t length;
    uint32_t value;
    uint32_t lowest; // the smallest value a sequence of this length stands for in the standard form
    // 0x80 to 0xBF only continue a sequence, and 0xFE and 0xFF start none in either form.
    if (b < 0xC0 || b >= 0xFE) {
        return 0;
    } else if (b < 0xE0) {
        length = 2, value = b & 0x1F, lowest = 0x80;
    } else if (b < 0xF0) {
        length = 3, value = b & 0x0F, lowest = 0x800;
    } else if (b < 0xF8) {
        length = 4, value = b & 0x07, lowest = 0x10000;
    } else if (b < 0xFC) {
        length = 5, value = b & 0x03, lowest = 0x200000;
    } else {
        length = 6, value = b & 0x01, lowest = 0x4000000;
    }
    // Checked before the loop, which reads p[1] up to p[length - 1].
    if (length > avail) return 0;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t c = p[i];
        if (c < 0x80 || c > 0xBF) return 0;
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = value << 6 | (c & 0x3F);
    }
    // C0 80 decodes to 0, below the 0x80 a two-byte sequence must reach, so Standard refuses it
    // and Lenient returns 0 with length 2.
    if (form == Utf8Form::Standard &&
        (length > 4 || value < lowest || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)))
        return 0;
    codePoint = value;
    return length;
}

size_t encodeUtf16(uint32_t c, uint16_t out[2]) {
    if (c <= 0xFFFF) {
        out[0] = static_cast<uint16_t>(c);
        return 1;
    }
    if (c > 0x10FFFF) return 0;
    // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten,
    // 0x200, give DE00.
    out[0] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
    out[1] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    return 2;
}

size_t encodeUtf8(uint32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        // The shift binds tighter than the `|`: U+00E9 gives C3 A9.
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > 0x10FFFF) return 0;
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    // Enough for the whole text, as no sequence yields more units than it has bytes.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    size_t i = 0;
    while (i < s.size()) {
        uint32_t cp = kReplacement;
        size_t len = decodeUtf8(p + i, s.size() - i, cp, Utf8Form::Standard);
        // Only one byte is skipped, so the loop moves on and a valid sequence right behind is
        // still found. E2 82 at the end of the text gives two replacements.
        if (len == 0) {
            cp = kReplacement;
            len = 1;
        }
        uint16_t units[2];
        const size_t n = encodeUtf16(cp, units);
        for (size_t k = 0; k < n; ++k)
            out.push_back(static_cast<char16_t>(units[k]));
        i += len;
    }
    return out;
}

std::string toUtf8(std::u16string_view u) {
    std::string out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t cp = u[i];
        if (isHighSurrogate(cp) && i + 1 < u.size() && isLowSurrogate(u[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00u);
            ++i;
        } else if (isHighSurrogate(cp) || isLowSurrogate(cp)) {
            // encodeUtf8 would otherwise write the surrogate as three bytes.
            cp = kReplacement;
        }
        char bytes[4];
        out.append(bytes, encodeUtf8(cp, bytes));
    }
    return out;
}

void writeText(uint8_t* field, size_t units, std::string_view utf8) {
    if (!field) return;
    const std::u16string u = fieldUnits(utf8, units);
    // Runs over the whole field, so nothing of an earlier, longer text stays behind the new one.
    for (size_t i = 0; i < units; ++i)
        le::write(field + 2 * i, i < u.size() ? u[i] : 0, 2);
}

std::string readText(const uint8_t* field, size_t bytes) {
    if (!field) return {};
    size_t at = 0;
    return unitsUntilZero([&](uint16_t& unit) {
        if (at + 2 > bytes) return false;
        unit = static_cast<uint16_t>(le::read(field + at, 2));
        at += 2;
        return true;
    });
}

void textToUnits(std::string_view utf8, uint16_t* out, size_t n) {
    if (!out) return;
    const std::u16string u = fieldUnits(utf8, n);
    for (size_t i = 0; i < n; ++i)
        out[i] = i < u.size() ? u[i] : 0;
}

std::string unitsToText(const uint16_t* units, size_t n) {
    if (!units) return {};
    size_t i = 0;
    return unitsUntilZero([&](uint16_t& unit) {
        // The bound comes before the read, as a full field has no zero unit to stop at.
        if (i >= n) return false;
        unit = units[i++];
        return true;
    });
}

} // namespace wire
