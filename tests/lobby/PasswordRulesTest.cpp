// The password rules of the room, table and own table password dialogs.
#include <gtest/gtest.h>

#include <string>

#include "lobby/PasswordDialog.h"
#include "protocol/RoomRecords.h"
#include "protocol/WireText.h"

namespace {

// The label in what becomes part of the test's name, so it must be unique within its suite and
// hold only letters, digits and underscores.
struct Case {
    const char* what;
    std::string text;
    bool emptyAllowed;
    const char* fault; // null: accepted
};

// Compared character for character with what passwordFault returns, so a change of wording there
// has to be made here as well.
const char* const kEmpty = "密码为空，请输入密码";
const char* const kLong = "密码过长，请重新输入";
const char* const kSpace = "密码中不能有空格，请重新输入";

class PasswordRulesTest : public ::testing::TestWithParam<Case> {};

// The fault text is streamed only when the null check fails, and at that point it is not null. In
// the other branch EXPECT_STREQ accepts a null pointer and reports a mismatch.
TEST_P(PasswordRulesTest, FirstBrokenRuleGivesItsMessage) {
    const Case& c = GetParam();
    const char* fault = passwordFault(c.text, c.emptyAllowed);
    if (!c.fault)
        EXPECT_EQ(fault, nullptr) << fault;
    else
        EXPECT_STREQ(fault, c.fault);
}

// The limit is tested from both sides, 32 accepted and 33 refused, for entering a password and for
// setting one's own. Only the empty text is judged differently between the two.
INSTANTIATE_TEST_SUITE_P(
    EntryAndOwn, PasswordRulesTest,
    ::testing::Values(
        Case{"entry_32_chars", std::string(32, 'a'), false, nullptr},
        Case{"entry_33_chars", std::string(33, 'a'), false, kLong},
        Case{"entry_one_char", "a", false, nullptr}, Case{"entry_empty_first", "", false, kEmpty},
        Case{"entry_space", "abc def", false, kSpace}, Case{"entry_only_space", " ", false, kSpace},
        // Length comes before the space.
        Case{"entry_long_with_space", std::string(20, 'a') + " " + std::string(12, 'b'), false, kLong},
        // A character of three bytes counts one.
        Case{"entry_32_chinese",
             [] {
                 std::string s;
                 // Adds 32 characters but 96 bytes, so a limit applied to bytes would wrongly
                 // refuse this text.
                 for (int i = 0; i < 32; ++i)
                     s += "密";
                 return s;
             }(),
             false, nullptr},
        Case{"entry_33_chinese",
             [] {
                 std::string s;
                 for (int i = 0; i < 33; ++i)
                     s += "密";
                 return s;
             }(),
             false, kLong},
        Case{"own_empty_unlocks", "", true, nullptr},
        Case{"own_32_chars", std::string(32, 'x'), true, nullptr},
        Case{"own_33_chars", std::string(33, 'x'), true, kLong}, Case{"own_space", "a b", true, kSpace}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

// Here n counts pieces, not bytes: 32 times a three-byte character gives 96 bytes.
std::string times(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// What the wire's 33-unit fields carry whole: 32 UTF-16 units and the terminator. The character count
// alone lets two-byte letters through (40 Cyrillic letters count 27).
class PasswordWidthTest : public ::testing::TestWithParam<Case> {};

// A refused text ends the case early, because only accepted ones have to survive the trip through
// the record.
TEST_P(PasswordWidthTest, ATextIsTakenOnlyWhenItsFieldCarriesItWhole) {
    const Case& c = GetParam();
    const char* fault = passwordFault(c.text, c.emptyAllowed);
    if (c.fault) {
        EXPECT_STREQ(fault, c.fault);
        return;
    }
    EXPECT_EQ(fault, nullptr) << fault;
    // An accepted password reaches the service as typed.
    const auto bytes = wire::write(roommsg::kSitDownRequest, roommsg::SitDownRequest{1, 2, c.text});
    // The password starts at byte 4 of the record and its field has 66 bytes, which is 33 units of
    // two bytes. Had the writer cut the text, the value read back would be shorter than the one
    // typed.
    EXPECT_EQ(wire::readText(bytes.data() + 4, 66), c.text);
}

// Units decide here, not bytes or characters. The mixed text has 4 + 14 + 14 = 32 units and one
// more letter makes 33. Seventeen characters of four bytes are few, yet take 34 units and are
// refused; with pairs alone 33 cannot be reached.
INSTANTIATE_TEST_SUITE_P(
    Wire, PasswordWidthTest,
    ::testing::Values(Case{"ascii_32_units", std::string(32, 'a'), false, nullptr},
                      Case{"ascii_33_units", std::string(33, 'a'), false, kLong},
                      Case{"chinese_32_units", times("密", 32), false, nullptr},
                      Case{"chinese_33_units", times("密", 33), false, kLong},
                      Case{"cyrillic_32_units", times("ж", 32), false, nullptr},
                      Case{"cyrillic_33_units", times("ж", 33), false, kLong},
                      Case{"cyrillic_40", times("ж", 40), true, kLong},
                      Case{"accented_33_units", times("é", 33), true, kLong},
                      Case{"mixed_32_units", "ab12" + times("密", 14) + times("ж", 14), false, nullptr},
                      Case{"mixed_33_units", "ab12" + times("密", 14) + times("ж", 15), true, kLong},
                      // A character beyond the first plane takes two units.
                      Case{"pairs_32_units", times("\xF0\x9F\x90\x9F", 16), false, nullptr},
                      Case{"pairs_34_units", times("\xF0\x9F\x90\x9F", 17), false, kLong}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

} // namespace
