// std::from_chars, also for floating point where the standard library lacks it (clang 14's libc++,
// which the web build uses). Integers always go to the standard one; floating point goes to it where it
// exists and to `fromCharsFallback` elsewhere, which reads the same text the same way: no leading
// space or '+', a decimal number (with an exponent unless the format is fixed), "inf" or "nan", and the
// value untouched when the text holds no number or the number is out of range.
#pragma once

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace eng {

template <typename T>
std::from_chars_result fromCharsFallback(const char* first, const char* last, T& value,
                                         std::chars_format format = std::chars_format::general) {
    const char* p = first;
    auto digit = [&](const char* q) { return q < last && *q >= '0' && *q <= '9'; };
    auto word = [&](const char* q, const char* w) {
        for (; *w; ++q, ++w)
            if (q >= last || (*q | 0x20) != *w) return false;
        return true;
    };
    if (p < last && *p == '-') ++p;
    const char* end = nullptr;
    if (word(p, "inf")) {
        end = word(p, "infinity") ? p + 8 : p + 3;
    } else if (word(p, "nan")) {
        end = p + 3;
        // "nan(" letters, digits and '_' ")" is a nan too, as the standard library reads it.
        if (end < last && *end == '(') {
            const char* q = end + 1;
            while (q < last && (((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || digit(q) || *q == '_'))
                ++q;
            if (q < last && *q == ')') end = q + 1;
        }
    } else {
        const char* q = p;
        bool digits = false;
        while (digit(q)) {
            ++q;
            digits = true;
        }
        if (q < last && *q == '.') {
            ++q;
            while (digit(q)) {
                ++q;
                digits = true;
            }
        }
        if (!digits) return {first, std::errc::invalid_argument};
        if (format != std::chars_format::fixed && q < last && (*q == 'e' || *q == 'E')) {
            const char* e = q + 1;
            if (e < last && (*e == '+' || *e == '-')) ++e;
            if (digit(e)) {
                while (digit(e))
                    ++e;
                q = e;
            }
        }
        end = q;
    }
    const std::string text(first, end);
    char* stop = nullptr;
    errno = 0;
    // The C library's reading of the same digits for the same width, rounded once.
    T v;
    if constexpr (std::is_same_v<T, float>)
        v = std::strtof(text.c_str(), &stop);
    else if constexpr (std::is_same_v<T, double>)
        v = std::strtod(text.c_str(), &stop);
    else
        v = std::strtold(text.c_str(), &stop);
    // Too large, or too small to be anything but zero; a subnormal result is a number.
    if (errno == ERANGE &&
        (v == 0 || v > std::numeric_limits<T>::max() || v < -std::numeric_limits<T>::max()))
        return {end, std::errc::result_out_of_range};
    value = v;
    return {end, std::errc()};
}

template <typename T>
std::from_chars_result fromChars(const char* first, const char* last, T& value,
                                 std::chars_format format = std::chars_format::general) {
    if constexpr (std::is_floating_point_v<T>) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
        return fromCharsFallback(first, last, value, format);
#else
        return std::from_chars(first, last, value, format);
#endif
    } else {
        (void)format;
        return std::from_chars(first, last, value);
    }
}

} // namespace eng
