// The personal data records in numbers: the nickname and gender change with its text area sized from
// the nickname, the two password changes, as written and as read from bytes at their offsets, and the
// short forms dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/PersonDataRecords.h"
#include "support/RecordLayout.h"

using namespace personmsg;
using test::Bytes;
using test::expectLayout;
using test::readExact;
using test::utf16;

namespace {

const std::string kDigest = "0123456789ABCDEF0123456789ABCDEF";

TEST(PersonDataRecordLayout, AlterIndividualAsWritten) {
    // "fisher" has 6 UTF-8 bytes: the text area is 14 bytes, 7 units, the last zero.
    const auto bytes = buildAlterIndividual(1, 0x01020304, kDigest, "fisher");
    expectLayout(bytes, 75 + 14,
                 {{0, 1, {1}, "gender"},
                  {1, 4, test::le(0x01020304, 4), "user ID"},
                  {5, 66, utf16(kDigest, 33), "login password digest"},
                  {71, 2, test::le(14, 2), "text size"},
                  {73, 2, test::le(2, 2), "text kind: nickname"},
                  {75, 14, utf16("fisher", 7), "nickname"}});
}

TEST(PersonDataRecordLayout, AlterIndividualSizesItsTextFromTheUtf8Bytes) {
    struct Case {
        const char* nickname;
        size_t area;
    };
    // Chinese characters take three UTF-8 bytes and one unit: the area is larger than the text needs,
    // zero behind it.
    const Case cases[] = {{"", 2}, {"abcdef", 14}, {"渔夫渔夫渔夫", 38}, {"a渔", 10}};
    for (const Case& c : cases) {
        const auto bytes = buildAlterIndividual(0, 7, kDigest, c.nickname);
        ASSERT_EQ(bytes.size(), 75 + c.area) << c.nickname;
        EXPECT_EQ(bytes[71] | bytes[72] << 8, static_cast<int>(c.area)) << c.nickname;
        EXPECT_EQ(bytes[bytes.size() - 1], 0) << c.nickname;
        EXPECT_EQ(bytes[bytes.size() - 2], 0) << c.nickname;
        wire::Drop drop;
        const auto back = readAlterIndividual(bytes.data(), bytes.size(), drop);
        ASSERT_TRUE(back) << drop.line();
        EXPECT_EQ(back->nickname, c.nickname);
    }
}

TEST(PersonDataRecordLayout, AlterIndividualAsRead) {
    wire::Drop drop;
    const Bytes b = Bytes(75 + 10)
                        .put(0, 1, 1)
                        .put(1, 100005, 4)
                        .put(5, utf16(kDigest, 33))
                        .put(71, 10, 2)
                        .put(73, 2, 2)
                        .put(75, utf16("nick", 5));
    const std::vector<uint8_t> bytes = b;
    const auto r = readAlterIndividual(bytes.data(), bytes.size(), drop);
    ASSERT_TRUE(r) << drop.line();
    EXPECT_EQ(r->gender, 1);
    EXPECT_EQ(r->userId, 100005u);
    EXPECT_EQ(r->passwordDigest, kDigest);
    EXPECT_EQ(r->textSize, 10);
    EXPECT_EQ(r->textKind, 2);
    EXPECT_EQ(r->nickname, "nick");
}

TEST(PersonDataRecordLayout, AlterIndividualNicknameStaysInsideItsArea) {
    wire::Drop drop;
    // A text area that claims more than the payload holds is refused, naming the nickname.
    std::vector<uint8_t> claims = Bytes(75 + 4).put(71, 40, 2).put(73, 2, 2).put(75, utf16("ab", 2));
    EXPECT_FALSE(readAlterIndividual(claims.data(), claims.size(), drop));
    EXPECT_NE(drop.line().find("nickname"), std::string::npos) << drop.line();
    // Units past the area are not part of the nickname, even without a terminator inside it.
    std::vector<uint8_t> behind = Bytes(75 + 8).put(71, 4, 2).put(73, 2, 2).put(75, utf16("abcd", 4));
    const auto r = readAlterIndividual(behind.data(), behind.size(), drop);
    ASSERT_TRUE(r) << drop.line();
    EXPECT_EQ(r->nickname, "ab");
    // A fixed part cut short is dropped.
    std::vector<uint8_t> cut(74, 0);
    EXPECT_FALSE(readAlterIndividual(cut.data(), cut.size(), drop));
}

TEST(PersonDataRecordLayout, PasswordChangesAsWrittenAndRead) {
    for (const auto* table : {&kAlterLoginPassRequest, &kAlterBankPassRequest}) {
        AlterPassRequest r{0x0A0B0C0D, "NEW", "OLD"};
        expectLayout(wire::write(*table, r), 136,
                     {{0, 4, test::le(0x0A0B0C0D, 4), "user ID"},
                      {4, 66, utf16("NEW", 33), "new digest"},
                      {70, 66, utf16("OLD", 33), "old digest"}});
        wire::Drop drop;
        const auto back = readExact(
            *table, Bytes(136).put(0, 42, 4).put(4, utf16(kDigest, 33)).put(70, utf16("X", 33)), drop);
        ASSERT_TRUE(back) << drop.line();
        EXPECT_EQ(back->userId, 42u);
        EXPECT_EQ(back->newDigest, kDigest);
        EXPECT_EQ(back->oldDigest, "X");
    }
}

TEST(PersonDataRecords, SizesCommandsAndEveryRecordWritesWhatItReadsAndDropsItsShortForm) {
    EXPECT_EQ(kAlterIndividualRequest.size, 75u);
    EXPECT_EQ(kAlterLoginPassRequest.size, 136u);
    EXPECT_EQ(kAlterBankPassRequest.size, 136u);
    EXPECT_EQ(SUB_GP_MODIFY_INDIVIDUAL, 152);
    EXPECT_EQ(SUB_GP_MODIFY_LOGON_PASS, 101);
    EXPECT_EQ(SUB_GP_MODIFY_INSURE_PASS, 102);
    int count = 0;
    forEachRecord([&](const auto& table) {
        ++count;
        test::expectRoundTripAndShortDrop(table);
    });
    EXPECT_EQ(count, kRecordCount);
}

} // namespace
