/*
 * Converts text between UTF-8 and UTF-16, makes the MD5 digest of a text, reads a replaceable
 * millisecond clock and counts characters for the input checks. Towards UTF-16, the text is walked
 * one code point at a time until its zero byte, a fault or a full field. Towards UTF-8, three
 * entry points share the loop in convertUnits and differ only in the small reader that hands it
 * the next unit. The one piece of shared state is the clock function, which getsystemtomillisecond
 * asks first at every reading.
 */
#include "common/QVHelpers.h"

#ifdef __EMSCRIPTEN__
#include "common/Md5.h"
#else
#include <openssl/evp.h>
#endif
#include <sys/time.h>

#include <cstring>
#include <utility>

#include "engine/base/Log.h"
#include "protocol/LittleEndian.h"
#include "protocol/WireText.h"

int UTF8_To_UCS4(const char* bytes, uint32_t& codePoint) {
    if (!bytes) return 0;
    // The text ends at its zero byte, which no sequence may run into.
    const size_t avail = strnlen(bytes, 6);
    // An empty text yields code point 0 with length 1, not 0, because 0 reports a fault. A caller
    // that steps by the length must therefore test for the zero byte first, as UTF8Str_To_UTF16Str
    // does.
    if (avail == 0) {
        codePoint = 0;
        return 1;
    }
    return static_cast<int>(
        wire::decodeUtf8(reinterpret_cast<const uint8_t*>(bytes), avail, codePoint, wire::Utf8Form::Lenient));
}

int UCS4_To_UTF16(uint32_t c, uint16_t* out) {
    if (c > 0xEFFFF) return 0; // planes 15 and 16 are refused
    uint16_t units[2];
    const size_t n = wire::encodeUtf16(c, units);
    if (out)
        for (size_t i = 0; i < n; ++i)
            out[i] = units[i];
    return static_cast<int>(n);
}

int UTF8Str_To_UTF16Str(const char* utf8, uint16_t* out, size_t maxUnits) {
    if (!utf8 || !out) return 0;
    size_t count = 0;
    const char* p = utf8;
    while (*p) {
        uint32_t cp = 0;
        const int len = UTF8_To_UCS4(p, cp);
        if (len == 0) return 0;
        uint16_t units[2];
        const int n = UCS4_To_UTF16(cp, units);
        if (n == 0) return 0;
        // Tested before copying, so a pair is written whole or not at all: with 3 of 4 units used,
        // a two-unit character would need 5, and the text ends at 3.
        if (count + static_cast<size_t>(n) > maxUnits) return static_cast<int>(count);
        for (int i = 0; i < n; ++i)
            out[count++] = units[i];
        p += len;
    }
    if (count < maxUnits) out[count] = 0;
    return static_cast<int>(count);
}

int QVConverUnicodeToUtf8(char* buffer, uint16_t u) {
    char bytes[4];
    const size_t n = wire::encodeUtf8(u, bytes); // a single unit takes at most 3 bytes
    std::memcpy(buffer, bytes, n);
    return static_cast<int>(n);
}

namespace {

// The conversion buffer of the original helper: 256 zeroed bytes, so at most 255 bytes of text.
constexpr size_t kUtf8Capacity = 255;

// Stops when the reader reports no more input, at a zero unit, or at the byte limit.
template <typename NextUnit> std::string convertUnits(NextUnit next) {
    std::string out;
    uint16_t u;
    while (next(u) && u != 0) {
        char buf[3];
        const int n = QVConverUnicodeToUtf8(buf, u);
        // 85 three-byte characters fill the 255 bytes exactly. The next unit ends the text even if
        // a shorter one follows, so nothing is skipped in the middle.
        if (out.size() + static_cast<size_t>(n) > kUtf8Capacity) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

} // namespace

// The reader has no bound of its own. A non-zero unit gives at least one byte, so the byte limit
// stops the loop after 256 units at the latest.
std::string QVConverUnicodeToUtf8WithArray(const uint16_t* units) {
    if (!units) return {};
    size_t i = 0;
    return convertUnits([&](uint16_t& u) {
        u = units[i++];
        return true;
    });
}

std::string QVConverUnicodeToUtf8WithArray(const uint16_t* units, size_t maxUnits) {
    if (!units) return {};
    size_t i = 0;
    return convertUnits([&](uint16_t& u) {
        if (i >= maxUnits) return false;
        u = units[i++];
        return true;
    });
}

std::string QVConverUnicodeBytesToUtf8(const void* bytes, size_t byteCount) {
    if (!bytes) return {};
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t i = 0;
    return convertUnits([&](uint16_t& u) {
        if (i + 2 > byteCount) return false;
        u = static_cast<uint16_t>(le::read(p + i, 2));
        i += 2;
        return true;
    });
}

std::string MD5Encrypt(const std::string& text) {
    // Cuts at the first zero byte even though the string knows its full size, so both digest
    // branches hash the same bytes.
    const size_t len = std::strlen(text.c_str());
#ifdef __EMSCRIPTEN__
    const std::array<uint8_t, 16> digest = md5Digest(text.data(), len);
#else
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_Digest(text.data(), len, digest, &digestLen, EVP_md5(), nullptr) != 1 || digestLen != 16) {
        eng::log(eng::Error, "QVHelpers", "MD5 digest failed");
        return {};
    }
#endif
    static const char hex[] = "0123456789ABCDEF";
    std::string out(32, '0');
    for (unsigned int i = 0; i < 16; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return out;
}

namespace {
std::function<int64_t()>& millisecondClock() {
    static std::function<int64_t()> clock;
    return clock;
}
} // namespace

void setMillisecondClock(std::function<int64_t()> clock) {
    millisecondClock() = std::move(clock);
}

int64_t getsystemtomillisecond() {
    if (const auto& clock = millisecondClock()) return clock();
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    // The seconds are widened to 64 bits before the multiplication, which would overflow a 32-bit
    // type.
    return static_cast<int64_t>(tv.tv_sec) * 1000 + static_cast<int64_t>(tv.tv_usec) / 1000;
}

int strLength(const std::string& text) {
    if (text.empty()) {
        eng::log(eng::Warn, "QVHelpers", "str is not string");
        return 0;
    }
    int count = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // One Chinese character followed by a letter is 4 bytes: the index goes 0, 3, 4 and the
        // count is 2. A step past the end simply ends the loop.
        i += b >= 0x80 ? 3 : 1;
        ++count;
    }
    return count;
}
