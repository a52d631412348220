#include "server/login/LoginServer.h"

namespace server {

LoginServer::LoginServer(AccountStore& store, LoginServiceConfig config)
    : _service(store, std::move(config)) {
    // Handlers run one at a time on the packet server's thread, so the service needs no lock of its own.
    _packets.setDefaultHandler([this](PacketServer& s, const Packet& p) {
        for (const OutPacket& out : _service.handle(p.main, p.sub, p.payload.data(), p.payload.size()))
            if (!s.send(p.conn, out.main, out.sub, out.payload.data(), out.payload.size())) break;
    });
}

LoginServer::~LoginServer() {
    stop();
}

bool LoginServer::start(uint16_t port, const std::string& address) {
    return _packets.start(port, address);
}

void LoginServer::stop() {
    _packets.stop();
}

} // namespace server
