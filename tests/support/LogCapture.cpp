/*
 * Installs itself as the engine's log hook and stores each entry under a mutex, since other
 * threads may log while a test reads. Readers work on a copy or hold the lock while they count.
 */
#include "support/LogCapture.h"

namespace test {

LogCapture::LogCapture(bool quiet, eng::LogLevel threshold) : _previousThreshold(eng::getLogLevel()) {
    _previousHook = eng::setLogHook(
        [this](const eng::LogEntry& e) {
            std::lock_guard<std::mutex> lock(_mutex);
            _entries.push_back(e);
        },
        quiet);
    eng::setLogLevel(threshold);
}

LogCapture::~LogCapture() {
    eng::setLogLevel(_previousThreshold);
    eng::setLogHook(std::move(_previousHook));
}

std::vector<eng::LogEntry> LogCapture::entries() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _entries;
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    // entries() copies under the lock and releases it, so the formatting does not hold up threads
    // that log.
    for (const eng::LogEntry& e : entries())
        out.push_back(e.line());
    return out;
}

bool LogCapture::contains(const std::string& fragment) const {
    for (const std::string& l : lines())
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::count(eng::LogLevel level, const std::string& system, const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(_mutex);
    int n = 0;
    // An empty fragment is found at position 0 of any text, so the default matches on level and
    // system alone.
    for (const eng::LogEntry& e : _entries)
        n += e.level == level && e.system == system && e.text.find(fragment) != std::string::npos;
    return n;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _entries.clear();
}

} // namespace test
