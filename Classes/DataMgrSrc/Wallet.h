// A user's game coins, the one place they change. The server's reports are the truth, but the player
// sees his bet leave when the shot goes and a catch's coins arrive when they reach the cannon, which is
// after the server has booked them: a wallet keeps the figure the server last confirmed, the bets fired
// here since, and what the server announced that the screen has not shown yet (coins still flying,
// another seat's shots still waiting to be replayed), and the figure every view draws follows from those.
// Each change of that figure raises "qvEvent_User_Data_Change" (wealth); views draw from the wallet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class Wallet {
public:
    // What a wallet hands out for an announced amount, to be shown later with land().
    using Ticket = uint64_t;
    // The event's kind for a change of the game coins.
    static constexpr int kWealthKind = 3;
    static constexpr const char* kChangeEvent = "qvEvent_User_Data_Change";

    Wallet() = default;
    explicit Wallet(uint32_t userID) : m_userID(userID) {}

    uint32_t userID() const { return m_userID; }
    // The figure on screen.
    int64_t coins() const;
    // The server's last figure.
    int64_t confirmed() const { return m_confirmed; }
    int64_t betsSinceReport() const { return m_bets; }
    // Announced amounts not yet shown.
    size_t underWay() const { return m_underWay.size(); }

    // The server's figure: a score report, a user entering, a bank, exchange or reward reply. It holds
    // every bet and everything announced before it; what is still under way is held back until shown.
    void report(int64_t coins);
    // An own shot: its bet leaves the figure now. False, and nothing changes, when the coins do not cover
    // it. A shot the server refuses comes back with the next report.
    bool fire(int64_t bet);
    // An amount the server has booked and the screen shows later: a catch's coins (positive), another
    // seat's shot (negative).
    Ticket announce(int64_t amount);
    // The announced amount is shown now (the coins have landed, the shot has gone). Unknown or already
    // landed tickets change nothing.
    void land(Ticket ticket);
    // Booked and shown at once: supply coins, a catch of a fish no longer on screen.
    void credit(int64_t amount) { land(announce(amount)); }
    // Everything under way is shown (the scene that was to show it has gone).
    void landAll();

    // Sums of the server's amounts stop at the ends of the range instead of wrapping (logged).
    static int64_t sum(int64_t a, int64_t b);

private:
    struct Pending {
        int64_t amount = 0;
        bool reported = false; // a report since the announcement holds it
    };
    // Runs a change and raises the event when the figure on screen moved.
    template <class F> void change(F&& f);

    uint32_t m_userID = 0;
    int64_t m_confirmed = 0;
    int64_t m_bets = 0;   // own bets fired since the last report
    int64_t m_landed = 0; // shown since the last report, not yet held by one
    std::map<Ticket, Pending> m_underWay;
    Ticket m_next = 1;
};
