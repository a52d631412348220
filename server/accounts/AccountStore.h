// The reference login server's accounts, custom faces and notices in one SQLite file. The schema is
// created on first open. Every statement is prepared with bound parameters; nothing from a request is
// ever pasted into SQL text. All operations are safe to call from several threads.
//
// No password the client sends is kept as it came: the password digest is stored as a crypto_pwhash
// string and the dynamic password as its SHA-256 (server/accounts/PasswordHash.h). Rows written by an
// earlier version still hold the clear digest in the same column; they are rehashed at their next
// successful login.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/accounts/PasswordHash.h"

struct sqlite3;

namespace server {

// Asked by an operation that does slow password work first, after that work and before it writes:
// false means the one who asked is gone, and nothing is written (the operation answers as failed).
// Empty: always go on.
using Proceed = std::function<bool()>;
inline bool proceeds(const Proceed& proceed) {
    return !proceed || proceed();
}

struct AccountRecord {
    // kBot: a player of the game service's own, who never logs in.
    enum Kind { kAccount = 0, kMethod = 1, kVisitor = 2, kBot = 3 };

    uint32_t userId = 0;
    int kind = kAccount;
    std::string account; // the login name (account logins), else empty
    // In: the MD5 text the client sent; create() stores only its hash. Empty in records read back.
    std::string passwordMd5;
    // Out: the stored form of the password digest (a crypto_pwhash string, or the clear digest of a
    // row that has not logged in since an earlier version); check it with AccountStore::checkPassword.
    std::string passwordHash;
    int platform = 0;         // method logins: 2 Sina, 6 P360, 7 KQ
    std::string platformUser; // method logins: the platform's user identifier
    std::string nickname;
    uint8_t gender = 0;
    uint16_t faceId = 0;
    uint16_t customFaceId = 0;
    int64_t score = 0; // game coins
    int64_t ingots = 0;
    int64_t insure = 0; // bank balance
    double beans = 0;
    // The clear dynamic password of this login, only ever in memory: the store keeps its SHA-256, so
    // records read back leave it empty (see AccountStore::dynamicPasswordMatches).
    std::string dynamicPassword;
    // In: the bank password's MD5 text, stored hashed like the login password; empty for none.
    std::string bankPasswordMd5;
    bool hasBankPassword = false; // out: whether the player set a bank password
    // In, visitors: the stored form of the machine ID whose visitor this account is; empty for none.
    std::string visitorMachine;
};

// A player's level as the store keeps it, with the wealth after any reward it paid.
struct LevelState {
    uint16_t level = 0;
    uint32_t experience = 0;
    uint16_t levelBefore = 0; // the stored level before this settlement
    int64_t rewarded = 0;     // game coins paid for the levels climbed now
    int64_t score = 0;
    int64_t ingots = 0;
};

// The outcome of a bank operation: the balances after it, or why nothing moved.
struct BankResult {
    enum Refusal {
        kNone,
        kNoAccount,
        kNoBank,     // visitors and bots have no bank
        kNotEnabled, // no bank password set yet
        kAlreadySet, // the bank password is set already
        kBadAmount,  // zero or below
        kShortCoins,
        kShortBank,
        kOverflow, // a balance would leave the 64-bit range
        kNoReceiver,
        kVisitorReceiver, // a visitor has no bank to receive a gift in
        kSelf,
        kFailed, // the store failed; nothing changed
    };
    Refusal refusal = kFailed;
    int64_t score = 0;  // game coins after the operation
    int64_t insure = 0; // bank balance after the operation
    int64_t fee = 0;    // taken by a withdrawal
    uint32_t receiverId = 0;
    explicit operator bool() const { return refusal == kNone; }
};

// What an exchange or a reward did to a player's wealth, or why it did nothing.
struct WealthChange {
    enum class Outcome {
        kOk,
        kUnknownUser, // no such account, or one that may not take part (a bot)
        kNotEnough,   // the beans to exchange are more than the player has
        kOverflow,    // the new balance would leave the 64-bit range
        kDoneToday,   // today's check-in was already made
        kNotBelow,    // relief: the coins are not below the threshold
        kNoneLeft,    // relief: today's times are used up
        kFailed,      // the store failed; nothing changed
    };
    Outcome outcome = Outcome::kFailed;
    int64_t score = 0; // the wealth after the change (or as it stands, when refused after reading it)
    int64_t ingots = 0;
    double beans = 0;
    int64_t paid = 0;   // game coins the change added
    uint16_t count = 0; // check-in: days on the track after it
};

// Why a balance changed, as a row of the ledger names it.
enum class LedgerKind {
    kOpening, // what an account held when the ledger began following it
    kShot,
    kCatch,
    kBox,
    kBank, // coins into the bank, or out of it
    kTransfer,
    kFee,
    kExchange,
    kReward,
    kRelief,
    kLevel,
    kAdjust, // set by hand (an operator, a test)
};
const char* ledgerKindName(LedgerKind kind);

// The outcome of AccountStore::checkLedger.
struct LedgerCheck {
    bool ok = false; // every balance equals its opening figure plus its rows
    int64_t accounts = 0;
    int64_t rows = 0;
    std::vector<std::string> faults; // one line for each balance that disagrees (the first few)
    std::string error;               // the store's own error when the check could not run
};

// The player's place on the check-in track as of a day.
struct CheckinState {
    uint16_t count = 0;     // days checked in on the current track
    bool doneToday = false; // today's check-in is made
};

class AccountStore {
public:
    enum class Result { kOk, kAccountTaken, kNicknameTaken, kFailed };

