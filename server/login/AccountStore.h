// The reference login server's accounts, custom faces and notices in one SQLite file. The schema is
// created on first open. Every statement is prepared with bound parameters; nothing from a request is
// ever pasted into SQL text. All operations are safe to call from several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace server {

struct AccountRecord {
    enum Kind { kAccount = 0, kMethod = 1, kVisitor = 2 };

    uint32_t userId = 0;
    int kind = kAccount;
    std::string account;      // the login name (account logins), else empty
    std::string passwordMd5;  // the MD5 text the client sends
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
    std::string dynamicPassword;
    std::string bankPasswordMd5; // empty until the player sets a bank password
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

    // Inserts `record` (its userId is assigned); kAccountTaken / kNicknameTaken when the account name
    // or the nickname belongs to someone else.
    Result create(AccountRecord& record);
    // A new visitor account with a generated nickname.
    std::optional<AccountRecord> createVisitor(int64_t startScore);
    bool setDynamicPassword(uint32_t userId, const std::string& text);
    bool setWealth(uint32_t userId, int64_t score, int64_t ingots, int64_t insure, double beans);

    // Stores a custom face and makes it the account's current one; returns the new custom face ID.
    std::optional<uint16_t> saveCustomFace(uint32_t userId, const std::vector<uint8_t>& pixels);
    std::optional<std::vector<uint8_t>> loadCustomFace(uint32_t userId, uint16_t customId);

    std::vector<std::string> notices();
    bool addNotice(const std::string& text);

private:
    class Statement;
    bool exec(const char* sql);
    std::optional<AccountRecord> findOne(const char* where, const std::function<void(Statement&)>& bind);
    bool existsLocked(const char* sql, const std::string& value);
    Result createLocked(AccountRecord& record);

    sqlite3* _db = nullptr;
    std::mutex _mutex;
};

} // namespace server
