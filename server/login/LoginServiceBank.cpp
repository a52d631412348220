// The bank on the login server. The service checks what proof of who is asking each record carries:
// the machine ID of the user's live login where there is one (enabling, deposit, taking and giving),
// and besides the login password for enabling and for the balance query and the bank password for
// taking and giving. The receiver lookup carries no user at all and tells only a nickname, which
// rooms show anyway; the login server limits how many one connection may ask.
#include <type_traits>

#include "protocol/BankRecords.h"
#include "server/accounts/BankDesk.h"
#include "server/login/LoginService.h"

namespace server {
namespace {

// The Drop that wire::read fills lives only for this call, so a handler learns that the record was
// unusable but not why. That is enough here: each bank handler turns nullopt into the same
// kBadRequest answer.
template <class Table> auto readRequest(const Table& table, const uint8_t* p, size_t n) {
    wire::Drop drop;
    return wire::read(table, p, n, drop);
}

// Turns the desk's answer into exactly one packet, with the answer's kind choosing the table and
// so the sub command. Silence towards a vanished connection is therefore decided by the handlers,
// which return an empty list without calling this.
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
    // Leaves the switch for the failure packet below. With no default case, a kind not listed here
    // ends there too, so the client still gets an answer.
    case BankAnswer::kFailure:
        break;
    }
    return {outPacket(kInsureFailureGP, InsureFailureReply{0, 1, a.text})};
}

} // namespace

// T is deduced from the handler and R from the table, so the assertion catches a handler paired
// with another record's table at compile time. All handlers must share this signature, which is
// why some take a Proceed they leave unnamed.
template <class R, class T>
void LoginService::routeBank(
    std::map<uint16_t, BankRoute>& routes, const wire::Command<R, wire::Way::Request>& table,
    std::vector<OutPacket> (LoginService::*handler)(BankDesk&, const std::optional<T>&, const Proceed&)) {
    static_assert(std::is_same_v<T, typename R::Type>, "a request is read with its own table");
    // The table is captured by reference and must outlive the map, which lasts until the program
    // ends; the handler pointer is copied. A second table with the same sub would silently replace
    // the first route.
    routes[table.sub()] = [&table, handler](LoginService& service, BankDesk& desk, const uint8_t* p, size_t n,
                                            const Proceed& proceed) {
        return (service.*handler)(desk, readRequest(table, p, n), proceed);
    };
}

const std::map<uint16_t, LoginService::BankRoute>& LoginService::bankRoutes() {
    using namespace bankmsg;
    // Built on the first call and only read afterwards. Initialization of a function's static is
    // thread-safe, so several threads may enter handle() at once without a lock here.
    static const std::map<uint16_t, BankRoute> routes = [] {
        std::map<uint16_t, BankRoute> r;
        routeBank(r, kInsureEnableGP, &LoginService::bankEnable);
        routeBank(r, kInsureQueryGP, &LoginService::bankQuery);
        routeBank(r, kInsureSaveGP, &LoginService::bankSave);
        routeBank(r, kInsureTakeGP, &LoginService::bankTake);
        routeBank(r, kInsureTransferGP, &LoginService::bankTransfer);
        routeBank(r, kInsureUserQueryGP, &LoginService::bankFindReceiver);
        return r;
    }();
    return routes;
}

std::vector<OutPacket> LoginService::bankRequest(uint16_t sub, const uint8_t* p, size_t n,
                                                 const Proceed& proceed) {
    const auto route = bankRoutes().find(sub);
    // handle() lists the bank subs in its own switch, so a new request needs both a case there and
    // a route here; with the case alone it ends at this line and gets no reply.
    if (route == bankRoutes().end()) return {};
    BankDesk desk(_store, _config.bankFeePerMille);
    return route->second(*this, desk, p, n, proceed);
}

