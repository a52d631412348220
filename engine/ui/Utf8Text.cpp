/*
 * Splits, counts and cuts UTF-8 text by code point, so an accented letter built from two code
 * points counts as two. The forward walks share sequenceAt, which checks a whole sequence, and
 * they skip whatever it rejects. codePoint and popBack do no such checking.
 */
#include "engine/ui/Utf8Text.h"

namespace eng::ui::utf8 {

namespace {
// Length of the well-formed sequence starting at `i`, or 0.
size_t sequenceAt(const std::string& s, size_t i) {
    // Plain char may be signed, which would turn bytes from 0x80 up into negative numbers.
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    size_t n;
    uint32_t cp;
    if (b0 < 0x80) return 1;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past the Unicode range are not characters.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The minimum is looked up by length: C0 80 decodes to 0, below the 0x80 that two bytes
    // require.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}
} // namespace

std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        size_t n = sequenceAt(text, i);
        if (n == 0) {
            // Skipping a single byte keeps a good character that follows a broken start: E2 41
            // still yields "A".
            ++i;
            continue;
        }
        out.emplace_back(text, i, n);
        i += n;
    }
    return out;
}

uint32_t codePoint(const std::string& c) {
    if (c.empty()) return 0;
    const auto b0 = static_cast<uint8_t>(c[0]);
    if (b0 < 0x80) return b0;
    // Expects exactly one well-formed character, as characters returns them, since the length
    // alone picks the mask for the first byte.
    uint32_t cp = c.size() == 2 ? (b0 & 0x1F) : c.size() == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < c.size(); ++k)
        cp = (cp << 6) | (static_cast<uint8_t>(c[k]) & 0x3F);
    return cp;
}

size_t length(const std::string& text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        size_t n = sequenceAt(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        ++count;
        i += n;
    }
    return count;
}

std::string truncate(const std::string& text, size_t count) {
    std::string out;
    size_t taken = 0;
    for (size_t i = 0; i < text.size() && taken < count;) {
        size_t n = sequenceAt(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        // Malformed bytes are neither copied nor counted towards the limit.
        out.append(text, i, n);
        ++taken;
        i += n;
    }
    return out;
}

bool popBack(std::string& text) {
    if (text.empty()) return false;
    // Walk back over continuation bytes to the start of the last character.
    size_t i = text.size() - 1;
    // Goes back at most three bytes, so at most four are erased even in a long run of stray
    // continuation bytes.
    while (i > 0 && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80 && text.size() - i < 4)
        --i;
    text.erase(i);
    return true;
}

} // namespace eng::ui::utf8