    AccountStore() = default;
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // Opens (creating when missing) the database file; ":memory:" gives a private in-memory store.
    bool open(const std::string& path);
    bool isOpen() const { return _db != nullptr; }

    std::optional<AccountRecord> findByAccount(const std::string& account);
    std::optional<AccountRecord> findByPlatform(int platform, const std::string& platformUser);
    std::optional<AccountRecord> findById(uint32_t userId);
    bool nicknameTaken(const std::string& nickname);

    // Inserts `record` (its userId and passwordHash are assigned); kAccountTaken / kNicknameTaken when
    // the account name or the nickname belongs to someone else.
    Result create(AccountRecord& record, const Proceed& proceed = {});
    // Whether `digest` is the password digest of `record` (as read from this store). A match against
    // a clear digest left by an earlier version replaces it with its hash.
    bool checkPassword(const AccountRecord& record, const std::string& digest);
    // For a request naming no account: takes about as long as checkPassword, and is always false.
    bool checkNoPassword(const std::string& digest);
    // A new visitor account with a generated nickname.
    std::optional<AccountRecord> createVisitor(int64_t startScore);
    // Keeps only the SHA-256 of `text`, with the time it was issued (now), and binds this login to
    // the machine ID its request carried (kept as its SHA-256 too; empty binds none).
    bool setDynamicPassword(uint32_t userId, const std::string& text, const std::string& machineId = {});
    // Whether `text` is the dynamic password last handed to `userId`.
    bool dynamicPasswordMatches(uint32_t userId, const std::string& text);
    // When `text` was issued to `userId` (seconds since 1970; 0 for a password stored before issue
    // times were kept); nullopt unless it is the dynamic password last handed to that user.
    std::optional<int64_t> dynamicPasswordIssued(uint32_t userId, const std::string& text);
    // Whether `machineId` is the one the user's last login was bound to, and that login is not older
    // than `maxAgeSeconds`. An empty machine ID matches nothing (AccountStoreLogins.cpp).
    bool loginMachineMatches(uint32_t userId, const std::string& machineId, int64_t maxAgeSeconds);
    // The visitor account of this machine ID, created with `startScore` at its first visit; an empty
    // machine ID always gets a new one.
    std::optional<AccountRecord> visitorOfMachine(const std::string& machineId, int64_t startScore);

    // Sets the balances by hand (the ledger records the differences as adjustments).
    bool setWealth(uint32_t userId, int64_t score, int64_t ingots, int64_t insure, double beans);
    // Adds `delta` to the game coins of `userId` in one transaction, with its ledger row, and returns
    // the new balance; nullopt (and nothing changed) for an unknown user, a balance that would go
    // below zero, or one that would leave the 64-bit range. When the store itself failed (a full disk,
    // say), `error` receives its message; for a refusal it is left empty. `experience` is what the
    // change earns towards the player's level, added in the same transaction.
    std::optional<int64_t> changeScore(uint32_t userId, int64_t delta, LedgerKind kind,
                                       const std::string& reference = {}, std::string* error = nullptr,
                                       uint32_t experience = 0);
    // Adds beans by hand (an operator's grant), with its ledger row; the beans after it, or nullopt for
    // an unknown user, a bot, or an amount that is not a positive figure.
    std::optional<double> grantBeans(uint32_t userId, double beans);

    // Every balance against its opening figure plus its ledger rows (AccountStoreLedger.cpp).
    LedgerCheck checkLedger();

    // The bot of this nickname, created with the face, gender and coins given when there is none yet;
    // nullopt when the nickname belongs to a player.
    std::optional<AccountRecord> ensureBot(const std::string& nickname, uint16_t faceId, uint8_t gender,
                                           int64_t startScore);

    // Adds experience (kept to the 32 bits the level record carries); false for an unknown user.
    bool addExperience(uint32_t userId, uint32_t amount);
    // The user's level from the experience: levels reached since the last settlement are stored and
    // their rewards (server/accounts/LevelTable.h) credited, all in one transaction. Nullopt for an
    // unknown user or a failed transaction (which changes nothing).
    std::optional<LevelState> settleLevel(uint32_t userId);

    // Stores a custom face and makes it the account's current one, dropping the earlier ones; returns the
    // new custom face ID.
    std::optional<uint16_t> saveCustomFace(uint32_t userId, const std::vector<uint8_t>& pixels);
    std::optional<std::vector<uint8_t>> loadCustomFace(uint32_t userId, uint16_t customId);

