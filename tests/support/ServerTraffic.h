// Every packet server of the test's process as the stepped frames of EngineFixture watch them; only
// for test programs that link the server library.
#pragma once

#include <vector>

#include "server/core/PacketServer.h"
#include "support/EngineFixture.h"

namespace test {

inline std::vector<ServerTraffic> everyPacketServer() {
    std::vector<ServerTraffic> out;
    for (uint16_t port : server::PacketServer::portsEverywhere())
        out.push_back({port, {}});
    for (const server::PacketServer::Traffic& c : server::PacketServer::trafficEverywhere())
        for (ServerTraffic& t : out)
            if (t.port == c.ownPort) t.peers.push_back({c.peerPort, c.consumed, c.written, c.closing});
    return out;
}

} // namespace test
