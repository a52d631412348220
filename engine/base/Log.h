// The engine log: one line per message. Tests capture lines through the hook.
#pragma once

#include <functional>
#include <string>

namespace eng {

// printf-style; the line goes to stderr (and to the hook, when one is set). Thread-safe.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);

using LogHook = std::function<void(const std::string& line)>;
// Replaces the hook; returns the previous one. While a hook is set, lines still go to stderr unless
// quiet is true.
LogHook setLogHook(LogHook hook, bool quiet = false);

// The threshold of the levelled log: Info unless the run asks for more (--verbose) or less.
enum class LogLevel { Error, Warn, Info, Debug };
void setLogLevel(LogLevel level);
LogLevel getLogLevel();

} // namespace eng
