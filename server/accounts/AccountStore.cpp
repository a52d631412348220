/*
 * Keeps player accounts, their money, levels, custom faces and notices in one SQLite database.
 * Methods called from outside take the store's mutex and work through short-lived prepared
 * statements; helpers such as those named "Locked" expect the caller to hold it already, since the
 * mutex is not recursive. Changes to money run in an immediate transaction together with their
 * ledger rows, so a balance and its history change together or not at all. A successful open()
 * must come first, because it creates the tables and brings older files up to date; without it
 * lookups find nothing and changes fail.
 */
#include "server/accounts/AccountStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <functional>

#include "base/Log.h"
#include "server/accounts/LevelTable.h"
#include "server/accounts/StoreLedger.h"
#include "server/accounts/StoreStatement.h"

namespace server {
namespace {

// password_md5 keeps its name from the first version, which stored the clear digest there; it now
// holds a crypto_pwhash string ("$argon2..."), and dynamic_password a SHA-256 in hex.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    user_id          INTEGER PRIMARY KEY AUTOINCREMENT,
    kind             INTEGER NOT NULL DEFAULT 0,
    account          TEXT UNIQUE,
    password_md5     TEXT NOT NULL DEFAULT '',
    platform         INTEGER NOT NULL DEFAULT 0,
    platform_user    TEXT,
    nickname         TEXT NOT NULL UNIQUE,
    gender           INTEGER NOT NULL DEFAULT 0,
    face_id          INTEGER NOT NULL DEFAULT 0,
    custom_face_id   INTEGER NOT NULL DEFAULT 0,
    score            INTEGER NOT NULL DEFAULT 0,
    ingots           INTEGER NOT NULL DEFAULT 0,
    insure           INTEGER NOT NULL DEFAULT 0,
    beans            REAL NOT NULL DEFAULT 0,
    dynamic_password TEXT NOT NULL DEFAULT '',
    bank_password    TEXT NOT NULL DEFAULT '',
    dynamic_issued   INTEGER NOT NULL DEFAULT 0,
    UNIQUE (platform, platform_user)
);
CREATE TABLE IF NOT EXISTS custom_faces (
    user_id   INTEGER NOT NULL,
    custom_id INTEGER NOT NULL,
    pixels    BLOB NOT NULL,
    PRIMARY KEY (user_id, custom_id)
);
CREATE TABLE IF NOT EXISTS levels (
    user_id    INTEGER PRIMARY KEY,
    experience INTEGER NOT NULL DEFAULT 0,
    level      INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS notices (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    message TEXT NOT NULL
);
-- User IDs start at 100001 so that they never look like small counters.
INSERT INTO sqlite_sequence (name, seq)
    SELECT 'accounts', 100000 WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'accounts');
)sql";

// findOne reads these by position, 0 to 14, so a column added or moved here needs the same change
// there. The dynamic password is left out on purpose of the record: dynamicPasswordIssued reads it
// with its own query.
constexpr const char* kColumns =
    "user_id, kind, account, password_md5, platform, platform_user, nickname, gender, face_id, "
    "custom_face_id, score, ingots, insure, beans, bank_password";

// Shared by nicknameTaken, insertLocked and the search for a free visitor name, so the three agree
// on what counts as taken.
constexpr const char* kNicknameExists = "SELECT 1 FROM accounts WHERE nickname = ?1";

} // namespace

// Takes no lock, so no other thread may still be using the store. The statements are local to the
// methods and finalized by then, which sqlite3_close needs to succeed.
AccountStore::~AccountStore() {
    if (_db) sqlite3_close(_db);
}

// For SQL without values to bind; values go through Statement instead. Takes no lock itself, and
// after a failure an open transaction is left for the caller to roll back.
bool AccountStore::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        eng::log(eng::Error, "AccountStore", "%s", err ? err : "error");
        // SQLite allocates the message, so it is released with its own function; a null pointer is
        // fine here.
        sqlite3_free(err);
        return false;
    }
    return true;
}

// Autocommit is off only inside a transaction, so this does nothing when BEGIN itself failed or
// SQLite has already rolled back. That lets error paths call it without knowing how far they got.
void AccountStore::rollback() {
    // A failed commit (a full disk) may have rolled back already.
    if (!sqlite3_get_autocommit(_db)) exec("ROLLBACK");
}

// Runs body between BEGIN and COMMIT with the mutex held; body returning false undoes everything
// it wrote. The body must not call a method that locks the store again, or the thread would block
// on itself.
bool AccountStore::inTransaction(const std::function<bool()>& body) {
    std::lock_guard<std::mutex> lock(_mutex);
    // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it at the first write,
    // when another process may have changed what body has already read.
    if (!_db || !exec("BEGIN IMMEDIATE")) return false;
    if (!body() || !exec("COMMIT")) {
        rollback();
        return false;
    }
    return true;
}