    std::vector<std::string> notices();
    bool addNotice(const std::string& text);

    // The cost of new password hashes; kMinimum only for test suites (see PasswordHashCost).
    void setPasswordHashCost(PasswordHashCost cost) { _hashCost = cost; }

    // The account services' operations, one area per file (AccountStore<Area>.cpp); each changes
    // balances only inside inTransaction.

    // Personal data. The acting user has been authenticated by the caller; password changes check the
    // old digest themselves and replace only the value they checked (a change made meanwhile wins).
    enum class Change { kOk, kUnknownUser, kNicknameTaken, kWrongPassword, kNoPassword, kFailed };
    // Nickname and gender in one transaction; kNicknameTaken when another user has the nickname.
    Change changeIndividual(uint32_t userId, const std::string& nickname, uint8_t gender);
    // The login password (account logins) and the bank password, each stored hashed like at creation;
    // kNoPassword when the account has none of that kind to change.
    Change changeLoginPassword(uint32_t userId, const std::string& oldDigest, const std::string& newDigest,
                               const Proceed& proceed = {});
    Change changeBankPassword(uint32_t userId, const std::string& oldDigest, const std::string& newDigest,
                              const Proceed& proceed = {});
    // --- the bank (AccountStoreBank.cpp): every balance change is one transaction ---
    // Sets the bank password (kept hashed like the login password) of an account or method login that
    // has none yet.
    BankResult setBankPassword(uint32_t userId, const std::string& digest, const Proceed& proceed = {});
    // Whether `digest` is the user's bank password; an unknown user, one without a bank password and a
    // wrong password take about the same time and all answer false.
    bool checkBankPassword(uint32_t userId, const std::string& digest);
    BankResult bankBalances(uint32_t userId);
    // Game coins into the bank.
    BankResult bankSave(uint32_t userId, int64_t amount);
    // Coins out of the bank: the bank gives `amount`, the player gets it less the fee (per mille of the
    // amount, rounded up).
    BankResult bankTake(uint32_t userId, int64_t amount, uint16_t feePerMille);
    // Bank coins to the bank of the player with this nickname.
    BankResult bankTransfer(uint32_t userId, const std::string& receiverNickname, int64_t amount);
    // The fee of a withdrawal of `amount` (> 0) at `feePerMille` (0..1000): rounded up, never above the
    // amount.
    static int64_t withdrawalFee(int64_t amount, uint16_t feePerMille);

    // Exchange and rewards (AccountStoreRewards.cpp). Days are the server's day numbers (days since
    // 1970 in its local time). The check-in track runs seven days in a row: a day missed, or a
    // finished track, starts it over from its first day.
    // Turns whole beans into coins at `coinsPerBean`; the beans never go below zero.
    WealthChange exchangeBeans(uint32_t userId, double beans, int64_t coinsPerBean);
    std::optional<CheckinState> checkinState(uint32_t userId, int64_t today);
    // Pays the reward of the track's next day, `rewards[count]`.
    WealthChange checkIn(uint32_t userId, int64_t today, const std::vector<int64_t>& rewards);
    // Pays `amount` while the game coins are below `threshold`, at most `timesPerDay` times a day.
    WealthChange takeRelief(uint32_t userId, int64_t today, int64_t threshold, int64_t amount,
                            int timesPerDay);

    // For those files: runs `body` under the store's lock inside one BEGIN IMMEDIATE transaction, committed
    // when it answers true and rolled back otherwise (or when the commit fails). False when nothing was
    // committed. `body` uses db() and Statement and must not call the store's other public operations.
    class Statement;
    bool inTransaction(const std::function<bool()>& body);
    sqlite3* db() const { return _db; }

private:
    bool exec(const char* sql);
    void rollback();
    bool migrate();
    bool migrateRewards(); // AccountStoreRewards.cpp
    bool migrateLedger();  // AccountStoreLedger.cpp
    bool migrateLogins();  // AccountStoreLogins.cpp
    std::optional<AccountRecord> findOne(const char* where, const std::function<void(Statement&)>& bind);
    bool existsLocked(const char* sql, const std::string& value);
    Result createLocked(AccountRecord& record, const std::string& passwordStored,
                        const std::string& bankStored);
    bool addExperienceLocked(uint32_t userId, uint32_t amount);
    std::optional<AccountRecord> createVisitorOf(const std::string& machineStored, int64_t startScore);
    Result insertLocked(AccountRecord& record, const std::string& passwordStored,
                        const std::string& bankStored);
    Change changePassword(uint32_t userId, bool bank, const std::string& oldDigest,
                          const std::string& newDigest, const Proceed& proceed);

    sqlite3* _db = nullptr;
    std::mutex _mutex;
    std::atomic<PasswordHashCost> _hashCost{PasswordHashCost::kInteractive};
};

} // namespace server
