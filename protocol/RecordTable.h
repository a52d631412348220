// Each record of the protocol described once, as a table of its fields: where each lies, how wide it
// is, what kind it is and, for a field that indexes an array or a table, the range it must keep to.
// Both ends take everything from the table: the reader (with the size check and a drop line naming the
// record and the field), the writer, and the minimum size. A table is checked when it is compiled:
// every field inside the record, no two overlapping, a trailing text only at the end.
//
//     struct LogonFailure { int32_t code = 0; std::string message; };
//     inline constexpr auto kLogonFailure = wire::record<LogonFailure>("LogonFailure", 4,
//         wire::i32("code", &LogonFailure::code, 0),
//         wire::textToEnd("message", &LogonFailure::message, 4));
//     static_assert(kLogonFailure.valid());
//
//     wire::Drop drop;
//     if (auto f = wire::read(kLogonFailure, data, size, drop)) ... else log(drop.line());
//     std::vector<uint8_t> bytes = wire::write(kLogonFailure, LogonFailure{30, "taken"});
//
// The trailing part is either a text (textToEnd) or a run of fixed records (records).
//
// Gaps between fields are zero when written and not read. The tables hold no engine type: the client
// logs a drop through the engine, the servers through their own log.
//
// A table that travels as a command names it: the server it goes to or comes from, main and sub, and
// which way (a request goes to the server, a reply comes from it). Senders and handlers take the table
// alone, so a command number never travels apart from its record; a request table cannot be read as a
// reply nor a reply sent as a request (the two are different types), and a record of another struct
// does not compile against the table. One struct may have several command tables, one per server or
// per command (the bank's `…GP` / `…GR`).
//
//     inline constexpr auto kLogonFailure = wire::record<LogonFailure>(...).reply(wire::login(100, 101));
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "protocol/Record.h"

namespace wire {

// Why a record was not read: the line names the record and the field.
struct Drop {
    enum class Why : uint8_t { None, Short, Range };
    Why why = Why::None;
    const char* record = "";
    const char* field = ""; // empty when only the record's end is missing
    size_t size = 0;        // Short: the bytes received; the record needs `need`
    size_t need = 0;
    size_t at = 0, width = 0;          // Short: where the first cut field lies
    int64_t value = 0, lo = 0, hi = 0; // Range
    bool hasAlso = false;              // Range: `also` passes besides lo..hi
    int64_t also = 0;

    std::string line() const;
};

namespace field {

template <class M> struct Array;
template <class E, size_t N> struct Array<E[N]> {
    using Element = E;
    static constexpr size_t count = N;
};
template <class E, size_t N> struct Array<std::array<E, N>> {
    using Element = E;
    static constexpr size_t count = N;
};

// An integer of `width` bytes, optionally kept to a range.
template <class R, class M> struct Int {
    using Owner = R;
    static constexpr bool tail = false;
    const char* name;
    M R::*member;
    size_t at;
    size_t width;
    bool isSigned;
    bool ranged = false;
    bool substitute = false; // out of range: `otherwise` instead of a drop
    bool hasAlso = false;    // `also` passes besides lo..hi (a "none" or "any" marker)
    int64_t lo = 0, hi = 0, otherwise = 0, also = 0;

    constexpr size_t end() const { return at + width; }
    // A value outside lo..hi drops the record.
    constexpr Int range(int64_t l, int64_t h) const {
        Int f = *this;
        f.ranged = true, f.lo = l, f.hi = h;
        return f;
    }
    // A value outside lo..hi reads as `other`.
    constexpr Int range(int64_t l, int64_t h, int64_t other) const {
        Int f = range(l, h);
        f.substitute = true, f.otherwise = other;
        return f;
    }
    // Besides the range, the value `v` passes too: an index that may also say "none" or "any".
    constexpr Int orAlso(int64_t v) const {
        Int f = *this;
        f.hasAlso = true, f.also = v;
        return f;
    }
    constexpr bool accepts(int64_t v) const {
        return !ranged || (v >= lo && v <= hi) || (hasAlso && v == also);
    }

    bool read(R& out, const RecordReader& r, size_t base, const char* record, Drop& drop) const {
        int64_t v = isSigned ? r.sint(base + at, width) : static_cast<int64_t>(r.uint(base + at, width));
        if (!accepts(v)) {
            if (!substitute) {
                drop = Drop{Drop::Why::Range, record, name, r.size(), 0, base + at, width, v, lo, hi,
                            hasAlso,          also};
                return false;
            }
            v = otherwise;
        }
        out.*member = static_cast<M>(v);
        return true;
    }
    void write(const R& in, RecordWriter& w, size_t base) const {
        w.uint(base + at, static_cast<uint64_t>(in.*member), width);
    }
};

// An IEEE floating-point number of the member's own width: double (8 bytes) or float (4).
template <class R, class T> struct Float {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, float>, "double or float");
    using Owner = R;
    static constexpr bool tail = false;
    const char* name;
    T R::*member;
    size_t at;
    static constexpr size_t width = sizeof(T);