// May be called again: the previous database is closed first. Any failing step closes the handle
// and leaves _db null, so the other methods see a closed store and never a half-prepared one.
bool AccountStore::open(const std::string& path) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_db) {
        sqlite3_close(_db);
        _db = nullptr;
    }
    if (sqlite3_open_v2(path.c_str(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        eng::log(eng::Error, "AccountStore", "cannot open %s: %s", path.c_str(),
                 _db ? sqlite3_errmsg(_db) : "");
        // SQLite usually hands out a handle even when opening fails, to carry the error message,
        // and it has to be closed all the same.
        if (_db) sqlite3_close(_db);
        _db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(_db, 2000);
    // Every shot of the game is a transaction: with a rollback journal each commit waits for the disk
    // (some 20 ms), with the write-ahead log it does not (some 15 us), and a process that dies keeps
    // every committed change all the same.
    if (!exec("PRAGMA journal_mode = WAL") || !exec("PRAGMA synchronous = NORMAL")) {
        sqlite3_close(_db);
        _db = nullptr;
        return false;
    }
    // A rehashed clear digest or a replaced dynamic password must not survive in freed page space.
    if (!exec("PRAGMA secure_delete = ON") || !exec(kSchema) || !migrate()) {
        sqlite3_close(_db);
        _db = nullptr;
        return false;
    }
    return true;
}

// Runs at each open, after kSchema. CREATE TABLE IF NOT EXISTS leaves an existing table as it is,
// so columns added later have to be put into older files here.
bool AccountStore::migrate() {
    // Files of an earlier version lack the issue time of the dynamic password; their tokens count as
    // issued at 0, i.e. long expired.
    bool hasIssued = false;
    {
        // The inner block finalizes this query before ALTER TABLE changes the table it asks about.
        // On a new file kSchema has already made the column, so the ALTER is skipped.
        Statement st(_db, "SELECT 1 FROM pragma_table_info('accounts') WHERE name = 'dynamic_issued'");
        if (!st) return false;
        hasIssued = st.step() == SQLITE_ROW;
    }
    if (!hasIssued && !exec("ALTER TABLE accounts ADD COLUMN dynamic_issued INTEGER NOT NULL DEFAULT 0"))
        return false;
    // The chain stops at the first step that fails, and open() then closes the database.
    return migrateRewards() && migrateLogins() && migrateLedger();
}

// Common body of the account lookups. The condition goes into the SQL as it stands, so it must be
// fixed text with ?N placeholders; the values arrive through bind. Nothing distinguishes "no such
// row" from a closed store or a failed statement: all give nullopt. It locks the mutex, so it
// cannot be called from code that holds it.
std::optional<AccountRecord> AccountStore::findOne(const char* where,
                                                   const std::function<void(Statement&)>& bind) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return std::nullopt;
    const std::string sql = std::string("SELECT ") + kColumns + " FROM accounts WHERE " + where;
    Statement st(_db, sql.c_str());
    if (!st) return std::nullopt;
    bind(st);
    if (st.step() != SQLITE_ROW) return std::nullopt;
    sqlite3_stmt* s = st.get();
    AccountRecord r;
    r.userId = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
    r.kind = sqlite3_column_int(s, 1);
    r.account = columnText(s, 2);
    // Can still be a clear digest in a row from the first version; checkPassword recognizes that
    // case and replaces it.
    r.passwordHash = columnText(s, 3);
    r.platform = sqlite3_column_int(s, 4);
    r.platformUser = columnText(s, 5);
    r.nickname = columnText(s, 6);
    r.gender = static_cast<uint8_t>(sqlite3_column_int(s, 7));
    r.faceId = static_cast<uint16_t>(sqlite3_column_int(s, 8));
    r.customFaceId = static_cast<uint16_t>(sqlite3_column_int(s, 9));
    r.score = sqlite3_column_int64(s, 10);
    r.ingots = sqlite3_column_int64(s, 11);
    r.insure = sqlite3_column_int64(s, 12);
    r.beans = sqlite3_column_double(s, 13);
    // Only whether a bank password exists goes into the record; the stored hash itself stays in
    // the database.
    r.hasBankPassword = sqlite3_column_bytes(s, 14) > 0;
    return r;
}

// Accounts without a login name hold NULL there, and in SQL NULL equals nothing, so visitors and
// bots are not found this way.
std::optional<AccountRecord> AccountStore::findByAccount(const std::string& account) {
    return findOne("account = ?1", [&](Statement& st) { st.bind(1, account); });
}

std::optional<AccountRecord> AccountStore::findByPlatform(int platform, const std::string& platformUser) {
    return findOne("platform = ?1 AND platform_user = ?2", [&](Statement& st) {
        st.bind(1, static_cast<int64_t>(platform));
        st.bind(2, platformUser);
    });
}

std::optional<AccountRecord> AccountStore::findById(uint32_t userId) {
    return findOne("user_id = ?1", [&](Statement& st) { st.bind(1, static_cast<int64_t>(userId)); });
}

// A hint for the moment of the call, not a reservation: insertLocked checks again inside the
// transaction. A closed store or a failed query also answers false.
bool AccountStore::nicknameTaken(const std::string& nickname) {
    std::lock_guard<std::mutex> lock(_mutex);
    return _db && existsLocked(kNicknameExists, nickname);
}

// An empty password or bank password is not hashed and is stored as an empty string, while an
// empty result from hashing a given one means failure. On success r carries the new user ID and
// the stored hash.
AccountStore::Result AccountStore::create(AccountRecord& r, const Proceed& proceed) {
    // Hashing is slow on purpose, so it happens before the store is locked.
    std::string passwordStored, bankStored;
    if (!r.passwordMd5.empty() && (passwordStored = hashPasswordDigest(r.passwordMd5, _hashCost)).empty())
        return Result::kFailed;
    if (!r.bankPasswordMd5.empty() && (bankStored = hashPasswordDigest(r.bankPasswordMd5, _hashCost)).empty())
        return Result::kFailed;
    // Asked after the slow hashing and before the lock, so a refusal at this point leaves the
    // database untouched and holds up no other caller.
    if (!proceeds(proceed)) return Result::kFailed;
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return Result::kFailed;
    return createLocked(r, passwordStored, bankStored);
}

// False for every digest. The comparison is still carried out at the store's hash cost and its
// outcome dropped.
bool AccountStore::checkNoPassword(const std::string& digest) {
    checkAgainstNoPassword(digest, _hashCost);
    return false;
}

// Compares against the hash in r, not against the database, so r should be freshly loaded. Without
// an old clear value to upgrade, the store is not even locked.
bool AccountStore::checkPassword(const AccountRecord& r, const std::string& digest) {
    const PasswordCheck check = checkPasswordDigest(r.passwordHash, digest);
    if (check != PasswordCheck::kMatchesClear) return check == PasswordCheck::kMatches;
    // Only a correct password stored in clear gets here. Its hash is computed before the lock is
    // taken, so that other callers do not wait for it.
    const std::string stored = hashPasswordDigest(digest, _hashCost);
    std::lock_guard<std::mutex> lock(_mutex);
    if (stored.empty() || !_db) {
        eng::log(eng::Warn, "AccountStore", "password of user %u left unhashed", r.userId);
        return true; // the password was right; the next login tries again
    }
    // Only the clear value that was checked is replaced, never a password changed meanwhile.
    Statement st(_db, "UPDATE accounts SET password_md5 = ?1 WHERE user_id = ?2 AND password_md5 = ?3");
    if (st) {
        st.bind(1, stored);
        st.bind(2, static_cast<int64_t>(r.userId));
        st.bind(3, r.passwordHash);
    }
    if (!st || st.step() != SQLITE_DONE)
        eng::log(eng::Warn, "AccountStore", "password of user %u left unhashed: %s", r.userId,
                 sqlite3_errmsg(_db));
    else // the page with the clear value leaves the file now, not at some later checkpoint
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return true;
}

// The caller holds the mutex. A statement that cannot be prepared or fails counts as "not there";
// for inserts the UNIQUE constraints of the table still stand behind this check.
bool AccountStore::existsLocked(const char* sql, const std::string& value) {
    Statement st(_db, sql);
    if (!st) return false;
    st.bind(1, value);
    return st.step() == SQLITE_ROW;
}

// Needs the mutex held and no transaction open, since SQLite does not nest BEGIN. It is shared by
// registration, visitors and bots, so each new account gets its opening rows.
AccountStore::Result AccountStore::createLocked(AccountRecord& r, const std::string& passwordStored,
                                                const std::string& bankStored) {
    // The account and its opening rows in the ledger, together or not at all.
    if (!exec("BEGIN IMMEDIATE")) return Result::kFailed;
    // The insert comes first because it fills in r.userId, which a new account has only from then
    // on and which the opening rows need.
    const Result result = insertLocked(r, passwordStored, bankStored);
    if (result != Result::kOk || !appendOpening(_db, r) || !exec("COMMIT")) {
        rollback();
        // A refused insert keeps its own reason, such as a taken nickname. If the insert went
        // through but the ledger or the commit did not, the result is kFailed; r may then already
        // hold a user ID that was rolled back.
        return result == Result::kOk ? Result::kFailed : result;
    }
    return Result::kOk;
}

// Runs inside the transaction of createLocked, so no other writer can take a name between the
// checks and the insert. When both names are taken, the account is the one reported.
AccountStore::Result AccountStore::insertLocked(AccountRecord& r, const std::string& passwordStored,
                                                const std::string& bankStored) {
    if (!r.account.empty() && existsLocked("SELECT 1 FROM accounts WHERE account = ?1", r.account))
        return Result::kAccountTaken;
    if (existsLocked(kNicknameExists, r.nickname)) return Result::kNicknameTaken;
    Statement st(
        _db,
        "INSERT INTO accounts (user_id, kind, account, password_md5, platform, platform_user, "
        "nickname, gender, face_id, custom_face_id, score, ingots, insure, beans, dynamic_password, "
        "bank_password, visitor_machine) VALUES (?15, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
        "?13, ?14, ?16, ?17)");
    if (!st) return Result::kFailed;
    st.bind(1, static_cast<int64_t>(r.kind));
    // An empty login name is stored as NULL, as are platform user and visitor machine. UNIQUE
    // admits any number of NULLs but only one empty string, so otherwise a second visitor would be
    // refused.
    st.bindOrNull(2, r.account);
    st.bind(3, passwordStored);
    st.bind(4, static_cast<int64_t>(r.platform));
    st.bindOrNull(5, r.platformUser);
    st.bind(6, r.nickname);
    st.bind(7, static_cast<int64_t>(r.gender));
    st.bind(8, static_cast<int64_t>(r.faceId));
    st.bind(9, static_cast<int64_t>(r.customFaceId));
    st.bind(10, r.score);
    st.bind(11, r.ingots);
    st.bind(12, r.insure);
    st.bind(13, r.beans);
    // Only the hash of the token is kept; an account created without one stores an empty string,
    // which dynamicPasswordIssued never matches.
    st.bind(14, r.dynamicPassword.empty() ? std::string() : hashToken(r.dynamicPassword));
    st.bind(16, bankStored);
    st.bindOrNull(17, r.visitorMachine);
    if (r.userId) st.bind(15, static_cast<int64_t>(r.userId)); // else NULL: the next ID
    const int rc = st.step();
    // Account and nickname were checked above, so what is left is mainly a platform and platform
    // user pair that already has an account. It is reported as a taken account too.
    if (rc == SQLITE_CONSTRAINT) return Result::kAccountTaken;
    if (rc != SQLITE_DONE) return Result::kFailed;
    // Gives the ID that AUTOINCREMENT chose, or the one bound above; user_id is the rowid of the
    // table.
    r.userId = static_cast<uint32_t>(sqlite3_last_insert_rowid(_db));
    r.passwordHash = passwordStored;
    r.hasBankPassword = !bankStored.empty();
    return Result::kOk;
}

std::optional<AccountRecord> AccountStore::createVisitor(int64_t startScore) {
    return createVisitorOf({}, startScore);
}

// machineStored goes into the row as it is; createVisitor passes an empty one, which becomes NULL.
// The account has no login name and no password.
std::optional<AccountRecord> AccountStore::createVisitorOf(const std::string& machineStored,
                                                           int64_t startScore) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return std::nullopt;
    // The nickname carries the user ID, so the ID is chosen first; the store lock keeps it free.
    int64_t next = 0;
    {
        // seq is the highest user ID given out so far. In a new database it is 100000, so the
        // first visitor becomes 100001.
        Statement st(_db, "SELECT seq FROM sqlite_sequence WHERE name = 'accounts'");
        if (!st || st.step() != SQLITE_ROW) return std::nullopt;
        next = sqlite3_column_int64(st.get(), 0) + 1;
    }
    AccountRecord r;
    r.kind = AccountRecord::kVisitor;
    r.score = startScore;
    r.userId = static_cast<uint32_t>(next);
    r.nickname = "游客" + std::to_string(next);
    r.visitorMachine = machineStored;
    // Someone may have registered such a name already. With 游客100001 taken the loop tries
    // 游客100001_2, then 游客100001_3, until one is free.
    for (int n = 2; existsLocked(kNicknameExists, r.nickname); ++n)
        r.nickname = "游客" + std::to_string(next) + "_" + std::to_string(n);
    if (createLocked(r, {}, {}) != Result::kOk) return std::nullopt;
    return r;
}

