// The game server's room records in numbers: every request as it is written, every reply as it is read
// from bytes placed at their offsets, and the index ranges that keep tables and chairs inside the
// client's arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/RoomRecords.h"
#include "support/RecordLayout.h"

using namespace roommsg;
using test::Bytes;
using test::expectLayout;
using test::readExact;
using test::utf16;
using test::zeros;

namespace {

std::vector<uint8_t> num(uint64_t v, size_t n) {
    return test::le(v, n);
}
// This fills every byte with 0xFF, so a two-byte field reads 0xFFFF, the value that the table and
// chair fields use for "none" or "any".
std::vector<uint8_t> ff(size_t n) {
    return std::vector<uint8_t>(n, 0xFF);
}

// --- requests ---

TEST(RoomRequestLayout, RoomLogon) {
    // Only five fields are set here. The version, device type, behaviour and the two 3s must come
    // out right without the caller setting them, so a changed default shows up as a layout
    // failure.
    RoomLogonRequest req;
    req.loginWord = 0x0102;
    req.userId = 0x0A0B0C0D;
    req.dynamicPassword = "DYN";
    req.roomPassword = "room";
    req.machineId = "MACH";
    // The fields lie back to back with no padding: 15 bytes of numbers, then three text fields of
    // 33 two-byte units each, so 15 + 3 * 66 = 213. Adding or resizing a field moves the offset of
    // each one behind it.
    expectLayout(wire::write(kRoomLogonRequest, req), 213,
                 {{0, 2, num(0x0102, 2), "room-login word"},
                  {2, 2, num(3, 2), "3"},
                  {4, 2, num(0x0606, 2), "version"},
                  {6, 1, {64}, "device type"},
                  {7, 2, num(1, 2), "behaviour"},
                  {9, 2, num(3, 2), "3"},
                  {11, 4, num(0x0A0B0C0D, 4), "user ID"},
                  {15, 66, utf16("DYN", 33), "dynamic password"},
                  {81, 66, utf16("room", 33), "room password"},
                  {147, 66, utf16("MACH", 33), "machine ID"}});
}

TEST(RoomRequestLayout, UserCommandsAndFrameOption) {
    // The braces fill the members in declaration order. Table 7 and chair 5 differ on purpose,
    // because swapping the two members would still compile and only the bytes would show it.
    SitDownRequest sit{7, 5, "pw"};
    expectLayout(
        wire::write(kSitDownRequest, sit), 70,
        {{0, 2, num(7, 2), "table"}, {2, 2, num(5, 2), "chair"}, {4, 66, utf16("pw", 33), "password"}});
    // A default-built request must ask for any seat: table and chair both start as 0xFFFF rather
    // than 0, since 0 is a real table and a real chair.
    expectLayout(wire::write(kSitDownRequest, SitDownRequest{}), 70,
                 {{0, 2, ff(2), "any table"}, {2, 2, ff(2), "any chair"}, {4, 66, zeros(66), "no password"}});
    // 300 does not fit one byte, so a table field narrowed to a byte would fail here, while a
    // small table number would pass.
    expectLayout(wire::write(kStandUpRequest, StandUpRequest{300, 2, 1}), 5,
                 {{0, 2, num(300, 2), "table"}, {2, 2, num(2, 2), "chair"}, {4, 1, {1}, "leave"}});
    // The marker sits in a four-byte field but is only 0xFFFF, so the upper two bytes must be
    // zero. Widening it to 0xFFFFFFFF would change the request.
    expectLayout(wire::write(kUserInfoRequest, UserInfoRequest{kUsersOfTables, 6}), 6,
                 {{0, 4, num(0xFFFF, 4), "user ID"}, {4, 2, num(6, 2), "table position"}});
    expectLayout(wire::write(kChairUserInfoRequest, ChairUserInfoRequest{9, 3}), 4,
                 {{0, 2, num(9, 2), "table"}, {2, 2, num(3, 2), "chair"}});
    // A default-built option request is one zero byte followed by eight 0xFF bytes, so neither
    // four-byte field may default to zero.
    expectLayout(wire::write(kGameOptionRequest, GameOptionRequest{}), 9,
                 {{0, 1, {0}, "byte 0"}, {1, 4, ff(4), "all bits"}, {5, 4, ff(4), "all bits"}});
}

TEST(RoomRequestLayout, TablePasswordBlockIsTwiceTheUtf8LengthPlusOne) {
    struct Case {
        std::string password;
        std::vector<uint8_t> text; // the block's bytes
    };
    const Case cases[] = {
        {"abc", {'a', 0, 'b', 0, 'c', 0, 0, 0}},
        {"", {0, 0}},
        // 6 UTF-8 bytes: a block of 14 bytes of which two units are text.
        {"中文", {0x2D, 0x4E, 0x87, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto req = writeTablePassRequest(c.password);
        // The size counts UTF-8 bytes, not characters or UTF-16 units. "abc" gives 2 * (3 + 1) = 8
        // and a request of 17 + 8 = 25 bytes; the two Chinese characters take 6 UTF-8 bytes, so
        // the block is 14 although their text needs only 4.
        const size_t block = 2 * (c.password.size() + 1);
        expectLayout(req, 17 + block,
                     {{0, 13, zeros(13), "zero"},
                      {13, 2, num(block, 2), "block size"},
                      {15, 2, num(1, 2), "block kind"},
                      {17, block, c.text, "password"}});
        // Reading the request back shows that the text ends at its first zero unit. The ten zero
        // bytes behind the two Chinese characters must not become part of the password.
        wire::Drop drop;
        const auto back = readExact(kTablePassRequest, req, drop);
        ASSERT_TRUE(back) << drop.line();
        EXPECT_EQ(back->password, c.password);
    }
    // The block would be 2 * 9001 = 18002 bytes, which a 16-bit size field could still express, so
    // it is the packet limit that refuses it. Callers see the refusal as an empty result, not as a
    // cut password.
    EXPECT_TRUE(writeTablePassRequest(std::string(9000, 'p')).empty()); // would not fit one packet
}

TEST(RoomRequestLayout, LoginServerRequestsOfTheLobby) {
    expectLayout(wire::write(kScoreQueryRequest, ScoreQueryRequest{0x11223344, "M1"}), 70,
                 {{0, 4, num(0x11223344, 4), "user ID"}, {4, 66, utf16("M1", 33), "machine ID"}});
    // The three text-like arguments have different contents, so a digest written into the machine
    // field, or the reverse, is caught. The size is 4 + 2 * 66 = 136.
    expectLayout(wire::write(kLevelInfoRequest, LevelInfoRequest{42, "ABCDEF", "M2"}), 136,
                 {{0, 4, num(42, 4), "user ID"},
                  {4, 66, utf16("ABCDEF", 33), "password digest"},
                  {70, 66, utf16("M2", 33), "machine ID"}});
}

// --- replies ---

// A user head with every field set, at its offsets.
Bytes userHeadBytes() {
    // The fields add up to 57 bytes without padding, which leaves the two eight-byte scores at the
    // odd offsets 21 and 29. A reader that relied on natural alignment would miss them. Tests
    // share this head and overwrite single fields to make their own cases.
    Bytes b(57);
    b.put(0, 0x01020304, 4)
        .put(4, 100077, 4)
        .put(8, 3, 2)
        .put(10, 0x0102, 2)
        .put(12, {0xA1, 0xA2, 0xA3, 0xA4})
        .put(16, 12, 2)
        .put(18, 4, 2)
        .put(20, {2})
        .put(21, static_cast<uint64_t>(123456789012LL), 8)
        .put(29, static_cast<uint64_t>(-5LL), 8);
    // The five words differ in their low digit, so a wrong index or stride shows. The last one
    // starts at 37 + 4 * 4 = 53 and ends at byte 57, the end of the head.
    for (int i = 0; i < 5; ++i)
        b.put(37 + 4 * i, 0xCAFE0000u + i, 4);
    return b;
}

TEST(RoomReplyLayout, UserHeadFieldsAtTheirOffsets) {
    wire::Drop drop;
    const auto h = readExact(kUserInfoHead, userHeadBytes(), drop);
    ASSERT_TRUE(h) << drop.line();
    EXPECT_EQ(h->dwGameID, 0x01020304u);
    EXPECT_EQ(h->dwUserID, 100077u);
    EXPECT_EQ(h->wFaceID, 3);
    EXPECT_EQ(h->wCustomID, 0x0102);
    EXPECT_EQ(h->cbReserved[0], 0xA1);
    EXPECT_EQ(h->cbReserved[3], 0xA4);
    EXPECT_EQ(h->wTableID, 12);
    EXPECT_EQ(h->wChairID, 4);
    EXPECT_EQ(h->cbUserStatus, 2);
    // This score is larger than 32 bits can hold, so a truncated read fails; the -5 below does the
    // same for a lost sign.
    EXPECT_EQ(h->lScore, 123456789012LL);
    EXPECT_EQ(h->lIngot, -5);
    EXPECT_EQ(h->dwScoreInfo[0], 0xCAFE0000u);
    EXPECT_EQ(h->dwScoreInfo[4], 0xCAFE0004u);
    // And it writes back to the same bytes.
    EXPECT_EQ(wire::write(kUserInfoHead, *h), userHeadBytes().bytes());
}

TEST(RoomReplyLayout, UserEnterCarriesItsNicknameBlock) {
    wire::Drop drop;
    const auto head = *readExact(kUserInfoHead, userHeadBytes(), drop);
    std::vector<uint8_t> expectHead = userHeadBytes();
    // "Bob" is three units plus a zero unit, hence 8 bytes. The block size counts only those text
    // bytes and leaves out its own four bytes of size and kind, so the whole is 57 + 4 + 8 = 69.
    expectLayout(writeUserEnter(head, "Bob"), 57 + 4 + 8,
                 {{0, 57, expectHead, "head"},
                  {57, 2, num(8, 2), "block size"},
                  {59, 2, num(10, 2), "nickname kind"},
                  {61, 8, utf16("Bob", 4), "nickname"}});
    // A nickname longer than the block may hold is cut to 64 bytes, without terminator.
    expectLayout(writeUserEnter(head, std::string(40, 'n')), 57 + 4 + 64,
                 {{0, 57, expectHead, "head"},
                  {57, 2, num(64, 2), "block size"},
                  {59, 2, num(10, 2), "nickname kind"},
                  {61, 64, utf16(std::string(32, 'n'), 32), "nickname"}});
}

TEST(RoomReplyLayout, ScoreStatusConfigAndSystemMessage) {
    wire::Drop drop;
    Bytes score(32);
    // The score follows the four-byte user ID directly at offset 4, not at 8 as a plain C++ struct
    // would usually align it. The record is 4 + 8 + 5 * 4 = 32 bytes.
    score.put(0, 77, 4).put(4, static_cast<uint64_t>(-9LL), 8);
    for (int i = 0; i < 5; ++i)
        score.put(12 + 4 * i, 10 + i, 4);
    const auto s = readExact(kUserScore, score, drop);
    ASSERT_TRUE(s) << drop.line();
    EXPECT_EQ(s->userId, 77u);
    EXPECT_EQ(s->score, -9);
    EXPECT_EQ(s->scoreInfo[0], 10u);
    EXPECT_EQ(s->scoreInfo[4], 14u);

    const auto st =
        readExact(kUserStatus, Bytes(9).put(0, 78, 4).put(4, 511, 2).put(6, 5, 2).put(8, {5}), drop);
    ASSERT_TRUE(st) << drop.line();
    EXPECT_EQ(st->userId, 78u);
    EXPECT_EQ(st->tableId, 511);
    EXPECT_EQ(st->chairId, 5);
    EXPECT_EQ(st->status, 5);

    const auto c =
        readExact(kConfigServer, Bytes(10).put(0, 60, 2).put(2, 4, 2).put(4, 9, 2).put(6, 0x200000, 4), drop);
    ASSERT_TRUE(c) << drop.line();
    EXPECT_EQ(c->tableCount, 60);
    EXPECT_EQ(c->chairCount, 4);
    EXPECT_EQ(c->serverType, 9);
    EXPECT_EQ(c->serverRule, 0x200000u);

    Bytes sys(4);
    // The text is put behind the four bytes the buffer started with, so the record grows to 12
    // bytes. The 0xEE pair at offset 2 would spoil the text if the reader began there instead of
    // at 4.
    sys.put(0, 0x0202, 2).put(2, {0xEE, 0xEE}).put(4, utf16("bye", 4));
    const auto m = readExact(kSystemMessage, sys, drop);
    ASSERT_TRUE(m) << drop.line();
    EXPECT_EQ(m->type, 0x0202);
    EXPECT_EQ(m->text, "bye");

    // One set of bytes serves both failure records, because each takes its message from offset 4.
    // The four 0xEE bytes in front must not leak into the text.
    Bytes fail(4);
    fail.put(0, 0xEEEEEEEE, 4).put(4, utf16("no", 3));
    const auto f = readExact(kRoomLogonFailure, fail, drop);
    ASSERT_TRUE(f) << drop.line();
    EXPECT_EQ(f->message, "no");
    const auto r = readExact(kRequestFailure, fail, drop);
    ASSERT_TRUE(r) << drop.line();
    EXPECT_EQ(r->message, "no");

    // The buffer takes integers, so the bit pattern of the double is copied into one. Passing 12.5
    // directly would convert it to the number 12 and lose the format under test.
    double beans = 12.5;
    uint64_t bits;
    std::memcpy(&bits, &beans, 8);
    const auto q = readExact(kScoreQueryReply,
                             Bytes(25).put(0, {1}).put(1, 1000, 8).put(9, 20, 8).put(17, bits, 8), drop);
    ASSERT_TRUE(q) << drop.line();
    EXPECT_EQ(q->valid, 1);
    EXPECT_EQ(q->score, 1000);
    EXPECT_EQ(q->ingots, 20);
    EXPECT_DOUBLE_EQ(q->beans, 12.5);
}

TEST(RoomReplyLayout, TablesInfoAndStatus) {
    wire::Drop drop;
    Bytes info(2);
    info.put(0, 3, 2);
    // Each entry is six bytes, the lock first and then five more, so the entries start at 2, 8 and
    // 14 and end at 20. Only the middle one is locked, and the last byte of each holds its index,
    // which exposes a wrong stride.
    for (int i = 0; i < 3; ++i)
        info.put(2 + 6 * i, {static_cast<uint8_t>(i == 1), 1, 2, 3, 4, static_cast<uint8_t>(i)});
    info.put(20, {0xAB, 0xCD}); // part of a fourth entry: not read
    const auto t = readExact(kTableInfo, info, drop);
    ASSERT_TRUE(t) << drop.line();
    EXPECT_EQ(t->tableCount, 3);
    ASSERT_EQ(t->tables.size(), 3u);
    EXPECT_EQ(t->tables[0].cbTableLock, 0);
    EXPECT_EQ(t->tables[1].cbTableLock, 1);
    EXPECT_EQ(t->tables[2].cbRest[4], 2);
    EXPECT_EQ(t->tables[2].cbRest[0], 1);

    // All six bytes differ, so the lock and the rest cannot trade places unnoticed. Table 511 is
    // the highest index that is accepted.
    const std::vector<uint8_t> one = {1, 9, 8, 7, 6, 5};
    const auto s = readExact(kTableStatus, Bytes(2).put(0, 511, 2).put(2, one), drop);
    ASSERT_TRUE(s) << drop.line();
    EXPECT_EQ(s->tableId, 511);
    EXPECT_EQ(s->status.cbTableLock, 1);
    EXPECT_EQ(s->status.cbRest[4], 5);
    EXPECT_EQ(wire::write(kTableStatus, *s), Bytes(2).put(0, 511, 2).put(2, one).bytes());
}

TEST(RoomReplyLayout, TableInfoHoldsAtMostTheStatusBlock) {
    // 600 tables announced and sent: the client keeps 512, as many as its block has entries.
    Bytes info(2);
    // The entries for all 600 tables are really there, 3600 bytes, so the cut to 512 comes from
    // the limit and not from running out of input.
    info.put(0, 600, 2).put(2, std::vector<uint8_t>(600 * 6, 1));
    wire::Drop drop;
    const auto t = readExact(kTableInfo, info, drop);
    ASSERT_TRUE(t) << drop.line();
    EXPECT_EQ(t->tableCount, 512);
    EXPECT_EQ(t->tables.size(), 512u);
    // Writing gives 2 + 512 * 6 = 3074 bytes: the entries that were dropped on reading do not come
    // back.
    EXPECT_EQ(wire::write(kTableInfo, *t).size(), 2u + 512 * 6);
}

// --- ranges of the indexes ---

TEST(RoomRecordRanges, TableAndChairIndexesStayInsideTheArrays) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;
        const char* field;
    };
    // One index is overwritten in an otherwise readable head, so a refusal can only come from that
    // index.
    auto head = [](size_t at, uint16_t v) { return userHeadBytes().put(at, v, 2).bytes(); };
    auto status = [](uint16_t table, uint16_t chair) {
        return Bytes(9).put(0, 1, 4).put(4, table, 2).put(6, chair, 2).put(8, {2}).bytes();
    };
    // Valid tables are 0 to 511 and valid chairs 0 to 5, with 0xFFFF as the single extra value
    // meaning none. 0xFFFE is tested because a check that let through large values in general
    // would accept it.
    const Case heads[] = {
        {"last table", head(16, 511), true, ""},
        {"no table", head(16, 0xFFFF), true, ""},
        {"table 512", head(16, 512), false, "wTableID"},
        {"table 0xFFFE", head(16, 0xFFFE), false, "wTableID"},
        {"last chair", head(18, 5), true, ""},
        {"no chair", head(18, 0xFFFF), true, ""},
        {"chair 6", head(18, 6), false, "wChairID"},
    };
    for (const Case& c : heads) {
        wire::Drop drop;
        EXPECT_EQ(bool(readExact(kUserInfoHead, c.bytes, drop)), c.read) << c.name;
        // A refused record must name the offending field in its drop line, so a record dropped for
        // some other reason does not pass as a range check.
        if (!c.read) {
            EXPECT_NE(drop.line().find(c.field), std::string::npos) << drop.line();
        }
    }
    const Case statuses[] = {
        {"seated", status(0, 0), true, ""},
        {"standing", status(0xFFFF, 0xFFFF), true, ""},
        {"table 512", status(512, 0), false, "tableId"},
        {"chair 6", status(3, 6), false, "chairId"},
    };
    for (const Case& c : statuses) {
        wire::Drop drop;
        EXPECT_EQ(bool(readExact(kUserStatus, c.bytes, drop)), c.read) << c.name;
        if (!c.read) {
            EXPECT_NE(drop.line().find(c.field), std::string::npos) << drop.line();
        }
    }
    wire::Drop drop;
    EXPECT_FALSE(readExact(kTableStatus, Bytes(8).put(0, 512, 2).bytes(), drop));
    EXPECT_NE(drop.line().find("tableId"), std::string::npos);
    // The server reads the requests through the same ranges.
    EXPECT_TRUE(readExact(kSitDownRequest, Bytes(70).put(0, 0xFFFF, 2).put(2, 0xFFFF, 2).bytes(), drop));
    // Each of these leaves the other fields at zero, which is in range, so the one bad index
    // decides: table 512, chair 6, chair 7 and table position 600.
    EXPECT_FALSE(readExact(kSitDownRequest, Bytes(70).put(0, 512, 2).bytes(), drop));
    EXPECT_FALSE(readExact(kStandUpRequest, Bytes(5).put(2, 6, 2).bytes(), drop));
    EXPECT_FALSE(readExact(kChairUserInfoRequest, Bytes(4).put(2, 7, 2).bytes(), drop));
    EXPECT_FALSE(readExact(kUserInfoRequest, Bytes(6).put(4, 600, 2).bytes(), drop));
}

// Counts are treated differently from indexes. An index out of range drops the record, but a count
// is lowered to the limit and the record is kept: 513 tables and 7 chairs read as 512 and 6.
// 0xFFFF has no special meaning here, and zero stays zero.
TEST(RoomRecordRanges, RoomCountsBeyondTheArraysReadAsTheLargestHeld) {
    struct Case {
        uint16_t tables, chairs;
        uint16_t expectTables, expectChairs;
    };
    for (Case c :
         {Case{512, 6, 512, 6}, Case{513, 7, 512, 6}, Case{0xFFFF, 0xFFFF, 512, 6}, Case{0, 0, 0, 0}}) {
        wire::Drop drop;
        const auto cfg =
            readExact(kConfigServer, Bytes(10).put(0, c.tables, 2).put(2, c.chairs, 2).bytes(), drop);
        ASSERT_TRUE(cfg) << drop.line();
        EXPECT_EQ(cfg->tableCount, c.expectTables) << c.tables;
        EXPECT_EQ(cfg->chairCount, c.expectChairs) << c.chairs;
    }
}

TEST(RoomRecords, MinimumSizesAndEveryRecordWritesWhatItReads) {
    // For records with text or entries at the end this is only the fixed part. The system message
    // counts 4 bytes here, though the one read above had 12 with its text.
    EXPECT_EQ(kConfigServer.size, 10u);
    EXPECT_EQ(kUserInfoHead.size, 57u);
    EXPECT_EQ(kUserScore.size, 32u);
    EXPECT_EQ(kUserStatus.size, 9u);
    EXPECT_EQ(kTableStatus.size, 8u);
    EXPECT_EQ(kGameStatus.size, 2u);
    EXPECT_EQ(kSystemMessage.size, 4u);
    EXPECT_EQ(kScoreQueryReply.size, 25u);
    int count = 0;
    // The lambda is generic because the tables describe different record types. Counting the
    // visits and comparing with the constant below catches a record list and a count that no
    // longer agree.
    forEachRecord([&](const auto& table) {
        ++count;
        test::expectRoundTripAndShortDrop(table);
    });
    EXPECT_EQ(count, kRecordCount);
}

} // namespace