    constexpr size_t end() const { return at + width; }
    bool read(R& out, const RecordReader& r, size_t base, const char*, Drop&) const {
        if constexpr (std::is_same_v<T, double>)
            out.*member = r.f64(base + at);
        else
            out.*member = r.f32(base + at);
        return true;
    }
    void write(const R& in, RecordWriter& w, size_t base) const {
        if constexpr (std::is_same_v<T, double>)
            w.f64(base + at, in.*member);
        else
            w.f32(base + at, in.*member);
    }
};

// A text field of a fixed number of units.
template <class R> struct Text {
    using Owner = R;
    static constexpr bool tail = false;
    const char* name;
    std::string R::*member;
    size_t at;
    size_t units;

    constexpr size_t width() const { return 2 * units; }
    constexpr size_t end() const { return at + width(); }
    bool read(R& out, const RecordReader& r, size_t base, const char*, Drop&) const {
        out.*member = r.text(base + at, units);
        return true;
    }
    void write(const R& in, RecordWriter& w, size_t base) const { w.text(base + at, units, in.*member); }
};

// The zero-terminated text behind the fixed part, to the end of the payload.
template <class R> struct TextToEnd {
    using Owner = R;
    static constexpr bool tail = true;
    const char* name;
    std::string R::*member;
    size_t at;
    static constexpr size_t width = 0;

    constexpr size_t end() const { return at; }
    bool read(R& out, const RecordReader& r, size_t base, const char*, Drop&) const {
        out.*member = r.textToEnd(base + at);
        return true;
    }
    void write(const R& in, RecordWriter& w, size_t) const { w.appendText(in.*member); }
};

// A fixed array of bytes, units or 32-bit words kept as they travel (a C array or a std::array).
template <class R, class M> struct Raw {
    using Owner = R;
    using Element = typename Array<M>::Element;
    static constexpr bool tail = false;
    static constexpr size_t width = sizeof(Element) * Array<M>::count;
    const char* name;
    M R::*member;
    size_t at;

    constexpr size_t end() const { return at + width; }
    bool read(R& out, const RecordReader& r, size_t base, const char*, Drop&) const {
        auto& a = out.*member;
        for (size_t i = 0; i < Array<M>::count; ++i)
            a[i] = static_cast<Element>(r.uint(base + at + i * sizeof(Element), sizeof(Element)));
        return true;
    }
    void write(const R& in, RecordWriter& w, size_t base) const {
        const auto& a = in.*member;
        for (size_t i = 0; i < Array<M>::count; ++i)
            w.uint(base + at + i * sizeof(Element), static_cast<uint64_t>(a[i]), sizeof(Element));
    }
};

// A fixed array of integers of any width, signed or not, as one run on the wire: a C array or a
// std::array, or an array of such arrays (row after row), e.g. a tally per chair and fish type.
template <class A> struct Scalar {
    using type = A;
    static constexpr size_t count = 1;
};
template <class E, size_t N> struct Scalar<E[N]> {
    using type = typename Scalar<E>::type;
    static constexpr size_t count = N * Scalar<E>::count;
};
template <class E, size_t N> struct Scalar<std::array<E, N>> {
    using type = typename Scalar<E>::type;
    static constexpr size_t count = N * Scalar<E>::count;
};
template <class A, class Fn> void eachScalar(A& a, Fn&& fn) {
    if constexpr (std::is_integral_v<std::remove_const_t<A>>)
        fn(a);
    else
        for (auto& e : a)
            eachScalar(e, fn);
}

template <class R, class M> struct Ints {
    using Owner = R;
    using Element = typename Scalar<M>::type;
    static constexpr bool tail = false;
    static constexpr size_t step = sizeof(Element);
    static constexpr size_t width = step * Scalar<M>::count;
    const char* name;
    M R::*member;
    size_t at;

    constexpr size_t end() const { return at + width; }
    bool read(R& out, const RecordReader& r, size_t base, const char*, Drop&) const {
        size_t off = base + at;
        eachScalar(out.*member, [&](Element& e) {
            e = std::is_signed_v<Element> ? static_cast<Element>(r.sint(off, step))
                                          : static_cast<Element>(r.uint(off, step));
            off += step;
        });
        return true;
    }
    void write(const R& in, RecordWriter& w, size_t base) const {
        size_t off = base + at;
        eachScalar(in.*member, [&](const Element& e) {
            w.uint(off, static_cast<uint64_t>(e), step);
            off += step;
        });
    }
};

// A record inside a record, described by its own table.
template <class R, class M, class Sub> struct Nested {
    using Owner = R;
    static constexpr bool tail = false;
    const char* name;
    M R::*member;
    size_t at;
    const Sub* sub;

    constexpr size_t width() const { return sub->size; }
    constexpr size_t end() const { return at + width(); }
    bool read(R& out, const RecordReader& r, size_t base, const char* record, Drop& drop) const {
        return sub->readFields(out.*member, r, base + at, record, drop);
    }
    void write(const R& in, RecordWriter& w, size_t base) const {
        sub->writeFields(in.*member, w, base + at);
    }
};

// A fixed number of records one after the other (an array member), each described by `sub`.
template <class R, class M, class Sub> struct NestedArray {
    using Owner = R;
    static constexpr bool tail = false;
    const char* name;
    M R::*member;
    size_t at;
    const Sub* sub;

    constexpr size_t width() const { return sub->size * Array<M>::count; }
    constexpr size_t end() const { return at + width(); }
    bool read(R& out, const RecordReader& r, size_t base, const char* record, Drop& drop) const {
        for (size_t i = 0; i < Array<M>::count; ++i)
            if (!sub->readFields((out.*member)[i], r, base + at + i * sub->size, record, drop)) return false;
        return true;
    }
    void write(const R& in, RecordWriter& w, size_t base) const {
        for (size_t i = 0; i < Array<M>::count; ++i)
            sub->writeFields((in.*member)[i], w, base + at + i * sub->size);
    }
};

// The records behind the fixed part, one after the other to the end of the payload, each described by
// its own table, at most `most` of them: what follows the last whole record, or the records past
// `most`, are not read. A record among them that fails its ranges drops the whole record.
template <class R, class E, class Sub> struct Records {
    using Owner = R;
    static constexpr bool tail = true;
    const char* name;
    std::vector<E> R::*member;
    size_t at;
    const Sub* sub;
    size_t most;
    static constexpr size_t width = 0;

    constexpr size_t end() const { return at; }
    bool read(R& out, const RecordReader& r, size_t base, const char* record, Drop& drop) const {
        auto& list = out.*member;
        list.clear();
        const size_t from = base + at;
        if (from >= r.size() || sub->size == 0) return true;
        size_t count = (r.size() - from) / sub->size;
        if (count > most) count = most;
        list.resize(count);
        for (size_t i = 0; i < count; ++i)
            if (!sub->readFields(list[i], r, from + i * sub->size, record, drop)) return false;
        return true;
    }
    void write(const R& in, RecordWriter& w, size_t) const {
        const auto& list = in.*member;
        const size_t count = list.size() < most ? list.size() : most;
        for (size_t i = 0; i < count; ++i)
            sub->writeFields(list[i], w, w.grow(sub->size));
    }
};

template <class F> constexpr size_t widthOf(const F& f) {
    if constexpr (requires { f.width(); })
        return f.width();
    else
        return f.width;
}

} // namespace field

