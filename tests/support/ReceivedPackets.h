// What a packet server of the test's own process has received, picked by command (for the test
// programs that link the server library).
#pragma once

#include <cstdint>
#include <vector>

#include "server/core/PacketServer.h"

namespace test {

// The packets `server` has received so far with this main and sub command, in arrival order.
inline std::vector<server::Packet> receivedWith(const server::PacketServer& server, uint16_t main,
                                                uint16_t sub) {
    std::vector<server::Packet> out;
    for (const server::Packet& p : server.received())
        if (p.main == main && p.sub == sub) out.push_back(p);
    return out;
}

} // namespace test
