// The exchange and rewards records in numbers: the requests as they are written, the replies as they
// are read from bytes placed at their offsets, and every record's short form dropped.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/ExchangeRecords.h"
#include "protocol/RewardRecords.h"
#include "support/RecordLayout.h"

using test::Bytes;
using test::expectLayout;
using test::le;
using test::readExact;
using test::utf16;
using test::zeros;

namespace {

// The bit pattern goes through le as an integer, so the expected bytes do not depend on the record
// code under test: 30.0 is 0x403E000000000000, which is six zero bytes, then 3E, then 40.
std::vector<uint8_t> f64(double v) {
    return le(std::bit_cast<uint64_t>(v), 8);
}

// The beans start at byte 4, right behind the four-byte user ID, where a plain C++ struct would
// usually pad to 8. The machine ID is a fixed area of 33 two-byte units, so the size is 4 + 8 + 66
// = 78 however short the text is.
TEST(ExchangeRecordLayout, TheBeanRequestAsWritten) {
    const exchangemsg::ExchangeBeanRequest r{0x01020304, 30.0, "PC-7"};
    expectLayout(wire::write(exchangemsg::kExchangeBeanRequest, r), 78,
                 {{0, 4, le(0x01020304, 4), "user ID"},
                  {4, 8, f64(30.0), "beans"},
                  {12, 66, utf16("PC-7", 33), "machine ID"}});
    // An empty initializer still gives 10000: the value comes from the record's own default, and a
    // default lost there fails here.
    expectLayout(wire::write(exchangemsg::kExchangeParameterReply, {}), 8,
                 {{0, 8, le(10000, 8), "coins per bean"}});
}

TEST(ExchangeRecordLayout, TheResultAsRead) {
    wire::Drop drop;
    // The fixed part ends at byte 25 and the message lies behind it: five units, the last one the
    // terminator. The score starts at the odd offset 1, and its eight bytes all differ, so a
    // swapped or shortened read shows.
    const auto r = readExact(exchangemsg::kExchangeResultReply,
                             Bytes(25)
                                 .put(0, {1})
                                 .put(1, 0x0102030405060708, 8)
                                 .put(9, 77, 8)
                                 .put(17, f64(12.5))
                                 .put(25, utf16("done", 5)),
                             drop);
    ASSERT_TRUE(r) << drop.line();
    EXPECT_EQ(r->success, 1);
    EXPECT_EQ(r->score, 0x0102030405060708);
    EXPECT_EQ(r->ingots, 77);
    EXPECT_EQ(r->beans, 12.5);
    EXPECT_EQ(r->message, "done");
}

TEST(RewardRecordLayout, TheRequestsAsWritten) {
    // 32 characters, so that the 33-unit area holds the whole digest and one terminating zero.
    const std::string digest = "0123456789ABCDEF0123456789ABCDEF";
    expectLayout(wire::write(rewardmsg::kCheckinQueryRequest, {0xA1B2C3D4, digest}), 70,
                 {{0, 4, le(0xA1B2C3D4, 4), "user ID"}, {4, 66, utf16(digest, 33), "password digest"}});
    const rewardmsg::RewardTakeRequest take{7001, digest, "M1"};
    // Both requests are written from the same struct, so one expected layout serves for both: 4 +
    // 66 + 66 = 136 bytes.
    for (const auto* table : {&rewardmsg::kCheckinDoneRequest, &rewardmsg::kBaseEnsureTakeRequest})
        expectLayout(wire::write(*table, take), 136,
                     {{0, 4, le(7001, 4), "user ID"},
                      {4, 66, utf16(digest, 33), "password digest"},
                      {70, 66, utf16("M1", 33), "machine ID"}});
}

TEST(RewardRecordLayout, TheRepliesAsRead) {
    wire::Drop drop;
    // Two bytes of count, one of todayDone and seven rewards of eight bytes make 59.
    Bytes info(59);
    info.put(0, 3, 2).put(2, {1});
    // Day d starts at 3 + 8 * d, so the seventh reward is at byte 51. It alone goes past 32 bits:
    // a read that kept only the low half would give 7000.
    for (size_t d = 0; d < 7; ++d)
        info.put(3 + 8 * d, 1000 * (d + 1) + (d == 6 ? 0x100000000ull : 0), 8);
    const auto checkin = readExact(rewardmsg::kCheckinInfoReply, info, drop);
    ASSERT_TRUE(checkin) << drop.line();
    EXPECT_EQ(checkin->count, 3);
    EXPECT_EQ(checkin->todayDone, 1);
    for (size_t d = 0; d < 6; ++d)
        EXPECT_EQ(checkin->rewards[d], static_cast<int64_t>(1000 * (d + 1))) << d;
    EXPECT_EQ(checkin->rewards[6], 0x100000000 + 7000);

    const auto rule = readExact(rewardmsg::kBaseEnsureParameterReply,
                                Bytes(17).put(0, 2000, 8).put(8, 500, 8).put(16, {3}), drop);
    ASSERT_TRUE(rule) << drop.line();
    EXPECT_EQ(rule->threshold, 2000);
    EXPECT_EQ(rule->amount, 500);
    EXPECT_EQ(rule->timesPerDay, 3);

    for (const auto* table : {&rewardmsg::kCheckinResultReply, &rewardmsg::kBaseEnsureResultReply}) {
        const auto result =
            readExact(*table, Bytes(9).put(0, {1}).put(1, 123456, 8).put(9, utf16("ok", 3)), drop);
        ASSERT_TRUE(result) << drop.line();
        EXPECT_EQ(result->success, 1);
        EXPECT_EQ(result->score, 123456);
        EXPECT_EQ(result->message, "ok");
        // A refusal with nothing behind the fixed part carries an empty message.
        const auto bare = readExact(*table, Bytes(9), drop);
        ASSERT_TRUE(bare) << drop.line();
        EXPECT_EQ(bare->message, "");
    }
    const auto written = wire::write(rewardmsg::kCheckinResultReply, {1, 5, ""});
    // Only the nine fixed bytes are compared here; what follows them is the message, checked next.
    expectLayout(std::vector<uint8_t>(written.begin(), written.begin() + 9), 9,
                 {{0, 1, {1}, "success"}, {1, 8, le(5, 8), "game coins"}});
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 9, written.end()), zeros(written.size() - 9))
        << "an empty message is its terminating zero alone";
}

