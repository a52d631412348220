// What a record table reads must write back to a record that reads the same again; the fuzz targets
// that walk record tables abort when it does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/RecordTable.h"

namespace fuzzsupport {

template <class Table> void readAndRewrite(const Table& table, const uint8_t* p, size_t size) {
    wire::Drop drop;
    const auto first = wire::read(table, p, size, drop);
    if (!first) {
        (void)drop.line();
        return;
    }
    const std::vector<uint8_t> bytes = wire::write(table, *first);
    const auto second = wire::read(table, bytes.data(), bytes.size(), drop);
    if (!second || wire::write(table, *second) != bytes) std::abort();
}

} // namespace fuzzsupport