// Replaces the token of the account, so at most one is valid at a time. Empty text or a failed
// hash is refused before the store is locked. An empty machine ID is allowed and is stored as an
// empty string, which also clears the machine of the previous login.
bool AccountStore::setDynamicPassword(uint32_t userId, const std::string& text,
                                      const std::string& machineId) {
    const std::string stored = hashToken(text);
    const std::string machine = machineId.empty() ? std::string() : hashToken(machineId);
    if (text.empty() || stored.empty() || (!machineId.empty() && machine.empty())) return false;
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return false;
    // One UPDATE sets token, issue time and machine, so a reader never sees a new token with the
    // time of an old one.
    Statement st(_db, "UPDATE accounts SET dynamic_password = ?1, dynamic_issued = ?3, login_machine = ?4 "
                      "WHERE user_id = ?2");
    if (!st) return false;
    st.bind(1, stored);
    st.bind(2, static_cast<int64_t>(userId));
    st.bind(3, static_cast<int64_t>(std::time(nullptr)));
    st.bind(4, machine);
    // An UPDATE for an unknown user succeeds without touching a row; the change count turns that
    // into false.
    return st.step() == SQLITE_DONE && sqlite3_changes(_db) == 1;
}

// Says only that the token is the current one, not how old it is; a caller that cares about age
// uses dynamicPasswordIssued.
bool AccountStore::dynamicPasswordMatches(uint32_t userId, const std::string& text) {
    return dynamicPasswordIssued(userId, text).has_value();
}

