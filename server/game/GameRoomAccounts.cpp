// The account services a player reaches from the lobby while connected to a room. Each area adds its
// sub commands here and keeps its handlers in a file of its own.
#include "server/game/GameRoom.h"

#include "protocol/ExchangeRecords.h"
#include "protocol/LobbyRecords.h"

namespace server {

void GameRoom::accountService(User& u, uint16_t main, uint16_t sub, const uint8_t* p, size_t n) {
    if (main == roommsg::MDM_GR_INSURE && bankRequest(u, sub, p, n)) return;
    switch (sub) {
    case lobbymsg::SUB_GR_USER_LEVEL_INFO:
        return levelInfo(u, p, n);
    case exchangemsg::SUB_GR_EXCHANGE_PARAMETER:
        return exchangeParameter(u, p, n);
    case exchangemsg::SUB_GR_EXCHANGE_BEAN:
        return exchangeBean(u, p, n);
    default:
        // The lobby's panels wait for an answer to these.
        log(eng::Info, "user " + std::to_string(u.userId) + ": command " + std::to_string(main) + "/" +
                           std::to_string(sub) + " is not offered in the room");
        failure(u.conn, "该功能暂未开放，请稍后再试");
        break;
    }
}

} // namespace server