std::vector<OutPacket> LoginService::bankEnable(BankDesk& desk,
                                                const std::optional<bankmsg::InsureEnableRequest>& req,
                                                const Proceed& proceed) {
    if (!req) return reply(BankAnswer::enableRefused(BankDesk::kBadRequest));
    // Must come before the desk is called: enable() receives only the user and the new bank
    // digest, so it cannot check the login itself.
    if (!loginAndMachine(req->userId, req->loginDigest, req->machineId))
        return reply(BankAnswer::enableRefused(BankDesk::kWrongLogin));
    bool gone = false;
    // The callback both answers the desk and records why it stopped. If proceeds() is false, gone
    // becomes true and the desk is told false; the answer is then dropped below. If the desk never
    // asks, gone stays false and its answer is sent.
    const BankAnswer answer =
        desk.enable(req->userId, req->bankDigest, [&] { return !(gone = !proceeds(proceed)); });
    if (gone) return {};
    return reply(answer);
}

std::vector<OutPacket> LoginService::bankQuery(BankDesk& desk,
                                               const std::optional<bankmsg::InsureQueryRequest>& req,
                                               const Proceed&) {
    if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
    // The account's login password, checked in about the same time whether the account exists or not.
    const auto account = _store.findById(req->userId);
    // passwordMatches() accepts only kAccount records, so a platform player's balance query ends
    // here with kWrongLogin whatever digest it carries.
    if (!(account ? passwordMatches(*account, req->loginDigest) : _store.checkNoPassword(req->loginDigest)))
        return reply(BankAnswer::failure(BankDesk::kWrongLogin));
    return reply(desk.query(req->userId));
}

std::vector<OutPacket>
LoginService::bankSave(BankDesk& desk, const std::optional<bankmsg::InsureSaveRequest>& req, const Proceed&) {
    if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
    // No password is checked for a deposit, so there is no slow hash to wait for and proceed is
    // not asked.
    if (!machineMatches(req->userId, req->machineId))
        return reply(BankAnswer::failure(BankDesk::kWrongLogin));
    return reply(desk.save(req->userId, req->amount));
}

// Three outcomes: nullopt lets the coins move, a list with one packet is a refusal, and an empty
// list means the connection is gone. Callers must test the optional, not whether the list is
// empty.
std::optional<std::vector<OutPacket>> LoginService::bankPayOutRefused(BankDesk& desk, uint32_t userId,
                                                                      const std::string& bankDigest,
                                                                      const std::string& machineId,
                                                                      const Proceed& proceed) {
    if (auto refused = desk.refusePassword(userId, bankDigest)) return reply(*refused);
    // Answered like a wrong bank password, so the reply does not show which of the two proofs
    // failed.
    if (!machineMatches(userId, machineId)) return reply(BankAnswer::failure(BankDesk::kWrongBankPassword));
    // No coins move for a connection that is gone.
    if (!proceeds(proceed)) return std::vector<OutPacket>{};
    return std::nullopt;
}

std::vector<OutPacket> LoginService::bankTake(BankDesk& desk,
                                              const std::optional<bankmsg::InsureTakeRequest>& req,
                                              const Proceed& proceed) {
    if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
    if (auto refused = bankPayOutRefused(desk, req->userId, req->bankDigest, req->machineId, proceed))
        return *refused;
    // The desk gets no digest or machine ID here, so this call is only valid after
    // bankPayOutRefused() has returned nullopt.
    return reply(desk.takeChecked(req->userId, req->amount));
}

std::vector<OutPacket> LoginService::bankTransfer(BankDesk& desk,
                                                  const std::optional<bankmsg::InsureTransferRequest>& req,
                                                  const Proceed& proceed) {
    if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
    if (auto refused = bankPayOutRefused(desk, req->userId, req->bankDigest, req->machineId, proceed))
        return *refused;
    // As with taking, the proofs must already have passed; the request's nickname goes to the desk
    // along with the amount.
    return reply(desk.transferChecked(req->userId, req->amount, req->nickname));
}

std::vector<OutPacket>
LoginService::bankFindReceiver(BankDesk& desk, const std::optional<bankmsg::InsureUserQueryRequest>& req,
                               const Proceed&) {
    if (!req) return reply(BankAnswer::failure(BankDesk::kBadRequest));
    return reply(desk.findReceiver(req->receiver));
}

} // namespace server
