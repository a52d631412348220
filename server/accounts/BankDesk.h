// The bank's rules, shared by the login service (main 3, from the room list) and the game services
// (main 5, inside a room): what each request does to the store and what the player is told. Each
// service checks who is asking its own way before it calls here (the login service the credential the
// request carries, a room the connection's logged-in user), and writes the answer with its own records.
//
// Every refusal carries a message the client shows as it comes. A withdrawal or a transfer with a
// wrong bank password is refused with one message, in about one time, whether the account exists, has
// a bank password, or has another one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/accounts/AccountStore.h"

namespace server {

struct BankAnswer {
    enum Kind { kInfo, kSuccess, kFailure, kUserInfo, kEnableResult };
    Kind kind = kFailure;
    int64_t score = 0;        // kInfo, kSuccess
    int64_t insure = 0;       // kInfo, kSuccess
    uint16_t feePerMille = 0; // kInfo
    uint32_t userId = 0;      // kUserInfo: the receiver
    bool enabled = false;     // kEnableResult
    std::string text;         // the message, or kUserInfo's nickname

    static BankAnswer failure(const std::string& message) {
        BankAnswer a;
        a.text = message;
        return a;
    }
    static BankAnswer enableRefused(const std::string& message) {
        BankAnswer a;
        a.kind = kEnableResult;
        a.text = message;
        return a;
    }
};

class BankDesk {
public:
    static constexpr const char* kBadRequest = "请求数据错误";
    static constexpr const char* kWrongLogin = "帐号或密码错误";
    static constexpr const char* kWrongBankPassword = "银行密码错误，请重新输入";

    BankDesk(AccountStore& store, uint16_t feePerMille) : _store(store), _fee(feePerMille) {}

    // The caller has checked the user's login. Answers kEnableResult, refusals included.
    BankAnswer enable(uint32_t userId, const std::string& bankDigest, const Proceed& proceed = {});
    BankAnswer query(uint32_t userId);
    BankAnswer save(uint32_t userId, int64_t amount);
    // Check the bank password first.
    BankAnswer take(uint32_t userId, int64_t amount, const std::string& bankDigest);
    BankAnswer transfer(uint32_t userId, int64_t amount, const std::string& bankDigest,
                        const std::string& receiverNickname);
    // The same in two steps, for a caller that keeps the slow check away from its own lock: the
    // password, answered as take and transfer answer a wrong one; then the move, once it matched.
    std::optional<BankAnswer> refusePassword(uint32_t userId, const std::string& bankDigest);
    BankAnswer takeChecked(uint32_t userId, int64_t amount);
    BankAnswer transferChecked(uint32_t userId, int64_t amount, const std::string& receiverNickname);
    // The player of this game ID (as typed: decimal digits), named for a transfer.
    BankAnswer findReceiver(const std::string& gameIdText);

    // What the player is told when the store refused.
    static const char* refusalText(BankResult::Refusal refusal);

private:
    AccountStore& _store;
    const uint16_t _fee;
};

} // namespace server
