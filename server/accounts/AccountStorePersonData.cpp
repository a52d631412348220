/*
 * Changes an account's nickname and gender, and its login or bank password. Both passwords take
 * one path that differs in the SQL and in which kinds of account may have one. That path reads the
 * stored hash in a first transaction, does the slow hashing with none open, and writes in a second
 * one only if the stored hash is still the one that was checked. A transaction body that returns
 * false gives up its change, and the result it set beforehand tells the caller why.
 */
#include <sqlite3.h>

#include "server/accounts/AccountStore.h"
#include "server/accounts/StoreStatement.h"

namespace server {
namespace {

// The two password columns, as fixed statements: nothing of a request becomes SQL text.
struct PasswordColumn {
    // Yields the hash in column 0 and the kind in column 1; changePassword reads both by index.
    const char* read;
    // Takes the new hash, the user and the hash that was checked. The last one in the WHERE makes
    // a stale write match no row.
    const char* write;
};
constexpr PasswordColumn kLoginPassword{
    "SELECT password_md5, kind FROM accounts WHERE user_id = ?1",
    "UPDATE accounts SET password_md5 = ?1 WHERE user_id = ?2 AND password_md5 = ?3"};
constexpr PasswordColumn kBankPassword{
    "SELECT bank_password, kind FROM accounts WHERE user_id = ?1",
    "UPDATE accounts SET bank_password = ?1 WHERE user_id = ?2 AND bank_password = ?3"};

} // namespace

AccountStore::Change AccountStore::changeIndividual(uint32_t userId, const std::string& nickname,
                                                    uint8_t gender) {
    // Stays kFailed unless the body finds a better answer, so a statement that cannot be prepared
    // or run ends up here.
    Change out = Change::kFailed;
    inTransaction([&] {
        {
            // Finding the user himself under the name is no conflict, so he can change his gender
            // and keep his nickname.
            Statement st(db(), "SELECT user_id FROM accounts WHERE nickname = ?1");
            if (!st) return false;
            st.bind(1, nickname);
            if (st.step() == SQLITE_ROW &&
                static_cast<uint32_t>(sqlite3_column_int64(st.get(), 0)) != userId) {
                out = Change::kNicknameTaken;
                return false;
            }
        }
        Statement st(db(), "UPDATE accounts SET nickname = ?1, gender = ?2 WHERE user_id = ?3");
        if (!st) return false;
        st.bind(1, nickname);
        st.bind(2, static_cast<int64_t>(gender));
        st.bind(3, static_cast<int64_t>(userId));
        const int rc = st.step();
        // A row refused by a constraint gets the same answer as a name found by the lookup above.
        if (rc == SQLITE_CONSTRAINT) {
            out = Change::kNicknameTaken;
            return false;
        }
        if (rc != SQLITE_DONE) return false;
        // SQLite counts matched rows even when their values stay the same, so saving unchanged
        // data still gives 1, and 0 means there is no such user.
        if (sqlite3_changes(db()) != 1) {
            out = Change::kUnknownUser;
            return false;
        }
        out = Change::kOk;
        return true;
    });
    return out;
}

AccountStore::Change AccountStore::changeLoginPassword(uint32_t userId, const std::string& oldDigest,
                                                       const std::string& newDigest, const Proceed& proceed) {
    return changePassword(userId, false, oldDigest, newDigest, proceed);
}

AccountStore::Change AccountStore::changeBankPassword(uint32_t userId, const std::string& oldDigest,
                                                      const std::string& newDigest, const Proceed& proceed) {
    return changePassword(userId, true, oldDigest, newDigest, proceed);
}

AccountStore::Change AccountStore::changePassword(uint32_t userId, bool bank, const std::string& oldDigest,
                                                  const std::string& newDigest, const Proceed& proceed) {
    const PasswordColumn& column = bank ? kBankPassword : kLoginPassword;
    std::string stored;
    // Still -1 after the transaction when no row was read.
    int kind = -1;
    inTransaction([&] {
        Statement st(db(), column.read);
        if (!st) return false;
        st.bind(1, static_cast<int64_t>(userId));
        if (st.step() != SQLITE_ROW) return false;
        stored = columnText(st.get(), 0);
        kind = sqlite3_column_int(st.get(), 1);
        return true;
    });
    if (kind < 0) {
        // Works on the given digest at the usual cost although there is no hash to compare, so
        // this answer does not come back at once.
        checkAgainstNoPassword(oldDigest, _hashCost);
        return Change::kUnknownUser;
    }
    // Only accounts of their own have a login password; the bank password is anyone's but a visitor's.
    if (stored.empty() || (!bank && kind != AccountRecord::kAccount) || kind == AccountRecord::kVisitor) {
        checkAgainstNoPassword(oldDigest, _hashCost);
        return Change::kNoPassword;
    }
    // The slow check and the new hash come before the store is locked.
    if (checkPasswordDigest(stored, oldDigest) == PasswordCheck::kWrong) return Change::kWrongPassword;
    const std::string next = hashPasswordDigest(newDigest, _hashCost);
    // The caller is asked last, after the slow hashing and right before the write, so its answer
    // is as fresh as possible. An empty hash means the hashing failed, and it must not be stored.
    if (next.empty() || !proceeds(proceed)) return Change::kFailed;
    Change out = Change::kFailed;
    inTransaction([&] {
        Statement st(db(), column.write);
        if (!st) return false;
        st.bind(1, next);
        st.bind(2, static_cast<int64_t>(userId));
        // Two changes at once may both pass the check against the same old hash. The first to
        // write replaces it, and the second then matches no row.
        st.bind(3, stored);
        if (st.step() != SQLITE_DONE) return false;
        // Changed since it was checked: the old password given is no longer the stored one.
        if (sqlite3_changes(db()) != 1) {
            out = Change::kWrongPassword;
            return false;
        }
        out = Change::kOk;
        return true;
    });
    return out;
}

} // namespace server
