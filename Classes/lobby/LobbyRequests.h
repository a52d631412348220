// What the lobby screens send to the login server's account services (main 3): each request opens the
// login-server connection (Socket_Once) and goes out on it; the reply handler closes it.
#pragma once

#include <cstdint>
#include <vector>

namespace LobbyRequests {

void sendUserService(uint16_t sub, const std::vector<uint8_t>& payload);
// For a panel that keeps the login-server connection while it is shown: sends on the open one, and
// opens one only when there is none (sendData without a channel would go to the game server).
void sendOnUserConnection(uint16_t sub, const std::vector<uint8_t>& payload);

} // namespace LobbyRequests
