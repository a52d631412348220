// The login service on its TCP port: every packet goes to LoginService and its replies go back on the
// same connection, in order.
#pragma once

#include <cstdint>
#include <string>

#include "server/core/PacketServer.h"
#include "server/login/LoginService.h"

namespace server {

class LoginServer {
public:
    LoginServer(AccountStore& store, LoginServiceConfig config);
    ~LoginServer();

    bool start(uint16_t port, const std::string& address = "127.0.0.1");
    void stop();
    uint16_t port() const { return _packets.port(); }

    PacketServer& packets() { return _packets; }
    LoginService& service() { return _service; }

private:
    LoginService _service;
    PacketServer _packets;
};

} // namespace server
