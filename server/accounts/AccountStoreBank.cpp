// The bank's store operations. Balances are read and written inside one immediate transaction, so no
// other writer comes between the check and the change; sums are computed here, not in SQL, where an
// integer sum that overflows would turn into a real number.
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>

#include "server/accounts/AccountStore.h"
#include "server/accounts/StoreLedger.h"
#include "server/accounts/StoreStatement.h"

namespace server {
namespace {

// Moves coins between a player's purse and bank, and from one bank to another, and sets, checks
// and reads what the bank needs. The operations run their database work through transact, whose
// body reads the account row, refuses with a reason or computes the new balances, then writes
// them. The three that move money also append ledger rows whose sums equal the balance changes, so
// both must commit together. Password hashing and comparison stay outside the transaction, because
// they are slow and the store's lock is held inside it.
struct BankRow {
    int kind = 0;
    int64_t score = 0;
    int64_t insure = 0;
    std::string bankHash;
};

// The bank columns of one account; nullopt when there is no such row (or the statement failed).
std::optional<BankRow> bankRowById(sqlite3* db, uint32_t userId) {
    AccountStore::Statement st(db,
                               "SELECT kind, score, insure, bank_password FROM accounts WHERE user_id = ?1");
    if (!st) return std::nullopt;
    st.bind(1, static_cast<int64_t>(userId));
    if (st.step() != SQLITE_ROW) return std::nullopt;
    BankRow row;
    row.kind = sqlite3_column_int(st.get(), 0);
    row.score = sqlite3_column_int64(st.get(), 1);
    row.insure = sqlite3_column_int64(st.get(), 2);
    row.bankHash = columnText(st.get(), 3);
    return row;
}

// Visitors and bots fall outside these two kinds, so the operations here refuse them a bank.
bool hasBank(int kind) {
    return kind == AccountRecord::kAccount || kind == AccountRecord::kMethod;
}

// Sets both balances at once, so a caller changing one must pass the other as it was read in the
// same transaction. An update that touches no row counts as failure, which makes the caller roll
// back.
bool writeBalances(sqlite3* db, uint32_t userId, int64_t score, int64_t insure) {
    AccountStore::Statement st(db, "UPDATE accounts SET score = ?1, insure = ?2 WHERE user_id = ?3");
    if (!st) return false;
    st.bind(1, score);
    st.bind(2, insure);
    st.bind(3, static_cast<int64_t>(userId));
    return st.step() == SQLITE_DONE && sqlite3_changes(db) == 1;
}

// Runs `body` in one transaction of the store: committed when it answers kNone, rolled back with its
// refusal otherwise (kFailed for a failing statement or commit).
BankResult transact(AccountStore& store, const std::function<BankResult::Refusal(BankResult&)>& body) {
    BankResult out;
    // Starts as a failure so that a transaction that never reaches the body is still reported as
    // kFailed.
    BankResult::Refusal refusal = BankResult::kFailed;
    if (store.inTransaction([&] { return (refusal = body(out)) == BankResult::kNone; })) {
        out.refusal = BankResult::kNone;
        return out;
    }
    // Nothing of a refused operation is reported, only why.
    BankResult refused;
    // A body that answered kNone but still ended up here was not committed, so its success must
    // become kFailed.
    refused.refusal = refusal == BankResult::kNone ? BankResult::kFailed : refusal;
    return refused;
}

// Whether the account of `row` may move `amount` through its bank.
BankResult::Refusal mayMove(const std::optional<BankRow>& row, int64_t amount) {
    // The first failing check decides the answer, and the missing row must be tested before it is
    // dereferenced. After kNone, callers may use the row freely and rely on the amount being at
    // least 1.
    if (!row) return BankResult::kNoAccount;
    if (!hasBank(row->kind)) return BankResult::kNoBank;
    if (row->bankHash.empty()) return BankResult::kNotEnabled;
    if (amount <= 0) return BankResult::kBadAmount;
    return BankResult::kNone;
}

} // namespace

// Adding 999 before the division rounds any fraction up to a whole coin. At 5 per mille, 1000
// coins give 5999 / 1000 = 5, while 1001 give 6004 / 1000 = 6, and a single coin costs 1.
int64_t AccountStore::withdrawalFee(int64_t amount, uint16_t feePerMille) {
    if (amount <= 0) return 0;
    const int64_t perMille = feePerMille > 1000 ? 1000 : feePerMille;
    // The product is taken in 128 bits because a large 64-bit amount times up to 1000 would
    // overflow.
    const __int128 fee = (static_cast<__int128>(amount) * perMille + 999) / 1000;
    return fee > amount ? amount : static_cast<int64_t>(fee);
}

BankResult AccountStore::setBankPassword(uint32_t userId, const std::string& digest, const Proceed& proceed) {
    // Hashing is slow on purpose, so it happens before the store is locked.
    const std::string stored = hashPasswordDigest(digest, _hashCost);
    // The default result carries kFailed, and no transaction has been opened yet.
    if (stored.empty() || !proceeds(proceed)) return BankResult{};
    return transact(*this, [&](BankResult& out) {
        const auto row = bankRowById(_db, userId);
        if (!row) return BankResult::kNoAccount;
        if (!hasBank(row->kind)) return BankResult::kNoBank;
        if (!row->bankHash.empty()) return BankResult::kAlreadySet;
        // Only over an empty bank password: a second enable that raced this one does not replace it.
        Statement st(_db, "UPDATE accounts SET bank_password = ?1 WHERE user_id = ?2 AND bank_password = ''");
        if (!st) return BankResult::kFailed;
        st.bind(1, stored);
        st.bind(2, static_cast<int64_t>(userId));
        if (st.step() != SQLITE_DONE || sqlite3_changes(_db) != 1) return BankResult::kFailed;
        out.score = row->score;
        out.insure = row->insure;
        return BankResult::kNone;
    });
}

bool AccountStore::checkBankPassword(uint32_t userId, const std::string& digest) {
    std::string stored;
    // The lock covers only copying the stored hash. If the read fails, the copy stays empty and
    // the check below answers false.
    inTransaction([&] {
        if (const auto row = bankRowById(_db, userId); row && hasBank(row->kind)) stored = row->bankHash;
        return true;
    });
    // No account, no bank password and a wrong one look alike, in what they answer and in how long
    // the answer takes.
    if (!isPasswordHash(stored)) return checkNoPassword(digest);
    return checkPasswordDigest(stored, digest) == PasswordCheck::kMatches;
}

// Needs no bank password to have been set, so a player who has not enabled the bank can still see
// both figures.
BankResult AccountStore::bankBalances(uint32_t userId) {
    return transact(*this, [&](BankResult& out) {
        const auto row = bankRowById(_db, userId);
        if (!row) return BankResult::kNoAccount;
        if (!hasBank(row->kind)) return BankResult::kNoBank;
        out.score = row->score;
        out.insure = row->insure;
        return BankResult::kNone;
    });
}

BankResult AccountStore::bankSave(uint32_t userId, int64_t amount) {
    return transact(*this, [&](BankResult& out) {
        const auto row = bankRowById(_db, userId);
        if (const auto refusal = mayMove(row, amount); refusal != BankResult::kNone) return refusal;
        if (amount > row->score) return BankResult::kShortCoins;
        // An overflow may leave a wrapped sum in the result, but transact discards it with the
        // refusal.
        if (__builtin_add_overflow(row->insure, amount, &out.insure)) return BankResult::kOverflow;
        out.score = row->score - amount;
        // Saving 300 with 1000 coins and 50 banked leaves 700 and 350, with ledger rows of -300
        // coins and +300 bank. A failed append stops the chain and undoes the balances too.
        const bool written = writeBalances(_db, userId, out.score, out.insure) &&
                             appendLedger(_db, userId, Purse::kCoins, -amount, LedgerKind::kBank) &&
                             appendLedger(_db, userId, Purse::kBank, amount, LedgerKind::kBank);
        return written ? BankResult::kNone : BankResult::kFailed;
    });
}

BankResult AccountStore::bankTake(uint32_t userId, int64_t amount, uint16_t feePerMille) {
    return transact(*this, [&](BankResult& out) {
        const auto row = bankRowById(_db, userId);
        if (const auto refusal = mayMove(row, amount); refusal != BankResult::kNone) return refusal;
        if (amount > row->insure) return BankResult::kShortBank;
        out.fee = withdrawalFee(amount, feePerMille);
        // The fee never exceeds the amount, so the sum added here is zero or more.
        if (__builtin_add_overflow(row->score, amount - out.fee, &out.score)) return BankResult::kOverflow;
        out.insure = row->insure - amount;
        // The ledger shows the full amount arriving and the fee leaving as separate rows. Taking
        // 1001 at 5 per mille writes -1001 bank, +1001 coins and -6 coins, a net 995 that matches
        // the new balance.
        const bool written = writeBalances(_db, userId, out.score, out.insure) &&
                             appendLedger(_db, userId, Purse::kBank, -amount, LedgerKind::kBank) &&
                             appendLedger(_db, userId, Purse::kCoins, amount, LedgerKind::kBank) &&
                             appendLedger(_db, userId, Purse::kCoins, -out.fee, LedgerKind::kFee);
        return written ? BankResult::kNone : BankResult::kFailed;
    });
}

// Both sides change in one transaction and no fee is charged. The receiver needs a kind that has a
// bank, but not a bank password.
BankResult AccountStore::bankTransfer(uint32_t userId, const std::string& receiverNickname, int64_t amount) {
    return transact(*this, [&](BankResult& out) {
        const auto row = bankRowById(_db, userId);
        if (const auto refusal = mayMove(row, amount); refusal != BankResult::kNone) return refusal;
        int64_t receiverInsure = 0;
        {
            Statement st(_db, "SELECT user_id, kind, insure FROM accounts WHERE nickname = ?1");
            if (!st) return BankResult::kFailed;
            st.bind(1, receiverNickname);
            if (receiverNickname.empty() || st.step() != SQLITE_ROW) return BankResult::kNoReceiver;
            const int kind = sqlite3_column_int(st.get(), 1);
            if (kind == AccountRecord::kVisitor) return BankResult::kVisitorReceiver;
            // A bot's nickname gets the same answer as one nobody has.
            if (!hasBank(kind)) return BankResult::kNoReceiver;
            out.receiverId = static_cast<uint32_t>(sqlite3_column_int64(st.get(), 0));
            receiverInsure = sqlite3_column_int64(st.get(), 2);
        }
        // Must come before the writes, since both balances were read up front. Sending 100 to
        // oneself from 500 would write 600 and then 400, losing the coins.
        if (out.receiverId == userId) return BankResult::kSelf;
        if (amount > row->insure) return BankResult::kShortBank;
        int64_t credited = 0;
        if (__builtin_add_overflow(receiverInsure, amount, &credited)) return BankResult::kOverflow;
        // Touches only the bank column, because the receiver's game coins were not read.
        Statement st(_db, "UPDATE accounts SET insure = ?1 WHERE user_id = ?2");
        if (!st) return BankResult::kFailed;
        st.bind(1, credited);
        st.bind(2, static_cast<int64_t>(out.receiverId));
        if (st.step() != SQLITE_DONE || sqlite3_changes(_db) != 1) return BankResult::kFailed;
        out.score = row->score;
        out.insure = row->insure - amount;
        // The sender's game coins go back unchanged. Each ledger row names the other party, so
        // user 7 paying user 12 leaves "to 12" on one side and "from 7" on the other.
        const bool written = writeBalances(_db, userId, out.score, out.insure) &&
                             appendLedger(_db, userId, Purse::kBank, -amount, LedgerKind::kTransfer,
                                          "to " + std::to_string(out.receiverId)) &&
                             appendLedger(_db, out.receiverId, Purse::kBank, amount, LedgerKind::kTransfer,
                                          "from " + std::to_string(userId));
        return written ? BankResult::kNone : BankResult::kFailed;
    });
}

} // namespace server
