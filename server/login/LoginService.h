// The reference login server's logic: one request in, the reply packets out. It knows nothing about
// sockets, so the transport (and the tests) feed it plain packets.
//
// Main 100: account login (sub 2), registration (3), method login (4), visitor login (5); each is
// answered with LogonSuccess (sub 100) followed by the room list (main 101, subs 101 and 200), or with
// LogonFailure (sub 101), or with LogonUpdateNotice (sub 200) when the client's version is too old.
// Main 3, sub 123: the avatar upload, answered with sub 120 (new face IDs) or sub 501 (refused); sub 300:
// the level info, answered with the level record (sub 301), after the upgrade notice (sub 302) when
// levels were reached since the last one, or with sub 501 (refused); sub 327: the score query,
// answered with sub 328; subs 152, 101 and 102: the personal data changes, answered with sub 500 or 501.
// Subs 160 to 163, 165 and 168: the bank (LoginServiceBank.cpp), answered with subs 164, 166, 167, 169
// or 170. Each login binds its user to the machine ID its request carried; the requests that move
// coins or touch personal data are refused, with a wrong password's answer, unless they carry that
// machine ID or (records without one) their own credential (LoginServiceGuard.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/BankRecords.h"
#include "protocol/LoginRecords.h"
#include "protocol/RoomRecords.h"
#include "server/accounts/AccountStore.h"
#include "server/accounts/BeanExchange.h"
#include "server/accounts/PasswordHash.h"
#include "server/accounts/RoomConfig.h"

namespace server {

class BankDesk;

// Why a nickname asked for in a personal data change is refused (the message for the player), or
// empty when it is accepted: 6 to 32 characters that fit the 32 units of the login reply, without
// spaces or control characters.
std::string nicknameFault(const std::string& nickname);

struct LoginServiceConfig {
    // The fixed password of method logins, shared with the client's deployment settings.
    std::string methodLoginPassword;
    // Requests whose version word is below this get the update notice.
    uint16_t minClientVersion = 0x0607;
    int64_t newAccountScore = 10000;
    // Beans of a new account (registered or platform), so that the exchange can be used without a shop.
    double newAccountBeans = 0;
    int64_t visitorScore = 5000;
    // The bank's withdrawal fee, per mille of the amount taken (0..1000).
    uint16_t bankFeePerMille = 10;
    std::vector<RoomConfig> rooms;
    // Rewards: what each day of the check-in track pays, and the relief rule (paid while the coins
    // are below the threshold, at most so many times a day).
    std::vector<int64_t> checkinRewards = {1000, 2000, 3000, 4000, 5000, 6000, 8000};
    int64_t reliefThreshold = 1000;
    int64_t reliefAmount = 2000;
    uint8_t reliefTimesPerDay = 3;
    // How long a login stays live for the requests that must carry its machine ID (as long as its
    // dynamic password lets it into a room).
    int64_t loginLifetimeSeconds = 12 * 3600;
    // Today as a day number of the server's date (days since 1970 in its local time); when empty, the
    // system clock's.
    std::function<int64_t()> today;
};

// Today's day number from the system clock in the server's local time.
int64_t localDayNumber();

struct OutPacket {
    uint16_t main = 0;
    uint16_t sub = 0;
    std::vector<uint8_t> payload;
};

// A reply written through its table, as the command the table names.
template <class R, class V>
OutPacket outPacket(const wire::Command<R, wire::Way::Reply>& table, const V& record) {
    static_assert(std::is_same_v<V, typename R::Type>, "a record is written with its own table");
    return OutPacket{table.main(), table.sub(), wire::write(table, record)};
}
// Bytes written through the table's own writer (a run of its records).
template <class R>
OutPacket outWritten(const wire::Command<R, wire::Way::Reply>& table, std::vector<uint8_t> bytes) {
    return OutPacket{table.main(), table.sub(), std::move(bytes)};
}

class LoginService {
public:
    static constexpr int32_t kFailureGeneric = 1;
    static constexpr int32_t kFailureAccountTaken = 2;
    static constexpr int32_t kFailureBadLogin = 3;
    static constexpr int32_t kFailureNicknameTaken = loginmsg::kFailureNicknameTaken;

    LoginService(AccountStore& store, LoginServiceConfig config);

    // The replies to one request, in the order they are to be sent; empty for requests this service
    // does not answer. A request that checks or sets a password asks `proceed` after that slow work
    // and before it writes anything (see Proceed); the caller then sends its replies only to a
    // connection still there. Safe to call from several threads at once: the service keeps no state
    // of its own beyond the store, which locks itself.
    std::vector<OutPacket> handle(uint16_t main, uint16_t sub, const uint8_t* payload, size_t size,
                                  const Proceed& proceed = {});
    // Whether a request of this main and sub command checks or sets a password, and so takes the
    // time of a slow hash.
    static bool checksPassword(uint16_t main, uint16_t sub);
    // Whether it is the bank's receiver lookup, which proves no user and is limited per connection.
    static bool looksUpReceiver(uint16_t main, uint16_t sub);

