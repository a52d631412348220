/*
 * Bounds-checked access to the bytes of a packed record, the layer that the field tables read and
 * write through. Number reads pass through uint(), which yields 0 for a field that is not wholly
 * inside, so the result alone cannot tell a cut field from a real zero; wire::read therefore
 * compares sizes first. Fixed-place writes pass through fits(), and one miss clears _ok for the
 * writer's whole life. Floats travel as the bit pattern of an integer of the same width.
 */
#include "protocol/Record.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "protocol/LittleEndian.h"
#include "protocol/RecordTable.h"
#include "protocol/WireText.h"

namespace wire {

std::string Drop::line() const {
    char buf[256];
    switch (why) {
    case Why::Short:
        // No field is named when the payload ends in a gap behind the last one: 240 bytes of a
        // LogonMethodRequest hold every field (the last ends at 237) but not all 261 bytes.
        if (*field)
            std::snprintf(buf, sizeof buf,
                          "%s: %zu bytes, %zu expected (field %s at %zu, %zu bytes, is cut); dropped", record,
                          size, need, field, at, width);
        else
            std::snprintf(buf, sizeof buf, "%s: %zu bytes, %zu expected; dropped", record, size, need);
        break;
    case Why::Range:
        if (hasAlso)
            std::snprintf(buf, sizeof buf,
                          "%s: field %s is %" PRId64 ", outside %" PRId64 "..%" PRId64 " and not %" PRId64
                          "; dropped",
                          record, field, value, lo, hi, also);
        else
            std::snprintf(buf, sizeof buf,
                          "%s: field %s is %" PRId64 ", outside %" PRId64 "..%" PRId64 "; dropped", record,
                          field, value, lo, hi);
        break;
    default:
        std::snprintf(buf, sizeof buf, "%s: read", record);
        break;
    }
    return buf;
}

uint64_t RecordReader::uint(size_t at, size_t n) const {
    if (n > 8 || !has(at, n)) return 0;
    return le::read(_p + at, n);
}

int64_t RecordReader::sint(size_t at, size_t n) const {
    const uint64_t v = uint(at, n);
    if (n == 0 || n >= 8) return static_cast<int64_t>(v);
    // Flipping the sign bit and subtracting it extends the sign: for two bytes, 0xFFFE becomes
    // 0x7FFE, and minus 0x8000 gives -2.
    const uint64_t sign = uint64_t{1} << (8 * n - 1);
    return static_cast<int64_t>((v ^ sign) - sign);
}

double RecordReader::f64(size_t at) const {
    const uint64_t bits = uint(at, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float RecordReader::f32(size_t at) const {
    const auto bits = static_cast<uint32_t>(uint(at, 4));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string RecordReader::text(size_t at, size_t units) const {
    if (at >= _size) return {};
    const size_t room = _size - at;
    // Comparing with half the room avoids doubling a huge `units`, which could wrap.
    return readText(_p + at, units < room / 2 ? units * 2 : room);
}

std::string RecordReader::textToEnd(size_t at) const {
    if (at >= _size) return {};
    return readText(_p + at, _size - at);
}

bool RecordWriter::fits(size_t at, size_t n) {
    // The order matters: `at` is checked first so that the subtraction cannot wrap.
    if (at <= _bytes.size() && n <= _bytes.size() - at) return true;
    _ok = false;
    return false;
}

void RecordWriter::uint(size_t at, uint64_t v, size_t n) {
    if (n > 8 || !fits(at, n)) return;
    le::write(_bytes.data() + at, v, n);
}

void RecordWriter::f64(size_t at, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    uint(at, bits, 8);
}

void RecordWriter::f32(size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    uint(at, bits, 4);
}

void RecordWriter::text(size_t at, size_t units, std::string_view utf8) {
    if (units > SIZE_MAX / 2 || !fits(at, 2 * units)) return;
    writeText(_bytes.data() + at, units, utf8);
}

void RecordWriter::bytes(size_t at, const void* data, size_t n) {
    if (n == 0 || !data || !fits(at, n)) return;
    std::memcpy(_bytes.data() + at, data, n);
}

// Returns an offset, not a pointer, because a later resize may move the buffer.
size_t RecordWriter::grow(size_t n) {
    const size_t at = _bytes.size();
    _bytes.resize(at + n, 0);
    return at;
}

void RecordWriter::appendText(std::string_view utf8) {
    const std::u16string u = toUtf16(utf8);
    const size_t at = _bytes.size();
    // The extra unit is the terminator, already zero: "taken" adds 12 bytes.
    _bytes.resize(at + 2 * (u.size() + 1), 0);
    for (size_t i = 0; i < u.size(); ++i)
        le::write(_bytes.data() + at + 2 * i, u[i], 2);
}

} // namespace wire
