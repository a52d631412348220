#include "common/QVHelpers.h"

#include <openssl/evp.h>
#include <sys/time.h>

#include <cstring>

#include "engine/base/Log.h"
#include "net/LittleEndian.h"

int UTF8_To_UCS4(const char* bytes, uint32_t& codePoint) {
    if (!bytes) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    const uint8_t b = p[0];
    int length;
    uint32_t value;
    if (b < 0x80) {
        codePoint = b;
        return 1;
    } else if (b < 0xC0 || b >= 0xFE) {
        return 0;
    } else if (b < 0xE0) {
        length = 2;
        value = b & 0x1F;
    } else if (b < 0xF0) {
        length = 3;
        value = b & 0x0F;
    } else if (b < 0xF8) {
        length = 4;
        value = b & 0x07;
    } else if (b < 0xFC) {
        length = 5;
        value = b & 0x03;
    } else {
        length = 6;
        value = b & 0x01;
    }
    for (int i = 1; i < length; ++i) {
        // A terminating zero is outside the continuation range, so the walk stops at the end of the text.
        const uint8_t c = p[i];
        if (c < 0x80 || c > 0xBF) return 0;
        value = value << 6 | (c & 0x3F);
    }
    codePoint = value;
    return length;
}

int UCS4_To_UTF16(uint32_t c, uint16_t* out) {
    if (c <= 0xFFFF) {
        if (out) out[0] = static_cast<uint16_t>(c);
        return 1;
    }
    if (c <= 0xEFFFF) {
        if (out) {
            out[0] = static_cast<uint16_t>((c >> 10) + 0xD7C0);
            out[1] = static_cast<uint16_t>((c & 0x3FF) | 0xDC00);
        }
        return 2;
    }
    return 0;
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
        if (count + static_cast<size_t>(n) > maxUnits) return static_cast<int>(count);
        for (int i = 0; i < n; ++i)
            out[count++] = units[i];
        p += len;
    }
    if (count < maxUnits) out[count] = 0;
    return static_cast<int>(count);
}

int QVConverUnicodeToUtf8(char* buffer, uint16_t u) {
    auto* b = reinterpret_cast<unsigned char*>(buffer);
    if (u < 0x80) {
        b[0] = static_cast<unsigned char>(u);
        return 1;
    }
    if (u < 0x800) {
        b[0] = static_cast<unsigned char>(0xC0 | u >> 6);
        b[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 2;
    }
    b[0] = static_cast<unsigned char>(0xE0 | u >> 12);
    b[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    b[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 3;
}

namespace {

// The conversion buffer of the original helper: 256 zeroed bytes, so at most 255 bytes of text.
constexpr size_t kUtf8Capacity = 255;

template <typename NextUnit> std::string convertUnits(NextUnit next) {
    std::string out;
    uint16_t u;
    while (next(u) && u != 0) {
        char buf[3];
        const int n = QVConverUnicodeToUtf8(buf, u);
        if (out.size() + static_cast<size_t>(n) > kUtf8Capacity) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

} // namespace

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
    const size_t len = std::strlen(text.c_str());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_Digest(text.data(), len, digest, &digestLen, EVP_md5(), nullptr) != 1 || digestLen != 16) {
        eng::log("MD5 digest failed");
        return {};
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string out(32, '0');
    for (unsigned int i = 0; i < 16; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return out;
}

int64_t getsystemtomillisecond() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + static_cast<int64_t>(tv.tv_usec) / 1000;
}

int strLength(const std::string& text) {
    if (text.empty()) {
        eng::log("str is not string");
        return 0;
    }
    int count = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        i += b >= 0x80 ? 3 : 1;
        ++count;
    }
    return count;
}
