// Packed little-endian records at fixed offsets, as the packets carry them. The reader never looks past
// the payload it was given: integers outside it read 0, texts end with it. The writer fills a zeroed
// record; a field that does not fit is not written and the writer says so (ok() false), which the
// record tables rule out when they are compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

class RecordReader {
public:
    RecordReader(const void* data, size_t size)
        : _p(static_cast<const uint8_t*>(data)), _size(data ? size : 0) {}

    size_t size() const { return _size; }
    // Whether the `n` bytes at `at` lie inside the payload.
    bool has(size_t at, size_t n) const { return at <= _size && n <= _size - at; }

    // `n` bytes (at most 8) as an unsigned or a sign-extended number; 0 unless all of them are inside.
    uint64_t uint(size_t at, size_t n) const;
    int64_t sint(size_t at, size_t n) const;
    double f64(size_t at) const;
    float f32(size_t at) const;
    // The text of a field of `units` units up to its first zero unit, never past the payload.
    std::string text(size_t at, size_t units) const;
    // A zero-terminated text that runs at most to the end of the payload.
    std::string textToEnd(size_t at) const;
    // The `n` bytes at `at`, or null unless all of them are inside.
    const uint8_t* bytes(size_t at, size_t n) const { return has(at, n) ? _p + at : nullptr; }

private:
    const uint8_t* _p;
    size_t _size;
};

class RecordWriter {
public:
    explicit RecordWriter(size_t size) : _bytes(size, 0) {}

    void uint(size_t at, uint64_t v, size_t n);
    void f64(size_t at, double v);
    void f32(size_t at, float v);
    // Text in a field of `units` units, cut to the field; zeros behind it.
    void text(size_t at, size_t units, std::string_view utf8);
    void bytes(size_t at, const void* data, size_t n);
    // Grows the record by a zero-terminated text: the trailing text of variable length.
    void appendText(std::string_view utf8);
    // Grows the record by `n` zero bytes and returns where they start.
    size_t grow(size_t n);

    size_t size() const { return _bytes.size(); }
    // False once a field was left out because it did not fit the record.
    bool ok() const { return _ok; }
    const std::vector<uint8_t>& data() const { return _bytes; }
    std::vector<uint8_t> take() { return std::move(_bytes); }

private:
    bool fits(size_t at, size_t n);
    std::vector<uint8_t> _bytes;
    bool _ok = true;
};

} // namespace wire
