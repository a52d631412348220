// The game commands in numbers: the records the client sends at their exact bytes, the server's records
// read from bytes placed at their offsets, and the indexes that would reach past the client's arrays
// (path segments, fish types, chairs, bet multiples) dropped with a line naming the field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "protocol/GameCommands.h"
#include "support/RecordLayout.h"

using namespace gamemsg;
using test::Bytes;

namespace {

// The double's bits are copied into an integer and then written low byte first, so expected bytes
// are built without the record tables.
std::vector<uint8_t> f64bytes(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return test::le(bits, 8);
}
std::vector<uint8_t> f32bytes(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return test::le(bits, 4);
}

// Builds a full fish record of 29 + 10 * 68 = 709 bytes. All ten segments are filled whatever the
// count says, so a changed type or count alters only its own bytes and never the length.
Bytes fishBytes(uint8_t type, int32_t segments) {
    Bytes b(709);
    b.put(0, 4711, 4).put(4, 120000, 4).put(8, 2500, 4).put(12, 0xBEEF, 2).put(14, type, 1);
    b.put(15, 1, 1)
        .put(16, 0, 1)
        .put(17, f32bytes(3.14159265f))
        .put(21, test::le(static_cast<uint16_t>(-40), 2));
    // A count of -1 becomes 0xFFFFFFFF, the four bytes a signed field reads back as -1.
    b.put(23, 25, 2).put(25, static_cast<uint32_t>(segments), 4);
    for (size_t i = 0; i < 10; ++i) {
        // A segment is four points of two doubles and a four-byte time, 64 + 4 = 68 bytes. Segment
        // 9 starts at 641 and ends at 709, the end of the record.
        const size_t at = 29 + 68 * i;
        b.put(at, f64bytes(10.0 * i)).put(at + 8, f64bytes(20.0 * i));
        b.put(at + 16, f64bytes(1280 - 1.0 * i)).put(at + 24, f64bytes(800 - 2.0 * i));
        // The two middle points are the same in every segment, while the first, the last and the
        // time depend on i. A read with a wrong stride therefore shows up in those.
        b.put(at + 32, f64bytes(300.5))
            .put(at + 40, f64bytes(-50))
            .put(at + 48, f64bytes(900))
            .put(at + 56, f64bytes(850));
        b.put(at + 64, 1000 + i, 4);
    }
    return b;
}

} // namespace

TEST(GameCommandLayout, FishCreateFieldsAndEverySegment) {
    wire::Drop drop;
    const auto f = test::readExact(kFishCreate, fishBytes(17, 10), drop);
    ASSERT_TRUE(f) << drop.line();
    EXPECT_EQ(f->nFishIndex, 4711);
    EXPECT_EQ(f->unCreateTime, 120000u);
    EXPECT_EQ(f->unAppearDelay, 2500u);
    EXPECT_EQ(f->nFishType, 17);
    EXPECT_EQ(f->bKing, 1);
    EXPECT_FLOAT_EQ(f->fRotation, 3.14159265f);
    EXPECT_EQ(f->nOffsetX, -40);
    EXPECT_EQ(f->nOffsetY, 25);
    EXPECT_EQ(f->nBezierCount, 10);
    EXPECT_DOUBLE_EQ(f->TBezierPoint[0].BeginPoint.x, 0);
    EXPECT_DOUBLE_EQ(f->TBezierPoint[9].BeginPoint.y, 180);
    // 1280 - 9, from the last segment.
    EXPECT_DOUBLE_EQ(f->TBezierPoint[9].EndPoint.x, 1271);
    EXPECT_DOUBLE_EQ(f->TBezierPoint[3].KeyOne.x, 300.5);
    EXPECT_DOUBLE_EQ(f->TBezierPoint[3].KeyOne.y, -50);
    EXPECT_DOUBLE_EQ(f->TBezierPoint[3].KeyTwo.y, 850);
    EXPECT_EQ(f->TBezierPoint[9].Time, 1009u);
    // Comparing the whole buffer also covers the bytes no line above looks at, such as the 0xBEEF
    // at 12.
    EXPECT_EQ(wire::write(kFishCreate, *f), fishBytes(17, 10).bytes());
}

