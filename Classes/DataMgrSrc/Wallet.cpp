/*
 * Derives the figure on screen from its parts instead of storing it. Reports, shots and landings
 * run through one helper that compares the figure before and after and raises the event on a
 * difference. Whether a report came between announce() and land() decides how an amount is
 * counted.
 */
#include "DataMgrSrc/Wallet.h"

#include <limits>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"

namespace {

bool added(int64_t a, int64_t b, int64_t& out) {
    if (!__builtin_add_overflow(a, b, &out)) return true;
    // A sum overflows only when both signs agree, so the sign of b tells which end was passed.
    out = b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return false;
}

int64_t clamped(int64_t a, int64_t b) {
    int64_t out = 0;
    added(a, b, out);
    return out;
}

int64_t negated(int64_t v) {
    return v == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -v;
}

} // namespace

int64_t Wallet::sum(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!added(a, b, out))
        eng::log(eng::Warn, "Wallet", "%lld + %lld leaves the range: held at its end",
                 static_cast<long long>(a), static_cast<long long>(b));
    return out;
}

// With 150 reported while 50 of it still flies, the figure is 150 - 50 = 100; a shot of 10 makes
// it 90, and landing the 50 makes it 140.
int64_t Wallet::coins() const {
    int64_t shown = clamped(m_confirmed, m_landed);
    // Held by the report but not on screen yet: coins still flying, shots not yet replayed.
    for (const auto& [ticket, p] : m_underWay)
        if (p.reported) shown = clamped(shown, negated(p.amount));
    return clamped(shown, negated(m_bets));
}

template <class F> void Wallet::change(F&& f) {
    const int64_t before = coins();
    f();
    if (coins() == before) return;
    int kind = kWealthKind;
    eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kChangeEvent, &kind);
}

void Wallet::report(int64_t coins) {
    change([&] {
        m_confirmed = coins;
        m_bets = 0;
        m_landed = 0;
        for (auto& [ticket, p] : m_underWay)
            p.reported = true;
    });
}

bool Wallet::fire(int64_t bet) {
    if (bet < 0 || bet > coins()) return false;
    change([&] { m_bets = sum(m_bets, bet); });
    return true;
}

Wallet::Ticket Wallet::announce(int64_t amount) {
    const Ticket ticket = m_next++;
    m_underWay[ticket] = Pending{amount, false};
    return ticket;
}

void Wallet::land(Ticket ticket) {
    const auto it = m_underWay.find(ticket);
    if (it == m_underWay.end()) return;
    change([&] {
        // A reported amount is already in m_confirmed: erasing its ticket ends the subtraction in
        // coins(), and adding it here would count it twice.
        if (!it->second.reported) m_landed = sum(m_landed, it->second.amount);
        m_underWay.erase(it);
    });
}

void Wallet::landAll() {
    while (!m_underWay.empty())
        land(m_underWay.begin()->first);
}
