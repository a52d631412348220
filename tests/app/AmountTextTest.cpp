// Typed amounts: the checked, saturating reading of a box's text and the rule that caps an amount box
// while the player types.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/AmountText.h"

namespace {

// Pins how parseAmount reads a text: leading blanks and one sign are accepted, digits count up to
// the first other character ("12.9" and "12ab" both give 12), and a text without leading digits
// gives 0. Too many digits stop at INT64_MAX or INT64_MIN, according to the sign.
TEST(AmountText, ReadsAsAScanWouldButSaturatesBeyondTheRange) {
    struct Case {
        const char* text;
        int64_t value;
    };
    for (const Case& c : {Case{"", 0}, Case{".", 0}, Case{"abc", 0}, Case{"0", 0}, Case{"12", 12},
                          Case{"12.", 12}, Case{"12.9", 12}, Case{"  42", 42}, Case{"+7", 7}, Case{"-7", -7},
                          Case{"007", 7}, Case{"12ab", 12}, Case{"9223372036854775807", INT64_MAX},
                          // One past the range, and twenty digits: the end of the range, not a wrap.
                          Case{"9223372036854775808", INT64_MAX}, Case{"99999999999999999999", INT64_MAX},
                          Case{"123456789012345678901234567890", INT64_MAX},
                          Case{"-9223372036854775808", INT64_MIN}, Case{"-99999999999999999999", INT64_MIN}})
        EXPECT_EQ(parseAmount(c.text), c.value) << '"' << c.text << '"';
}

TEST(AmountText, CappingWhileTyping) {
    struct Case {
        const char* what;
        std::string text;
        int64_t cap;
        std::optional<std::string> becomes; // nullopt: the text stays
    };
    // The cap is compared with the saturated value. Twenty nines read as INT64_MAX, which is above
    // 123456789 and gets replaced, but only equal to a cap of INT64_MAX, so there the text stays
    // as typed. A cap of -20 acts as 0, so "5" becomes "0".
    for (const Case& c : {
             Case{"empty stays", "", 100, std::nullopt},
             Case{"point alone leaves the box empty", ".", 100, ""},
             Case{"point after digits is taken off", "12.", 100, "12"},
             Case{"within the cap stays", "99", 100, std::nullopt},
             Case{"at the cap stays", "100", 100, std::nullopt},
             Case{"above the cap becomes the cap", "101", 100, "100"},
             Case{"point and above the cap: the cap", "500.", 100, "100"},
             Case{"twenty digits: the cap", "99999999999999999999", 123456789, "123456789"},
             Case{"twenty digits under the largest cap stay", "99999999999999999999", INT64_MAX,
                  std::nullopt},
             Case{"nothing to cap to", "5", 0, "0"},
             Case{"a cap below zero counts as zero", "5", -20, "0"},
         }) {
        EXPECT_EQ(cappedWhileTyping(c.text, c.cap), c.becomes) << c.what;
    }
}

TEST(AmountText, ShortFiguresKeepTwelveCharacters) {
    struct Case {
        int64_t value;
        const char* text;
    };
    // Up to twelve characters stay whole, and a minus sign counts as one: -12345678901 is exactly
    // twelve. Anything longer keeps its first ten characters and gets two points, so the thirteen
    // digits of 1234567890123 become "1234567890..".
    for (const Case& c :
         {Case{0, "0"}, Case{999999999999, "999999999999"}, Case{1234567890123, "1234567890.."},
          Case{INT64_MAX, "9223372036.."}, Case{-12345678901, "-12345678901"}})
        EXPECT_EQ(shortAmount(c.value), c.text) << c.value;
}

} // namespace
