// The log of every program of the tree (game, engine, servers, tools): one line per message, with a
// level and the name of the system that speaks ("net", "login", "TextureCache"). Lines below the
// threshold cost one atomic load and are neither formatted nor written. Tests capture lines through the
// hook. Needs nothing but the standard library, so the servers log without linking the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace eng {

// Most severe first. Error: something the program needs failed. Warn: input refused or a resource
// missing, the program goes on without it. Info: what an operator wants to see once. Debug: per
// packet, per request, per frame. Trace: finer still.
enum LogLevel : std::uint8_t { Error, Warn, Info, Debug, Trace };

struct LogEntry {
    LogLevel level = Info;
    std::string system;
    std::string text;
    // As written to stderr: "warn  net: text" (the level padded to one width).
    std::string line() const;
};

// printf-style; the line goes to stderr (and to the hook, when one is set) when `level` is within the
// threshold. Thread-safe; lines of different threads never mix.
void log(LogLevel level, const char* system, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Lines of `level` are written when it is at most the threshold (Info at start).
void setLogLevel(LogLevel threshold);
LogLevel getLogLevel();
bool logEnabled(LogLevel level);

// "error", "warn", "info", "debug", "trace" (any case); false leaves `out` alone.
bool parseLogLevel(std::string_view name, LogLevel& out);
const char* logLevelName(LogLevel level);

using LogHook = std::function<void(const LogEntry& entry)>;
// Replaces the hook; returns the previous one. While a hook is set, lines still go to stderr unless
// quiet is true. The hook runs under the log's lock: it must not log.
LogHook setLogHook(LogHook hook, bool quiet = false);

} // namespace eng
