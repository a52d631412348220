// Packed little-endian records as the servers build and read them: fixed offsets in zeroed buffers,
// UTF-16 text fields. Reads never pass the end of the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace server {

// UTF-8 to UTF-16 units (invalid bytes become U+FFFD); UTF-16 units to UTF-8 (pairs joined, lone
// surrogates become U+FFFD).
std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& units);

class RecordWriter {
public:
    explicit RecordWriter(size_t size) : _bytes(size, 0) {}
    void u8(size_t at, uint8_t v) { put(at, v, 1); }
    void u16(size_t at, uint16_t v) { put(at, v, 2); }
    void u32(size_t at, uint32_t v) { put(at, v, 4); }
    void i64(size_t at, int64_t v) { put(at, static_cast<uint64_t>(v), 8); }
    void f64(size_t at, double v);
    // Text in a field of `units` units, cut to the field; zero behind it.
    void text(size_t at, size_t units, const std::string& utf8);
    void bytes(size_t at, const void* data, size_t n);
    // Grows the record by a zero-terminated text (for trailing texts of variable length).
    void appendText(const std::string& utf8);
    const std::vector<uint8_t>& data() const { return _bytes; }
    std::vector<uint8_t> take() { return std::move(_bytes); }

private:
    void put(size_t at, uint64_t v, size_t n);
    std::vector<uint8_t> _bytes;
};

class RecordReader {
public:
    RecordReader(const uint8_t* data, size_t size) : _p(data), _size(data ? size : 0) {}
    size_t size() const { return _size; }
    bool has(size_t n) const { return _size >= n; }
    uint8_t u8(size_t at) const { return static_cast<uint8_t>(get(at, 1)); }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(get(at, 2)); }
    uint32_t u32(size_t at) const { return static_cast<uint32_t>(get(at, 4)); }
    // Text of a field of `units` units up to its first zero unit, never past the payload.
    std::string text(size_t at, size_t units) const;
    const uint8_t* at(size_t offset) const { return offset < _size ? _p + offset : nullptr; }

private:
    uint64_t get(size_t at, size_t n) const; // 0 for bytes outside the payload
    const uint8_t* _p;
    size_t _size;
};

} // namespace server
