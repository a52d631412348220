// The settings files of both programs (fishgame.conf, fishserver.conf): "key = value" lines, '#'
// starts a comment, blank lines are skipped. Each program checks the keys and values with its own
// table; this is only the reading of the lines, so that both files follow one grammar.
#pragma once

#include <functional>
#include <string>

namespace eng {

// `s` without the white space at either end.
std::string trim(const std::string& s);

// The whole file at `path`; false when it cannot be read.
bool readTextFile(const std::string& path, std::string& out);

// Hands every "key = value" line of `text` (both trimmed) to `take` with its line number, and every
// other line that is not blank or a comment to `noEquals`. True when every line had its '=' and
// `take` accepted it.
bool readSettingLines(
    const std::string& text,
    const std::function<bool(const std::string& key, const std::string& value, int line)>& take,
    const std::function<void(int line)>& noEquals);

} // namespace eng
