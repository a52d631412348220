// Captures the log while it lives: every entry within the threshold, kept with its level and system.
// Thread-safe (receive and server threads log too). The previous hook and threshold come back when it
// ends.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"

namespace test {

class LogCapture {
public:
    // quiet: the lines do not go to stderr as well.
    explicit LogCapture(bool quiet = false, eng::LogLevel threshold = eng::Info);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<eng::LogEntry> entries() const;
    // As written to stderr.
    std::vector<std::string> lines() const;
    // Any line holding `fragment`, whatever its level and system.
    bool contains(const std::string& fragment) const;
    // Entries of exactly this level and system whose text holds `fragment`.
    int count(eng::LogLevel level, const std::string& system, const std::string& fragment = "") const;
    bool has(eng::LogLevel level, const std::string& system, const std::string& fragment = "") const {
        return count(level, system, fragment) > 0;
    }
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<eng::LogEntry> _entries;
    eng::LogHook _previousHook;
    eng::LogLevel _previousThreshold;
};

} // namespace test
