// Record layouts stated in numbers: each field's offset, size and expected bytes, apart from the record
// tables, so that a table that moves a field is caught. Header-only, for the protocol program (which
// links no engine) as well as the client's.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/RecordTable.h"

namespace test {

// One field of a record layout and the bytes expected in it.
struct Field {
    size_t offset;
    size_t size;
    std::vector<uint8_t> bytes;
    const char* name;
};

inline std::vector<uint8_t> le(uint64_t v, size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
    return out;
}
// ASCII text as a zero-filled UTF-16LE field of `units` units.
inline std::vector<uint8_t> utf16(const std::string& ascii, size_t units) {
    std::vector<uint8_t> out(units * 2, 0);
    for (size_t i = 0; i < ascii.size() && i < units; ++i)
        out[2 * i] = static_cast<uint8_t>(ascii[i]);
    return out;
}
inline std::vector<uint8_t> zeros(size_t n) {
    return std::vector<uint8_t>(n, 0);
}

// The fields must tile the record without gap or overlap, and each must hold its bytes.
inline void expectLayout(const std::vector<uint8_t>& record, size_t size, const std::vector<Field>& fields) {
    ASSERT_EQ(record.size(), size);
    size_t next = 0;
    for (const Field& f : fields) {
        ASSERT_EQ(f.offset, next) << "layout gap or overlap before " << f.name;
        ASSERT_EQ(f.bytes.size(), f.size) << f.name;
        ASSERT_LE(f.offset + f.size, record.size()) << f.name;
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + f.offset, record.begin() + f.offset + f.size),
                  f.bytes)
            << f.name << " at " << f.offset;
        next = f.offset + f.size;
    }
    EXPECT_EQ(next, size);
}

// A payload built field by field at numeric offsets.
class Bytes {
public:
    explicit Bytes(size_t size) : _b(size, 0) {}
    Bytes& put(size_t at, const std::vector<uint8_t>& bytes) {
        if (_b.size() < at + bytes.size()) _b.resize(at + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), _b.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }
    Bytes& put(size_t at, uint64_t v, size_t n) { return put(at, le(v, n)); }
    const std::vector<uint8_t>& bytes() const { return _b; }
    operator const std::vector<uint8_t>&() const { return _b; }

private:
    std::vector<uint8_t> _b;
};

// A record read from a buffer of exactly `bytes`, so that the sanitizers catch a read past it.
template <class Table>
auto readExact(const Table& table, const std::vector<uint8_t>& bytes, wire::Drop& drop) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return wire::read(table, copy.get(), bytes.size(), drop);
}

// A record with default fields reads back as written, and one byte short of its fixed part is dropped
// with a line that names it.
template <class Table> void expectRoundTripAndShortDrop(const Table& table) {
    const auto bytes = wire::write(table, typename Table::Type{});
    wire::Drop drop;
    const auto back = readExact(table, bytes, drop);
    ASSERT_TRUE(back) << table.name << ": " << drop.line();
    EXPECT_EQ(wire::write(table, *back), bytes) << table.name;
    if (table.size == 0) return;
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(table.size - 1));
    EXPECT_FALSE(readExact(table, cut, drop)) << table.name;
    EXPECT_NE(drop.line().find(table.name), std::string::npos) << drop.line();
}

} // namespace test
