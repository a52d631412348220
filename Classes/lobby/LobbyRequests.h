// What the lobby screens send to the login server's account services (main 3): each request goes out
// on the login-server connection (Socket_Once), opened for it unless one is open; the network manager
// closes it once the request's final reply has been handled and no screen holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DataMgrSrc/LoginRequests.h"
#include "DataMgrSrc/NetworkMgr.h"

namespace eng {
class Node;
}

namespace LobbyRequests {

// Bytes already written for account service `sub`.
void sendUserService(uint16_t sub, const std::vector<uint8_t>& payload);
template <class R, class V>
void sendUserService(const wire::Command<R, wire::Way::Request>& table, const V& record) {
    static_assert(std::is_same_v<V, typename R::Type> || std::is_same_v<V, std::vector<uint8_t>>,
                  "a record is sent with its own table");
    LoginRequests::connectLoginServer();
    if constexpr (std::is_same_v<V, std::vector<uint8_t>>)
        NetworkMgr::getInstance()->sendWritten(table, record); // sized by its builder
    else
        NetworkMgr::getInstance()->send(table, record);
}
// For a panel that keeps the login-server connection while it is shown (NetworkMgr's hold): the same
// road, on the connection the panel holds.
template <class R, class V>
void sendOnUserConnection(const wire::Command<R, wire::Way::Request>& table, const V& record) {
    sendUserService(table, record);
}
// Closes the login-server connection that is open now `delay` seconds later, on a timer of `screen`
// named `key`, if by then it is still open with no request waiting on it and no screen holding it. The
// manager closes it after its last reply anyway; this only spares an idle one the wait.
void closeUserConnectionLater(eng::Node* screen, float delay, const std::string& key);

} // namespace LobbyRequests
