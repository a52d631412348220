// The bank inside a room (main 5). The connection's room login has proven who the player is, so every
// request acts on the connection's own user: the user ID an enable request names must be his, and the
// other requests name nobody. The rules and the texts are the login service's (BankDesk).
//
// The bank password's checks are slow on purpose. A request that checks or sets it is read under the
// room's lock, checked by the room's bank clerk without it, and answered under it again once the
// connection is found still there and still the user's own: a player who left or logged in anew
// meanwhile moves no coins. The requests of that connection that follow it while it waits go to the
// clerk as well, so that they are answered in the order they came.
#include <functional>
#include <map>

#include "protocol/BankRecords.h"
#include "server/game/GameRoom.h"
#include "server/accounts/BankDesk.h"
#include "server/accounts/PasswordHash.h"

namespace server {

using namespace bankmsg;

namespace {

// Bank requests of one connection the clerk holds at most; more are refused at once.
constexpr int kMaxBankPending = 8;

bool checksPassword(uint16_t sub) {
    return sub == SUB_GR_ENABLE_INSURE_REQUEST || sub == SUB_GR_TAKE_SCORE_REQUEST ||
           sub == SUB_GR_TRANSFER_SCORE_REQUEST;
}

// The room's guard as the bank password's checks see it: one count per stored password.
class BankGate : public PasswordGate {
public:
    BankGate(GuessGuard& guard, const GameClock& clock) : _guard(guard), _clock(clock) {}
    bool admits(const std::string& stored) override { return _guard.admits(stored, _clock.now()); }
    void failed(const std::string& stored) override {
        _madeWait = _guard.failed(stored, _clock.now()) || _madeWait;
    }
    bool madeWait() const { return _madeWait; }

private:
    GuessGuard& _guard;
    const GameClock& _clock;
    bool _madeWait = false;
};

// Registers under the sub command `table` names the reader of that request: the payload read through
// the table, its record handed to `fill`; false when it cannot be read.
template <class Readers, class R, class Fill>
void readWith(Readers& readers, const wire::Command<R, wire::Way::Request>& table, Fill fill) {
    readers[table.sub()] = [&table, fill](auto& room, const auto& u, auto& call, const uint8_t* p, size_t n,
                                          wire::Drop& drop) {
        const auto req = wire::read(table, p, n, drop);
        if (!req) return false;
        fill(room, u, call, *req);
        return true;
    };
}

} // namespace

struct GameRoom::BankCall {
    uint16_t sub = 0;
    ConnId conn = 0;
    uint32_t userId = 0;
    int64_t amount = 0;
    std::string digest;
    std::string text; // the receiver's nickname, or the game ID typed
    bool passwordChecked = false;
    bool passwordWrong = false;
    bool triesWait = false;           // the wrong one made the account's next tries wait
    std::optional<BankAnswer> answer; // decided before anything moves: a refusal, or the enable's result

