// The login service on its TCP port: every packet goes to LoginService and its replies go back on the
// same connection, in order.
//
// A request that checks or sets a password (LoginService::checksPassword) takes the time of a slow hash,
// so it is not answered on the packet server's I/O thread, which serves every connection: it goes to
// the service's worker, which hashes holding nothing, then takes the server's lock, finds the
// connection still open and only then writes to the store and replies. A connection that closed
// meanwhile gets nothing written on its behalf and no reply. The requests a connection sends while
// one of its own waits follow it to the worker, so that its replies keep their order; other
// connections are answered at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "server/core/OrderedWorker.h"
#include "server/core/PacketServer.h"
#include "server/login/LoginService.h"

namespace server {

class LoginServer {
public:
    // Requests of one connection waiting for the worker at most; a connection that sends more is closed.
    static constexpr int kMaxPendingPerConnection = 8;
    // Receiver lookups of one connection at most: the lookup names no user to prove anything, and a
    // gift needs one; a connection that asks more, mapping IDs to nicknames, is closed.
    static constexpr int kMaxLookupsPerConnection = 3;

    LoginServer(AccountStore& store, LoginServiceConfig config);
    ~LoginServer();

    bool start(uint16_t port, const std::string& address = "127.0.0.1");
    void stop();
    uint16_t port() const { return _packets.port(); }

    // Its packet and disconnect handlers are the login server's own.
    PacketServer& packets() { return _packets; }
    LoginService& service() { return _service; }

    // For tests: runs on the worker before each request that checks a password, before its check.
    void setCheckHook(std::function<void()> hook);
    // Returns once every request handed to the worker before the call has been answered (or dropped).
    void settle() { _worker.settle(); }

private:
    void onPacket(PacketServer& s, const Packet& p);
    void answer(const Packet& p);
    void send(ConnId conn, const std::vector<OutPacket>& replies);

    LoginService _service;
    PacketServer _packets;
    struct ConnState {
        int pending = 0;      // requests handed to the worker, not answered yet
        bool closing = false; // closed for sending too many: what waits is answered no more
        int lookups = 0;      // receiver lookups asked
    };
    // The connections that have sent packets. The I/O thread's handlers and the worker's writes both
    // hold the lock, so a connection found here stays open until the worker has written and replied.
    std::mutex _mutex;
    std::map<ConnId, ConnState> _conns;
    std::function<void()> _checkHook;
    // Last: it stops (and drops what still waits) before the rest goes.
    OrderedWorker _worker;
};

} // namespace server
