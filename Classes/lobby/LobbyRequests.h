// What the lobby screens send to the login server's account services (main 3): each request goes out
// on the login-server connection (Socket_Once), opened for it unless one is open; the network manager
// closes it once the request's final reply has been handled and no screen holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng {
class Node;
}

namespace LobbyRequests {

void sendUserService(uint16_t sub, const std::vector<uint8_t>& payload);
// For a panel that keeps the login-server connection while it is shown (NetworkMgr's hold): the same
// road, on the connection the panel holds.
void sendOnUserConnection(uint16_t sub, const std::vector<uint8_t>& payload);
// Closes the login-server connection that is open now `delay` seconds later, on a timer of `screen`
// named `key`, if by then it is still open with no request waiting on it and no screen holding it. The
// manager closes it after its last reply anyway; this only spares an idle one the wait.
void closeUserConnectionLater(eng::Node* screen, float delay, const std::string& key);

} // namespace LobbyRequests
