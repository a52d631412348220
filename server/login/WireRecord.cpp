/*
 * Converts text between UTF-8 and UTF-16 and moves numbers and text to and from little-endian
 * fields at given byte offsets. Sizes of text fields count 16-bit units, so each takes twice as
 * many bytes. Malformed text turns into U+FFFD instead of failing. Numbers written past the record
 * throw, while reads past the end give zero or shorter text.
 */
#include "server/login/WireRecord.h"

#include <cstring>

#include "Classes/net/LittleEndian.h"

namespace server {

std::u16string utf8ToUtf16(const std::string& s) {
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xF4) {
            len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (i + len <= s.size()) {
                // Keeps the payload bits of the lead byte: five, four or three for lengths 2, 3
                // and 4. E2 82 AC starts with 2, grows to 0x82 and ends as U+20AC.
                cp = b & (0xFF >> (len + 1));
                bool ok = true;
                for (size_t k = 1; k < len; ++k) {
                    const auto c = static_cast<uint8_t>(s[i + k]);
                    if ((c & 0xC0) != 0x80) ok = false;
                    cp = cp << 6 | (c & 0x3F);
                }
                if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
                    cp = 0xFFFD;
                    // Only the lead byte is consumed, so a valid character right after a broken
                    // sequence is still decoded.
                    len = 1;
                }
            } else {
                len = 1;
            }
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& u) {
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t cp = u[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // A surrogate without its partner has no valid UTF-8 form.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

void RecordWriter::put(size_t at, uint64_t v, size_t n) {
    (void)_bytes.at(at + n - 1); // a field past the record is a builder's mistake: stop it here
    le::write(_bytes.data() + at, v, n);
}

void RecordWriter::f64(size_t at, double v) {
    uint64_t bits;
    // Copies the bit pattern, which a pointer cast could not do within the aliasing rules.
    std::memcpy(&bits, &v, sizeof bits);
    put(at, bits, 8);
}

void RecordWriter::text(size_t at, size_t units, const std::string& utf8) {
    std::u16string u = utf8ToUtf16(utf8);
    if (u.size() > units) {
        u.resize(units);
        // Never leave half a surrogate pair at the cut.
        if (!u.empty() && u.back() >= 0xD800 && u.back() < 0xDC00) u.back() = 0;
    }
    // Writes the whole field, zeroing what the text leaves over. Text that fills it has no
    // terminator, so a reader must know the field's size.
    for (size_t i = 0; i < units; ++i)
        put(at + 2 * i, i < u.size() ? u[i] : 0, 2);
}

void RecordWriter::bytes(size_t at, const void* data, size_t n) {
    if (n == 0) return;
    // Clips to the record, where put would throw.
    if (at + n > _bytes.size()) n = at < _bytes.size() ? _bytes.size() - at : 0;
    std::memcpy(_bytes.data() + at, data, n);
}

void RecordWriter::appendText(const std::string& utf8) {
    const std::u16string u = utf8ToUtf16(utf8);
    const size_t at = _bytes.size();
    // One unit more than the text needs, and the zero fill makes it the terminator: three units
    // take 8 bytes.
    _bytes.resize(at + 2 * (u.size() + 1), 0);
    for (size_t i = 0; i < u.size(); ++i)
        put(at + 2 * i, u[i], 2);
}

uint64_t RecordReader::get(size_t at, size_t n) const {
    // Subtracting after the first test avoids an overflow in `at + n`.
    if (at > _size || n > _size - at) return 0;
    return le::read(_p + at, n);
}

std::string RecordReader::text(size_t at, size_t units) const {
    std::u16string u;
    // Stops at the field's end, the record's end or a zero unit, whichever comes first; a lone
    // last byte is ignored.
    for (size_t i = 0; i < units && at + 2 * i + 2 <= _size; ++i) {
        const auto c = static_cast<char16_t>(le::read(_p + at + 2 * i, 2));
        if (c == 0) break;
        u.push_back(c);
    }
    return utf16ToUtf8(u);
}

} // namespace server