// Which server a command is spoken with, and which way it travels.
enum class Peer : uint8_t { Login, Game };
enum class Way : uint8_t { Request, Reply }; // to the server, from the server

struct Cmd {
    Peer peer;
    uint16_t main;
    uint16_t sub;
    constexpr bool operator==(const Cmd&) const = default;
};
constexpr Cmd login(uint16_t main, uint16_t sub) {
    return {Peer::Login, main, sub};
}
constexpr Cmd game(uint16_t main, uint16_t sub) {
    return {Peer::Game, main, sub};
}

template <class R, Way W> struct Command;

// A command that carries nothing.
struct Empty {};

template <class T, class... F> struct Record {
    using Type = T;
    static_assert((std::is_same_v<typename F::Owner, T> && ...), "every field must belong to the record");

    const char* name;
    size_t size; // the fixed part, and so the minimum size
    std::tuple<F...> fields;

    static constexpr bool hasTail() { return (F::tail || ...); }

    // This table as the command `c` in either direction.
    constexpr Command<Record, Way::Request> request(Cmd c) const;
    constexpr Command<Record, Way::Reply> reply(Cmd c) const;

    // Every field inside the fixed part, no two overlapping, at most one trailing text and that one
    // starting where the fixed part ends.
    constexpr bool valid() const {
        struct Span {
            size_t at, end;
            bool tail;
        };
        const std::array<Span, sizeof...(F)> spans = std::apply(
            [](const auto&... f) {
                return std::array<Span, sizeof...(F)>{Span{f.at, f.end(), f.tail}...};
            },
            fields);
        int tails = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            const Span& a = spans[i];
            if (a.tail) {
                if (a.at != size || ++tails > 1) return false;
                continue;
            }
            if (a.end <= a.at || a.end > size) return false;
            for (size_t j = i + 1; j < spans.size(); ++j) {
                const Span& b = spans[j];
                if (!b.tail && a.at < b.end && b.at < a.end) return false;
            }
        }
        return true;
    }

    bool readFields(T& out, const RecordReader& r, size_t base, const char* record, Drop& drop) const {
        return std::apply([&](const auto&... f) { return (f.read(out, r, base, record, drop) && ...); },
                          fields);
    }
    void writeFields(const T& in, RecordWriter& w, size_t base) const {
        std::apply([&](const auto&... f) { (f.write(in, w, base), ...); }, fields);
    }

    // The drop of a payload of `received` bytes that is shorter than the fixed part: names the field
    // with the lowest offset that does not fit.
    Drop shortDrop(size_t received) const {
        Drop d{Drop::Why::Short, name, "", received, size};
        bool found = false;
        std::apply(
            [&](const auto&... f) {
                auto consider = [&](const auto& x) {
                    if (x.tail || x.end() <= received || (found && x.at >= d.at)) return;
                    found = true;
                    d.field = x.name, d.at = x.at, d.width = field::widthOf(x);
                };
                (consider(f), ...);
                (void)consider; // a record of no fields
            },
            fields);
        return d;
    }
};

