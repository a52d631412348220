/*
 * Turns typed amounts into 64-bit numbers and back into short text. cappedWhileTyping builds on
 * parseAmount, whose saturation keeps an overlong number above any smaller cap.
 */
#include "common/AmountText.h"

#include <cinttypes>
#include <cstdio>

int64_t parseAmount(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated below zero, where the range reaches one further, so INT64_MIN is read exactly.
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (saturated) continue;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, digit, &value))
            saturated = true;
    }
    if (saturated) return negative ? INT64_MIN : INT64_MAX;
    if (negative) return value;
    // INT64_MIN here means 9223372036854775808 was typed without a minus, one more than INT64_MAX,
    // and negating it would overflow.
    return value == INT64_MIN ? INT64_MAX : -value;
}

std::optional<std::string> cappedWhileTyping(const std::string& text, int64_t cap) {
    if (text.empty()) return std::nullopt;
    if (cap < 0) cap = 0;
    const int64_t value = text == "." ? 0 : parseAmount(text);
    std::optional<std::string> out;
    if (text.back() == '.') out = text.substr(0, text.size() - 1);
    // Tested last so that the cap wins over the removed point: "500." with a cap of 100 becomes
    // "100".
    if (value > cap) {
        char capped[24];
        std::snprintf(capped, sizeof capped, "%" PRId64, cap);
        out = capped;
    }
    return out;
}

std::string shortAmount(int64_t amount) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, amount);
    std::string s = text;
    // 1234567890123 becomes "1234567890..", while twelve characters still pass whole.
    if (s.size() > 12) s = s.substr(0, 10) + "..";
    return s;
}
