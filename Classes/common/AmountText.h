// Amounts of game coins as the player types them into the lobby's boxes. The boxes take digits only,
// but their text is read the way a C "%lld" scan reads it (leading blanks, a sign, the digits up to
// the first other character), with one difference: a number beyond the 64-bit range does not wrap or
// stop anywhere, it saturates at the end of the range it left.
//
//     parseAmount("12.5")                  // 12
//     parseAmount("99999999999999999999")  // INT64_MAX
//     cappedWhileTyping("12.", 100)        // "12"
//     cappedWhileTyping("500", 100)        // "100"
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The amount the text stands for; 0 when it starts with no digits.
int64_t parseAmount(const std::string& text);

// What an amount box's text becomes after the player changed it to `text`, when it must change: a
// point at the end is taken off again ("." alone leaves the box empty), and an amount above `cap` is
// replaced by the cap. A cap below zero counts as zero. Nullopt when the text stays as it is (an empty
// text always does).
std::optional<std::string> cappedWhileTyping(const std::string& text, int64_t cap);

// A figure as the bank's labels show it: longer than 12 characters, its first ten and "..".
std::string shortAmount(int64_t amount);