template <class T, class... F> constexpr Record<T, F...> record(const char* name, size_t size, F... fields) {
    return Record<T, F...>{name, size, std::tuple<F...>(fields...)};
}

// A record table that names its command: read and written like the table it is.
template <class R, Way W> struct Command : R {
    using Table = R;
    static constexpr Way way = W;
    Cmd command;

    constexpr Peer peer() const { return command.peer; }
    constexpr uint16_t main() const { return command.main; }
    constexpr uint16_t sub() const { return command.sub; }
};

template <class T, class... F>
constexpr Command<Record<T, F...>, Way::Request> Record<T, F...>::request(Cmd c) const {
    return {{*this}, c};
}
template <class T, class... F>
constexpr Command<Record<T, F...>, Way::Reply> Record<T, F...>::reply(Cmd c) const {
    return {{*this}, c};
}

template <class C> inline constexpr bool isRequest = false;
template <class R> inline constexpr bool isRequest<Command<R, Way::Request>> = true;
template <class C> inline constexpr bool isReply = false;
template <class R> inline constexpr bool isReply<Command<R, Way::Reply>> = true;

// No two of the commands travel the same way under the same numbers: a reader would not know which
// table to read it with.
template <class... C> constexpr bool distinctCommands(const C&... tables) {
    struct Key {
        Way way;
        Cmd cmd;
    };
    const std::array<Key, sizeof...(C)> keys{Key{C::way, tables.command}...};
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j)
            if (keys[i].way == keys[j].way && keys[i].cmd == keys[j].cmd) return false;
    return true;
}

