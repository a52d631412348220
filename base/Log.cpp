/*
 * Filters messages by an atomic threshold, formats them on the calling thread, then writes them to
 * stderr and the hook under one mutex. That mutex also guards the hook and the quiet flag.
 */
#include "base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace eng {
namespace {

constexpr const char* kNames[] = {"error", "warn", "info", "debug", "trace"};
constexpr size_t kLevels = sizeof kNames / sizeof kNames[0];

std::atomic<uint8_t> g_threshold{Info};
std::mutex g_logMutex;
LogHook g_hook;
bool g_quiet = false;

void emit(LogEntry&& entry) {
    const std::string line = entry.line();
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Quiet counts only while a hook is set, so lines are never lost for want of one.
    if (!g_quiet || !g_hook) std::fprintf(stderr, "%s\n", line.c_str());
    if (g_hook) g_hook(entry);
}

} // namespace

std::string LogEntry::line() const {
    std::string out = logLevelName(level);
    // The longest level name has five letters, so at least one space follows it.
    out.resize(6, ' ');
    out += system;
    out += ": ";
    out += text;
    return out;
}

void log(LogLevel level, const char* system, const char* format, ...) {
    if (!logEnabled(level)) return;
    LogEntry entry;
    entry.level = level;
    entry.system = system ? system : "";
    char stackBuf[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up `args`; a second pass needs its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(stackBuf, sizeof stackBuf, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    // The count excludes the terminator: 511 characters fit the stack buffer, while 512 need a
    // heap buffer of 513.
    if (static_cast<size_t>(n) < sizeof stackBuf) {
        entry.text.assign(stackBuf, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, copy);
        entry.text.assign(big.data(), static_cast<size_t>(n));
    }
    va_end(copy);
    emit(std::move(entry));
}

void setLogLevel(LogLevel threshold) {
    // A value past the last level becomes Trace.
    g_threshold.store(threshold < kLevels ? threshold : Trace, std::memory_order_relaxed);
}

LogLevel getLogLevel() {
    return static_cast<LogLevel>(g_threshold.load(std::memory_order_relaxed));
}

bool logEnabled(LogLevel level) {
    return level <= g_threshold.load(std::memory_order_relaxed);
}

bool parseLogLevel(std::string_view name, LogLevel& out) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (size_t i = 0; i < kLevels; ++i) {
        if (lower == kNames[i]) {
            out = static_cast<LogLevel>(i);
            return true;
        }
    }
    return false;
}

const char* logLevelName(LogLevel level) {
    return level < kLevels ? kNames[level] : "?";
}

LogHook setLogHook(LogHook hook, bool quiet) {
    // Waits for a running hook to finish, so the old one is no longer in use by another thread on
    // return.
    std::lock_guard<std::mutex> lock(g_logMutex);
    LogHook old = std::move(g_hook);
    g_hook = std::move(hook);
    g_quiet = quiet;
    return old;
}

} // namespace eng