TEST(ExchangeRewardRecords, SizesAndEveryRecordWritesWhatItReadsAndDropsItsShortForm) {
    struct Size {
        size_t table, expected;
    };
    // A table's size counts the fixed part only. The exchange result is 25 and the two result
    // replies are 9, although a message may follow each.
    for (const Size& s :
         {Size{exchangemsg::kExchangeParameterReply.size, 8},
          Size{exchangemsg::kExchangeBeanRequest.size, 78}, Size{exchangemsg::kExchangeResultReply.size, 25},
          Size{rewardmsg::kCheckinQueryRequest.size, 70}, Size{rewardmsg::kCheckinInfoReply.size, 59},
          Size{rewardmsg::kCheckinDoneRequest.size, 136}, Size{rewardmsg::kCheckinResultReply.size, 9},
          Size{rewardmsg::kBaseEnsureParameterReply.size, 17},
          Size{rewardmsg::kBaseEnsureTakeRequest.size, 136}, Size{rewardmsg::kBaseEnsureResultReply.size, 9}})
        EXPECT_EQ(s.table, s.expected);
    int count = 0;
    // The lambda is generic because the tables differ in type. It captures count by reference, so
    // both walks below add to one total.
    auto check = [&](const auto& table) {
        ++count;
        test::expectRoundTripAndShortDrop(table);
    };
    exchangemsg::forEachRecord(check);
    rewardmsg::forEachRecord(check);
    // Catches a record that is added to a walk but not to its count, or the other way round.
    EXPECT_EQ(count, exchangemsg::kRecordCount + rewardmsg::kRecordCount);
}

} // namespace
