// The client's side of the record tables (protocol/RecordTable.h): a received record is read through its
// table, and one the client cannot read is dropped with a single log line that names the record and the
// field. Handlers then act on nullopt; they never see a half-read record.
#pragma once

#include <optional>
#include <vector>

#include "engine/base/Log.h"
#include "protocol/RecordTable.h"

template <class T, class... F>
std::optional<T> readReply(const wire::Record<T, F...>& table, const void* data, size_t size) {
    wire::Drop drop;
    std::optional<T> record = wire::read(table, data, size, drop);
    if (!record) eng::log(eng::Warn, "protocol", "%s", drop.line().c_str());
    return record;
}

// A record the handler accepts only at exactly its table's size.
template <class T, class... F>
std::optional<T> readReplyExact(const wire::Record<T, F...>& table, const void* data, size_t size) {
    if (size != table.size) {
        eng::log(eng::Warn, "protocol", "%s: %zu bytes, exactly %zu accepted; dropped", table.name, size,
                 table.size);
        return std::nullopt;
    }
    return readReply(table, data, size);
}

// A run of records filling the payload (bytes after the last whole record are ignored); a record that
// fails its ranges is left out with one log line for the first of them.
template <class T, class... F>
std::vector<T> readReplyRun(const wire::Record<T, F...>& table, const void* data, size_t size) {
    wire::Drop drop;
    std::vector<T> records = wire::readRun(table, data, size, drop);
    if (drop.why != wire::Drop::Why::None) eng::log(eng::Warn, "protocol", "%s", drop.line().c_str());
    return records;
}
