// The bank inside a room (main 5). The connection's room login has proven who the player is, so every
// request acts on the connection's own user: the user ID an enable request names must be his, and the
// other requests name nobody. The rules and the texts are the login service's (BankDesk). Called under
// the room's lock; the password checks are slow on purpose and hold it while they run.
#include "protocol/BankRecords.h"
#include "server/game/GameRoom.h"
#include "server/login/BankDesk.h"

namespace server {

bool GameRoom::bankRequest(User& u, uint16_t sub, const uint8_t* p, size_t n) {
    using namespace bankmsg;
    BankDesk desk(_store, _settings.bankFeePerMille);
    wire::Drop drop;
    BankAnswer answer = BankAnswer::failure(BankDesk::kBadRequest);
    switch (sub) {
    case SUB_GR_ENABLE_INSURE_REQUEST:
        answer = BankAnswer::enableRefused(BankDesk::kBadRequest);
        if (const auto req = wire::read(kInsureEnableGR, p, n, drop); !req) {
            malformed(u.conn, drop.line());
        } else if (req->userId != u.userId) {
            log(eng::Warn, "user " + std::to_string(u.userId) + ": bank password for user " +
                               std::to_string(req->userId));
            answer = BankAnswer::enableRefused(BankDesk::kWrongLogin);
        } else {
            answer = desk.enable(u.userId, req->bankDigest);
        }
        break;
    case SUB_GR_QUERY_INSURE_INFO:
        if (const auto req = wire::read(kInsureQueryGR, p, n, drop); !req)
            malformed(u.conn, drop.line());
        else
            answer = desk.query(u.userId);
        break;
    case SUB_GR_SAVE_SCORE_REQUEST:
        if (const auto req = wire::read(kInsureSaveGR, p, n, drop); !req)
            malformed(u.conn, drop.line());
        else
            answer = desk.save(u.userId, req->amount);
        break;
    case SUB_GR_TAKE_SCORE_REQUEST:
        if (const auto req = wire::read(kInsureTakeGR, p, n, drop); !req)
            malformed(u.conn, drop.line());
        else
            answer = desk.take(u.userId, req->amount, req->bankDigest);
        break;
    case SUB_GR_TRANSFER_SCORE_REQUEST:
        if (const auto req = wire::read(kInsureTransferGR, p, n, drop); !req)
            malformed(u.conn, drop.line());
        else
            answer = desk.transfer(u.userId, req->amount, req->bankDigest, req->nickname);
        break;
    case SUB_GR_QUERY_USER_INFO_REQUEST:
        if (const auto req = wire::read(kInsureUserQueryGR, p, n, drop); !req)
            malformed(u.conn, drop.line());
        else
            answer = desk.findReceiver(req->receiver);
        break;
    default:
        return false;
    }

    switch (answer.kind) {
    case BankAnswer::kInfo: {
        RoomInsureInfo info;
        info.block.feePerMille = answer.feePerMille;
        info.block.score = answer.score;
        info.block.insure = answer.insure;
        queue(u.conn, roommsg::MDM_GR_INSURE, SUB_GR_USER_INSURE_INFO, wire::write(kInsureInfoGR, info));
        break;
    }
    case BankAnswer::kSuccess:
        if (answer.score != u.score) {
            // The others at the table see the coins the player now holds.
            u.score = answer.score;
            reportScore(u);
        }
        queue(u.conn, roommsg::MDM_GR_INSURE, SUB_GR_USER_INSURE_SUCCESS,
              wire::write(kInsureSuccessGR,
                          InsureSuccessReply{0, 0, answer.score, answer.insure, answer.text}));
        break;
    case BankAnswer::kUserInfo:
        queue(u.conn, roommsg::MDM_GR_INSURE, SUB_GR_USER_TRANSFER_USER_INFO,
              wire::write(kInsureUserInfoGR, InsureUserInfoReply{0, answer.userId, answer.text}));
        break;
    case BankAnswer::kEnableResult:
        queue(u.conn, roommsg::MDM_GR_INSURE, SUB_GR_USER_INSURE_ENABLE_RESULT,
              wire::write(kInsureEnableResultGR,
                          InsureEnableReply{0, answer.enabled ? kEnabled : uint8_t{0}, answer.text}));
        break;
    case BankAnswer::kFailure:
        queue(u.conn, roommsg::MDM_GR_INSURE, SUB_GR_USER_INSURE_FAILURE,
              wire::write(kInsureFailureGR, InsureFailureReply{0, 1, answer.text}));
        break;
    }
    return true;
}

} // namespace server
