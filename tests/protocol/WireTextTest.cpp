/*
 * Checks the conversion between UTF-8 and UTF-16 at three levels: whole strings, fixed-size fields
 * and single code points. The strings must turn malformed input into U+FFFD and keep going, while
 * the code point functions report it with a length of 0. The field tests surround the data with
 * marker values or extra units to show that reading and writing stay within the given size. Most
 * cases sit in tables, so a new one usually needs just another row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/WireText.h"

namespace {

// Building from single units allows lone surrogates and zero units, which a string literal cannot
// carry reliably.
std::u16string units(std::initializer_list<char16_t> u) {
    return std::u16string(u);
}

TEST(WireText, Utf8ToUtf16ReplacesWhatIsNotStandardUtf8) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string expect;
    };
    // A bad sequence yields one U+FFFD for each byte that cannot be used, not one for the whole.
    // In E4 41 AD the lead byte is replaced, reading resumes at the very next byte so the 'A'
    // survives, and the stray AD is replaced in turn.
    const Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", u"中文"},
        {"pair", "\xF0\x9F\x98\x80", units({0xD83D, 0xDE00})},
        {"plane 16", "\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})},
        {"zero byte is text", std::string("a\0b", 3), units({'a', 0, 'b'})},
        {"overlong slash", "\xC0\xAF", units({0xFFFD, 0xFFFD})},
        {"overlong zero in three", "\xE0\x80\x80", units({0xFFFD, 0xFFFD, 0xFFFD})},
        {"overlong in four", "\xF0\x8F\xBF\xBF", units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"surrogate value", "\xED\xA0\x80", units({0xFFFD, 0xFFFD, 0xFFFD})},
        {"above U+10FFFF", "\xF4\x90\x80\x80", units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"five-byte form", "\xF8\x88\x80\x80\x80", std::u16string(5, 0xFFFD)},
        {"cut at the end", "a\xE4\xB8", units({'a', 0xFFFD, 0xFFFD})},
        {"bad continuation", "\xE4\x41\xAD", units({0xFFFD, 'A', 0xFFFD})},
        {"lone 0xFF", "x\xFFy", units({'x', 0xFFFD, 'y'})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wire::toUtf16(c.utf8), c.expect) << c.name;
}

TEST(WireText, Utf16ToUtf8JoinsPairsAndReplacesLoneSurrogates) {
    struct Case {
        const char* name;
        std::u16string u;
        std::string expect;
    };
    // With two high surrogates in a row only the first is lone: it becomes U+FFFD, and the second
    // must still join the low one behind it.
    const Case cases[] = {
        {"chinese", u"中文", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"pair", units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {"lone high at the end", units({'a', 0xD83D}), "a\xEF\xBF\xBD"},
        {"lone low", units({0xDE00, 'b'}),
         "\xEF\xBF\xBD"
         "b"},
        {"two highs", units({0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"zero unit is text", units({'a', 0, 'b'}), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wire::toUtf8(c.u), c.expect) << c.name;
}

TEST(WireText, FieldsAreCutWithoutSplittingAPairAndNeverWrittenPast) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint16_t> field; // 4 units
    };
    // After "abc" one unit is left, but the emoji needs two. Writing only its high half would
    // leave a lone surrogate, so the last unit stays zero.
    const Case cases[] = {
        {"short text, zeros behind", "ab", {'a', 'b', 0, 0}},
        {"fills the field, no terminator", "abcd", {'a', 'b', 'c', 'd'}},
        {"cut", "abcdefgh", {'a', 'b', 'c', 'd'}},
        {"pair at the cut is left out whole", "abc\xF0\x9F\x98\x80", {'a', 'b', 'c', 0}},
        {"pair inside",
         "a\xF0\x9F\x98\x80"
         "b",
         {'a', 0xD83D, 0xDE00, 'b'}},
        {"empty", "", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The field takes 8 of these 10 bytes. The 0xAA behind it must survive, and any field byte
        // left unwritten would also show as 0xAA instead of zero.
        uint8_t bytes[10];
        std::fill(std::begin(bytes), std::end(bytes), 0xAA);
        wire::writeText(bytes, 4, c.text);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(bytes[2 * i] | bytes[2 * i + 1] << 8, c.field[i]) << c.name << " unit " << i;
        EXPECT_EQ(bytes[8], 0xAA) << c.name << ": wrote past the field";

        uint16_t host[5];
        std::fill(std::begin(host), std::end(host), 0xAAAA);
        // The same text goes into 16-bit units in memory, and both ways must cut and pad alike.
        wire::textToUnits(c.text, host, 4);
        EXPECT_EQ(std::vector<uint16_t>(host, host + 4), c.field) << c.name;
        EXPECT_EQ(host[4], 0xAAAA) << c.name;
    }
}

TEST(WireText, FieldsReadToTheirFirstZeroAndNeverPastTheirEnd) {
    // "中A" then a zero unit, then "B": little-endian units at an odd address.
    const uint8_t raw[] = {0xFF, 0x2D, 0x4E, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00};
    EXPECT_EQ(wire::readText(raw + 1, 8), "中A");
    EXPECT_EQ(wire::readText(raw + 1, 3), "中"); // an odd last byte is not half a unit
    EXPECT_EQ(wire::readText(raw + 1, 1), "");
    EXPECT_EQ(wire::readText(nullptr, 8), "");
    const uint16_t full[] = {'h', 'o', 's', 't'};
    // A full field has no terminator, so the given length alone must stop the read.
    EXPECT_EQ(wire::unitsToText(full, 4), "host");
    EXPECT_EQ(wire::unitsToText(full, 2), "ho");
}

TEST(WireText, CodePointSteps) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t standard, lenient; // lengths; 0 = invalid
        uint32_t codePoint;       // when the lenient form takes it
    };
    // The lenient form also takes overlong sequences, surrogates and the old forms of up to six
    // bytes. C0 AF is refused as standard but leniently gives 0x2F, and ED A0 BD gives the
    // surrogate 0xD83D.
    const Case cases[] = {
        {"ascii", "A", 1, 1, 0x41},
        {"three bytes", "\xE4\xB8\xAD", 3, 3, 0x4E2D},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 4, 0x1F600},
        {"overlong", "\xC0\xAF", 0, 2, 0x2F},
        {"surrogate", "\xED\xA0\xBD", 0, 3, 0xD83D},
        {"six bytes", "\xFC\x84\x80\x80\x80\x80", 0, 6, 0x4000000},
        {"continuation first", "\x80", 0, 0, 0},
        {"0xFE", "\xFE", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
        uint32_t cp = 0;
        EXPECT_EQ(wire::decodeUtf8(p, c.bytes.size(), cp, wire::Utf8Form::Standard), c.standard) << c.name;
        // The marker makes sure that the code point checked below was set by the lenient call and
        // not left over from the standard one.
        cp = 0xDEAD;
        EXPECT_EQ(wire::decodeUtf8(p, c.bytes.size(), cp, wire::Utf8Form::Lenient), c.lenient) << c.name;
        if (c.lenient) {
            EXPECT_EQ(cp, c.codePoint) << c.name;
        }
        // A sequence cut by the bytes available is invalid in both forms.
        if (c.bytes.size() > 1) {
            EXPECT_EQ(wire::decodeUtf8(p, c.bytes.size() - 1, cp, wire::Utf8Form::Lenient), 0u) << c.name;
        }
    }
    uint16_t u[2];
    // 0x10FFFF less 0x10000 is 0xFFFFF, all twenty bits set, so both halves come out as the
    // highest of their range. One code point further there is no pair, and the length is 0.
    EXPECT_EQ(wire::encodeUtf16(0x10FFFF, u), 2u);
    EXPECT_EQ(u[0], 0xDBFF);
    EXPECT_EQ(u[1], 0xDFFF);
    EXPECT_EQ(wire::encodeUtf16(0x110000, u), 0u);
    char b[4];
    EXPECT_EQ(wire::encodeUtf8(0xD83D, b), 3u); // a unit on its own
    EXPECT_EQ(wire::encodeUtf8(0x110000, b), 0u);
}

} // namespace
