// The account services a player reaches from the lobby while connected to a room. Each area adds its
// sub commands here and keeps its handlers in a file of its own.
#include "server/game/GameRoom.h"

#include "protocol/ExchangeRecords.h"
#include "protocol/LobbyRecords.h"

namespace server {

void GameRoom::accountService(User& u, uint16_t main, uint16_t sub, const uint8_t* p, size_t n) {
    if (main == roommsg::MDM_GR_INSURE && bankRequest(u, sub, p, n)) return;
    // The lobby's panels wait for an answer to what the room does not offer.
    log(eng::Info, "user " + std::to_string(u.userId) + ": command " + std::to_string(main) + "/" +
                       std::to_string(sub) + " is not offered in the room");
    failure(u.conn, "该功能暂未开放，请稍后再试");
}

} // namespace server
