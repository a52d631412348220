// The login service on its TCP port: every packet goes to LoginService and its replies go back on the
// same connection, in order.
//
// A request that checks or sets a password (LoginService::checksPassword) takes the time of a slow hash,
// so it is not answered on the packet server's I/O thread, which serves every connection: it goes to
// the service's worker, in the connection's own lane (connections take turns there), which hashes
// holding nothing, then takes the server's lock, finds the connection still open and only then writes
// to the store and replies. A connection that closed meanwhile gets nothing written on its behalf and
// no reply, and what it still had waiting is dropped unchecked. The requests a connection sends while
// one of its own waits follow it to the worker, so that its replies keep their order; other
// connections are answered at once.
//
// Guessing: the failed password tries of a connection are counted, and after a few it is closed; the
// ones on one account are counted across connections by a GuessGuard, after which that account's
// tries wait (the checks' PasswordGate). New accounts (visitor logins, first platform logins) are
// limited per address, and a connection that sends no request within a short time is closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "server/core/GuessGuard.h"
#include "server/core/OrderedWorker.h"
#include "server/core/PacketServer.h"
#include "server/login/LoginService.h"
#include "server/accounts/PasswordHash.h"

namespace server {

struct LoginLimits {
    GuessLimits guessing;
    // New accounts one address may create a minute (0: no limit); as many may come at once.
    int newAccountsPerMinute = 20;
    // A connection that has sent no request by then is closed (0: never). The client sends its
    // request as soon as it is connected.
    std::chrono::seconds firstRequestTimeout{10};
};

class LoginServer {
public:
    // Requests of one connection waiting for the worker at most; a connection that sends more is closed.
    static constexpr int kMaxPendingPerConnection = 8;
    using Clock = std::chrono::steady_clock;
    // Receiver lookups of one connection at most: the lookup names no user to prove anything, and a
    // gift needs one; a connection that asks more, mapping IDs to nicknames, is closed.
    static constexpr int kMaxLookupsPerConnection = 3;

    LoginServer(AccountStore& store, LoginServiceConfig config, LoginLimits limits = {});
    ~LoginServer();

    bool start(uint16_t port, const std::string& address = "127.0.0.1");
    void stop();
    uint16_t port() const { return _packets.port(); }

    // Its packet and disconnect handlers are the login server's own.
    PacketServer& packets() { return _packets; }
    LoginService& service() { return _service; }

    // For tests: runs on the worker before each request that checks a password, before its check.
    void setCheckHook(std::function<void()> hook);
    // For tests: the time base of the limits. Before start().
    void setClock(std::function<Clock::time_point()> now) { _now = std::move(now); }
    // Returns once every request handed to the worker before the call has been answered (or dropped).
    void settle() { _worker.settle(); }

private:
    // The checks' view of the guard, on the worker.
    class Gate : public PasswordGate {
    public:
        explicit Gate(LoginServer& server) : _server(server) {}
        bool admits(const std::string& stored) override;
        void failed(const std::string& stored) override;

    private:
        LoginServer& _server;
    };
    struct Bucket {
        double tokens = 0;
        Clock::time_point filled;
        bool refusedLogged = false;
    };

    void onPacket(PacketServer& s, const Packet& p);
    void answer(const Packet& p);
    void send(ConnId conn, const std::vector<OutPacket>& replies);
    // Whether the request would create an account (a visitor login, a platform user's first login).
    bool createsAccount(const Packet& p);
    // Takes one new account of the connection's address from its allowance; false when none is left.
    bool allowNewAccount(ConnId conn);
    // Closes a connection whose requests are answered no more. Under _mutex.
    void closeLocked(ConnId conn);

    AccountStore& _store;
    LoginService _service;
    PacketServer _packets;
    LoginLimits _limits;
    GuessGuard _guard;
    Gate _gate{*this};
    std::function<Clock::time_point()> _now = [] { return Clock::now(); };
    struct ConnState {
        int pending = 0;      // requests handed to the worker, not answered yet
        int failures = 0;     // failed password tries
        bool closing = false; // closed by the server: what waits is answered no more
        int lookups = 0;      // receiver lookups asked
    };
    // The connections that have sent packets. The I/O thread's handlers and the worker's writes both
    // hold the lock, so a connection found here stays open until the worker has written and replied.
    std::mutex _mutex;
    std::map<ConnId, ConnState> _conns;
    std::function<void()> _checkHook;
    // The I/O thread's: new accounts left per address.
    std::map<uint32_t, Bucket> _newAccounts;
    // Last: it stops (and drops what still waits) before the rest goes.
    OrderedWorker _worker;
};

} // namespace server
