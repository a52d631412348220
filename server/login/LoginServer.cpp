#include "server/login/LoginServer.h"

#include "base/Log.h"

namespace server {

LoginServer::LoginServer(AccountStore& store, LoginServiceConfig config)
    : _service(store, std::move(config)) {
    _packets.setOnDisconnect([this](PacketServer&, ConnId conn) {
        std::lock_guard<std::mutex> lock(_mutex);
        _conns.erase(conn);
    });
    _packets.setDefaultHandler([this](PacketServer& s, const Packet& p) { onPacket(s, p); });
    // The client counts the answer as traffic: a panel that holds its connection while the player reads
    // it would otherwise be dropped after 60 s of silence.
    _packets.setHandler(0, 1, [](PacketServer& s, const Packet& p) { s.send(p.conn, 0, 1); });
}

LoginServer::~LoginServer() {
    stop();
}

bool LoginServer::start(uint16_t port, const std::string& address) {
    return _packets.start(port, address);
}

void LoginServer::stop() {
    _packets.stop();
    // The packet server forgets its connections without a disconnect each; what still waits for the
    // worker then finds none.
    std::lock_guard<std::mutex> lock(_mutex);
    _conns.clear();
}

void LoginServer::setCheckHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(_mutex);
    _checkHook = std::move(hook);
}

void LoginServer::send(ConnId conn, const std::vector<OutPacket>& replies) {
    for (const OutPacket& out : replies)
        if (!_packets.send(conn, out.main, out.sub, out.payload.data(), out.payload.size())) break;
}

void LoginServer::onPacket(PacketServer& s, const Packet& p) {
    const bool slow = LoginService::checksPassword(p.main, p.sub);
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Its own packet tells that the connection is open: the disconnect runs on this thread too.
        ConnState& conn = _conns[p.conn];
        if (conn.closing) return;
        if (!slow && conn.pending == 0) {
            // Nothing of this connection waits: answered here, in the time of a store look-up. The
            // lock is not needed for that: its disconnect cannot run while its own packet is handled.
        } else if (conn.pending >= kMaxPendingPerConnection) {
            eng::log(eng::Warn, "login", "connection %llu: %d requests waiting for password checks, closing",
                     static_cast<unsigned long long>(p.conn), kMaxPendingPerConnection);
            conn.closing = true;
            s.close(p.conn);
            return;
        } else {
            ++conn.pending;
            hook = slow ? _checkHook : nullptr;
            _worker.hand([this, p, hook] {
                if (hook) hook();
                answer(p);
            });
            return;
        }
    }
    send(p.conn, _service.handle(p.main, p.sub, p.payload.data(), p.payload.size()));
}

void LoginServer::answer(const Packet& p) {
    // Taken by the service once its slow work is done and before it writes, or here at the end.
    std::unique_lock<std::mutex> lock(_mutex, std::defer_lock);
    auto open = [&] {
        if (!lock.owns_lock()) lock.lock();
        const auto conn = _conns.find(p.conn);
        return conn != _conns.end() && !conn->second.closing;
    };
    const std::vector<OutPacket> replies =
        _service.handle(p.main, p.sub, p.payload.data(), p.payload.size(), open);
    if (!open()) {
        eng::log(eng::Info, "login", "connection %llu closed before its request %u/%u was answered",
                 static_cast<unsigned long long>(p.conn), p.main, p.sub);
        return;
    }
    // Sent without the lock, so that a peer slow to read holds up nobody else; the count drops after
    // it, so that a later request of this connection cannot overtake the reply.
    lock.unlock();
    send(p.conn, replies);
    lock.lock();
    if (const auto conn = _conns.find(p.conn); conn != _conns.end()) --conn->second.pending;
}

} // namespace server
