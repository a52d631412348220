// The bank's records of both servers in numbers: every request as written, field by field at its
// offset, every reply as read from bytes placed at its offsets, the exact sizes, and the short forms
// dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/BankRecords.h"
#include "support/RecordLayout.h"

using namespace bankmsg;
using test::Bytes;
using test::expectLayout;
using test::le;
using test::readExact;
using test::utf16;
using test::zeros;

namespace {

// The digests are 32 characters long, so with the terminator they fill the 33 UTF-16 units, 66
// bytes, of a digest field exactly. The two texts differ, so a record that swapped login and bank
// digest would not match.
const std::string kLogin = "0123456789ABCDEF0123456789ABCDEF";
const std::string kBank = "FEDCBA9876543210FEDCBA9876543210";
const std::string kMachine = "MACHINE-7";
// The eight bytes are all different, so a wrong byte order or a shortened field shows. In
// little-endian order they are written as 08 07 06 05 04 03 02 01.
constexpr int64_t kAmount = 0x0102030405060708;

// One request struct is written through two tables. The login form is 4 + 3 * 66 = 202 bytes; the
// game form puts a marker byte in front, which moves every later field up by one and makes 203.
TEST(BankRecordLayout, EnableRequestOnBothServers) {
    InsureEnableRequest r;
    r.userId = 0x0A0B0C0D;
    r.loginDigest = kLogin;
    r.bankDigest = kBank;
    r.machineId = kMachine;
    expectLayout(wire::write(kInsureEnableGP, r), 202,
                 {{0, 4, le(0x0A0B0C0D, 4), "user ID"},
                  {4, 66, utf16(kLogin, 33), "login digest"},
                  {70, 66, utf16(kBank, 33), "bank digest"},
                  {136, 66, utf16(kMachine, 33), "machine ID"}});
    expectLayout(wire::write(kInsureEnableGR, r), 203,
                 {{0, 1, {0}, "marker"},
                  {1, 4, le(0x0A0B0C0D, 4), "user ID"},
                  {5, 66, utf16(kLogin, 33), "login digest"},
                  {71, 66, utf16(kBank, 33), "bank digest"},
                  {137, 66, utf16(kMachine, 33), "machine ID"}});
}

TEST(BankRecordLayout, QuerySaveAndTakeRequestsOnBothServers) {
    InsureQueryRequest q;
    q.userId = 100001;
    q.loginDigest = kLogin;
    expectLayout(wire::write(kInsureQueryGP, q), 70,
                 {{0, 4, le(100001, 4), "user ID"}, {4, 66, utf16(kLogin, 33), "login digest"}});
    // The game form leaves out the user ID although the struct holds one: 1 + 66 = 67 bytes,
    // against 4 + 66 = 70 for the login form.
    expectLayout(wire::write(kInsureQueryGR, q), 67,
                 {{0, 1, {2}, "marker"}, {1, 66, utf16(kLogin, 33), "login digest"}});

    InsureSaveRequest s;
    s.userId = 100002;
    s.amount = kAmount;
    s.machineId = kMachine;
    expectLayout(wire::write(kInsureSaveGP, s), 78,
                 {{0, 4, le(100002, 4), "user ID"},
                  {4, 8, le(kAmount, 8), "amount"},
                  {12, 66, utf16(kMachine, 33), "machine ID"}});
    // Neither the user ID nor the machine ID set above is written here, so 1 + 8 = 9 bytes remain
    // of the 78 in the login form.
    expectLayout(wire::write(kInsureSaveGR, s), 9, {{0, 1, {3}, "marker"}, {1, 8, le(kAmount, 8), "amount"}});

    InsureTakeRequest t;
    t.userId = 100003;
    t.amount = kAmount;
    t.bankDigest = kBank;
    t.machineId = kMachine;
    expectLayout(wire::write(kInsureTakeGP, t), 144,
                 {{0, 4, le(100003, 4), "user ID"},
                  {4, 8, le(kAmount, 8), "amount"},
                  {12, 66, utf16(kBank, 33), "bank digest"},
                  {78, 66, utf16(kMachine, 33), "machine ID"}});
    // As with the save request, user ID and machine ID are dropped, but the bank digest stays: 1 +
    // 8 + 66 = 75 bytes.
    expectLayout(
        wire::write(kInsureTakeGR, t), 75,
        {{0, 1, {4}, "marker"}, {1, 8, le(kAmount, 8), "amount"}, {9, 66, utf16(kBank, 33), "bank digest"}});
}

TEST(BankRecordLayout, TransferAndReceiverQueryOnBothServers) {
    InsureTransferRequest r;
    r.userId = 100004;
    r.amount = kAmount;
    r.bankDigest = kBank;
    r.nickname = "Receiver";
    r.machineId = kMachine;
    // The nickname field has 32 units, 64 bytes, one unit less than the digests and the machine
    // ID. With the reserved tail the sum is 4 + 8 + 66 + 64 + 66 + 64 = 272.
    expectLayout(wire::write(kInsureTransferGP, r), 272,
                 {{0, 4, le(100004, 4), "user ID"},
                  {4, 8, le(kAmount, 8), "amount"},
                  {12, 66, utf16(kBank, 33), "bank digest"},
                  {78, 64, utf16("Receiver", 32), "receiver nickname"},
                  {142, 66, utf16(kMachine, 33), "machine ID"},
                  {208, 64, zeros(64), "reserved"}});
    // The order changes here: the nickname comes before the bank digest, the reverse of the login
    // form. The total of 203 equals that of the game server's enable request, so the size alone
    // does not tell the two apart.
    expectLayout(wire::write(kInsureTransferGR, r), 203,
                 {{0, 1, {5}, "marker"},
                  {1, 8, le(kAmount, 8), "amount"},
                  {9, 64, utf16("Receiver", 32), "receiver nickname"},
                  {73, 66, utf16(kBank, 33), "bank digest"},
                  {139, 64, zeros(64), "reserved"}});

    // The two forms differ in the number of leading zero bytes, one or two, so the receiver text
    // starts at offset 1 or 2.
    InsureUserQueryRequest q;
    q.receiver = "100123";
    expectLayout(wire::write(kInsureUserQueryGP, q), 65,
                 {{0, 1, {0}, "zero"}, {1, 64, utf16("100123", 32), "receiver"}});
    expectLayout(wire::write(kInsureUserQueryGR, q), 66,
                 {{0, 2, {0, 0}, "zeros"}, {2, 64, utf16("100123", 32), "receiver"}});
}

TEST(BankRecordLayout, InfoBlockAsReadAndWrittenOnBothServers) {
    // The widths 1, 2, 6, 8, 8 and 8 add up to 33 with no padding, so the fee sits at the odd
    // offset 1 and the score at 9. The bytes at 0, 3 and 25 have distinct nonzero values, so
    // losing them in the round trip below would show.
    const auto block = Bytes(33)
                           .put(0, 0x77, 1)
                           .put(1, 25, 2)
                           .put(3, 0x010203040506, 6)
                           .put(9, 123456789012, 8)
                           .put(17, 987654321, 8)
                           .put(25, 0x1122334455667788, 8)
                           .bytes();
    wire::Drop drop;
    const auto login = readExact(kInsureInfoBlock, block, drop);
    ASSERT_TRUE(login) << drop.line();
    EXPECT_EQ(login->feePerMille, 25);
    EXPECT_EQ(login->score, 123456789012);
    EXPECT_EQ(login->insure, 987654321);
    // The fields the client does not read come back as they were.
    EXPECT_EQ(wire::write(kInsureInfoBlock, *login), block);

    // The game form is the same block behind one leading byte, so its fields lie one higher, the
    // score at 10 instead of 9. The value 0xEE in front must not leak into the fee that follows
    // it.
    std::vector<uint8_t> room{0xEE};
    room.insert(room.end(), block.begin(), block.end());
    ASSERT_EQ(room.size(), 34u);
    const auto inRoom = readExact(kInsureInfoGR, room, drop);
    ASSERT_TRUE(inRoom) << drop.line();
    EXPECT_EQ(inRoom->block.feePerMille, 25);
    EXPECT_EQ(inRoom->block.score, 123456789012);
    EXPECT_EQ(inRoom->block.insure, 987654321);
}

TEST(BankRecordLayout, RepliesAsReadOnBothServers) {
    wire::Drop drop;
    // Both forms decode to the same reply struct, so one loop checks them and the flag picks the
    // table.
    struct Success {
        const char* server;
        std::vector<uint8_t> bytes;
        bool room;
    };
    // The text begins right where the fixed part ends: 4 + 8 + 8 = 20 for the login form and 1 + 8
    // + 8 = 17 for the game form. Each text is given with its terminator, so "ok" takes 3 units.
    for (const Success& c :
         {Success{"login", Bytes(20).put(0, 9, 4).put(4, 5000, 8).put(12, 700, 8).put(20, utf16("ok", 3)),
                  false},
          Success{"game", Bytes(17).put(0, 0xFF, 1).put(1, 5000, 8).put(9, 700, 8).put(17, utf16("ok", 3)),
                  true}}) {
        const auto r =
            c.room ? readExact(kInsureSuccessGR, c.bytes, drop) : readExact(kInsureSuccessGP, c.bytes, drop);
        ASSERT_TRUE(r) << c.server << ": " << drop.line();
        EXPECT_EQ(r->score, 5000) << c.server;
        EXPECT_EQ(r->insure, 700) << c.server;
        EXPECT_EQ(r->message, "ok") << c.server;
    }

    const auto fail = readExact(kInsureFailureGP, Bytes(4).put(0, 3, 4).put(4, utf16("no", 3)), drop);
    ASSERT_TRUE(fail) << drop.line();
    EXPECT_EQ(fail->message, "no");
    // The leading byte is 1 and the code at offset 1 is 3, so a read that forgot the shift would
    // return a different code.
    const auto failRoom =
        readExact(kInsureFailureGR, Bytes(5).put(0, 1, 1).put(1, 3, 4).put(5, utf16("no", 3)), drop);
    ASSERT_TRUE(failRoom) << drop.line();
    EXPECT_EQ(failRoom->code, 3);
    EXPECT_EQ(failRoom->message, "no");

    const auto who = readExact(kInsureUserInfoGP, Bytes(4).put(0, 100009, 4).put(4, utf16("Bob", 4)), drop);
    ASSERT_TRUE(who) << drop.line();
    EXPECT_EQ(who->userId, 100009u);
    EXPECT_EQ(who->nickname, "Bob");
    // With the leading byte in front, the user ID moves to offset 1 and the name to 5, where the
    // login form has them at 0 and 4.
    const auto whoRoom =
        readExact(kInsureUserInfoGR, Bytes(5).put(0, 7, 1).put(1, 100009, 4).put(5, utf16("Bob", 4)), drop);
    ASSERT_TRUE(whoRoom) << drop.line();
    EXPECT_EQ(whoRoom->userId, 100009u);
    EXPECT_EQ(whoRoom->nickname, "Bob");

    const auto on = readExact(kInsureEnableResultGP, Bytes(1).put(0, 1, 1).put(1, utf16("set", 4)), drop);
    ASSERT_TRUE(on) << drop.line();
    EXPECT_EQ(on->result, 1);
    EXPECT_EQ(on->message, "set");
    // The leading 9 differs from the result 1 behind it, which shows that the result is taken from
    // the second byte.
    const auto onRoom =
        readExact(kInsureEnableResultGR, Bytes(2).put(0, 9, 1).put(1, 1, 1).put(2, utf16("set", 4)), drop);
    ASSERT_TRUE(onRoom) << drop.line();
    EXPECT_EQ(onRoom->result, 1);
    EXPECT_EQ(onRoom->message, "set");
}

// For replies that end in text the table size counts the fixed part alone, for example 20 for the
// login success, although the message follows it.
TEST(BankRecords, SizesAndEveryRecordWritesWhatItReadsAndDropsItsShortForm) {
    struct Size {
        size_t table, expected;
        const char* name;
    };
    // The name travels with each row because the loop shares one assertion, and a bare pair of
    // numbers would not say which table failed.
    for (const Size& s : {Size{kInsureEnableGP.size, 202, "enable GP"},
                          Size{kInsureEnableGR.size, 203, "enable GR"},
                          Size{kInsureQueryGP.size, 70, "query GP"},
                          Size{kInsureQueryGR.size, 67, "query GR"},
                          Size{kInsureSaveGP.size, 78, "save GP"},
                          Size{kInsureSaveGR.size, 9, "save GR"},
                          Size{kInsureTakeGP.size, 144, "take GP"},
                          Size{kInsureTakeGR.size, 75, "take GR"},
                          Size{kInsureTransferGP.size, 272, "transfer GP"},
                          Size{kInsureTransferGR.size, 203, "transfer GR"},
                          Size{kInsureUserQueryGP.size, 65, "user query GP"},
                          Size{kInsureUserQueryGR.size, 66, "user query GR"},
                          Size{kInsureInfoBlock.size, 33, "info GP"},
                          Size{kInsureInfoGR.size, 34, "info GR"},
                          Size{kInsureSuccessGP.size, 20, "success GP"},
                          Size{kInsureSuccessGR.size, 17, "success GR"},
                          Size{kInsureFailureGP.size, 4, "failure GP"},
                          Size{kInsureFailureGR.size, 5, "failure GR"},
                          Size{kInsureUserInfoGP.size, 4, "user info GP"},
                          Size{kInsureUserInfoGR.size, 5, "user info GR"},
                          Size{kInsureEnableResultGP.size, 1, "enable result GP"},
                          Size{kInsureEnableResultGR.size, 2, "enable result GR"}})
        EXPECT_EQ(s.table, s.expected) << s.name;
    int count = 0;
    // The lambda is generic because the tables describe different record structs and so have
    // different types. It writes and reads back each table it is handed and checks that the short
    // form is dropped.
    forEachRecord([&](const auto& table) {
        ++count;
        test::expectRoundTripAndShortDrop(table);
    });
    // Without this count, a visit that skipped tables, or reached none, would pass unnoticed. A
    // new record has to be both visited and counted.
    EXPECT_EQ(count, kRecordCount);
}

} // namespace