// Fields. The wire width is in the name; the member may be wider than its field.
template <class R, class M>
constexpr field::Int<R, M> integer(const char* name, M R::*m, size_t at, size_t width, bool isSigned) {
    static_assert(std::is_integral_v<M>, "an integer field needs an integer member");
    return field::Int<R, M>{name, m, at, width, isSigned};
}
template <class R, class M> constexpr auto u8(const char* name, M R::*m, size_t at) {
    return integer(name, m, at, 1, false);
}
template <class R, class M> constexpr auto u16(const char* name, M R::*m, size_t at) {
    static_assert(sizeof(M) >= 2, "the member is narrower than its field");
    return integer(name, m, at, 2, false);
}
template <class R, class M> constexpr auto i16(const char* name, M R::*m, size_t at) {
    static_assert(sizeof(M) >= 2 && std::is_signed_v<M>, "a signed member of at least 2 bytes");
    return integer(name, m, at, 2, true);
}
template <class R, class M> constexpr auto u32(const char* name, M R::*m, size_t at) {
    static_assert(sizeof(M) >= 4, "the member is narrower than its field");
    return integer(name, m, at, 4, false);
}
template <class R, class M> constexpr auto i32(const char* name, M R::*m, size_t at) {
    static_assert(sizeof(M) >= 4 && std::is_signed_v<M>, "a signed member of at least 4 bytes");
    return integer(name, m, at, 4, true);
}
template <class R, class M> constexpr auto i64(const char* name, M R::*m, size_t at) {
    static_assert(sizeof(M) == 8 && std::is_signed_v<M>, "a signed member of 8 bytes");
    return integer(name, m, at, 8, true);
}
template <class R> constexpr field::Float<R, double> f64(const char* name, double R::*m, size_t at) {
    return {name, m, at};
}
template <class R> constexpr field::Float<R, float> f32(const char* name, float R::*m, size_t at) {
    return {name, m, at};
}
template <class R>
constexpr field::Text<R> text(const char* name, std::string R::*m, size_t at, size_t units) {
    return {name, m, at, units};
}
template <class R> constexpr field::TextToEnd<R> textToEnd(const char* name, std::string R::*m, size_t at) {
    return {name, m, at};
}
template <class R, class M> constexpr field::Raw<R, M> raw(const char* name, M R::*m, size_t at) {
    using E = typename field::Array<M>::Element;
    static_assert(std::is_same_v<E, uint8_t> || std::is_same_v<E, uint16_t> || std::is_same_v<E, uint32_t>,
                  "bytes, units or 32-bit words");
    return {name, m, at};
}
// Integers of the element's own width, one after the other (arrays of arrays row by row).
template <class R, class M> constexpr field::Ints<R, M> ints(const char* name, M R::*m, size_t at) {
    using E = typename field::Scalar<M>::type;
    static_assert(std::is_integral_v<E> && !std::is_same_v<E, bool> && sizeof(E) <= 8, "integers");
    static_assert(!std::is_integral_v<M>, "an array of integers");
    return {name, m, at};
}
template <class R, class M, class Sub>
constexpr field::Nested<R, M, Sub> nested(const char* name, M R::*m, size_t at, const Sub& sub) {
    static_assert(std::is_same_v<typename Sub::Type, M>, "the nested table must describe the member");
    static_assert(!Sub::hasTail(), "a nested record has a fixed size");
    return {name, m, at, &sub};
}

template <class R, class M, class Sub>
constexpr field::NestedArray<R, M, Sub> nestedArray(const char* name, M R::*m, size_t at, const Sub& sub) {
    static_assert(std::is_same_v<typename Sub::Type, typename field::Array<M>::Element>,
                  "the nested table must describe the elements");
    static_assert(!Sub::hasTail(), "a nested record has a fixed size");
    return {name, m, at, &sub};
}

// Records of `sub` from `at` to the end of the payload, at most `most` of them.
template <class R, class E, class Sub>
constexpr field::Records<R, E, Sub> records(const char* name, std::vector<E> R::*m, size_t at, const Sub& sub,
                                            size_t most) {
    static_assert(std::is_same_v<typename Sub::Type, E>, "the nested table must describe the elements");
    static_assert(!Sub::hasTail(), "a record of a run has a fixed size");
    return {name, m, at, &sub, most};
}

// The record in `data`, or nullopt with `drop` telling why.
template <class T, class... F>
std::optional<T> read(const Record<T, F...>& rec, const void* data, size_t size, Drop& drop) {
    if (!data) size = 0;
    if (size < rec.size) {
        drop = rec.shortDrop(size);
        return std::nullopt;
    }
    T out{};
    if (!rec.readFields(out, RecordReader(data, size), 0, rec.name, drop)) return std::nullopt;
    return out;
}

// A run of records filling the payload; bytes after the last whole record are ignored, and so is a
// record that fails its ranges (`drop` tells about the first one).
template <class T, class... F>
std::vector<T> readRun(const Record<T, F...>& rec, const void* data, size_t size, Drop& drop) {
    static_assert(!Record<T, F...>::hasTail(), "records of a run have a fixed size");
    std::vector<T> out;
    if (!data || rec.size == 0) return out;
    const auto* p = static_cast<const uint8_t*>(data);
    const size_t count = size / rec.size;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Drop d;
        if (auto one = read(rec, p + i * rec.size, rec.size, d))
            out.push_back(std::move(*one));
        else if (drop.why == Drop::Why::None)
            drop = d;
    }
    return out;
}

template <class T, class... F> std::vector<uint8_t> write(const Record<T, F...>& rec, const T& value) {
    RecordWriter w(rec.size);
    rec.writeFields(value, w, 0);
    return w.take();
}

template <class T, class... F>
std::vector<uint8_t> writeRun(const Record<T, F...>& rec, const T* values, size_t count) {
    static_assert(!Record<T, F...>::hasTail(), "records of a run have a fixed size");
    RecordWriter w(rec.size * count);
    for (size_t i = 0; i < count; ++i)
        rec.writeFields(values[i], w, i * rec.size);
    return w.take();
}

} // namespace wire
