// Who may ask the login service's account services. A user ID is no secret (rooms send them to
// everyone, the personal data panel shows it as the game ID), so a request is taken only with a proof
// of the user's own: the machine ID of his live login where the record carries one, else the
// credential the record carries (the login digest, or the bank password's). The shared method-login
// password every client holds stands in for nothing here: a platform player proves himself by his
// machine ID alone. How a method login itself proves the platform's user is outside this service.
#include "server/login/LoginService.h"

#include "protocol/BankRecords.h"

namespace server {

bool LoginService::looksUpReceiver(uint16_t main, uint16_t sub) {
    return main == loginmsg::MDM_GP_USER_SERVICE && sub == bankmsg::SUB_GP_QUERY_USER_INFO_REQUEST;
}

bool LoginService::machineMatches(uint32_t userId, const std::string& machineId) {
    return _store.loginMachineMatches(userId, machineId, _config.loginLifetimeSeconds);
}

bool LoginService::loginAndMachine(uint32_t userId, const std::string& digest, const std::string& machineId) {
    const auto account = _store.findById(userId);
    if (!account) return _store.checkNoPassword(digest);
    // The slow check first and whatever it says, so that a wrong machine ID answers in a wrong
    // password's time.
    const bool digestProves = account->kind == AccountRecord::kMethod || passwordMatches(*account, digest);
    return machineMatches(userId, machineId) && digestProves;
}

} // namespace server
