// The time base of the game services, injectable so that tests decide when bots move and seats and
// logins time out. `now` measures intervals; `wallSeconds` (seconds since 1970) dates the dynamic
// passwords that the login service stores with their issue time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace server {

class GameClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~GameClock() = default;
    virtual time_point now() const = 0;
    virtual int64_t wallSeconds() const = 0;
};

class SystemGameClock : public GameClock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    int64_t wallSeconds() const override { return static_cast<int64_t>(std::time(nullptr)); }
};

// Stands still until told to move; starts at the real wall time. Safe to read from any thread.
class ManualGameClock : public GameClock {
public:
    ManualGameClock() : _wall(static_cast<int64_t>(std::time(nullptr))) {}
    time_point now() const override { return time_point(std::chrono::nanoseconds(_ns.load())); }
    int64_t wallSeconds() const override { return _wall.load() + (_ns.load() - kStart) / 1000000000; }
    void advance(std::chrono::nanoseconds d) { _ns.fetch_add(d.count()); }

private:
    static constexpr int64_t kStart = 1000000000; // not the zero point, which stands for "never"
    std::atomic<int64_t> _ns{kStart};
    std::atomic<int64_t> _wall;
};

} // namespace server
