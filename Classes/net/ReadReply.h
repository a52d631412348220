// The client's side of the record tables (protocol/RecordTable.h): a received record is read through its
// table, and one the client cannot read is dropped with a single log line that names the record and the
// field. Handlers then act on nullopt; they never see a half-read record.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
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

// How much of a payload a record handler takes: the table's fixed part and whatever follows it, exactly
// the fixed part, a run of records (bytes after the last whole one ignored), or only a whole number of
// records.
enum class Fit { AtLeast, Exact, Run, WholeRun };

// A handler of `table`'s record as a handler of the payload: the record is read through the table and
// the handler called with it (a drop line, and no call, when it cannot be read). What the handler takes
// says what is read, and a handler of another struct does not compile:
//   (const T&)                 the record;
//   (const std::optional<T>&)  the record or nullopt: for a reply that ends a wait even unread;
//   (const T&, data, size)     the record and the payload it was read from, for what follows it;
//   (const std::vector<T>&)    a run of records (Fit::Run or Fit::WholeRun);
//   ()                         a command that carries nothing (wire::Empty).
template <class Table, class H> auto replyHandler(const Table& table, H handler, Fit fit = Fit::AtLeast) {
    using T = typename Table::Type;
    return [&table, handler = std::move(handler), fit](const void* data, uint16_t size) {
        if constexpr (std::is_invocable_v<H&, const std::vector<T>&>) {
            if (fit == Fit::WholeRun && size % table.size != 0) {
                eng::log(eng::Warn, "protocol",
                         "%s: %u bytes, not a whole number of %zu-byte records; dropped", table.name,
                         static_cast<unsigned>(size), table.size);
                return;
            }
            handler(readReplyRun(table, data, size));
        } else {
            std::optional<T> record =
                fit == Fit::Exact ? readReplyExact(table, data, size) : readReply(table, data, size);
            if constexpr (std::is_invocable_v<H&, const T&, const void*, uint16_t>) {
                if (record) handler(*record, data, size);
            } else if constexpr (std::is_invocable_v<H&, const T&> &&
                                 !std::is_invocable_v<H&, const std::optional<T>&>) {
                if (record) handler(*record);
            } else if constexpr (std::is_invocable_v<H&, const std::optional<T>&>) {
                handler(record);
            } else {
                static_assert(std::is_same_v<T, wire::Empty> && std::is_invocable_v<H&>,
                              "the handler must take the table's record");
                if (record) handler();
            }
        }
    };
}
