// The lobby's level records in numbers: the level record and the upgrade notice as they are written and
// as they are read from bytes placed at their offsets, and their short forms dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/LobbyRecords.h"
#include "support/RecordLayout.h"

using namespace lobbymsg;
using test::Bytes;
using test::expectLayout;
using test::readExact;
using test::utf16;

namespace {

TEST(LobbyRecordLayout, LevelRecordAsWritten) {
    LevelInfoReply r;
    r.level = 0x0102;
    r.experience = 0x0A0B0C0D;
    r.experienceNeeded = 0x11223344;
    r.nextReward = 0x0102030405060708;
    expectLayout(wire::write(kLevelInfoReply, r), 26,
                 {{0, 2, test::le(0x0102, 2), "level"},
                  {2, 4, test::le(0x0A0B0C0D, 4), "experience"},
                  {6, 4, test::le(0x11223344, 4), "experience needed"},
                  {10, 8, test::le(0x0102030405060708, 8), "reward"},
                  {18, 8, test::zeros(8), "not used"}});
}

TEST(LobbyRecordLayout, LevelRecordAndUpgradeNoticeAsRead) {
    wire::Drop drop;
    const auto level =
        readExact(kLevelInfoReply,
                  Bytes(26).put(0, 59, 2).put(2, 700, 4).put(6, 900, 4).put(10, 5000, 8).put(18, {9}), drop);
    ASSERT_TRUE(level) << drop.line();
    EXPECT_EQ(level->level, 59);
    EXPECT_EQ(level->experience, 700u);
    EXPECT_EQ(level->experienceNeeded, 900u);
    EXPECT_EQ(level->nextReward, 5000);
    EXPECT_EQ(level->reserved[0], 9);

    const auto up = readExact(kLevelUpgradeNotice,
                              Bytes(16).put(0, 123456789012, 8).put(8, 77, 8).put(16, utf16("up!", 4)), drop);
    ASSERT_TRUE(up) << drop.line();
    EXPECT_EQ(up->score, 123456789012);
    EXPECT_EQ(up->ingots, 77);
    EXPECT_EQ(up->message, "up!");

    // A notice with nothing behind the fixed part carries an empty message.
    const auto bare = readExact(kLevelUpgradeNotice, Bytes(16).put(0, 1, 8), drop);
    ASSERT_TRUE(bare) << drop.line();
    EXPECT_EQ(bare->message, "");
}

TEST(LobbyRecords, SizesAndEveryRecordWritesWhatItReadsAndDropsItsShortForm) {
    EXPECT_EQ(kLevelInfoReply.size, 26u);
    EXPECT_EQ(kLevelUpgradeNotice.size, 16u);
    int count = 0;
    forEachRecord([&](const auto& table) {
        ++count;
        test::expectRoundTripAndShortDrop(table);
    });
    EXPECT_EQ(count, kRecordCount);
}

} // namespace