// Gives the issue time in Unix seconds when the token matches, and leaves the judgement of its age
// to the caller.
std::optional<int64_t> AccountStore::dynamicPasswordIssued(uint32_t userId, const std::string& text) {
    const std::string given = hashToken(text);
    // An account without a token stores an empty string, so empty text is turned away before any
    // comparison.
    if (text.empty() || given.empty()) return std::nullopt;
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return std::nullopt;
    Statement st(_db, "SELECT dynamic_password, dynamic_issued FROM accounts WHERE user_id = ?1");
    if (!st) return std::nullopt;
    st.bind(1, static_cast<int64_t>(userId));
    if (st.step() != SQLITE_ROW) return std::nullopt;
    // A clear token left by an earlier version has another length and never matches; a new login
    // replaces it.
    if (!sameSecret(columnText(st.get(), 0), given)) return std::nullopt;
    return sqlite3_column_int64(st.get(), 1);
}

// Sets the four balances to absolute values and writes the differences to the ledger: a score
// going from 500 to 800 gives a row of +300. Reading the old values in the same transaction keeps
// those differences exact.
bool AccountStore::setWealth(uint32_t userId, int64_t score, int64_t ingots, int64_t insure, double beans) {
    return inTransaction([&] {
        Statement read(_db, "SELECT score, ingots, insure, beans FROM accounts WHERE user_id = ?1");
        if (!read) return false;
        read.bind(1, static_cast<int64_t>(userId));
        if (read.step() != SQLITE_ROW) return false;
        sqlite3_stmt* r = read.get();
        // The differences, as rows; a difference beyond 64 bits is refused like any other overflow.
        int64_t dScore = 0, dIngots = 0, dInsure = 0;
        if (__builtin_sub_overflow(score, sqlite3_column_int64(r, 0), &dScore) ||
            __builtin_sub_overflow(ingots, sqlite3_column_int64(r, 1), &dIngots) ||
            __builtin_sub_overflow(insure, sqlite3_column_int64(r, 2), &dInsure))
            return false;
        const double dBeans = beans - sqlite3_column_double(r, 3);
        Statement st(
            _db, "UPDATE accounts SET score = ?1, ingots = ?2, insure = ?3, beans = ?4 WHERE user_id = ?5");
        if (!st) return false;
        st.bind(1, score);
        st.bind(2, ingots);
        st.bind(3, insure);
        st.bind(4, beans);
        st.bind(5, static_cast<int64_t>(userId));
        // The ledger rows follow only when exactly one account was updated. The first false in the
        // chain makes inTransaction undo the update and the rows before it.
        return st.step() == SQLITE_DONE && sqlite3_changes(_db) == 1 &&
               appendLedger(_db, userId, Purse::kCoins, dScore, LedgerKind::kAdjust) &&
               appendLedger(_db, userId, Purse::kIngots, dIngots, LedgerKind::kAdjust) &&
               appendLedger(_db, userId, Purse::kBank, dInsure, LedgerKind::kAdjust) &&
               appendLedgerBeans(_db, userId, dBeans, LedgerKind::kAdjust);
    });
}

