// The store's prepared statements, shared by the files that implement AccountStore's operations (one
// file per area of the account services). Not for use outside server/login.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"
#include "server/accounts/AccountStore.h"

namespace server {

// A prepared statement that finalizes itself.
class AccountStore::Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &_s, nullptr) != SQLITE_OK) {
            eng::log(eng::Error, "AccountStore", "cannot prepare statement: %s", sqlite3_errmsg(db));
            _s = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(_s); }
    explicit operator bool() const { return _s != nullptr; }
    sqlite3_stmt* get() const { return _s; }

    void bind(int i, const std::string& text) {
        sqlite3_bind_text(_s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bindOrNull(int i, const std::string& text) {
        if (text.empty())
            sqlite3_bind_null(_s, i);
        else
            bind(i, text);
    }
    void bind(int i, int64_t v) { sqlite3_bind_int64(_s, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(_s, i, v); }
    void bindBlob(int i, const std::vector<uint8_t>& b) {
        sqlite3_bind_blob(_s, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(_s); }

private:
    sqlite3_stmt* _s = nullptr;
};

inline std::string columnText(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

} // namespace server
