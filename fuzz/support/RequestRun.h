// A run of client requests cut from a fuzzer's input: each a flags byte, a main and a sub command and
// a length (little-endian u16 each), then that many bytes. With flag bit 1 set the main command picks
// one of `commands` instead, so that most requests are ones the service knows and reach its checks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <size_t N, typename Handle>
void forEachRequest(const uint8_t* data, size_t size, const uint16_t (&commands)[N][2], Handle&& handle) {
    size_t at = 0;
    while (at + 7 <= size) {
        const uint8_t flags = data[at];
        uint16_t main = static_cast<uint16_t>(data[at + 1] | data[at + 2] << 8);
        uint16_t sub = static_cast<uint16_t>(data[at + 3] | data[at + 4] << 8);
        if (flags & 2) {
            const auto& c = commands[main % N];
            main = c[0];
            sub = c[1];
        }
        const size_t n =
            std::min<size_t>(static_cast<size_t>(data[at + 5] | data[at + 6] << 8), size - at - 7);
        at += 7;
        // Exactly the payload's bytes, so that a read past them is caught.
        const std::vector<uint8_t> payload(data + at, data + at + n);
        at += n;
        handle(flags, main, sub, payload);
    }
}