// Adds delta to the score and gives the new score once it is committed. With a score of 100, a
// delta of -100 gives 0 and one of -150 is refused. A refusal (unknown user, overflow, negative
// result) leaves error untouched, while a database failure inside the transaction fills it, so a
// caller can tell the two apart.
std::optional<int64_t> AccountStore::changeScore(uint32_t userId, int64_t delta, LedgerKind kind,
                                                 const std::string& reference, std::string* error,
                                                 uint32_t experience) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return std::nullopt;
    // Read and write in one immediate transaction: no other writer, in this process or another one on
    // the same file, comes between them, so no change is lost and none is applied twice.
    bool refused = false;
    auto fail = [&]() -> std::optional<int64_t> {
        // Taken before the rollback, which would replace it.
        if (!refused && error) *error = sqlite3_errmsg(_db);
        rollback();
        return std::nullopt;
    };
    if (!exec("BEGIN IMMEDIATE")) return fail();
    int64_t score = 0;
    {
        Statement st(_db, "SELECT score FROM accounts WHERE user_id = ?1");
        if (!st) return fail();
        st.bind(1, static_cast<int64_t>(userId));
        const int rc = st.step();
        // SQLITE_DONE without a row means there is no such user: a refusal, not a database
        // failure.
        refused = rc == SQLITE_DONE;
        if (rc != SQLITE_ROW) return fail();
        score = sqlite3_column_int64(st.get(), 0);
    }
    // Computed here, not in SQL: SQLite turns an integer sum that overflows into a real number.
    int64_t next = 0;
    if (__builtin_add_overflow(score, delta, &next) || next < 0) {
        refused = true;
        return fail();
    }
    {
        Statement st(_db, "UPDATE accounts SET score = ?1 WHERE user_id = ?2");
        if (!st) return fail();
        st.bind(1, next);
        st.bind(2, static_cast<int64_t>(userId));
        if (st.step() != SQLITE_DONE || sqlite3_changes(_db) != 1) return fail();
    }
    // Ledger row and experience belong to the same transaction, so a failure in either also takes
    // back the new score.
    if (!appendLedger(_db, userId, Purse::kCoins, delta, kind, reference)) return fail();
    if (experience > 0 && !addExperienceLocked(userId, experience)) return fail();
    if (!exec("COMMIT")) return fail();
    return next;
}

