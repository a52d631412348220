// The ledger: a row for every change of a balance, written in the transaction of the change, so that
// what an account holds can be explained after the fact and a balance changed behind the store's back
// shows. The rows of an account start with its opening figures: at its creation, or, for an account
// of a file from before the ledger, its balances when the file was first opened with it.
#include <sqlite3.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "base/Log.h"
#include "server/accounts/AccountStore.h"
#include "server/accounts/StoreLedger.h"
#include "server/accounts/StoreStatement.h"

namespace server {
namespace {

// The amount column has no type, so that coins stay integers and beans stay real numbers.
constexpr const char* kLedgerTable = R"sql(
CREATE TABLE IF NOT EXISTS ledger (
    id        INTEGER PRIMARY KEY,
    user_id   INTEGER NOT NULL,
    purse     TEXT NOT NULL,
    amount    NOT NULL,
    kind      TEXT NOT NULL,
    reference TEXT NOT NULL DEFAULT '',
    time      INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS ledger_account ON ledger (user_id, purse);
)sql";

// Every account without a row gets its balances as opening rows.
constexpr const char* kOpenUnfollowed = R"sql(
INSERT INTO ledger (user_id, purse, amount, kind, reference, time)
SELECT a.user_id, p.purse,
       CASE p.purse WHEN 'coins' THEN a.score WHEN 'bank' THEN a.insure WHEN 'beans' THEN a.beans
                    ELSE a.ingots END,
       'opening', 'migration', ?1
FROM accounts a, (SELECT 'coins' AS purse UNION ALL SELECT 'bank' UNION ALL SELECT 'beans'
                  UNION ALL SELECT 'ingots') p
WHERE NOT EXISTS (SELECT 1 FROM ledger l WHERE l.user_id = a.user_id)
)sql";

// The column order is a contract with checkLedger, which reads by index: 1 to 4 are the balances,
// 5 the number of rows, 6 to 9 the sums in the same purse order. A sum over no rows is NULL, so
// coalesce makes it 0 for a purse that never got a row. Beans use total(), which is always a real
// number, while sum() stays an integer as long as every amount is one.
constexpr const char* kBalancesAndSums = R"sql(
SELECT a.user_id, a.score, a.insure, a.beans, a.ingots,
       (SELECT count(*) FROM ledger l WHERE l.user_id = a.user_id),
       (SELECT coalesce(sum(amount), 0) FROM ledger l WHERE l.user_id = a.user_id AND purse = 'coins'),
       (SELECT coalesce(sum(amount), 0) FROM ledger l WHERE l.user_id = a.user_id AND purse = 'bank'),
       (SELECT coalesce(total(amount), 0) FROM ledger l WHERE l.user_id = a.user_id AND purse = 'beans'),
       (SELECT coalesce(sum(amount), 0) FROM ledger l WHERE l.user_id = a.user_id AND purse = 'ingots')
FROM accounts a ORDER BY a.user_id
)sql";

// Caps the list, not the verdict: with 25 wrong purses the first 20 are described and the check
// still fails.
constexpr size_t kMostFaults = 20;

// These words are stored in the purse column and compared literally in kOpenUnfollowed and
// kBalancesAndSums. Change one here alone and its new rows drop out of the sums.
const char* purseName(Purse purse) {
    switch (purse) {
    case Purse::kCoins:
        return "coins";
    case Purse::kBank:
        return "bank";
    case Purse::kBeans:
        return "beans";
    case Purse::kIngots:
        return "ingots";
    }
    return "coins";
}

// The amount comes through a callback because coins are bound as an integer and beans as a double,
// and the untyped column keeps what it is given. The row joins whatever transaction is open on db,
// so a caller that gets false has to give up the balance change as well.
template <class Bind>
bool insertRow(sqlite3* db, uint32_t userId, Purse purse, LedgerKind kind, const std::string& reference,
               Bind&& bindAmount) {
    AccountStore::Statement st(db, "INSERT INTO ledger (user_id, purse, amount, kind, reference, time) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!st) return false;
    st.bind(1, static_cast<int64_t>(userId));
    st.bind(2, std::string(purseName(purse)));
    // Must fill parameter 3. Left unbound it would be NULL, which the NOT NULL column refuses.
    bindAmount(st);
    st.bind(4, std::string(ledgerKindName(kind)));
    st.bind(5, reference);
    st.bind(6, static_cast<int64_t>(std::time(nullptr)));
    return st.step() == SQLITE_DONE;
}

// Beans are real numbers: sums of whole beans are exact, anything else is taken to a millionth.
bool sameBeans(double balance, double sum) {
    // The tolerance grows with the balance but never drops below a millionth: 2000 beans may
    // differ by 0.002, half a bean by 0.000001.
    return std::fabs(balance - sum) <= 1e-6 * std::fmax(1.0, std::fabs(balance));
}

} // namespace

// The word for each kind as the ledger stores it. The migration writes 'opening' in its own SQL
// text, so that word has to stay the same in both places.
const char* ledgerKindName(LedgerKind kind) {
    switch (kind) {
    case LedgerKind::kOpening:
        return "opening";
    case LedgerKind::kShot:
        return "shot";
    case LedgerKind::kCatch:
        return "catch";
    case LedgerKind::kBox:
        return "box";
    case LedgerKind::kBank:
        return "bank";
    case LedgerKind::kTransfer:
        return "transfer";
    case LedgerKind::kFee:
        return "fee";
    case LedgerKind::kExchange:
        return "exchange";
    case LedgerKind::kReward:
        return "reward";
    case LedgerKind::kRelief:
        return "relief";
    case LedgerKind::kLevel:
        return "level";
    case LedgerKind::kAdjust:
        return "adjust";
    }
    return "adjust";
}

