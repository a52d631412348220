/*
 * Reads one table of texts with both eng::fromCharsFallback and the standard std::from_chars, and
 * requires the same error code, the same stopping point and the same value from the two. The
 * standard function is the reference, so the table holds no expected results of its own. It reads
 * doubles only; the float cases after it have fixed expectations, because their limits lie well
 * inside the range of a double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/FromChars.h"

namespace {

// The fallback reads what the standard library's floating-point from_chars reads, to the same end.
TEST(FromCharsFallback, ReadsAsTheStandardOneDoes) {
    struct Case {
        std::string text;
        std::chars_format format;
    };
    const std::vector<Case> cases = {
        {"0", std::chars_format::general},        {"1.5", std::chars_format::general},
        {"-2.25xyz", std::chars_format::general}, {".5", std::chars_format::general},
        {"7.", std::chars_format::general},       {"1e3", std::chars_format::general},
        {"1e3", std::chars_format::fixed},        {"2.5E-2 ", std::chars_format::general},
        {"1e", std::chars_format::general},       {"1e+", std::chars_format::general},
        {"inf", std::chars_format::general},      {"-Infinity", std::chars_format::general},
        {"nan", std::chars_format::general},      {"", std::chars_format::general},
        {"-", std::chars_format::general},        {".", std::chars_format::general},
        {"+1", std::chars_format::general},       {" 1", std::chars_format::general},
        {"abc", std::chars_format::general},      {"1e999", std::chars_format::general},
        {"0x10", std::chars_format::general},     {"3600", std::chars_format::fixed},
        {"1e-999", std::chars_format::general},   {"4e-320", std::chars_format::general},
    };
    for (const Case& c : cases) {
        const char* first = c.text.data();
        const char* last = first + c.text.size();
        // Both start at -7, so when a read fails and must leave its output alone, as for "abc", a
        // fallback that wrote something would differ from the reference.
        double own = -7, standard = -7;
        const auto a = eng::fromCharsFallback(first, last, own, c.format);
        const auto b = std::from_chars(first, last, standard, c.format);
        EXPECT_EQ(a.ec, b.ec) << c.text;
        // Offsets show how much text was taken: "-2.25xyz" stops at 5, and "1e+" stops at 1
        // because an exponent without digits is not part of the number.
        EXPECT_EQ(a.ptr - first, b.ptr - first) << c.text;
        // NaN is unequal even to itself, so an equality check would fail when both sides read it
        // correctly.
        if (std::isnan(standard))
            EXPECT_TRUE(std::isnan(own)) << c.text;
        else
            EXPECT_EQ(own, standard) << c.text;
    }
    // Found by fuzz/decimal_text: a subnormal float is a number, not out of range.
    float small = 1;
    // Below the smallest normal float, about 1.18e-38, but above the smallest subnormal, about
    // 1.4e-45, so the result must be neither an error nor zero.
    const char* subnormal = ".00000000000000000000000000000000000000001340627773";
    EXPECT_EQ(eng::fromCharsFallback(subnormal, subnormal + std::strlen(subnormal), small).ec, std::errc());
    EXPECT_GT(small, 0);
    float tiny = 1;
    // 1e60 fits a double but not a float, whose largest value is about 3.4e38. The range must be
    // judged for the type asked for, and the target keeps its 1.
    EXPECT_EQ(eng::fromCharsFallback("1e60", "1e60" + 4, tiny).ec, std::errc::result_out_of_range);
    EXPECT_EQ(tiny, 1);
}

} // namespace
