#include "lobby/LobbyRequests.h"

#include "DataMgrSrc/LoginRequests.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "engine/2d/Node.h"
#include "net/CTCPSocket.h"
#include "protocol/LoginRecords.h"

namespace LobbyRequests {

void sendUserService(uint16_t sub, const std::vector<uint8_t>& payload) {
    LoginRequests::connectLoginServer();
    NetworkMgr* net = NetworkMgr::getInstance();
    net->sendData(loginmsg::MDM_GP_USER_SERVICE, sub, payload.data(), static_cast<uint16_t>(payload.size()),
                  net->getSocketOnce());
}

void closeUserConnectionLater(eng::Node* screen, float delay, const std::string& key) {
    // Only the connection that carried the reply: a request sent meanwhile has opened a new one.
    eng::RefPtr<CTCPSocket> channel(NetworkMgr::getInstance()->getSocketOnce());
    screen->scheduleOnce(
        [channel](float) { NetworkMgr::getInstance()->closeLoginConnectionIfIdle(channel.get()); }, delay,
        key);
}

} // namespace LobbyRequests