    // The room list records as sent (each 176 bytes).
    std::vector<uint8_t> roomListPayload() const;
    const LoginServiceConfig& config() const { return _config; }

private:
    std::vector<OutPacket> accountLogin(const uint8_t* p, size_t n, const Proceed& proceed);
    std::vector<OutPacket> registerAccount(const uint8_t* p, size_t n, const Proceed& proceed);
    std::vector<OutPacket> methodLogin(const uint8_t* p, size_t n);
    std::vector<OutPacket> visitorLogin(const uint8_t* p, size_t n);
    std::vector<OutPacket> customFace(const uint8_t* p, size_t n, const Proceed& proceed);
    std::vector<OutPacket> levelInfo(const uint8_t* p, size_t n, const Proceed& proceed);
    std::vector<OutPacket> scoreQuery(const uint8_t* p, size_t n);
    // Exchange and rewards (LoginServiceRewards.cpp).
    std::vector<OutPacket> exchangeParameter(const uint8_t* p, size_t n);
    std::vector<OutPacket> exchangeBean(const uint8_t* p, size_t n);
    std::vector<OutPacket> checkinQuery(const uint8_t* p, size_t n);
    std::vector<OutPacket> checkinDone(const uint8_t* p, size_t n);
    std::vector<OutPacket> baseEnsureQuery(const uint8_t* p, size_t n);
    std::vector<OutPacket> baseEnsureTake(const uint8_t* p, size_t n);
    int64_t today() const;
    // Whether `digest` is the login password digest of `userId`, in about the same time for no account.
    bool digestMatches(uint32_t userId, const std::string& digest);

    // Personal data (LoginServicePersonData.cpp): nickname and gender (sub 152), login password
    // (sub 101) and bank password (sub 102), each answered with sub 500 or 501.
    std::vector<OutPacket> alterIndividual(const uint8_t* p, size_t n, const Proceed& proceed);
    std::vector<OutPacket> alterLoginPass(const uint8_t* p, size_t n, const Proceed& proceed);
    std::vector<OutPacket> alterBankPass(const uint8_t* p, size_t n, const Proceed& proceed);
    // The bank (LoginServiceBank.cpp): subs 160 to 163, 165 and 168, each read through its table by
    // the route bankRoutes() keeps under the command that table names, then handed to its handler.
    std::vector<OutPacket> bankRequest(uint16_t sub, const uint8_t* p, size_t n, const Proceed& proceed);
    std::vector<OutPacket> bankEnable(BankDesk& desk, const std::optional<bankmsg::InsureEnableRequest>& req,
                                      const Proceed& proceed);
    std::vector<OutPacket> bankQuery(BankDesk& desk, const std::optional<bankmsg::InsureQueryRequest>& req,
                                     const Proceed& proceed);
    std::vector<OutPacket> bankSave(BankDesk& desk, const std::optional<bankmsg::InsureSaveRequest>& req,
                                    const Proceed& proceed);
    std::vector<OutPacket> bankTake(BankDesk& desk, const std::optional<bankmsg::InsureTakeRequest>& req,
                                    const Proceed& proceed);
    std::vector<OutPacket> bankTransfer(BankDesk& desk,
                                        const std::optional<bankmsg::InsureTransferRequest>& req,
                                        const Proceed& proceed);
    std::vector<OutPacket> bankFindReceiver(BankDesk& desk,
                                            const std::optional<bankmsg::InsureUserQueryRequest>& req,
                                            const Proceed& proceed);
    // What a take or a gift answers before any coins move (a refusal, or nothing for a connection
    // gone), or nothing at all when they may move.
    std::optional<std::vector<OutPacket>> bankPayOutRefused(BankDesk& desk, uint32_t userId,
                                                            const std::string& bankDigest,
                                                            const std::string& machineId,
                                                            const Proceed& proceed);
    using BankRoute = std::function<std::vector<OutPacket>(LoginService&, BankDesk&, const uint8_t*, size_t,
                                                           const Proceed&)>;
    static const std::map<uint16_t, BankRoute>& bankRoutes();
    template <class R, class T>
    static void routeBank(std::map<uint16_t, BankRoute>& routes,
                          const wire::Command<R, wire::Way::Request>& table,
                          std::vector<OutPacket> (LoginService::*handler)(BankDesk&, const std::optional<T>&,
                                                                          const Proceed&));

    std::vector<OutPacket> success(AccountRecord& account, const std::string& machineId);
    static std::vector<OutPacket> failure(int32_t code, const std::string& message);
    bool passwordMatches(const AccountRecord& account, const std::string& digest);
    // Who may ask what (LoginServiceGuard.cpp). A request carrying a machine ID is taken only with
    // the machine ID of a live login of its user; one carrying a login digest as well needs both
    // (a platform account's digest is the shared method-login password, which proves nothing).
    bool machineMatches(uint32_t userId, const std::string& machineId);
    bool loginAndMachine(uint32_t userId, const std::string& digest, const std::string& machineId);

    AccountStore& _store;
    LoginServiceConfig _config;
};

} // namespace server