bool appendLedger(sqlite3* db, uint32_t userId, Purse purse, int64_t amount, LedgerKind kind,
                  const std::string& reference) {
    // A change of nothing leaves no row and still counts as success, so chained calls go on. A
    // zero opening is written all the same: it is the row that shows the account is followed.
    if (amount == 0 && kind != LedgerKind::kOpening) return true;
    return insertRow(db, userId, purse, kind, reference,
                     [&](AccountStore::Statement& st) { st.bind(3, amount); });
}

bool appendLedgerBeans(sqlite3* db, uint32_t userId, double amount, LedgerKind kind,
                       const std::string& reference) {
    // Zero is skipped even for an opening, since the coins row of appendOpening already marks the
    // account as followed.
    if (amount == 0) return true;
    return insertRow(db, userId, Purse::kBeans, kind, reference,
                     [&](AccountStore::Statement& st) { st.bind(3, amount); });
}

// The coins row is written even at 0, so every account opened here has at least one row and
// migrateLedger passes it over later. The other purses get a row only when they hold something: an
// account starting with 1000 coins and nothing else gets one row, and its missing purses sum to 0.
// The first failed insert ends the chain with false.
bool appendOpening(sqlite3* db, const AccountRecord& a) {
    return appendLedger(db, a.userId, Purse::kCoins, a.score, LedgerKind::kOpening) &&
           (a.insure == 0 || appendLedger(db, a.userId, Purse::kBank, a.insure, LedgerKind::kOpening)) &&
           (a.ingots == 0 || appendLedger(db, a.userId, Purse::kIngots, a.ingots, LedgerKind::kOpening)) &&
           appendLedgerBeans(db, a.userId, a.beans, LedgerKind::kOpening);
}

// Can run at each start: the table and index are made only when missing, and an account with any
// row is left alone, so balances are never entered twice.
bool AccountStore::migrateLedger() {
    if (!exec(kLedgerTable)) return false;
    Statement st(_db, kOpenUnfollowed);
    if (!st) return false;
    st.bind(1, static_cast<int64_t>(std::time(nullptr)));
    if (st.step() != SQLITE_DONE) {
        eng::log(eng::Error, "AccountStore", "ledger: opening rows not written: %s", sqlite3_errmsg(_db));
        return false;
    }
    // The insert pairs each account with four purses, zero balances included, so 12 new rows mean
    // 3 accounts.
    if (const int rows = sqlite3_changes(_db); rows > 0)
        eng::log(eng::Info, "AccountStore",
                 "ledger: %d accounts of an earlier version start from their balances", rows / 4);
    return true;
}

// Compares each account's four balances with the sums of its rows. Disagreements go to faults, a
// check that could not be done goes to error, and ok needs the statement to have reached its end
// with nothing disagreeing. The store stays locked throughout.
LedgerCheck AccountStore::checkLedger() {
    LedgerCheck out;
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) {
        out.error = "no database";
        return out;
    }
    // One read transaction: the balances and the rows are of one moment.
    if (!exec("BEGIN")) {
        out.error = sqlite3_errmsg(_db);
        return out;
    }
    // Kept apart from the list of faults, which stops growing at its cap.
    bool disagrees = false;
    auto fault = [&](uint32_t user, const char* purse, const std::string& balance, const std::string& sum) {
        disagrees = true;
        if (out.faults.size() < kMostFaults)
            out.faults.push_back("user " + std::to_string(user) + ": " + purse + " " + balance +
                                 ", opening and rows " + sum);
    };
    bool ran = false;
    {
        Statement st(_db, kBalancesAndSums);
        int rc = SQLITE_ERROR;
        while (st && (rc = st.step()) == SQLITE_ROW) {
            sqlite3_stmt* s = st.get();
            const auto user = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
            ++out.accounts;
            const int64_t rows = sqlite3_column_int64(s, 5);
            out.rows += rows;
            // Without rows each sum would be 0, so a single fault stands for the account instead
            // of one for each purse.
            if (rows == 0) {
                fault(user, "all balances", "", "none (no opening row)");
            } else {
                // Each tuple pairs a balance column with its sum column. Beans, columns 3 and 8,
                // are compared below as real numbers.
                for (const auto& [column, sum, name] :
                     {std::tuple{1, 6, "coins"}, std::tuple{2, 7, "bank"}, std::tuple{4, 9, "ingots"}}) {
                    const int64_t balance = sqlite3_column_int64(s, column);
                    const int64_t total = sqlite3_column_int64(s, sum);
                    // A single amount that is not an integer turns the sum into a real number, and
                    // reading that as an integer cuts it: 100.5 would pass for 100. The type check
                    // catches it.
                    if (balance != total || sqlite3_column_type(s, sum) != SQLITE_INTEGER)
                        fault(user, name, std::to_string(balance), std::to_string(total));
                }
                const double beans = sqlite3_column_double(s, 3);
                const double beanRows = sqlite3_column_double(s, 8);
                if (!sameBeans(beans, beanRows))
                    fault(user, "beans", std::to_string(beans), std::to_string(beanRows));
            }
        }
        // Only SQLITE_DONE means that all accounts were visited; a loop that ended on an error has
        // checked just some of them.
        ran = st && rc == SQLITE_DONE;
        // A sum beyond 64 bits stops the statement: that account's rows cannot be its balance.
        if (!ran) out.error = sqlite3_errmsg(_db);
    }
    // Also runs after a failed statement, so that no transaction stays open for the next BEGIN to
    // stumble on. The error text is taken before it, since a later call on the connection may
    // replace it.
    exec("COMMIT");
    out.ok = ran && !disagrees;
    return out;
}

} // namespace server
