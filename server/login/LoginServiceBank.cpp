// The bank on the login server. The service checks what proof of who is asking each record carries:
// the machine ID of the user's live login where there is one (enabling, deposit, taking and giving),
// and besides the login password for enabling and for the balance query and the bank password for
// taking and giving. The receiver lookup carries no user at all and tells only a nickname, which
// rooms show anyway; the login server limits how many one connection may ask.
#include "protocol/BankRecords.h"
#include "server/accounts/BankDesk.h"
#include "server/login/LoginService.h"

namespace server {
namespace {

template <class Table> auto readRequest(const Table& table, const uint8_t* p, size_t n) {
    wire::Drop drop;
    return wire::read(table, p, n, drop);
}

std::vector<OutPacket> reply(const BankAnswer& a) {
    using namespace bankmsg;
    switch (a.kind) {
    case BankAnswer::kInfo: {
        InsureInfoBlock block;
        block.feePerMille = a.feePerMille;
        block.score = a.score;
        block.insure = a.insure;
        return {outPacket(kInsureInfoBlock, block)};
    }
    case BankAnswer::kSuccess:
        return {outPacket(kInsureSuccessGP, InsureSuccessReply{0, 0, a.score, a.insure, a.text})};
    case BankAnswer::kUserInfo:
        return {outPacket(kInsureUserInfoGP, InsureUserInfoReply{0, a.userId, a.text})};
    case BankAnswer::kEnableResult:
        return {outPacket(kInsureEnableResultGP,
                          InsureEnableReply{0, a.enabled ? kEnabled : uint8_t{0}, a.text})};
    case BankAnswer::kFailure:
        break;
    }
    return {outPacket(kInsureFailureGP, InsureFailureReply{0, 1, a.text})};
}

} // namespace

std::vector<OutPacket> LoginService::bankRequest(uint16_t sub, const uint8_t* p, size_t n,
                                                 const Proceed& proceed) {
    using namespace bankmsg;
    BankDesk desk(_store, _config.bankFeePerMille);
    // The account's login password, checked in about the same time whether the account exists or not.
    auto loginMatches = [&](uint32_t userId, const std::string& digest) {
        const auto account = _store.findById(userId);
        return account ? passwordMatches(*account, digest) : _store.checkNoPassword(digest);
    };
    switch (sub) {
    case kInsureEnableGP.sub(): {
        const auto req = readRequest(kInsureEnableGP, p, n);
        if (!req) return reply(BankAnswer::enableRefused(BankDesk::kBadRequest));
        if (!loginAndMachine(req->userId, req->loginDigest, req->machineId))
            return reply(BankAnswer::enableRefused(BankDesk::kWrongLogin));
        bool gone = false;
        const BankAnswer answer =
            desk.enable(req->userId, req->bankDigest, [&] { return !(gone = !proceeds(proceed)); });
        if (gone) return {};
        return reply(answer);
    }
    case kInsureQueryGP.sub(): {
        const auto req = readRequest(kInsureQueryGP, p, n);
        if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
        if (!loginMatches(req->userId, req->loginDigest))
            return reply(BankAnswer::failure(BankDesk::kWrongLogin));
        return reply(desk.query(req->userId));
    }
    case kInsureSaveGP.sub(): {
        const auto req = readRequest(kInsureSaveGP, p, n);
        if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
        if (!machineMatches(req->userId, req->machineId))
            return reply(BankAnswer::failure(BankDesk::kWrongLogin));
        return reply(desk.save(req->userId, req->amount));
    }
    case kInsureTakeGP.sub(): {
        const auto req = readRequest(kInsureTakeGP, p, n);
        if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
        if (auto refused = desk.refusePassword(req->userId, req->bankDigest)) return reply(*refused);
        if (!machineMatches(req->userId, req->machineId))
            return reply(BankAnswer::failure(BankDesk::kWrongBankPassword));
        // No coins move for a connection that is gone.
        if (!proceeds(proceed)) return {};
        return reply(desk.takeChecked(req->userId, req->amount));
    }
    case kInsureTransferGP.sub(): {
        const auto req = readRequest(kInsureTransferGP, p, n);
        if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
        if (auto refused = desk.refusePassword(req->userId, req->bankDigest)) return reply(*refused);
        if (!machineMatches(req->userId, req->machineId))
            return reply(BankAnswer::failure(BankDesk::kWrongBankPassword));
        if (!proceeds(proceed)) return {};
        return reply(desk.transferChecked(req->userId, req->amount, req->nickname));
    }
    case kInsureUserQueryGP.sub(): {
        const auto req = readRequest(kInsureUserQueryGP, p, n);
        if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
        return reply(desk.findReceiver(req->receiver));
    }
    default:
        return {};
    }
}

} // namespace server
