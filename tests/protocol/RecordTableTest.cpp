/*
 * Checks the record tables against byte layouts counted by hand. Small tables are declared at file
 * scope, static_assert settles at compile time which ones are valid, and the tests then pass
 * buffers through read and write. A refused payload gives an empty result, and the Drop handed in
 * tells the record, the field and the reason. Expected bytes are built by le and sampleBytes, not
 * by the writer, and exactCopy supplies buffers that end where the payload does. The last tests
 * take the bounds of the underlying reader and writer, and then every login record.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/LoginRecords.h"
#include "protocol/RecordTable.h"

namespace {

// A record with a field of every kind. The tests state its layout in numbers, apart from the table.
struct Inner {
    uint16_t a = 0;
    uint8_t b = 0;
};
// Three packed bytes, where the struct itself usually takes four. A b outside 0..3 drops the
// record that holds it.
inline constexpr auto kInner =
    wire::record<Inner>("Inner", 3, wire::u16("a", &Inner::a, 0), wire::u8("b", &Inner::b, 2).range(0, 3));

struct Sample {
    uint32_t id = 0;
    int32_t delta = 0;
    uint8_t count = 0; // indexes an array of 10
    uint16_t grade = 0;
    Inner inner;
    double ratio = 0;
    std::string name;
    uint16_t host[3] = {};
    std::array<uint8_t, 2> raw{};
    std::string tail;
};
// Each field starts where the one before it ends: name takes 4 units from 22 to 30, host 6 bytes
// to 36, raw 2 bytes to 38. The third argument of grade's range is a substitute, so a bad grade
// becomes 1, while a bad count drops the record. The tail starts at 40, exactly the fixed size.
inline constexpr auto kSample = wire::record<Sample>(
    "Sample", 40, wire::u32("id", &Sample::id, 0), wire::i32("delta", &Sample::delta, 4),
    wire::u8("count", &Sample::count, 8).range(0, 9), wire::u16("grade", &Sample::grade, 9).range(1, 6, 1),
    wire::nested("inner", &Sample::inner, 11, kInner), wire::f64("ratio", &Sample::ratio, 14),
    wire::text("name", &Sample::name, 22, 4), wire::raw("host", &Sample::host, 30),
    wire::raw("raw", &Sample::raw, 36), wire::textToEnd("tail", &Sample::tail, 40));
static_assert(kSample.valid() && kInner.valid());
// Byte 38..39 is a gap.

// Tables that must not compile into a protocol: each breaks one rule.
struct Two {
    uint16_t a = 0, b = 0;
    std::string t, u;
};
// a takes bytes 0 and 1, b takes 1 and 2: they share byte 1.
static_assert(
    !wire::record<Two>("overlap", 4, wire::u16("a", &Two::a, 0), wire::u16("b", &Two::b, 1)).valid());
// b would take bytes 3 and 4 of a record that ends after byte 3.
static_assert(
    !wire::record<Two>("past the end", 4, wire::u16("a", &Two::a, 0), wire::u16("b", &Two::b, 3)).valid());
// Trailing text has to start at the fixed size, here 4, not inside it at 2.
static_assert(!wire::record<Two>("tail inside", 4, wire::u16("a", &Two::a, 0),
                                 wire::textToEnd("t", &Two::t, 2))
                   .valid());
// Only one field can run to the end of the payload.
static_assert(!wire::record<Two>("two tails", 2, wire::textToEnd("t", &Two::t, 2),
                                 wire::textToEnd("u", &Two::u, 2))
                   .valid());
// Bytes 2 and 3 belong to no field, which is allowed.
static_assert(wire::record<Two>("gap", 6, wire::u16("a", &Two::a, 0), wire::u16("b", &Two::b, 4)).valid());

// Low byte first: le(0x1234, 2) gives 34 12. n must not exceed 8, since shifting a 64-bit value by
// 64 or more is undefined.
std::vector<uint8_t> le(uint64_t v, size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
    return out;
}

// One valid Sample of 46 bytes: the fixed 40 and a tail of three units. Each value lies inside its
// range and the gap at 38 stays zero, so writing the record back can give the same bytes.
std::vector<uint8_t> sampleBytes() {
    std::vector<uint8_t> p(40, 0);
    // Copies without a bounds check, so at plus the length must stay within the 40 bytes.
    auto put = [&](size_t at, const std::vector<uint8_t>& b) {
        std::copy(b.begin(), b.end(), p.begin() + at);
    };
    put(0, le(0xA1B2C3D4, 4));
    // -7 as 32 bits is F9 FF FF FF.
    put(4, le(static_cast<uint32_t>(-7), 4));
    put(8, {9});
    put(9, le(4, 2));
    put(11, le(0x1234, 2));
    put(13, {3});
    double ratio = -2.5;
    uint64_t bits;
    std::memcpy(&bits, &ratio, 8);
    put(14, le(bits, 8));
    // Two letters in an area of four units; the zeros behind them end the text.
    put(22, {'n', 0, 'm', 0, 0, 0, 0, 0});
    put(30, {'h', 0, 'o', 0, 0, 0});
    put(36, {0xEE, 0xEF});
    p.insert(p.end(), {'t', 0, 'l', 0, 0, 0});
    return p;
}

// Exactly `size` bytes in a buffer of their own, so that the sanitizers catch a read past them.
std::unique_ptr<uint8_t[]> exactCopy(const std::vector<uint8_t>& bytes, size_t size) {
    // At least one byte, so that size 0 still gives a pointer that is not null.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    // With a size larger than the input the rest would stay uninitialised; the callers here ask
    // for no more than they have.
    std::memcpy(copy.get(), bytes.data(), std::min(size, bytes.size()));
    return copy;
}

TEST(RecordTable, ReadsEveryKindAtItsOffset) {
    const auto bytes = sampleBytes();
    wire::Drop drop;
    const auto s = wire::read(kSample, bytes.data(), bytes.size(), drop);
    ASSERT_TRUE(s) << drop.line();
    EXPECT_EQ(s->id, 0xA1B2C3D4u);
    EXPECT_EQ(s->delta, -7);
    EXPECT_EQ(s->count, 9);
    EXPECT_EQ(s->grade, 4);
    EXPECT_EQ(s->inner.a, 0x1234);
    EXPECT_EQ(s->inner.b, 3);
    EXPECT_DOUBLE_EQ(s->ratio, -2.5);
    EXPECT_EQ(s->name, "nm");
    EXPECT_EQ(s->host[0], 'h');
    EXPECT_EQ(s->host[1], 'o');
    EXPECT_EQ(s->host[2], 0);
    EXPECT_EQ(s->raw[0], 0xEE);
    EXPECT_EQ(s->raw[1], 0xEF);
    EXPECT_EQ(s->tail, "tl");
}

TEST(RecordTable, WritesEveryKindAtItsOffsetAndZerosTheGaps) {
    const auto bytes = sampleBytes();
    wire::Drop drop;
    const auto s = wire::read(kSample, bytes.data(), bytes.size(), drop);
    ASSERT_TRUE(s);
    EXPECT_EQ(wire::write(kSample, *s), bytes);
    // The trailing text is zero-terminated even when empty.
    Sample empty;
    // 40 bytes and one two-byte terminator. The default grade 0 lies outside 1..6 and is still
    // written as 0, so the substitute applies on reading and not on writing.
    const auto e = wire::write(kSample, empty);
    EXPECT_EQ(e, std::vector<uint8_t>(42, 0));
}

// Arrays of integers keep their element's width and sign; an array of arrays travels row by row.
struct Tallies {
    std::array<int64_t, 2> wide{};
    int32_t narrow[2] = {};
    std::array<std::array<uint16_t, 3>, 2> grid{};
};
// Two of 8 bytes, two of 4 and six of 2 end at 16, 24 and 36.
inline constexpr auto kTallies =
    wire::record<Tallies>("Tallies", 36, wire::ints("wide", &Tallies::wide, 0),
                          wire::ints("narrow", &Tallies::narrow, 16), wire::ints("grid", &Tallies::grid, 24));
static_assert(kTallies.valid());
// The grid needs bytes 24 to 35, one more than a size of 35 allows.
static_assert(
    !wire::record<Tallies>("grid past the end", 35, wire::ints("grid", &Tallies::grid, 24)).valid());

TEST(RecordTable, IntegerArraysKeepWidthSignAndRowOrder) {
    std::vector<uint8_t> p;
    // The parts stand in wire order. The fourth grid value is therefore grid[1][0], and a
    // column-wise read would put 2 there. 70000 does not fit in 16 bits, and 0xFFFF must stay
    // 65535 in an unsigned element.
    for (const auto& part :
         {le(static_cast<uint64_t>(-2), 8), le(0x0102030405060708, 8), le(static_cast<uint32_t>(-9), 4),
          le(70000, 4), le(1, 2), le(2, 2), le(3, 2), le(4, 2), le(5, 2), le(0xFFFF, 2)})
        p.insert(p.end(), part.begin(), part.end());
    ASSERT_EQ(p.size(), 36u);
    const auto copy = exactCopy(p, p.size());
    wire::Drop drop;
    const auto t = wire::read(kTallies, copy.get(), p.size(), drop);
    ASSERT_TRUE(t) << drop.line();
    EXPECT_EQ(t->wide[0], -2);
    EXPECT_EQ(t->wide[1], 0x0102030405060708);
    EXPECT_EQ(t->narrow[0], -9);
    EXPECT_EQ(t->narrow[1], 70000);
    EXPECT_EQ(t->grid[0][2], 3);
    EXPECT_EQ(t->grid[1][0], 4);
    EXPECT_EQ(t->grid[1][2], 0xFFFF);
    EXPECT_EQ(wire::write(kTallies, *t), p);

    // Cut inside the grid: dropped, naming it.
    EXPECT_FALSE(wire::read(kTallies, copy.get(), 30, drop));
    // 30 bytes hold both flat arrays and half the grid, so the grid is the first field that does
    // not fit.
    EXPECT_STREQ(drop.field, "grid");
}

TEST(RecordTable, ShortRecordsAreDroppedNamingTheFirstFieldCut) {
    const auto bytes = sampleBytes();
    struct Case {
        size_t size;
        const char* field;
    };
    // A field counts as cut when its last byte is missing: ratio takes 14 to 21 and needs 22
    // bytes, so 21 name it. At 12 bytes the nested record is named as a whole, not the part inside
    // it.
    const Case cases[] = {{0, "id"},     {3, "id"},    {4, "delta"}, {9, "grade"}, {12, "inner"},
                          {21, "ratio"}, {29, "name"}, {36, "raw"},  {37, "raw"}};
    for (const Case& c : cases) {
        const auto copy = exactCopy(bytes, c.size);
        wire::Drop drop;
        EXPECT_FALSE(wire::read(kSample, copy.get(), c.size, drop)) << c.size;
        EXPECT_EQ(drop.why, wire::Drop::Why::Short);
        EXPECT_STREQ(drop.field, c.field) << c.size;
        const std::string line = drop.line();
        EXPECT_NE(line.find("Sample"), std::string::npos) << line;
        EXPECT_NE(line.find(c.field), std::string::npos) << line;
        EXPECT_NE(line.find(std::to_string(c.size) + " bytes, 40 expected"), std::string::npos) << line;
    }
    // Only the gap at the end is missing: the line names no field.
    wire::Drop drop;
    // The last field ends at 38, so 39 bytes hold them all, yet the record is still refused for
    // being short of 40.
    EXPECT_FALSE(wire::read(kSample, bytes.data(), 39, drop));
    EXPECT_STREQ(drop.field, "");
    // A null pointer counts as no data, whatever size is claimed with it.
    EXPECT_FALSE(wire::read(kSample, nullptr, 100, drop));
    // The fixed part alone is enough: the trailing text is empty.
    const auto exact = exactCopy(bytes, 40);
    const auto s = wire::read(kSample, exact.get(), 40, drop);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tail, "");
}

TEST(RecordTable, RangesDropTheRecordOrSubstitute) {
    struct Case {
        const char* name;
        size_t at;
        std::vector<uint8_t> value;
        bool read;
        const char* field;
        int64_t value0;
    };
    // For a value out of range in a nested record the name is that of the inner field, b, unlike a
    // short record, which names inner. value0 is the number the Drop has to report.
    const Case cases[] = {
        {"count at its top", 8, {9}, true, "", 0},
        {"count one past", 8, {10}, false, "count", 10},
        {"count far out", 8, {255}, false, "count", 255},
        {"inner field", 13, {4}, false, "b", 4},
    };
    for (const Case& c : cases) {
        auto bytes = sampleBytes();
        // Overwrites one byte of a valid record, so nothing else can cause the refusal.
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<long>(c.at));
        wire::Drop drop;
        const auto s = wire::read(kSample, bytes.data(), bytes.size(), drop);
        EXPECT_EQ(bool(s), c.read) << c.name;
        if (!c.read) {
            EXPECT_EQ(drop.why, wire::Drop::Why::Range) << c.name;
            EXPECT_STREQ(drop.field, c.field) << c.name;
            EXPECT_EQ(drop.value, c.value0) << c.name;
            EXPECT_NE(drop.line().find(std::string(c.field) + " is " + std::to_string(c.value0)),
                      std::string::npos)
                << drop.line();
        }
    }
    // A grade outside 1..6 counts as 1.
    for (uint16_t grade : {0, 7, 0xFFFF}) {
        auto bytes = sampleBytes();
        // The grade lies at bytes 9 and 10, low byte first.
        bytes[9] = static_cast<uint8_t>(grade);
        bytes[10] = static_cast<uint8_t>(grade >> 8);
        wire::Drop drop;
        const auto s = wire::read(kSample, bytes.data(), bytes.size(), drop);
        ASSERT_TRUE(s) << grade;
        EXPECT_EQ(s->grade, 1) << grade;
    }
}

// A run skips a bad record and goes on with the next, so one bad entry does not lose its
// neighbours.
TEST(RecordTable, RunsTakeWholeRecordsAndLeaveOutTheOnesOutOfRange) {
    Inner in[3] = {{1, 0}, {2, 3}, {3, 1}};
    auto bytes = wire::writeRun(kInner, in, 3);
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 2, 0, 3, 3, 0, 1}));
    // Record 1 starts at byte 3 and its b is two further on, at 5.
    bytes[5] = 9;          // the second record's b is out of range
    bytes.push_back(0x77); // a stray byte
    wire::Drop drop;
    // Ten bytes hold three whole records. The middle one is left out, and the Drop still names its
    // field although the read returns the others.
    const auto run = wire::readRun(kInner, bytes.data(), bytes.size(), drop);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[0].a, 1);
    EXPECT_EQ(run[1].a, 3);
    EXPECT_STREQ(drop.field, "b");
    // Two bytes are less than one record: the run is empty.
    EXPECT_TRUE(wire::readRun(kInner, bytes.data(), 2, drop).empty());
}

// A seat index: 0..5, or 0xFFFF for none; and a list of Inner records behind a count.
struct Seat {
    uint16_t chair = 0;
    uint16_t count = 0;
    std::vector<Inner> list;
};
// orAlso lets one value outside the range pass. The list starts at the fixed size and takes at
// most three Inner records from what follows.
inline constexpr auto kSeat =
    wire::record<Seat>("Seat", 4, wire::u16("chair", &Seat::chair, 0).range(0, 5).orAlso(0xFFFF),
                       wire::u16("count", &Seat::count, 2), wire::records("list", &Seat::list, 4, kInner, 3));
static_assert(kSeat.valid());
// The list starts at 2, inside the fixed six bytes.
static_assert(!wire::record<Seat>("records inside", 6, wire::u16("chair", &Seat::chair, 0),
                                  wire::records("list", &Seat::list, 2, kInner, 3))
                   .valid());

TEST(RecordTable, AnIndexRangeMayAlsoTakeItsNoneMarker) {
    struct Case {
        uint16_t chair;
        bool read;
    };
    // 5 and 6 lie on either side of the limit; 0xFFFE shows that just the one marker is let
    // through, not everything near it.
    for (Case c : {Case{0, true}, Case{5, true}, Case{6, false}, Case{0xFFFF, true}, Case{0xFFFE, false}}) {
        const std::vector<uint8_t> bytes = {static_cast<uint8_t>(c.chair), static_cast<uint8_t>(c.chair >> 8),
                                            0, 0};
        wire::Drop drop;
        const auto s = wire::read(kSeat, bytes.data(), bytes.size(), drop);
        EXPECT_EQ(bool(s), c.read) << c.chair;
        if (!c.read) {
            EXPECT_EQ(drop.line(), "Seat: field chair is " + std::to_string(c.chair) +
                                       ", outside 0..5 and not 65535; dropped");
        }
    }
}

TEST(RecordTable, TrailingRecordsTakeWholeOnesUpToTheirMost) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;
        size_t count;
        bool read;
    };
    // Records are three bytes, so seven bytes give two and one over, and fifteen give five, cut to
    // three. In the last case the second b is 7: here one bad entry refuses the whole Seat, where
    // a run would skip it.
    const Case cases[] = {
        {"none", {}, 0, true},
        {"two and a stray byte", {1, 0, 2, 3, 0, 1, 9}, 2, true},
        {"five: three are taken", std::vector<uint8_t>(15, 1), 3, true},
        {"one out of range drops the record", {1, 0, 2, 3, 0, 7}, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(4 + c.tail.size(), 0);
        // The chair is the marker 0xFFFF and the count says 9, which matches none of the cases.
        // How many entries are read thus follows from the length of the payload, not from this
        // field.
        bytes[0] = bytes[1] = 0xFF, bytes[2] = 9;
        std::copy(c.tail.begin(), c.tail.end(), bytes.begin() + 4);
        const auto copy = exactCopy(bytes, bytes.size());
        wire::Drop drop;
        const auto s = wire::read(kSeat, copy.get(), bytes.size(), drop);
        ASSERT_EQ(bool(s), c.read) << c.name;
        if (!c.read) {
            // The Drop names the inner field but the outer record.
            EXPECT_STREQ(drop.field, "b") << c.name;
            EXPECT_STREQ(drop.record, "Seat") << c.name;
            continue;
        }
        EXPECT_EQ(s->list.size(), c.count) << c.name;
        // Writes the records it holds, and no more than its most.
        const auto back = wire::write(kSeat, *s);
        EXPECT_EQ(back.size(), 4 + 3 * c.count) << c.name;
        // What is written equals the start of the input: the stray byte and the entries past the
        // third are gone.
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()),
                  std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(back.size())))
            << c.name;
    }
    Seat many;
    // The limit holds on writing too: ten entries in the struct, three on the wire, 13 bytes.
    many.list.resize(10, Inner{7, 1});
    EXPECT_EQ(wire::write(kSeat, many).size(), 4u + 3 * 3);
}

TEST(RecordReaderWriter, NothingOutsideTheRecordIsReadOrWritten) {
    const uint8_t bytes[4] = {1, 2, 3, 0x80};
    wire::RecordReader r(bytes, 4);
    // All four bytes, low one first, with the top bit kept as part of an unsigned value.
    EXPECT_EQ(r.uint(0, 4), 0x80030201u);
    EXPECT_EQ(r.sint(3, 1), -128);
    EXPECT_EQ(r.uint(2, 4), 0u);
    // SIZE_MAX - 1 plus 4 wraps round to 2, which would look like a valid end. The bounds check
    // must hold for such offsets as well.
    EXPECT_EQ(r.uint(SIZE_MAX - 1, 4), 0u);
    EXPECT_FALSE(r.has(SIZE_MAX, 2));
    EXPECT_EQ(r.bytes(3, 2), nullptr);
    EXPECT_EQ(r.text(3, 10), "");
    EXPECT_EQ(wire::RecordReader(nullptr, 10).size(), 0u);

    wire::RecordWriter w(4);
    // Fills bytes 2 and 3, the last two, so it just fits.
    w.uint(2, 0xFFFF, 2);
    EXPECT_TRUE(w.ok());
    // One byte past the end. This write and the two after it must each be refused whole: byte 3
    // keeps its value rather than taking half of a number or text.
    w.uint(3, 0xFFFF, 2);
    w.text(2, 2, "ab");
    w.bytes(SIZE_MAX, bytes, 4);
    // ok covers all writes so far: one that did not fit makes it false.
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(w.data(), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
}

// Every login record: what one side writes the other reads back, and any payload shorter than the
// record is dropped without a read past it.
TEST(LoginRecords, EveryRecordReadsWhatItWritesAndDropsShortPayloads) {
    int records = 0;
    // A failed ASSERT inside the lambda leaves that call only, so the remaining tables are still
    // checked.
    loginmsg::forEachRecord([&](const auto& table) {
        ++records;
        using T = typename std::decay_t<decltype(table)>::Type;
        // The default values of each record must lie in its own ranges, or the read below refuses
        // them.
        const std::vector<uint8_t> bytes = wire::write(table, T{});
        ASSERT_GE(bytes.size(), table.size) << table.name;
        wire::Drop drop;
        const auto back = wire::read(table, bytes.data(), bytes.size(), drop);
        ASSERT_TRUE(back) << table.name << ": " << drop.line();
        // Compares bytes, so the record types need no equality operator.
        EXPECT_EQ(wire::write(table, *back), bytes) << table.name;
        // Tries each size up to 8, then 10, 12, 14, 16, 19 and so on in growing steps, which keeps
        // long records quick. Not every short size is tried.
        for (size_t size = 0; size < table.size; size += 1 + size / 8) {
            const auto copy = exactCopy(bytes, size);
            EXPECT_FALSE(wire::read(table, copy.get(), size, drop)) << table.name << " " << size;
            EXPECT_EQ(drop.record, std::string(table.name));
        }
    });
    // Fails when a table is added to the walk without raising kRecordCount, or the reverse.
    EXPECT_EQ(records, loginmsg::kRecordCount);
}

} // namespace
