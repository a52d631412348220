// Little-endian integers at byte addresses: the packet header and the packed records inside packets
// travel this way whatever the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace le {

// The `n` bytes (at most 8) at `p` as an unsigned number.
inline uint64_t read(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// The low `n` bytes (at most 8) of `v` to `p`.
inline void write(uint8_t* p, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace le
