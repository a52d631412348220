/*
 * Sends finished log lines to stderr and to an optional hook. One mutex guards the hook and its
 * quiet flag and keeps lines from different threads whole; the level is a separate atomic, read
 * without that lock.
 */
#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace eng {
namespace {
std::mutex g_logMutex;
LogHook g_hook;
bool g_quiet = false;
std::atomic<LogLevel> g_level{LogLevel::Info};
} // namespace

void setLogLevel(LogLevel level) {
    g_level.store(level, std::memory_order_relaxed);
}

LogLevel getLogLevel() {
    return g_level.load(std::memory_order_relaxed);
}

// The hook runs with the mutex held, so it must not log or call setLogHook itself. Quiet silences
// stderr only while a hook is set.
void logLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!g_quiet || !g_hook) std::fprintf(stderr, "%s\n", line.c_str());
    if (g_hook) g_hook(line);
}

void log(const char* format, ...) {
    char stackBuf[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass for long text needs its own copy.
    va_copy(copy, args);
    int n = std::vsnprintf(stackBuf, sizeof stackBuf, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    // The terminator needs a byte too: 511 characters fit, 512 take the heap path.
    if (static_cast<size_t>(n) < sizeof stackBuf) {
        va_end(copy);
        logLine(std::string(stackBuf, static_cast<size_t>(n)));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    logLine(std::string(big.data(), static_cast<size_t>(n)));
}

LogHook setLogHook(LogHook hook, bool quiet) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    LogHook old = std::move(g_hook);
    g_hook = std::move(hook);
    g_quiet = quiet;
    return old;
}

} // namespace eng
