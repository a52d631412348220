/*
 * Turns each bank request into a call on the account store and the store's result into an answer
 * with its message and, for moves and queries, both balances. Withdrawals and transfers check the
 * bank password before any coins move, either in one call or split into refusePassword and the
 * checked variants. A transfer names its receiver by nickname, which findReceiver supplies from a
 * typed ID. Nothing is kept between calls but the store reference and the fee.
 */
#include "server/accounts/BankDesk.h"

#include <cinttypes>
#include <cstdio>

#include "server/accounts/PasswordHash.h"

namespace server {
namespace {

// Takes the balances from the store's own result, so the player sees what the operation left and
// no second read is needed.
BankAnswer balances(BankAnswer::Kind kind, const BankResult& r, const std::string& text) {
    BankAnswer a;
    a.kind = kind;
    a.score = r.score;
    a.insure = r.insure;
    a.text = text;
    return a;
}

} // namespace

// One text for each refusal. kFailed and a value without a case fall out of the switch to the
// general message at the end, so the player always gets some text for a refusal.
const char* BankDesk::refusalText(BankResult::Refusal refusal) {
    switch (refusal) {
    case BankResult::kNone:
        return "";
    case BankResult::kNoAccount:
        return "用户不存在";
    case BankResult::kNoBank:
        return "游客禁止操作银行，请注册帐号";
    case BankResult::kNotEnabled:
        return "请先设置银行密码";
    case BankResult::kAlreadySet:
        return "银行密码已设置，无需重复设置";
    case BankResult::kBadAmount:
        return "金额必须大于0，请重新输入";
    case BankResult::kShortCoins:
        return "存款不能大于你的金币值";
    case BankResult::kShortBank:
        return "银行金币不足，请重新输入";
    case BankResult::kOverflow:
        return "金额超出上限，请重新输入";
    case BankResult::kNoReceiver:
        return "赠送的玩家不存在，请重新输入";
    case BankResult::kVisitorReceiver:
        return "游客帐号不能接收赠送，请重新输入";
    case BankResult::kSelf:
        return "不能赠送给自己";
    case BankResult::kFailed:
        break;
    }
    return "银行操作失败，请稍后再试";
}

BankAnswer BankDesk::enable(uint32_t userId, const std::string& bankDigest, const Proceed& proceed) {
    // Comes before the store is asked, so text that is no digest is never set as a password.
    if (!isDigestText(bankDigest)) return BankAnswer::enableRefused("银行密码格式错误");
    const BankResult r = _store.setBankPassword(userId, bankDigest, proceed);
    if (!r) return BankAnswer::enableRefused(refusalText(r.refusal));
    BankAnswer a;
    a.kind = BankAnswer::kEnableResult;
    a.enabled = true;
    a.text = "银行密码设置成功";
    return a;
}

BankAnswer BankDesk::query(uint32_t userId) {
    const BankResult r = _store.bankBalances(userId);
    if (!r) return BankAnswer::failure(refusalText(r.refusal));
    BankAnswer a = balances(BankAnswer::kInfo, r, "");
    // Only this answer carries the fee rate; after a withdrawal the text names the fee actually
    // taken.
    a.feePerMille = _fee;
    return a;
}

// Needs no bank password, unlike take and transfer.
BankAnswer BankDesk::save(uint32_t userId, int64_t amount) {
    const BankResult r = _store.bankSave(userId, amount);
    if (!r) return BankAnswer::failure(refusalText(r.refusal));
    return balances(BankAnswer::kSuccess, r, "存款成功");
}

// An empty result means the password matched. Any other case gets the one message, with no reason
// given.
std::optional<BankAnswer> BankDesk::refusePassword(uint32_t userId, const std::string& bankDigest) {
    if (_store.checkBankPassword(userId, bankDigest)) return std::nullopt;
    return BankAnswer::failure(kWrongBankPassword);
}

BankAnswer BankDesk::take(uint32_t userId, int64_t amount, const std::string& bankDigest) {
    if (auto refused = refusePassword(userId, bankDigest)) return *refused;
    return takeChecked(userId, amount);
}

// Does not check the password: the caller must have had an empty answer from refusePassword for
// this user first.
BankAnswer BankDesk::takeChecked(uint32_t userId, int64_t amount) {
    const BankResult r = _store.bankTake(userId, amount, _fee);
    if (!r) return BankAnswer::failure(refusalText(r.refusal));
    // The text is at most 56 bytes in UTF-8, 36 for the words and 20 for the longest 64-bit
    // number, so it is never cut in the middle of a character.
    char text[96];
    std::snprintf(text, sizeof text, "取款成功，扣除手续费%" PRId64 "金币", r.fee);
    return balances(BankAnswer::kSuccess, r, text);
}

BankAnswer BankDesk::transfer(uint32_t userId, int64_t amount, const std::string& bankDigest,
                              const std::string& receiverNickname) {
    if (auto refused = refusePassword(userId, bankDigest)) return *refused;
    return transferChecked(userId, amount, receiverNickname);
}

// As with takeChecked, the password must have matched before. Unlike a withdrawal, no fee is
// handed to the store.
BankAnswer BankDesk::transferChecked(uint32_t userId, int64_t amount, const std::string& receiverNickname) {
    const BankResult r = _store.bankTransfer(userId, receiverNickname, amount);
    if (!r) return BankAnswer::failure(refusalText(r.refusal));
    return balances(BankAnswer::kSuccess, r, "赠送成功");
}

BankAnswer BankDesk::findReceiver(const std::string& gameIdText) {
    // Digits only, and no more than a user ID can hold.
    uint64_t id = 0;
    // Ten digits are enough for the largest 32-bit ID, 4294967295, and far too few to overflow the
    // 64-bit sum.
    bool ok = !gameIdText.empty() && gameIdText.size() <= 10;
    // The comma expression adds a digit only while all characters so far were digits; at the "a"
    // of "12a" ok turns false and stays so.
    for (char c : gameIdText)
        ok = ok && c >= '0' && c <= '9' && ((id = id * 10 + static_cast<uint64_t>(c - '0')), true);
    std::optional<AccountRecord> receiver;
    // Zero and ten-digit numbers above the 32-bit range, such as 4294967296, are not looked up and
    // end as an unknown player. Leading zeros do no harm: "0012" is 12.
    if (ok && id > 0 && id <= UINT32_MAX) receiver = _store.findById(static_cast<uint32_t>(id));
    if (receiver && receiver->kind == AccountRecord::kVisitor)
        return BankAnswer::failure(refusalText(BankResult::kVisitorReceiver));
    // Kinds other than these two, bots among them, are answered as if the player did not exist.
    if (!receiver || (receiver->kind != AccountRecord::kAccount && receiver->kind != AccountRecord::kMethod))
        return BankAnswer::failure(refusalText(BankResult::kNoReceiver));
    BankAnswer a;
    a.kind = BankAnswer::kUserInfo;
    a.userId = receiver->userId;
    // The nickname to show the sender, and the one transfer expects as its receiver.
    a.text = receiver->nickname;
    return a;
}

} // namespace server