TEST(GameCommandLayout, IndexesPastTheClientsArraysDropTheRecord) {
    // The lambdas below capture nothing, so each converts to the plain function pointer in read.
    // That lets records of different types share one list, reduced to whether the read succeeded.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool (*read)(const std::vector<uint8_t>&, wire::Drop&);
        const char* field;
    };
    auto fish = [](const std::vector<uint8_t>& b, wire::Drop& d) {
        return test::readExact(kFishCreate, b, d).has_value();
    };
    auto fire = [](const std::vector<uint8_t>& b, wire::Drop& d) {
        return test::readExact(kFire, b, d).has_value();
    };
    auto laser = [](const std::vector<uint8_t>& b, wire::Drop& d) {
        return test::readExact(kLaser, b, d).has_value();
    };
    auto supply = [](const std::vector<uint8_t>& b, wire::Drop& d) {
        return test::readExact(kSupply, b, d).has_value();
    };
    auto award = [](const std::vector<uint8_t>& b, wire::Drop& d) {
        return test::readExact(kAwardTip, b, d).has_value();
    };
    auto multiple = [](const std::vector<uint8_t>& b, wire::Drop& d) {
        return test::readExact(kChangeMultiple, b, d).has_value();
    };
    // Each entry has the full length of its record, so the length cannot be the cause of the drop;
    // the one index set out of range is. The other bytes stay at values the record accepts, or the
    // field named would be a different one.
    const std::vector<Case> cases = {
        {"segment count 11", fishBytes(3, 11), fish, "nBezierCount"},
        {"segment count -1", fishBytes(3, -1), fish, "nBezierCount"},
        {"fish type 20", fishBytes(20, 2), fish, "nFishType"},
        {"fire from chair 6", Bytes(27).put(21, 6, 2), fire, "wChairID"},
        {"laser from chair 0xFFFF", Bytes(6).put(0, 0xFFFF, 2), laser, "wChairID"},
        {"supply for chair 7", Bytes(14).put(0, 7, 2), supply, "wChairID"},
        {"award of fish type 25", Bytes(85).put(68, 25, 1), award, "nFishType"},
        {"multiple index 6", Bytes(4).put(0, 6, 4), multiple, "nMultipleIndex"},
    };
    for (const Case& c : cases) {
        wire::Drop drop;
        EXPECT_FALSE(c.read(c.bytes, drop)) << c.what;
        // The field is checked as well as the refusal, so a record dropped for another reason does
        // not pass.
        EXPECT_STREQ(drop.field, c.field) << c.what;
    }
    // The accepted side of the limits: type 19 and chair 5 pass where 20 and 6 were refused.
    // Without these two, a range that is too narrow would go unnoticed.
    wire::Drop drop;
    EXPECT_TRUE(test::readExact(kFishCreate, fishBytes(19, 0), drop)) << "no segments is a record";
    EXPECT_TRUE(test::readExact(kFire, Bytes(27).put(21, 5, 2), drop)) << "chair 5 is the last";
}

TEST(GameCommandLayout, ClientRecordsAtTheirBytes) {
    CMD_C_UserFire fire;
    // The sum is 0xFF123456, which goes out low byte first as 56 34 12 FF.
    fire.unNetColor = 0xFF000000u + 0x12 * 65536 + 0x34 * 256 + 0x56;
    fire.unLockFishIndex = kNoFish;
    fire.unBulletIndex = 77;
    fire.nAimX = 640;
    fire.nAimY = -3;
    // The 8 at offset 4 is not set above: it comes from the record's default. The negative aim is
    // compared as its 16-bit pattern, -3 being 0xFFFD.
    test::expectLayout(wire::write(kUserFire, fire), 20,
                       {{0, 4, {0x56, 0x34, 0x12, 0xFF}, "colour"},
                        {4, 4, test::le(8, 4), "eight"},
                        {8, 4, test::le(2147483647, 4), "locked fish"},
                        {12, 4, test::le(77, 4), "bullet index"},
                        {16, 2, test::le(640, 2), "aim x"},
                        {18, 2, test::le(static_cast<uint16_t>(-3), 2), "aim y"}});

    // The time has its top bit set, so it must go through as an unsigned value.
    const CMD_C_CatchFish net{12, 1279, 0, 0xDEADBEEF};
    test::expectLayout(wire::write(kCatchFishRequest, net), 12,
                       {{0, 4, test::le(12, 4), "bullet index"},
                        {4, 2, test::le(1279, 2), "net x"},
                        {6, 2, test::le(0, 2), "net y"},
                        {8, 4, test::le(0xDEADBEEF, 4), "time"}});

    // The y of the beam is negative and must keep its sign in two bytes: -20 is 0xFFEC, written EC
    // FF.
    const CMD_C_Laser laser{100, 790, 640, -20, 5000};
    test::expectLayout(wire::write(kLaserRequest, laser), 12,
                       {{0, 2, test::le(100, 2), "cannon x"},
                        {2, 2, test::le(790, 2), "cannon y"},
                        {4, 2, test::le(640, 2), "beam x"},
                        {6, 2, test::le(static_cast<uint16_t>(-20), 2), "beam y"},
                        {8, 4, test::le(5000, 4), "time"}});
    test::expectLayout(wire::write(kBeginLaser, CMD_C_BeginLaser{250, 399}), 4,
                       {{0, 2, test::le(250, 2), "x"}, {2, 2, test::le(399, 2), "y"}});
    test::expectLayout(wire::write(kChangeMultiple, CMD_C_ChangeMultiple{5}), 4,
                       {{0, 4, test::le(5, 4), "index"}});
}