    void refuse(const std::string& message) {
        answer = sub == SUB_GR_ENABLE_INSURE_REQUEST ? BankAnswer::enableRefused(message)
                                                     : BankAnswer::failure(message);
    }
};

void GameRoom::setBankCheckHook(std::function<void()> hook) {
    Lock lock(_mutex);
    _bankCheckHook = std::move(hook);
}

bool GameRoom::bankRequest(User& u, uint16_t sub, const uint8_t* p, size_t n) {
    BankCall call;
    call.sub = sub;
    call.conn = u.conn;
    call.userId = u.userId;
    // Each request read through its own table, whose record fills the call.
    using Reader =
        std::function<bool(GameRoom&, const User&, BankCall&, const uint8_t*, size_t, wire::Drop&)>;
    static const std::map<uint16_t, Reader> readers = [] {
        std::map<uint16_t, Reader> r;
        readWith(r, kInsureEnableGR,
                 [](GameRoom& room, const User& u, BankCall& call, const InsureEnableRequest& req) {
                     if (req.userId != u.userId) {
                         room.log(eng::Warn, "user " + std::to_string(u.userId) +
                                                 ": bank password for user " + std::to_string(req.userId));
                         call.refuse(BankDesk::kWrongLogin);
                     } else if (!room.sameMachine(u, req.machineId, "bank password")) {
                         call.refuse(BankDesk::kWrongLogin);
                     } else {
                         call.digest = req.bankDigest;
                     }
                 });
        readWith(r, kInsureQueryGR, [](GameRoom&, const User&, BankCall&, const InsureQueryRequest&) {});
        readWith(r, kInsureSaveGR, [](GameRoom&, const User&, BankCall& call, const InsureSaveRequest& req) {
            call.amount = req.amount;
        });
        readWith(r, kInsureTakeGR, [](GameRoom&, const User&, BankCall& call, const InsureTakeRequest& req) {
            call.amount = req.amount;
            call.digest = req.bankDigest;
        });
        readWith(r, kInsureTransferGR,
                 [](GameRoom&, const User&, BankCall& call, const InsureTransferRequest& req) {
                     call.amount = req.amount;
                     call.digest = req.bankDigest;
                     call.text = req.nickname;
                 });
        readWith(r, kInsureUserQueryGR,
                 [](GameRoom&, const User&, BankCall& call, const InsureUserQueryRequest& req) {
                     call.text = req.receiver;
                 });
        return r;
    }();
    const auto reader = readers.find(sub);
    if (reader == readers.end()) return false;
    wire::Drop drop;
    const bool read = reader->second(*this, u, call, p, n, drop);
    if (!read) {
        malformed(u.conn, drop.line());
        call.refuse(BankDesk::kBadRequest);
    }

    const auto conn = _conns.find(u.conn);
    const bool slow = !call.answer && checksPassword(sub);
    if (conn == _conns.end() || (!slow && conn->second.bankPending == 0)) {
        bankAnswer(u, call);
        return true;
    }
    if (conn->second.bankPending >= kMaxBankPending) {
        log(eng::Warn, "user " + std::to_string(u.userId) + ": " + std::to_string(kMaxBankPending) +
                           " bank requests waiting, refused");
        call.refuse(BankDesk::refusalText(BankResult::kFailed));
        bankAnswer(u, call);
        return true;
    }
    ++conn->second.bankPending;
    _bankClerk.hand(call.conn, [this, call = std::move(call), slow, hook = _bankCheckHook]() mutable {
        if (slow) {
            if (hook) hook();
            bankCheck(call);
        }
        {
            Lock lock(_mutex);
            const auto c = _conns.find(call.conn);
            if (c != _conns.end() && c->second.bankPending > 0) --c->second.bankPending;
            User* again =
                c != _conns.end() && c->second.userId == call.userId ? findUser(call.userId) : nullptr;
            if (call.triesWait) logTriesWait(call.userId, "bank password");
            if (again && again->conn == call.conn) {
                bankAnswer(*again, call);
                if (call.passwordWrong) failedTry(call.conn);
            } else
                log(eng::Info, "user " + std::to_string(call.userId) + ": bank request " +
                                   std::to_string(call.sub) +
                                   " of a connection gone meanwhile, not carried out");
        }
        drain();
    });
    return true;
}

void GameRoom::bankCheck(BankCall& call) {
    BankDesk desk(_store, _settings.bankFeePerMille);
    BankGate gate(_guesses, _clock);
    PasswordScope scope(&gate);
    call.passwordChecked = true;
    if (call.sub == SUB_GR_ENABLE_INSURE_REQUEST)
        // Nothing of the room's goes into it: the account is the connection's, proven by its room login.
        call.answer = desk.enable(call.userId, call.digest);
    else
        call.answer = desk.refusePassword(call.userId, call.digest);
    call.passwordWrong = scope.tally().wrong > 0 && scope.tally().matched == 0;
    call.triesWait = gate.madeWait();
}

void GameRoom::bankAnswer(User& u, BankCall& call) {
    BankDesk desk(_store, _settings.bankFeePerMille);
    if (!call.answer) {
        switch (call.sub) {
        case SUB_GR_ENABLE_INSURE_REQUEST:
            call.answer = desk.enable(u.userId, call.digest);
            break;
        case SUB_GR_QUERY_INSURE_INFO:
            call.answer = desk.query(u.userId);
            break;
        case SUB_GR_SAVE_SCORE_REQUEST:
            call.answer = desk.save(u.userId, call.amount);
            break;
        case SUB_GR_TAKE_SCORE_REQUEST:
            call.answer = call.passwordChecked ? desk.takeChecked(u.userId, call.amount)
                                               : desk.take(u.userId, call.amount, call.digest);
            break;
        case SUB_GR_TRANSFER_SCORE_REQUEST:
            call.answer = call.passwordChecked ? desk.transferChecked(u.userId, call.amount, call.text)
                                               : desk.transfer(u.userId, call.amount, call.digest, call.text);
            break;
        case SUB_GR_QUERY_USER_INFO_REQUEST:
            call.answer = desk.findReceiver(call.text);
            break;
        default:
            call.refuse(BankDesk::kBadRequest);
            break;
        }
    }

    const BankAnswer& answer = *call.answer;
    switch (answer.kind) {
    case BankAnswer::kInfo: {
        RoomInsureInfo info;
        info.block.feePerMille = answer.feePerMille;
        info.block.score = answer.score;
        info.block.insure = answer.insure;
        queue(u.conn, kInsureInfoGR, info);
        break;
    }
    case BankAnswer::kSuccess:
        if (answer.score != u.score) {
            // The others at the table see the coins the player now holds.
            u.score = answer.score;
            reportScore(u);
        }
        queue(u.conn, kInsureSuccessGR, InsureSuccessReply{0, 0, answer.score, answer.insure, answer.text});
        break;
    case BankAnswer::kUserInfo:
        queue(u.conn, kInsureUserInfoGR, InsureUserInfoReply{0, answer.userId, answer.text});
        break;
    case BankAnswer::kEnableResult:
        queue(u.conn, kInsureEnableResultGR,
              InsureEnableReply{0, answer.enabled ? kEnabled : uint8_t{0}, answer.text});
        break;
    case BankAnswer::kFailure:
        queue(u.conn, kInsureFailureGR, InsureFailureReply{0, 1, answer.text});
        break;
    }
}

} // namespace server
