// The store's side of the bean exchange, the daily check-in and the low-balance relief. Each reads the
// balance and writes the new one inside one transaction, so that two requests at once cannot both
// spend the same beans or take the same day's reward.
#include <sqlite3.h>

#include <cmath>

#include "server/accounts/AccountStore.h"
#include "server/accounts/StoreLedger.h"
#include "server/accounts/StoreStatement.h"

namespace server {
namespace {

using Outcome = WealthChange::Outcome;

// Each table has one row per user, holding just the latest day and its count. The primary key on
// user_id is what the ON CONFLICT clauses of checkIn and takeRelief rely on.
constexpr const char* kRewardTables = R"sql(
CREATE TABLE IF NOT EXISTS checkins (
    user_id  INTEGER PRIMARY KEY,
    count    INTEGER NOT NULL DEFAULT 0,
    last_day INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS reliefs (
    user_id INTEGER PRIMARY KEY,
    day     INTEGER NOT NULL DEFAULT 0,
    taken   INTEGER NOT NULL DEFAULT 0
);
)sql";

// Length of a check-in track. The day after a full one, the count starts again from nothing.
constexpr uint16_t kTrackDays = 7;

// The wealth of a player who may take part (not a bot), read inside the transaction.
bool readWealth(sqlite3* db, uint32_t userId, WealthChange& out) {
    // Bots are left out by the query itself, so a bot's ID gets the same answer as one that does
    // not exist.
    AccountStore::Statement st(db,
                               "SELECT score, ingots, beans FROM accounts WHERE user_id = ?1 AND kind != ?2");
    if (!st) return false;
    st.bind(1, static_cast<int64_t>(userId));
    st.bind(2, static_cast<int64_t>(AccountRecord::kBot));
    if (st.step() != SQLITE_ROW) {
        out.outcome = Outcome::kUnknownUser;
        return false;
    }
    out.score = sqlite3_column_int64(st.get(), 0);
    out.ingots = sqlite3_column_int64(st.get(), 1);
    out.beans = sqlite3_column_double(st.get(), 2);
    return true;
}

// Writes whole balances, not differences, so it has to share a transaction with the readWealth
// they came from; otherwise a change made in between would be lost. Ingots are not touched.
bool writeWealth(sqlite3* db, uint32_t userId, int64_t score, double beans) {
    AccountStore::Statement st(db, "UPDATE accounts SET score = ?1, beans = ?2 WHERE user_id = ?3");
    if (!st) return false;
    st.bind(1, score);
    st.bind(2, beans);
    st.bind(3, static_cast<int64_t>(userId));
    return st.step() == SQLITE_DONE && sqlite3_changes(db) == 1;
}

// Adds `amount` to the score read into `out`; false (kOverflow) when it would leave the range.
bool pay(WealthChange& out, int64_t amount) {
    int64_t next = 0;
    // A negative amount is refused too, so this can never take coins. On refusal the score in
    // `out` stays as it was read; on success only `out` has changed, and writeWealth still has to
    // store it.
    if (amount < 0 || __builtin_add_overflow(out.score, amount, &next)) {
        out.outcome = Outcome::kOverflow;
        return false;
    }
    out.score = next;
    out.paid = amount;
    return true;
}

// The track as of `today` from the stored count and the day of the last check-in.
CheckinState trackAsOf(int64_t count, int64_t lastDay, int64_t today) {
    // With today as day 100: 3 check-ins with the last on day 100 give count 3 and done; last on
    // day 99, count 3 and open; last on day 98, a missed day, count 0. A full track of 7 that
    // ended on day 99 gives 0 as well, and a new one begins.
    CheckinState s;
    // A last day after today (the server's clock set back) counts as today: no second reward.
    if (lastDay >= today && count > 0) {
        s.doneToday = true;
        s.count = static_cast<uint16_t>(count > kTrackDays ? kTrackDays : count);
    } else if (lastDay == today - 1 && count > 0 && count < kTrackDays) {
        s.count = static_cast<uint16_t>(count);
    }
    return s;
}

// A user without a row has a fresh track, which is a success; false means the statement itself
// failed.
bool readTrack(sqlite3* db, uint32_t userId, int64_t today, CheckinState& out) {
    AccountStore::Statement st(db, "SELECT count, last_day FROM checkins WHERE user_id = ?1");
    if (!st) return false;
    st.bind(1, static_cast<int64_t>(userId));
    const int rc = st.step();
    if (rc == SQLITE_ROW)
        out = trackAsOf(sqlite3_column_int64(st.get(), 0), sqlite3_column_int64(st.get(), 1), today);
    else
        out = CheckinState{};
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

} // namespace

bool AccountStore::migrateRewards() {
    return exec(kRewardTables);
}

WealthChange AccountStore::exchangeBeans(uint32_t userId, double beans, int64_t coinsPerBean) {
    WealthChange out;
    // Whole beans only, and no more than the coins can take: the double is checked before it is
    // converted, since converting one outside the 64-bit range is undefined.
    if (!std::isfinite(beans) || beans < 1 || beans != std::floor(beans) || coinsPerBean <= 0 ||
        beans > static_cast<double>(INT64_MAX / coinsPerBean)) {
        out.outcome = Outcome::kOverflow;
        return out;
    }
    const int64_t coins = static_cast<int64_t>(beans) * coinsPerBean;
    const bool done = inTransaction([&] {
        if (!readWealth(db(), userId, out)) return false;
        // The beans were read inside this transaction, so an exchange that finished just before is
        // already counted.
        if (out.beans < beans) {
            out.outcome = Outcome::kNotEnough;
            return false;
        }
        // The ledger gets the difference between the two stored values. From 12.5 beans,
        // exchanging 3 at 1000 coins each leaves 9.5 and writes a row of -3 beans and one of 3000
        // coins.
        const double beansBefore = out.beans;
        if (!pay(out, coins)) return false;
        out.beans -= beans;
        if (out.beans < 0) out.beans = 0;
        // Both rows carry this same text, which shows later that they belong to one exchange.
        const std::string reference = std::to_string(static_cast<int64_t>(beans)) + " beans";
        return writeWealth(db(), userId, out.score, out.beans) &&
               appendLedgerBeans(db(), userId, out.beans - beansBefore, LedgerKind::kExchange, reference) &&
               appendLedger(db(), userId, Purse::kCoins, coins, LedgerKind::kExchange, reference);
    });
    // Success is set only once the transaction has gone through; a refusal keeps the outcome set
    // in the body. The score in `out` may already have been raised by pay when a later step fails,
    // so it holds only with kOk.
    if (done) out.outcome = Outcome::kOk;
    return out;
}

// Reads without changing anything, under the store's lock. A user who never checked in gets an
// empty track, and nullopt means the store could not answer.
std::optional<CheckinState> AccountStore::checkinState(uint32_t userId, int64_t today) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return std::nullopt;
    CheckinState s;
    if (!readTrack(_db, userId, today, s)) return std::nullopt;
    return s;
}

// `today` is a day number that grows by one each day, since the track goes on only when the last
// day is exactly today - 1.
WealthChange AccountStore::checkIn(uint32_t userId, int64_t today, const std::vector<int64_t>& rewards) {
    WealthChange out;
    const bool done = inTransaction([&] {
        if (!readWealth(db(), userId, out)) return false;
        CheckinState track;
        if (!readTrack(db(), userId, today, track)) return false;
        if (track.doneToday) {
            out.outcome = Outcome::kDoneToday;
            out.count = track.count;
            return false;
        }
        // The count of days already done is the index of the next reward: after 2 days, rewards[2]
        // pays the third. Past the end of the list the day pays 0 but still counts.
        const int64_t reward = track.count < rewards.size() ? rewards[track.count] : 0;
        // From 1 to 7, because a track not yet done today comes back with at most 6.
        out.count = static_cast<uint16_t>(track.count + 1);
        // A reward of 0 leaves no ledger row, yet the check-in below is recorded. The beans go
        // back as they were read.
        if (!pay(out, reward) || !writeWealth(db(), userId, out.score, out.beans) ||
            !appendLedger(db(), userId, Purse::kCoins, reward, LedgerKind::kReward,
                          "day " + std::to_string(out.count)))
            return false;
        // Stored in the transaction that pays, so the coins and the mark that the day is taken
        // stand or fall together.
        Statement st(db(), "INSERT INTO checkins (user_id, count, last_day) VALUES (?1, ?2, ?3) ON CONFLICT "
                           "(user_id) DO UPDATE SET count = ?2, last_day = ?3");
        if (!st) return false;
        st.bind(1, static_cast<int64_t>(userId));
        st.bind(2, static_cast<int64_t>(out.count));
        st.bind(3, today);
        return st.step() == SQLITE_DONE;
    });
    if (done) out.outcome = Outcome::kOk;
    return out;
}

WealthChange AccountStore::takeRelief(uint32_t userId, int64_t today, int64_t threshold, int64_t amount,
                                      int timesPerDay) {
    WealthChange out;
    const bool done = inTransaction([&] {
        if (!readWealth(db(), userId, out)) return false;
        // Only the score counts, not what lies in the bank. With a threshold of 1000, a player
        // with 999 may take relief and one with 1000 may not.
        if (out.score >= threshold) {
            out.outcome = Outcome::kNotBelow;
            return false;
        }
        int64_t taken = 0;
        {
            Statement st(db(), "SELECT day, taken FROM reliefs WHERE user_id = ?1");
            if (!st) return false;
            st.bind(1, static_cast<int64_t>(userId));
            const int rc = st.step();
            // A row of an earlier day leaves `taken` at 0, as no row does. A stored day later than
            // today, after the clock was set back, still counts.
            if (rc == SQLITE_ROW && sqlite3_column_int64(st.get(), 0) >= today)
                taken = sqlite3_column_int64(st.get(), 1);
            else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                return false;
        }
        // With 3 times a day and 2 taken, the third goes through and its ledger row says "time 3".
        // A limit of 0 refuses everyone.
        if (taken >= timesPerDay) {
            out.outcome = Outcome::kNoneLeft;
            return false;
        }
        if (!pay(out, amount) || !writeWealth(db(), userId, out.score, out.beans) ||
            !appendLedger(db(), userId, Purse::kCoins, amount, LedgerKind::kRelief,
                          "time " + std::to_string(taken + 1)))
            return false;
        // The first relief of a new day overwrites the earlier day with a count of 1, so nothing
        // has to reset the table at midnight.
        Statement st(db(), "INSERT INTO reliefs (user_id, day, taken) VALUES (?1, ?2, ?3) ON CONFLICT "
                           "(user_id) DO UPDATE SET day = ?2, taken = ?3");
        if (!st) return false;
        st.bind(1, static_cast<int64_t>(userId));
        st.bind(2, today);
        st.bind(3, taken + 1);
        return st.step() == SQLITE_DONE;
    });
    if (done) out.outcome = Outcome::kOk;
    return out;
}

} // namespace server