TEST(GameCommandLayout, ServerRecordsFromTheirOffsets) {
    wire::Drop drop;
    // The shot's net colour arrives as three single bytes, blue first, unlike the one packed
    // number the client sends. Bytes not placed here stay zero, and the chair at the odd offset 21
    // shows that the fields are packed.
    const auto fire = test::readExact(kFire,
                                      Bytes(27)
                                          .put(4, 50, 4)
                                          .put(13, 99, 4)
                                          .put(17, 0x30, 1)
                                          .put(18, 0x20, 1)
                                          .put(19, 0x10, 1)
                                          .put(21, 3, 2)
                                          .put(23, 1000, 2)
                                          .put(25, 20, 2),
                                      drop);
    ASSERT_TRUE(fire) << drop.line();
    EXPECT_EQ(fire->nBet, 50);
    EXPECT_EQ(fire->unLockFishIndex, 99u);
    EXPECT_EQ(fire->cbNetBlue, 0x30);
    EXPECT_EQ(fire->cbNetGreen, 0x20);
    EXPECT_EQ(fire->cbNetRed, 0x10);
    EXPECT_EQ(fire->wChairID, 3);
    EXPECT_EQ(fire->nAimX, 1000);
    EXPECT_EQ(fire->nAimY, 20);

    // Two catches and four stray bytes: the run reads the whole records only.
    Bytes catches(40);
    // A catch takes 18 bytes, so the second one starts at 18 and 40 bytes hold two and four over.
    // The first score needs more than 32 bits, which a narrower read would cut.
    catches.put(0, 7, 4).put(4, 2, 2).put(6, 123456789012LL, 8);
    catches.put(18, 8, 4).put(22, 9, 2).put(24, 5, 8);
    // Binds the buffer to a vector reference, because readRun takes a pointer and a length.
    const std::vector<uint8_t>& cb = catches;
    const auto run = wire::readRun(kCatchFish, cb.data(), cb.size(), drop);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[0].nFishIndex, 7);
    EXPECT_EQ(run[0].wChairID, 2);
    EXPECT_EQ(run[0].lScore, 123456789012LL);
    EXPECT_EQ(run[1].wChairID, 9) << "a catch keeps its chair; the tallies check it";

    // Two bytes of chair, eight of value and four of type make the 14.
    const auto supply = test::readExact(kSupply, Bytes(14).put(0, 4, 2).put(2, 30, 8).put(10, 2, 4), drop);
    ASSERT_TRUE(supply);
    EXPECT_EQ(supply->wChairID, 4);
    EXPECT_EQ(supply->lValue, 30);
    EXPECT_EQ(supply->nSupplyType, kSupplyLaser);

    // The nickname is a fixed area of 32 units, bytes 4 to 67, so the fish type follows at 68 even
    // for a name of three letters.
    Bytes awardBytes(85);
    awardBytes.put(0, 11, 2).put(2, 1, 2).put(4, test::utf16("bob", 32)).put(68, 16, 1).put(69, 300, 4);
    awardBytes.put(73, 90000, 8).put(81, 7, 4);
    const auto award = test::readExact(kAwardTip, awardBytes, drop);
    ASSERT_TRUE(award) << drop.line();
    EXPECT_EQ(award->wTableID, 11);
    EXPECT_EQ(award->szNickName, "bob");
    EXPECT_EQ(award->nFishType, 16);
    EXPECT_EQ(award->nMultiple, 300);
    EXPECT_EQ(award->lScore, 90000);
    EXPECT_EQ(award->nKind, kAwardBombFish);

    // Six bets of four bytes, 160 configuration bytes and one flag make 185. The marks at 24 and
    // 183 are the first and last configuration byte, so a block that is shifted or one byte off
    // fails.
    Bytes config(185);
    for (size_t i = 0; i < 6; ++i)
        config.put(4 * i, 10 * (i + 1), 4);
    config.put(24, 0xAA, 1).put(183, 0xBB, 1).put(184, 1, 1);
    const auto cfg = test::readExact(kGameConfig, config, drop);
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->nMultiple[5], 60);
    EXPECT_EQ(cfg->cbConfig[0], 0xAA);
    EXPECT_EQ(cfg->cbConfig[159], 0xBB);
    EXPECT_EQ(cfg->cbUnlimitedBounce, 1);

    // The two bytes FF FF must come back as -1, not 65535.
    const auto laser = test::readExact(
        kLaser, Bytes(6).put(0, 2, 2).put(2, 640, 2).put(4, static_cast<uint16_t>(-1), 2), drop);
    ASSERT_TRUE(laser);
    EXPECT_EQ(laser->nY, -1);
}

// Goes over every command in the list, so a new one is covered without a test of its own. The
// number seen must equal kCommandCount, which fails when list and count drift apart.
TEST(GameCommandLayout, EveryCommandRoundTripsAndRefusesOneByteShort) {
    int seen = 0;
    forEachCommand([&](const auto& table) {
        ++seen;
        test::expectRoundTripAndShortDrop(table);
    });
    EXPECT_EQ(seen, kCommandCount);
}
