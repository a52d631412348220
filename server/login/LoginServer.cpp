#include "server/login/LoginServer.h"

#include <algorithm>

#include "base/Log.h"
#include "protocol/LoginRecords.h"
#include "protocol/WireText.h"

namespace server {
namespace {
// Addresses with an allowance kept before the full ones are swept.
constexpr size_t kSweepAt = 4096;

std::string secondsText(std::chrono::seconds s) {
    return std::to_string(s.count()) + " s";
}
} // namespace

LoginServer::LoginServer(AccountStore& store, LoginServiceConfig config, LoginLimits limits)
    : _store(store), _service(store, std::move(config)), _limits(limits), _guard(limits.guessing) {
    _packets.setFirstRequestTimeout(limits.firstRequestTimeout);
    _packets.setLogName("login");
    // A browser reaches the same port over WebSocket.
    _packets.setAcceptWebSockets(true);
    _packets.setOnDisconnect([this](PacketServer&, ConnId conn) {
        std::lock_guard<std::mutex> lock(_mutex);
        _conns.erase(conn);
        _worker.drop(conn);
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

void LoginServer::closeLocked(ConnId conn) {
    _conns[conn].closing = true;
    _worker.drop(conn);
    _packets.close(conn);
}

bool LoginServer::createsAccount(const Packet& p) {
    if (p.main != loginmsg::MDM_GP_LOGON) return false;
    wire::Drop drop;
    const auto head = wire::read(loginmsg::kLogonHead, p.payload.data(), p.payload.size(), drop);
    if (!head || head->plazaVersion < _service.config().minClientVersion) return false;
    if (p.sub == loginmsg::SUB_GP_LOGON_VISITOR) return true;
    if (p.sub != loginmsg::SUB_GP_LOGON_METHOD) return false;
    const auto req = wire::read(loginmsg::kLogonMethodRequest, p.payload.data(), p.payload.size(), drop);
    return req && !req->user.empty() && !_store.findByPlatform(req->platform, req->user);
}

bool LoginServer::allowNewAccount(ConnId conn) {
    const int perMinute = _limits.newAccountsPerMinute;
    if (perMinute <= 0) return true;
    const Clock::time_point now = _now();
    if (_newAccounts.size() >= kSweepAt)
        std::erase_if(_newAccounts, [&](const auto& a) {
            return a.second.tokens +
                       std::chrono::duration<double>(now - a.second.filled).count() * perMinute / 60.0 >=
                   perMinute;
        });
    const uint32_t address = _packets.peerAddress(conn);
    auto [it, fresh] = _newAccounts.try_emplace(address, Bucket{static_cast<double>(perMinute), now, false});
    Bucket& b = it->second;
    b.tokens = std::min<double>(perMinute, b.tokens + std::chrono::duration<double>(now - b.filled).count() *
                                                          perMinute / 60.0);
    b.filled = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        b.refusedLogged = false;
        return true;
    }
    if (!b.refusedLogged)
        eng::log(eng::Warn, "login",
                 "connection %llu: more than %d new accounts a minute from its address, refused",
                 static_cast<unsigned long long>(conn), perMinute);
    b.refusedLogged = true;
    return false;
}

void LoginServer::onPacket(PacketServer&, const Packet& p) {
    const bool slow = LoginService::checksPassword(p.main, p.sub);
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Its own packet tells that the connection is open: the disconnect runs on this thread too.
        ConnState& conn = _conns[p.conn];
        if (conn.closing) return;
        if (LoginService::looksUpReceiver(p.main, p.sub) && ++conn.lookups > kMaxLookupsPerConnection) {
            eng::log(eng::Warn, "login", "connection %llu: more than %d receiver lookups, closing",
                     static_cast<unsigned long long>(p.conn), kMaxLookupsPerConnection);
            closeLocked(p.conn);
            return;
        }
        if (!slow && conn.pending == 0) {
            // Nothing of this connection waits: answered here, in the time of a store look-up. The
            // lock is not needed for that: its disconnect cannot run while its own packet is handled.
        } else if (conn.pending >= kMaxPendingPerConnection) {
            eng::log(eng::Warn, "login", "connection %llu: %d requests waiting for password checks, closing",
                     static_cast<unsigned long long>(p.conn), kMaxPendingPerConnection);
            closeLocked(p.conn);
            return;
        } else {
            ++conn.pending;
            hook = slow ? _checkHook : nullptr;
            _worker.hand(p.conn, [this, p, hook] {
                if (hook) hook();
                answer(p);
            });
            return;
        }
    }
    if (createsAccount(p) && !allowNewAccount(p.conn)) {
        send(p.conn, {OutPacket{loginmsg::MDM_GP_LOGON, loginmsg::SUB_GP_LOGON_FAILURE,
                                wire::write(loginmsg::kLogonFailure,
                                            loginmsg::LogonFailure{LoginService::kFailureGeneric,
                                                                   "操作过于频繁，请稍后再试"})}});
        return;
    }
    send(p.conn, _service.handle(p.main, p.sub, p.payload.data(), p.payload.size()));
}

bool LoginServer::Gate::admits(const std::string& stored) {
    return _server._guard.admits(stored, _server._now());
}

void LoginServer::Gate::failed(const std::string& stored) {
    const GuessLimits& limits = _server._guard.limits();
    if (_server._guard.failed(stored, _server._now()))
        eng::log(eng::Warn, "login", "%d failed tries on one password within %s: its tries wait %s",
                 limits.perAccount, secondsText(limits.delay).c_str(), secondsText(limits.delay).c_str());
}

void LoginServer::answer(const Packet& p) {
    // Taken by the service once its slow work is done and before it writes, or here at the end.
    std::unique_lock<std::mutex> lock(_mutex, std::defer_lock);
    auto open = [&] {
        if (!lock.owns_lock()) lock.lock();
        const auto conn = _conns.find(p.conn);
        return conn != _conns.end() && !conn->second.closing;
    };
    PasswordScope scope(&_gate);
    const std::vector<OutPacket> replies =
        _service.handle(p.main, p.sub, p.payload.data(), p.payload.size(), open);
    if (!open()) {
        eng::log(eng::Info, "login", "connection %llu closed before its request %u/%u was answered",
                 static_cast<unsigned long long>(p.conn), p.main, p.sub);
        return;
    }
    const bool failed = scope.tally().wrong > 0 && scope.tally().matched == 0;
    // Sent without the lock, so that a peer slow to read holds up nobody else (a send never waits for
    // it anyway); the count drops after it, so that a later request of this connection cannot overtake
    // the reply.
    lock.unlock();
    send(p.conn, replies);
    lock.lock();
    const auto it = _conns.find(p.conn);
    if (it == _conns.end()) return;
    --it->second.pending;
    if (failed && _guard.closes(++it->second.failures) && !it->second.closing) {
        eng::log(eng::Warn, "login", "connection %llu: %d failed password tries, closing",
                 static_cast<unsigned long long>(p.conn), it->second.failures);
        closeLocked(p.conn);
    }
}

} // namespace server
