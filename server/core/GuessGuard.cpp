#include "server/core/GuessGuard.h"

namespace server {
namespace {
// Accounts with failures kept before the old ones are swept, so that tries on many names cannot grow
// the table without bound.
constexpr size_t kSweepAt = 4096;
} // namespace

bool GuessGuard::admits(const std::string& account, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _accounts.find(account);
    return it == _accounts.end() || now >= it->second.waitsUntil;
}

bool GuessGuard::failed(const std::string& account, Clock::time_point now) {
    if (_limits.perAccount <= 0) return false;
    std::lock_guard<std::mutex> lock(_mutex);
    if (_accounts.size() >= kSweepAt) forgetOld(now);
    Tries& t = _accounts[account];
    if (t.count == 0 || now - t.first >= _limits.delay) {
        t.count = 0;
        t.first = now;
    }
    if (++t.count < _limits.perAccount) return false;
    t.count = 0;
    t.waitsUntil = now + _limits.delay;
    return true;
}

void GuessGuard::forgetOld(Clock::time_point now) {
    for (auto it = _accounts.begin(); it != _accounts.end();) {
        if (now >= it->second.waitsUntil && now - it->second.first >= _limits.delay)
            it = _accounts.erase(it);
        else
            ++it;
    }
}

} // namespace server
