/*
 * Answers a user's requests to change his nickname and gender, his login password or his bank
 * password. Each request is parsed from the raw payload, checked for form, proved by a digest it
 * carries, and ends in one success or failure packet with a text for the user. The two password
 * changes share one template and differ in record table, reply texts and store call. Where the
 * caller's Proceed says to stop, the answer is an empty list and no packet goes out.
 */
#include <cstdint>
#include <string>

#include "base/Log.h"
#include "protocol/PersonDataRecords.h"
#include "protocol/WireText.h"
#include "server/login/LoginService.h"

namespace server {

using namespace loginmsg;

namespace {

// A sub other than the success one goes out as a failure, with 0 as the reply's number either way.
std::vector<OutPacket> operate(uint16_t sub, const std::string& message) {
    return {outPacket(sub == SUB_GP_OPERATE_SUCCESS ? kOperateSuccess : kOperateFailure,
                      OperateReply{0, message})};
}
std::vector<OutPacket> refused(const std::string& message) {
    return operate(SUB_GP_OPERATE_FAILURE, message);
}
std::vector<OutPacket> done(const std::string& message) {
    return operate(SUB_GP_OPERATE_SUCCESS, message);
}

} // namespace

// Returns the text to show for an unacceptable nickname, or an empty string for a good one. The
// minimum counts whole characters and the maximum counts UTF-16 units, so U+1F600 adds one to the
// first and two to the second.
std::string nicknameFault(const std::string& nickname) {
    const auto* p = reinterpret_cast<const uint8_t*>(nickname.data());
    size_t characters = 0;
    size_t units = 0;
    for (size_t i = 0; i < nickname.size();) {
        uint32_t cp = 0;
        // A decode length of 0 must end the loop here, since i would otherwise never advance. A
        // replacement character in the result is refused as unreadable too.
        const size_t n = wire::decodeUtf8(p + i, nickname.size() - i, cp, wire::Utf8Form::Standard);
        if (n == 0 || cp == wire::kReplacement) return "昵称中含有无法识别的字符";
        if (cp == ' ') return "昵称中请不要输入空格字符,请重新输入";
        if (cp < 0x20 || cp == 0x7F) return "昵称中含有无法识别的字符";
        ++characters;
        units += cp > 0xFFFF ? 2 : 1;
        i += n;
    }
    if (characters < static_cast<size_t>(personmsg::kNicknameMin) ||
        units > static_cast<size_t>(personmsg::kNicknameMax))
        return "请输入6～32位字符";
    return {};
}

// The order matters: a visitor is turned away before his password is looked at, and the nickname
// rules and the store are reached only after the digest has proved the user. An unknown user ID
// runs checkNoPassword and shares the wrong password's text.
std::vector<OutPacket> LoginService::alterIndividual(const uint8_t* p, size_t n, const Proceed& proceed) {
    wire::Drop drop;
    const auto req = personmsg::readAlterIndividual(p, n, drop);
    if (!req || req->textKind != personmsg::kTextNickname) return refused("请求数据错误");
    const auto account = _store.findById(req->userId);
    if (account && account->kind == AccountRecord::kVisitor) return refused("游客登录无法修改个人资料");
    if (!(account ? passwordMatches(*account, req->passwordDigest)
                  : _store.checkNoPassword(req->passwordDigest)))
        return refused("帐号或密码错误，资料未修改");
    // Asked after the password check and before the store is changed, so a request that is no
    // longer wanted leaves the account as it was.
    if (!proceeds(proceed)) return {};
    if (const std::string fault = nicknameFault(req->nickname); !fault.empty()) return refused(fault);
    // Any nonzero gender is stored as 1.
    switch (_store.changeIndividual(req->userId, req->nickname, req->gender ? 1 : 0)) {
    case AccountStore::Change::kOk:
        return done("个人资料修改成功");
    case AccountStore::Change::kNicknameTaken:
        return refused("该昵称已被使用，请换一个昵称");
    default:
        eng::log(eng::Warn, "login", "personal data of user %u not changed", req->userId);
        return refused("资料修改失败，请稍后再试");
    }
}

namespace {

// What a password change answers, by the store's outcome.
struct PassTexts {
    const char* what; // for the log
    const char* done;
    const char* noPassword;
    const char* wrong; // also for an unknown user: nothing tells which user IDs exist
};
constexpr PassTexts kLoginPassTexts{"login", "登录密码修改成功", "使用第三方登录无法修改登录密码",
                                    "原密码输入有误，请重新输入"};
constexpr PassTexts kBankPassTexts{"bank", "银行密码修改成功", "请先开通银行并设置银行密码",
                                   "原银行密码输入有误，请重新输入"};

// `change` gets the user ID, both digests and a question it has to ask before it writes. Only the
// new digest is checked for form here; the old one goes to the store as it came.
template <class Table, class Change>
std::vector<OutPacket> alterPass(const Table& table, const PassTexts& texts, const uint8_t* p, size_t n,
                                 const Proceed& proceed, Change&& change) {
    wire::Drop drop;
    const auto req = wire::read(table, p, n, drop);
    if (!req) return refused("请求数据错误");
    if (!isDigestText(req->newDigest)) return refused("密码格式错误");
    bool gone = false;
    // The single = is intended: it notes in `gone` that the caller wants to stop and returns the
    // opposite as the answer. When proceeds gives false, gone becomes true and the store is told
    // false. The lambda refers to locals, so it must not be kept after `change` returns.
    const Proceed asked = [&] { return !(gone = !proceeds(proceed)); };
    const AccountStore::Change outcome = change(req->userId, req->oldDigest, req->newDigest, asked);
    // Tested before the outcome, because a change stopped by the caller gets no reply whatever the
    // store returned.
    if (gone) return {};
    switch (outcome) {
    case AccountStore::Change::kOk:
        return done(texts.done);
    case AccountStore::Change::kNoPassword:
        return refused(texts.noPassword);
    case AccountStore::Change::kUnknownUser:
    case AccountStore::Change::kWrongPassword:
        return refused(texts.wrong);
    default:
        eng::log(eng::Warn, "login", "%s password of user %u not changed", texts.what, req->userId);
        return refused("密码修改失败，请稍后再试");
    }
}

} // namespace

std::vector<OutPacket> LoginService::alterLoginPass(const uint8_t* p, size_t n, const Proceed& proceed) {
    return alterPass(
        personmsg::kAlterLoginPassRequest, kLoginPassTexts, p, n, proceed,
        [this](uint32_t user, const std::string& old, const std::string& next, const Proceed& asked) {
            return _store.changeLoginPassword(user, old, next, asked);
        });
}

std::vector<OutPacket> LoginService::alterBankPass(const uint8_t* p, size_t n, const Proceed& proceed) {
    return alterPass(
        personmsg::kAlterBankPassRequest, kBankPassTexts, p, n, proceed,
        [this](uint32_t user, const std::string& old, const std::string& next, const Proceed& asked) {
            return _store.changeBankPassword(user, old, next, asked);
        });
}

} // namespace server