// Adds to the balance and returns the new one. Bot accounts are excluded by the condition in the
// UPDATE and end up as nullopt, like unknown users.
std::optional<double> AccountStore::grantBeans(uint32_t userId, double beans) {
    // Written as a negation so that NaN, for which each comparison is false, is refused along with
    // zero and negative amounts. The upper bound also stops infinity.
    if (!(beans > 0) || beans > 1e12) return std::nullopt;
    std::optional<double> after;
    const bool ok = inTransaction([&] {
        {
            // Here the sum can be left to SQL, unlike in changeScore: beans are a REAL column, so
            // no integer can overflow into a real number.
            Statement st(_db, "UPDATE accounts SET beans = beans + ?1 WHERE user_id = ?2 AND kind <> ?3");
            if (!st) return false;
            st.bind(1, beans);
            st.bind(2, static_cast<int64_t>(userId));
            st.bind(3, static_cast<int64_t>(AccountRecord::kBot));
            if (st.step() != SQLITE_DONE || sqlite3_changes(_db) != 1) return false;
        }
        Statement read(_db, "SELECT beans FROM accounts WHERE user_id = ?1");
        if (!read) return false;
        read.bind(1, static_cast<int64_t>(userId));
        if (read.step() != SQLITE_ROW) return false;
        after = sqlite3_column_double(read.get(), 0);
        return appendLedgerBeans(_db, userId, beans, LedgerKind::kAdjust, "granted");
    });
    // after is set before the ledger row and the commit, so it may hold a balance that was rolled
    // back; only ok decides.
    return ok ? after : std::nullopt;
}

// Can be called at each start: a bot that exists is returned as stored, and face, gender and start
// score apply only to a new one. If the nickname belongs to an account of another kind, the result
// is nullopt.
std::optional<AccountRecord> AccountStore::ensureBot(const std::string& nickname, uint16_t faceId,
                                                     uint8_t gender, int64_t startScore) {
    // findOne locks the mutex itself, so it has to finish before the lock below. Should the name
    // be taken in between, insertLocked refuses it.
    auto existing = findOne("nickname = ?1", [&](Statement& st) { st.bind(1, nickname); });
    if (existing) {
        if (existing->kind == AccountRecord::kBot) return existing;
        return std::nullopt;
    }
    AccountRecord r;
    r.kind = AccountRecord::kBot;
    r.nickname = nickname;
    r.faceId = faceId;
    r.gender = gender;
    r.score = startScore;
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db || createLocked(r, {}, {}) != Result::kOk) return std::nullopt;
    return r;
}

