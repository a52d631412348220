// What the lobby screens send to the login server's account services (main 3): each request opens the
// login-server connection (Socket_Once) and goes out on it; the reply handler closes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng {
class Node;
}

namespace LobbyRequests {

void sendUserService(uint16_t sub, const std::vector<uint8_t>& payload);
// For a panel that keeps the login-server connection while it is shown: sends on the open one, and
// opens one only when there is none (sendData without a channel would go to the game server).
void sendOnUserConnection(uint16_t sub, const std::vector<uint8_t>& payload);
// Closes the login-server connection that is open now `delay` seconds later, on a timer of `screen`
// named `key` (it goes with the screen), unless a newer request has replaced that connection by then.
void closeUserConnectionLater(eng::Node* screen, float delay, const std::string& key);

} // namespace LobbyRequests
