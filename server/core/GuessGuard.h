// The guard against guessing passwords (login and bank passwords, a room's and a table's): the
// services count the failed tries of each connection and close it after a few, and this guard counts
// them per account (or per credential) across connections, so that a guesser who opens a new
// connection for every few tries gains nothing. After a few failures on one account within the delay,
// its tries wait for the delay to end and are refused unchecked until then. The limits are far beyond
// what a player who mistypes ever reaches.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace server {

struct GuessLimits {
    // Failed tries after which a connection is closed.
    int perConnection = 5;
    // Failed tries on one account, within the delay, after which its tries wait.
    int perAccount = 10;
    // How long they wait; a failure older than that no longer counts.
    std::chrono::seconds delay{60};
};

class GuessGuard {
public:
    using Clock = std::chrono::steady_clock;

    explicit GuessGuard(GuessLimits limits = {}) : _limits(limits) {}
    // Before the first try.
    void setLimits(const GuessLimits& limits) { _limits = limits; }
    const GuessLimits& limits() const { return _limits; }

    // Whether a try on `account` may be checked now.
    bool admits(const std::string& account, Clock::time_point now);
    // Counts a failed try on `account`; true when it made the account's tries wait (worth one log line).
    bool failed(const std::string& account, Clock::time_point now);
    // Whether a connection with `failures` failed tries is to be closed.
    bool closes(int failures) const { return _limits.perConnection > 0 && failures >= _limits.perConnection; }

private:
    struct Tries {
        int count = 0;
        Clock::time_point first;        // of the failures counted
        Clock::time_point waitsUntil{}; // tries are refused before this
    };
    void forgetOld(Clock::time_point now);

    GuessLimits _limits;
    std::mutex _mutex;
    std::map<std::string, Tries> _accounts;
};

} // namespace server
