/*
 * Pins the behaviour of the text helpers: UTF-8 to code points and 16-bit units, 16-bit units back
 * to UTF-8, MD5 digests as upper-case hex, a character count, and the millisecond clock. Most
 * tests walk a table of inputs and results, and output fields are filled with a marker beforehand
 * to show which units were written. Some expected results differ from strict Unicode handling,
 * such as overlong forms being accepted and surrogates passing through, and callers may depend on
 * them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <string>
#include <vector>

#include "common/Md5.h"
#include "common/QVHelpers.h"
#include "support/EngineFixture.h"

namespace {

// A length of 0 stands for refused input, and the code point is then not compared.
struct Utf8DecodeCase {
    const char* name;
    std::string bytes;
    int length;
    uint32_t codePoint;
};

TEST(Utf8ToUcs4, DecodesBySequenceLength) {
    // Each byte after the first adds six bits: E4 B8 AD gives 4, 0x38 and 0x2D, which is 0x4000 +
    // 0xE00 + 0x2D = 0x4E2D. In the row cut by the end of the text, the string's closing zero is
    // no continuation byte, so the decoder can stop there without being told a length.
    const std::vector<Utf8DecodeCase> cases = {
        {"ascii", "A", 1, 0x41},
        {"two bytes", "\xC3\xA9", 2, 0xE9},
        {"three bytes", "\xE4\xB8\xAD", 3, 0x4E2D},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
        {"five bytes", "\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"six bytes", "\xFC\x84\x80\x80\x80\x80", 6, 0x4000000},
        {"overlong slash accepted", "\xC0\xAF", 2, 0x2F},
        {"overlong zero accepted", "\xE0\x80\x80", 3, 0},
        {"continuation first", "\x80", 0, 0},
        {"0xBF first", "\xBF", 0, 0},
        {"0xFE", "\xFE", 0, 0},
        {"0xFF", "\xFF", 0, 0},
        {"cut by end of text", "\xE4\xB8", 0, 0},
        {"bad continuation", "\xE4\x41\xAD", 0, 0},
    };
    for (const auto& c : cases) {
        // Starts from a value no row expects, so a success that forgot to write the result would
        // show.
        uint32_t cp = 0xDEADBEEF;
        EXPECT_EQ(UTF8_To_UCS4(c.bytes.c_str(), cp), c.length) << c.name;
        if (c.length) {
            EXPECT_EQ(cp, c.codePoint) << c.name;
        }
    }
    uint32_t cp = 0;
    EXPECT_EQ(UTF8_To_UCS4(nullptr, cp), 0);
}

TEST(Ucs4ToUtf16, PlanesAndRefusals) {
    struct Case {
        uint32_t cp;
        int units;
        uint16_t u0, u1;
    };
    // For 0x1F600, subtracting 0x10000 leaves 0xF600. Its upper part 0x3D is added to 0xD800 and
    // its lower ten bits 0x200 to 0xDC00, giving D83D DE00. 0xEFFFF is the last value accepted.
    const std::vector<Case> cases = {
        {0x41, 1, 0x41, 0},           {0xFFFF, 1, 0xFFFF, 0},
        {0xD800, 1, 0xD800, 0}, // surrogate values pass through
        {0x10000, 2, 0xD800, 0xDC00}, {0x1F600, 2, 0xD83D, 0xDE00},
        {0xEFFFF, 2, 0xDB7F, 0xDFFF}, {0xF0000, 0, 0, 0}, // plane 15 refused
        {0x10FFFF, 0, 0, 0},                              // plane 16 refused
        {0x110000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint16_t out[2] = {0, 0};
        EXPECT_EQ(UCS4_To_UTF16(c.cp, out), c.units) << std::hex << c.cp;
        // With a null output the function still reports how many units it would need.
        EXPECT_EQ(UCS4_To_UTF16(c.cp, nullptr), c.units) << std::hex << c.cp;
        if (c.units >= 1) {
            EXPECT_EQ(out[0], c.u0) << std::hex << c.cp;
        }
        if (c.units == 2) {
            EXPECT_EQ(out[1], c.u1) << std::hex << c.cp;
        }
    }
}

TEST(Utf8StrToUtf16Str, ConvertsTerminatesAndFails) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        std::vector<uint16_t> expect; // the first units of the field after the call
    };
    // The result counts units, so one character outside the basic plane gives 2. A result of 0 is
    // ambiguous, and the field tells the cases apart: empty text writes a terminator, while a
    // fault leaves the marker after the units already written.
    const std::vector<Case> cases = {
        {"ascii", "abc", 3, {0x61, 0x62, 0x63, 0x0000, 0xAAAA}},
        {"surrogate pair", "\xF0\x9F\x98\x80", 2, {0xD83D, 0xDE00, 0x0000}},
        {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", 2, {0x4E2D, 0x6587, 0}},
        {"empty", "", 0, {0x0000, 0xAAAA}},
        // A fault stops the walk: what came before stays, no terminator is written.
        {"lone 0xFF", "ab\xFF", 0, {0x61, 0x62, 0xAAAA}},
        {"plane 15", "a\xF3\xB0\x80\x80", 0, {0x61, 0xAAAA}},
    };
    for (const auto& c : cases) {
        uint16_t field[8];
        std::fill(std::begin(field), std::end(field), 0xAAAA);
        EXPECT_EQ(UTF8Str_To_UTF16Str(c.text, field), c.result) << c.name;
        for (size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(field[i], c.expect[i]) << c.name << " unit " << i;
    }
    uint16_t field[4];
    // The cast picks the overload that takes a C string; the array also has to come with its size
    // here.
    EXPECT_EQ(UTF8Str_To_UTF16Str(static_cast<const char*>(nullptr), field, 4), 0);
}

TEST(Utf8StrToUtf16Str, LongTextIsCutToTheField) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        std::vector<uint16_t> field; // 4 units, guard after it
    };
    // A terminator is written when there is room for it, so \"abcd\" fills four units without one.
    // A pair needs two units and finds one free, so it is left out whole and the last unit keeps
    // its marker, again without a terminator. Readers of such a field must use the returned count
    // or the field's size.
    const std::vector<Case> cases = {
        {"fits with terminator", "abc", 3, {'a', 'b', 'c', 0}},
        {"fills the field exactly", "abcd", 4, {'a', 'b', 'c', 'd'}},
        {"cut", "abcdefgh", 4, {'a', 'b', 'c', 'd'}},
        {"pair not split", "abc\xF0\x9F\x98\x80", 3, {'a', 'b', 'c', 0xAAAA}},
    };
    for (const auto& c : cases) {
        // One unit more than the function is told about; the fifth is the guard.
        uint16_t buf[5];
        std::fill(std::begin(buf), std::end(buf), 0xAAAA);
        EXPECT_EQ(UTF8Str_To_UTF16Str(c.text, buf, 4), c.result) << c.name;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(buf[i], c.field[i]) << c.name << " unit " << i;
        EXPECT_EQ(buf[4], 0xAAAA) << c.name << ": wrote past the field";
    }
}

TEST(UnicodeToUtf8, UnitsAndArrays) {
    struct Case {
        uint16_t unit;
        std::string bytes;
    };
    // The rows sit on both sides of each change in length: 0x7F and 0x80 go from one byte to two,
    // 0x7FF and 0x800 from two to three.
    const std::vector<Case> cases = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x4E2D, "\xE4\xB8\xAD"},
        {0xD83D, "\xED\xA0\xBD"}, // a surrogate on its own, three bytes
    };
    for (const auto& c : cases) {
        // Three bytes are enough for any 16-bit unit but leave no room for a terminator, so the
        // string is built from the returned count.
        char buf[3];
        const int n = QVConverUnicodeToUtf8(buf, c.unit);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.bytes) << std::hex << c.unit;
    }
    const uint16_t chinese[] = {0x4E2D, 0x6587, 0};
    EXPECT_EQ(QVConverUnicodeToUtf8WithArray(chinese), "\xE4\xB8\xAD\xE6\x96\x87");
    // Pairs are not joined: each half becomes its own three-byte sequence.
    const uint16_t pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(QVConverUnicodeToUtf8WithArray(pair), "\xED\xA0\xBD\xED\xB8\x80");
}

TEST(UnicodeToUtf8, ResultHoldsAtMost255Bytes) {
    // This form is given no length, so the zero pushed next is what marks the end of its input.
    std::vector<uint16_t> ascii(300, 'x');
    ascii.push_back(0);
    EXPECT_EQ(QVConverUnicodeToUtf8WithArray(ascii.data()).size(), 255u);
    // 85 three-byte characters make 255 bytes; the 86th does not fit and is left out whole.
    std::vector<uint16_t> han(100, 0x4E2D);
    han.push_back(0);
    EXPECT_EQ(QVConverUnicodeToUtf8WithArray(han.data()).size(), 255u);
    std::vector<uint16_t> mixed = {'a'};
    mixed.insert(mixed.end(), 85, 0x4E2D);
    mixed.push_back(0);
    const std::string cut = QVConverUnicodeToUtf8WithArray(mixed.data());
    EXPECT_EQ(cut.size(), 253u); // 'a' + 84 characters; the 85th would need bytes 254..256
}

TEST(UnicodeToUtf8, BoundedFormsStopAtTheirEnd) {
    // There is no zero in this array, so the limit of 3 is what stops the read before 'd'.
    const uint16_t unterminated[] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(QVConverUnicodeToUtf8WithArray(unterminated, 3), "abc");
    const uint16_t early[] = {'a', 0, 'c'};
    // Here the zero comes before the limit and ends the text first.
    EXPECT_EQ(QVConverUnicodeToUtf8WithArray(early, 3), "a");
    // Little-endian bytes at an odd address; a trailing odd byte is ignored.
    const uint8_t raw[] = {0xFF, 0x2D, 0x4E, 0x41, 0x00, 0x42};
    EXPECT_EQ(QVConverUnicodeBytesToUtf8(raw + 1, 5), "\xE4\xB8\xAD"
                                                      "A");
    EXPECT_EQ(QVConverUnicodeBytesToUtf8(raw + 1, 1), "");
}

TEST(MD5Encrypt, KnownDigestsInUpperCase) {
    struct Case {
        std::string text;
        const char* digest;
    };
    // MD5 padding adds at least nine bytes, one marker and eight for the length, and fills blocks
    // of 64. 55 + 9 = 64 just fits one block, 56 needs a second, and 119 + 9 = 128 just fits two.
    const std::vector<Case> cases = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {"123456", "E10ADC3949BA59ABBE56E057F20F883E"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "A7BAC2239FCDCB3A067903D8077C4A07"},
        // Only the text up to its first zero byte counts.
        {std::string("abc\0def", 7), "900150983CD24FB0D6963F7D28E17F72"},
        // Lengths round the padding's block edges.
        {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
        {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
        {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
        {std::string(119, 'a'), "8A7BD0732ED6A28CE75F6DABC90E1613"},
    };
    for (const auto& c : cases) {
        const std::string d = MD5Encrypt(c.text);
        EXPECT_EQ(d, c.digest);
        for (char ch : d)
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(ch))) << d;
        // The web build's own MD5 makes the same digests.
        const std::string plain = c.text.substr(0, c.text.find('\0'));
        char hex[33] = {};
        const std::array<uint8_t, 16> own = md5Digest(plain.data(), plain.size());
        // Each call writes two digits and a closing zero that the next call overwrites; the last
        // zero lands at index 32, which is why the buffer holds 33.
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02X", own[i]);
        EXPECT_EQ(std::string(hex), c.digest) << plain;
    }
}

// Uses the engine fixture because the test below looks at the log.
class StrLengthTest : public test::EngineFixture {};

TEST_F(StrLengthTest, CountsWithTheThreeByteStep) {
    struct Case {
        const char* name;
        std::string text;
        int count;
    };
    // A high byte counts as one character and moves on by three bytes whatever follows. That is
    // right for Chinese text, but in C3 A9 78 it also passes over the x, giving 1. A high byte at
    // the end still counts, although fewer than three bytes remain.
    const std::vector<Case> cases = {
        {"ascii", "abcdef", 6},
        {"two ascii then chinese", "ab\xE4\xB8\xAD", 3},
        {"two-byte char swallows the next letter", "\xC3\xA9x", 1},
        {"chinese only", "\xE4\xB8\xAD\xE6\x96\x87", 2},
        {"high byte at the end", "ab\xE4", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strLength(c.text), c.count) << c.name;
    // Has to come before the empty text is tried, because that call logs the very warning that
    // must be absent so far.
    EXPECT_FALSE(logged(eng::Warn, "QVHelpers", "str is not string"));
    EXPECT_EQ(strLength(""), 0);
    EXPECT_TRUE(logged(eng::Warn, "QVHelpers", "str is not string"));
}

// Milliseconds since 1970, as the system clock has them: each reading lies between two of its readings
// taken around it.
TEST(MillisecondClock, ReadsTheWallClockInMilliseconds) {
    auto wallMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = wallMs();
    const int64_t reading = getsystemtomillisecond();
    const int64_t after = wallMs();
    // Equality is allowed because readings can fall within the same millisecond. The comparison
    // assumes that the system clock is not set back while the test runs.
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, after);
}

} // namespace