// Stores the pixels under a new ID, drops the earlier faces and points the account at the new one,
// all in one transaction, so the account never names a face that is not stored.
std::optional<uint16_t> AccountStore::saveCustomFace(uint32_t userId, const std::vector<uint8_t>& pixels) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return std::nullopt;
    if (!exec("BEGIN IMMEDIATE")) return std::nullopt;
    auto fail = [&]() -> std::optional<uint16_t> {
        rollback();
        return std::nullopt;
    };
    int64_t next = 0;
    {
        // The next ID follows from the current one and wraps past zero: 0 gives 1, 65534 gives
        // 65535, and 65535 gives 1 again.
        Statement st(_db, "SELECT custom_face_id FROM accounts WHERE user_id = ?1");
        if (!st) return fail();
        st.bind(1, static_cast<int64_t>(userId));
        if (st.step() != SQLITE_ROW) return fail();
        // Custom face IDs run 1..65535; 0 means "no custom face".
        next = sqlite3_column_int64(st.get(), 0) % 65535 + 1;
    }
    {
        Statement st(_db,
                     "INSERT OR REPLACE INTO custom_faces (user_id, custom_id, pixels) VALUES (?1, ?2, ?3)");
        if (!st) return fail();
        st.bind(1, static_cast<int64_t>(userId));
        st.bind(2, next);
        st.bindBlob(3, pixels);
        if (st.step() != SQLITE_DONE) return fail();
    }
    {
        // Only the current face is ever asked for: the earlier ones would only fill the disk.
        Statement st(_db, "DELETE FROM custom_faces WHERE user_id = ?1 AND custom_id <> ?2");
        if (!st) return fail();
        st.bind(1, static_cast<int64_t>(userId));
        st.bind(2, next);
        if (st.step() != SQLITE_DONE) return fail();
    }
    {
        Statement st(_db, "UPDATE accounts SET custom_face_id = ?1 WHERE user_id = ?2");
        if (!st) return fail();
        st.bind(1, next);
        st.bind(2, static_cast<int64_t>(userId));
        if (st.step() != SQLITE_DONE) return fail();
    }
    if (!exec("COMMIT")) return fail();
    // At most 65535 by the computation above, so the cast loses nothing.
    return static_cast<uint16_t>(next);
}

bool AccountStore::addExperience(uint32_t userId, uint32_t amount) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return false;
    return addExperienceLocked(userId, amount);
}

// The caller holds the mutex; changeScore calls it inside its own transaction, addExperience as a
// single statement that commits by itself.
bool AccountStore::addExperienceLocked(uint32_t userId, uint32_t amount) {
    // Selecting from accounts makes an unknown user insert no row, which the change count reports
    // as false. The sum stops at the 32-bit maximum: 4294967290 plus 10 stays at 4294967295, which
    // still fits LevelState.
    Statement st(_db, "INSERT INTO levels (user_id, experience) SELECT user_id, min(?2, 4294967295) FROM "
                      "accounts WHERE user_id = ?1 ON CONFLICT (user_id) DO UPDATE SET experience = "
                      "min(experience + ?2, 4294967295)");
    if (!st) return false;
    st.bind(1, static_cast<int64_t>(userId));
    st.bind(2, static_cast<int64_t>(amount));
    return st.step() == SQLITE_DONE && sqlite3_changes(_db) == 1;
}

