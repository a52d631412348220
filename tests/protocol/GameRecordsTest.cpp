// The game's scene record in numbers: each field read from bytes placed at its offset, every byte the
// client does not read kept on the way back, and the multiple index kept inside the bet table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "protocol/GameRecords.h"
#include "support/RecordLayout.h"

using namespace gamemsg;
using test::Bytes;

namespace {

// The bytes go into an allocation of exactly their size, so a read past the end can be caught by a
// memory checker. An empty input still gets one byte, and the copy is skipped because an empty
// vector's data may be null.
std::optional<GameScene> readExact(const std::vector<uint8_t>& bytes, wire::Drop& drop) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return wire::read(kGameScene, copy.get(), bytes.size(), drop);
}

// Every byte a different value, then the read fields set to values that tell them apart.
Bytes sceneBytes() {
    Bytes b(2027);
    std::vector<uint8_t> all(2027);
    // Steps of 7 modulo 256 give any 256 neighbouring bytes different values, so a small shift of
    // an unread block shows.
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(i * 7 + 3);
    b.put(0, all);
    b.put(4, 2, 1);
    for (size_t c = 0; c < 6; ++c) {
        b.put(13 + 8 * c, static_cast<uint64_t>(1000 + c), 8);
        // Reference scores run from -1 to -6, to show that all eight bytes keep their sign.
        b.put(61 + 8 * c, static_cast<uint64_t>(-static_cast<int64_t>(c) - 1), 8);
        // The catch counts lie row by row, 20 to a chair: [3][7] is entry 67, at byte 619 + 268 =
        // 887, and holds 307.
        for (size_t t = 0; t < 20; ++t)
            b.put(619 + 4 * (20 * c + t), 100 * c + t, 4);
        b.put(1997 + 4 * c, 10 * (c + 1), 4);
    }
    b.put(175, 8000, 4);
    b.put(207, 250, 4);
    b.put(523, 123456789, 8);
    b.put(2021, 4, 4);
    b.put(2026, 1, 1);
    return b;
}

} // namespace

TEST(GameSceneLayout, FieldsAtTheirOffsetsAndEveryOtherByteKept) {
    const std::vector<uint8_t> bytes = sceneBytes();
    wire::Drop drop;
    const auto s = readExact(bytes, drop);
    ASSERT_TRUE(s) << drop.line();
    EXPECT_EQ(s->cbSceneIndex, 2);
    EXPECT_EQ(s->lScoreOverride[0], 1000);
    EXPECT_EQ(s->lScoreOverride[5], 1005);
    EXPECT_EQ(s->lReferenceScore[0], -1);
    EXPECT_EQ(s->lReferenceScore[5], -6);
    EXPECT_EQ(s->nBulletSpeed, 8000);
    EXPECT_EQ(s->nFireInterval, 250);
    EXPECT_EQ(s->lSpent, 123456789);
    EXPECT_EQ(s->dwCatchCount[0][0], 0u);
    EXPECT_EQ(s->dwCatchCount[0][19], 19u);
    EXPECT_EQ(s->dwCatchCount[3][7], 307u);
    EXPECT_EQ(s->dwCatchCount[5][19], 519u);
    EXPECT_EQ(s->nMultiple[0], 10);
    EXPECT_EQ(s->nMultiple[5], 60);
    EXPECT_EQ(s->nMultipleIndex, 4u);
    EXPECT_EQ(s->cbUnlimitedBounce, 1);
    // This block keeps the fill pattern: 275 * 7 + 3 is 1928, or 136 in one byte.
    EXPECT_EQ(s->cbConfig[0], static_cast<uint8_t>(275 * 7 + 3));
    // Holds only if the bytes without a named meaning are stored too and written back unchanged.
    EXPECT_EQ(wire::write(kGameScene, *s), bytes);
}

TEST(GameSceneLayout, ShortRecordsAndMultipleIndexesOutsideTheBetTableAreDropped) {
    wire::Drop drop;
    std::vector<uint8_t> bytes = sceneBytes();
    // Leaves 2026 bytes, so just the final flag at offset 2026 is missing.
    bytes.pop_back();
    EXPECT_FALSE(readExact(bytes, drop));
    EXPECT_STREQ(drop.field, "cbUnlimitedBounce");

    // 6 is one past the six bets. 0xFFFFFFFF would be -1 if compared as signed, and must not slip
    // under the upper limit.
    for (uint64_t index : {6ull, 0xFFFFFFFFull}) {
        Bytes b = sceneBytes();
        b.put(2021, index, 4);
        EXPECT_FALSE(readExact(b, drop)) << index;
        EXPECT_STREQ(drop.field, "nMultipleIndex");
    }
    // 5 is the last bet and must still be read.
    Bytes last = sceneBytes();
    last.put(2021, 5, 4);
    EXPECT_TRUE(readExact(last, drop));
}
