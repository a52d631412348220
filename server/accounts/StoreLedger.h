// The ledger's rows as the store's operations append them: each inside the transaction of the change
// it records, so that a balance and its rows are committed together or not at all. Not for use outside
// server/login.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "server/accounts/AccountStore.h"

namespace server {

// The balances of an account the ledger follows, as its purse column names them.
enum class Purse { kCoins, kBank, kBeans, kIngots };

// Appends a row moving `amount` into (or, below zero, out of) `purse`; a zero amount adds nothing.
// False when the row could not be written: the caller's transaction must then roll back.
bool appendLedger(sqlite3* db, uint32_t userId, Purse purse, int64_t amount, LedgerKind kind,
                  const std::string& reference = {});
bool appendLedgerBeans(sqlite3* db, uint32_t userId, double amount, LedgerKind kind,
                       const std::string& reference = {});
// The opening rows of a new account: its coins always, its other balances when they are not zero.
bool appendOpening(sqlite3* db, const AccountRecord& account);

} // namespace server