// Compares the level that the experience has reached with the one already paid, and pays the
// difference as coins. Reward, ledger row and new level are committed together, so a repeated call
// finds the level stored and pays nothing more.
std::optional<LevelState> AccountStore::settleLevel(uint32_t userId) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return std::nullopt;
    if (!exec("BEGIN IMMEDIATE")) return std::nullopt;
    auto fail = [&]() -> std::optional<LevelState> {
        rollback();
        return std::nullopt;
    };
    LevelState out;
    {
        // A user who has gained no experience yet has no row in levels; the LEFT JOIN still finds
        // the account and coalesce reads both values as 0.
        Statement st(_db, "SELECT a.score, a.ingots, coalesce(l.experience, 0), coalesce(l.level, 0) FROM "
                          "accounts a LEFT JOIN levels l ON l.user_id = a.user_id WHERE a.user_id = ?1");
        if (!st) return fail();
        st.bind(1, static_cast<int64_t>(userId));
        if (st.step() != SQLITE_ROW) return fail();
        out.score = sqlite3_column_int64(st.get(), 0);
        out.ingots = sqlite3_column_int64(st.get(), 1);
        const int64_t experience = sqlite3_column_int64(st.get(), 2);
        // Clamped before the cast: a stored value out of range would otherwise wrap, so that -1
        // would turn into the highest experience.
        out.experience = static_cast<uint32_t>(experience < 0            ? 0
                                               : experience > UINT32_MAX ? UINT32_MAX
                                                                         : experience);
        const int64_t stored = sqlite3_column_int64(st.get(), 3);
        out.levelBefore = static_cast<uint16_t>(stored < 0              ? 0
                                                : stored > levels::kTop ? levels::kTop
                                                                        : stored);
    }
    out.level = levels::levelOf(out.experience);
    if (out.level <= out.levelBefore) {
        // Never down: a level once paid stays.
        out.level = out.levelBefore;
        // Nothing was written; the commit only ends the transaction and frees the write lock.
        if (!exec("COMMIT")) return fail();
        return out;
    }
    // Several levels gained since the last call are settled at once. With level 2 stored and level
    // 4 reached, one sum covers the step from 2 to 4, and the ledger gets a single row named
    // "level 4".
    out.rewarded = levels::rewardsBetween(out.levelBefore, out.level);
    {
        // The condition on score keeps the sum within 64 bits. A score too high for the reward
        // matches no row, so the call fails and the level stays unpaid.
        Statement st(_db, "UPDATE accounts SET score = score + ?1 WHERE user_id = ?2 AND score <= ?3");
        if (!st) return fail();
        st.bind(1, out.rewarded);
        st.bind(2, static_cast<int64_t>(userId));
        st.bind(3, INT64_MAX - out.rewarded);
        if (st.step() != SQLITE_DONE || sqlite3_changes(_db) != 1) return fail();
    }
    if (!appendLedger(_db, userId, Purse::kCoins, out.rewarded, LedgerKind::kLevel,
                      "level " + std::to_string(out.level)))
        return fail();
    {
        // An existing row keeps its experience and gets only the new level; the experience bound
        // here is used when there is no row yet.
        Statement st(_db, "INSERT INTO levels (user_id, experience, level) VALUES (?1, ?2, ?3) ON CONFLICT "
                          "(user_id) DO UPDATE SET level = ?3");
        if (!st) return fail();
        st.bind(1, static_cast<int64_t>(userId));
        st.bind(2, static_cast<int64_t>(out.experience));
        st.bind(3, static_cast<int64_t>(out.level));
        if (st.step() != SQLITE_DONE) return fail();
    }
    if (!exec("COMMIT")) return fail();
    // score was read before the reward was added. The transaction kept other writers out, so this
    // sum is what the database now holds.
    out.score += out.rewarded;
    return out;
}

// Finds only the face saved last, since saveCustomFace deletes the earlier ones; an older ID gives
// nullopt, and so does 0, which is never assigned.
std::optional<std::vector<uint8_t>> AccountStore::loadCustomFace(uint32_t userId, uint16_t customId) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return std::nullopt;
    Statement st(_db, "SELECT pixels FROM custom_faces WHERE user_id = ?1 AND custom_id = ?2");
    if (!st) return std::nullopt;
    st.bind(1, static_cast<int64_t>(userId));
    st.bind(2, static_cast<int64_t>(customId));
    if (st.step() != SQLITE_ROW) return std::nullopt;
    // The memory belongs to the statement and is gone once that is finalized, hence the copy into
    // a vector. A blob of length zero comes as a null pointer with n = 0 and gives an empty
    // vector.
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st.get(), 0));
    const int n = sqlite3_column_bytes(st.get(), 0);
    return std::vector<uint8_t>(p, p + n);
}

// Oldest first, by the growing ID. An empty list can mean no notices, a closed store or a failed
// query; an error while reading ends the list early.
std::vector<std::string> AccountStore::notices() {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    if (!_db) return out;
    Statement st(_db, "SELECT message FROM notices ORDER BY id");
    if (!st) return out;
    while (st.step() == SQLITE_ROW)
        out.push_back(columnText(st.get(), 0));
    return out;
}

// The text is stored as given, with no check for an empty or repeated notice. A single INSERT is
// its own transaction, so no BEGIN is needed.
bool AccountStore::addNotice(const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_db) return false;
    Statement st(_db, "INSERT INTO notices (message) VALUES (?1)");
    if (!st) return false;
    st.bind(1, text);
    return st.step() == SQLITE_DONE;
}

} // namespace server
