// What binds a login to the machine it came from: the machine ID of its request, kept (as its
// SHA-256, like the dynamic password) with the user's last login, and the visitor account each
// machine ID has. A request that moves coins or touches personal data must carry the machine ID of a
// live login of its user; a visitor who logs in again from his machine gets his own account back.
#include <sqlite3.h>

#include <ctime>

#include "server/accounts/AccountStore.h"
#include "server/accounts/StoreStatement.h"

namespace server {

bool AccountStore::migrateLogins() {
    // Files of an earlier version bind no login and have no visitor of a machine.
    for (const auto& [column, add] :
         {std::pair{"login_machine",
                    "ALTER TABLE accounts ADD COLUMN login_machine TEXT NOT NULL DEFAULT ''"},
          std::pair{"visitor_machine", "ALTER TABLE accounts ADD COLUMN visitor_machine TEXT"}}) {
        Statement st(_db, "SELECT 1 FROM pragma_table_info('accounts') WHERE name = ?1");
        if (!st) return false;
        st.bind(1, std::string(column));
        if (st.step() != SQLITE_ROW && !exec(add)) return false;
    }
    return exec("CREATE UNIQUE INDEX IF NOT EXISTS visitor_of_machine ON accounts (visitor_machine) "
                "WHERE visitor_machine IS NOT NULL");
}

bool AccountStore::loginMachineMatches(uint32_t userId, const std::string& machineId, int64_t maxAgeSeconds) {
    const std::string given = machineId.empty() ? std::string() : hashToken(machineId);
    if (given.empty()) return false;
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return false;
    Statement st(_db, "SELECT login_machine, dynamic_issued FROM accounts WHERE user_id = ?1");
    if (!st) return false;
    st.bind(1, static_cast<int64_t>(userId));
    if (st.step() != SQLITE_ROW) return false;
    const int64_t issued = sqlite3_column_int64(st.get(), 1);
    const int64_t age = static_cast<int64_t>(std::time(nullptr)) - issued;
    return sameSecret(columnText(st.get(), 0), given) && issued > 0 && age <= maxAgeSeconds;
}

std::optional<AccountRecord> AccountStore::visitorOfMachine(const std::string& machineId,
                                                            int64_t startScore) {
    if (machineId.empty()) return createVisitor(startScore);
    const std::string stored = hashToken(machineId);
    if (stored.empty()) return std::nullopt;
    auto find = [&] {
        return findOne("visitor_machine = ?1 AND kind = ?2", [&](Statement& st) {
            st.bind(1, stored);
            st.bind(2, static_cast<int64_t>(AccountRecord::kVisitor));
        });
    };
    if (auto known = find()) return known;
    if (auto fresh = createVisitorOf(stored, startScore)) return fresh;
    // Two first visits of one machine at once: the other one made the account.
    return find();
}

} // namespace server
