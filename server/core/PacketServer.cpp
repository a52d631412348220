/*
 * Serves the packet protocol over TCP, plain or inside WebSocket frames, with one I/O thread that
 * polls, accepts, reads, cuts packets and calls the handlers. Other threads may send: bytes go
 * straight to the socket under the connection's write lock, and what it does not take waits in a
 * backlog that the I/O thread flushes. Connections are shared pointers in a map under its own
 * lock; the per-address counts and the waiting list belong to the I/O thread. Closing lets the
 * backlog go out first, resetting throws it away, and dropConn() does the final removal.
 */
#include "server/core/PacketServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "protocol/PacketCodec.h"
#include "server/core/WebSocketHandshake.h"

namespace server {

namespace {
// Packets kept for received(); beyond this the oldest record goes, while the total goes on
// counting.
constexpr size_t kKeepRecords = 4096;
// The longest the I/O thread sleeps in one poll, and how long it stops accepting once the descriptors
// have run out (the connections that time out give them back).
constexpr std::chrono::milliseconds kPollWait{200};
constexpr std::chrono::milliseconds kAcceptPause{100};
// Accepts per wake-up, so that a flood of connects cannot starve the connections already open.
constexpr int kAcceptBatch = 64;
// How long a connection may wait unread for a place of its address, and how long a closed one may keep
// its backlog waiting for a peer that reads nothing.
constexpr std::chrono::seconds kMaxWaiting{30};
constexpr std::chrono::seconds kCloseLinger{10};

bool isKeepAlive(const Packet& p) {
    return p.main == 0 && p.sub == 1;
}

// Main number in the high half, sub in the low: main 3, sub 2 gives 0x00030002, so no two pairs
// share a key.
uint32_t handlerKey(uint16_t main, uint16_t sub) {
    return (static_cast<uint32_t>(main) << 16) | sub;
}

// The address is in network byte order, as accept4() delivers it.
std::string addressText(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// What has arrived on a connection: its size, 0 when nothing has yet, -1 when the connection has ended.
ssize_t receiveSome(int fd, uint8_t* buf, size_t room) {
    const ssize_t n = ::recv(fd, buf, room, 0);
    // Nothing to read now is not an end: the caller gets 0 and keeps the connection. A recv() of 0
    // is the peer's orderly end and becomes -1 below.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return n > 0 ? n : -1;
}

// Prints without needless zeros: 1500 ms gives "1.5 s", 30000 ms gives "30 s".
std::string secondsText(std::chrono::milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000.0);
    return text;
}
} // namespace

// How a connection carries the packet stream: plain, or inside WebSocket frames; until its first bytes
// have arrived it is not known, and a WebSocket client's upgrade request comes first. Ending: the
// WebSocket close has been sent, nothing more is read.
enum class Wire : uint8_t { Unknown, Packets, Handshake, WebSocket, Ending };

// Held by shared pointer in the map and by whoever is using it. The destructor closes the
// descriptor, so its number cannot be reused for a new connection while a sender still holds this
// one.
struct PacketServer::Conn {
    ConnId id = 0;
    int fd = -1;
    std::mutex writeMutex;
    // Under writeMutex: what the peer has not taken yet (from `sent` on), and the close asked for once
    // it has gone (the time it was asked, for the linger).
    std::vector<uint8_t> backlog;
    size_t sent = 0;
    bool closing = false;
    Clock::time_point closeAsked;
    // Tells the I/O thread, without the write lock, whether to poll for room in the socket.
    std::atomic<bool> hasBacklog{false};
    // Set by a reset: sends are refused from then on, and the I/O thread drops the connection on
    // its next round.
    std::atomic<bool> abort{false};
    // An established connection is past the first-request time limit and is not evicted to make
    // room for a new one.
    std::atomic<bool> established{false};
    // Changed by the I/O thread under writeMutex, so that senders read it under the lock; with it, what
    // was sent before the wire was known.
    Wire wire = Wire::Unknown;
    std::vector<uint8_t> held;
    // The I/O thread's.
    packet::PacketCutter cutter;
    std::string request; // a WebSocket client's upgrade request, as it arrives
    std::unique_ptr<ws::FrameReader> frames;
    uint32_t peer = 0;
    uint16_t peerPort = 0;
    std::atomic<uint64_t> consumed{0}; // bytes read whose packets have been handled
    std::atomic<uint64_t> queued{0};   // bytes handed to the socket or its backlog
    Clock::time_point accepted;
    Clock::time_point lastPacket; // or the accept, before the first packet
    ~Conn() {
        if (fd != -1) ::close(fd);
    }
};

namespace {
std::mutex g_serversMutex;
std::vector<const PacketServer*> g_servers; // every packet server alive in the process
} // namespace

PacketServer::PacketServer() {
    std::lock_guard<std::mutex> lock(g_serversMutex);
    g_servers.push_back(this);
}

PacketServer::~PacketServer() {
    {
        // Unlisted before stopping, so the process-wide queries no longer reach a server that is
        // being taken down.
        std::lock_guard<std::mutex> lock(g_serversMutex);
        g_servers.erase(std::find(g_servers.begin(), g_servers.end(), this));
    }
    stop();
}

std::vector<PacketServer::Traffic> PacketServer::traffic() const {
    std::vector<std::shared_ptr<Conn>> conns;
    {
        // The list is copied first, so the connection lock is not held while waiting for a write
        // lock, which a split write can keep for a while.
        std::lock_guard<std::mutex> lock(_connMutex);
        for (const auto& [id, c] : _conns)
            conns.push_back(c);
    }
    std::vector<Traffic> out;
    const uint16_t own = port();
    for (const auto& c : conns) {
        std::lock_guard<std::mutex> lock(c->writeMutex);
        out.push_back({own, c->peerPort, c->consumed.load(std::memory_order_acquire),
                       c->queued.load(std::memory_order_acquire), c->closing || c->abort.load()});
    }
    return out;
}

std::vector<PacketServer::Traffic> PacketServer::trafficEverywhere() {
    std::vector<Traffic> out;
    // Held for the whole walk: a server's destructor needs this lock to unlist itself, so none can
    // go away while it is being asked.
    std::lock_guard<std::mutex> lock(g_serversMutex);
    for (const PacketServer* s : g_servers) {
        std::vector<Traffic> t = s->traffic();
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

std::vector<uint16_t> PacketServer::portsEverywhere() {
    std::vector<uint16_t> out;
    std::lock_guard<std::mutex> lock(g_serversMutex);
    for (const PacketServer* s : g_servers)
        if (s->isRunning()) out.push_back(s->port());
    return out;
}

void PacketServer::log(eng::LogLevel level, const char* format, ...) const {
    // Asked first so that a message nobody will see costs no formatting. Longer texts are cut at
    // 511 characters.
    if (!eng::logEnabled(level)) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    eng::log(level, "PacketServer", "%s%s", _logName.c_str(), text);
}

// Starting a running server changes nothing and returns true, even for another port. A failure
// closes what was opened and returns false, so that start() can be tried again.
bool PacketServer::start(uint16_t port, const std::string& address) {
    if (_running.load()) return true;
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (_listenFd == -1) {
        log(eng::Error, "socket: %s", std::strerror(errno));
        return false;
    }
    // Address reuse lets a restarted server bind its port while connections of the previous run
    // linger in TIME_WAIT.
    int on = 1;
    ::setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Takes a dotted IPv4 address only; a host name ends here.
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        log(eng::Error, "bad listen address %s", address.c_str());
        ::close(_listenFd);
        _listenFd = -1;
        return false;
    }
    // The longest queue the system allows: in a rush of connects, a client whose handshake finds the
    // queue full waits a second or more to retry, while a queued one is taken within a poll.
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == -1 ||
        ::listen(_listenFd, SOMAXCONN) == -1) {
        log(eng::Error, "cannot listen on %s:%u: %s", address.c_str(), port, std::strerror(errno));
        ::close(_listenFd);
        _listenFd = -1;
        return false;
    }
    // Port 0 lets the system choose, so the port is read back from the socket rather than taken
    // from the argument.
    socklen_t len = sizeof addr;
    ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    // Connections beyond the descriptors would only stall the accepts.
    if (rlimit fds{}; ::getrlimit(RLIMIT_NOFILE, &fds) == 0 && fds.rlim_cur != RLIM_INFINITY) {
        // Some descriptors are kept back for the rest of the process; when the system's limit is
        // no higher than that reserve, one connection is still allowed.
        const size_t room = fds.rlim_cur > kReservedDescriptors ? fds.rlim_cur - kReservedDescriptors : 1;
        if (_maxConnections.load() == 0 || _maxConnections.load() > room) {
            log(eng::Info, "at most %zu connections, below the descriptor limit of %llu", room,
                static_cast<unsigned long long>(fds.rlim_cur));
            _maxConnections.store(room);
        }
    }
    _port.store(ntohs(addr.sin_port));
    // Both ends are non-blocking: wake() must never hold up a sender, and run() drains the pipe
    // until a read finds it empty.
    if (::pipe2(_wakePipe, O_CLOEXEC | O_NONBLOCK) == -1) {
        log(eng::Error, "pipe: %s", std::strerror(errno));
        ::close(_listenFd);
        _listenFd = -1;
        return false;
    }
    // Cleared before the thread starts, since run() leaves as soon as it sees the flag set.
    _stopping.store(false);
    _running.store(true);
    _thread = std::thread([this] { run(); });
    return true;
}

// Joins the I/O thread and so must be called from another one. It is also needed after run() has
// ended by itself on a poll error, because the server still counts as running then. The
// connections closed here get no disconnect call.
void PacketServer::stop() {
    if (!_running.load()) return;
    _stopping.store(true);
    wake();
    if (_thread.joinable()) _thread.join();
    std::map<ConnId, std::shared_ptr<Conn>> conns;
    {
        std::lock_guard<std::mutex> lock(_connMutex);
        // Swapped out under the lock and shut down outside it. A sender still holding a connection
        // keeps its descriptor open until it lets go.
        conns.swap(_conns);
    }
    for (auto& [id, c] : conns)
        ::shutdown(c->fd, SHUT_RDWR);
    conns.clear();
    // Waiting connections are bare descriptors without a Conn to close them, so they are closed by
    // hand.
    for (const Waiting& w : _waiting)
        ::close(w.fd);
    _waiting.clear();
    _waitingCount.store(0);
    // These belong to the I/O thread and may be touched here because it has been joined.
    _peers.clear();
    _acceptStalled = false;
    _fullLogged = false;
    ::close(_listenFd);
    _listenFd = -1;
    ::close(_wakePipe[0]);
    ::close(_wakePipe[1]);
    _wakePipe[0] = _wakePipe[1] = -1;
    // Last, so that a waiter woken by the call below finds the server fully stopped.
    _running.store(false);
    notifyWaiters();
}

void PacketServer::notifyWaiters() {
    // Taking the lock orders the change before a waiter's next look at its condition.
    { std::lock_guard<std::mutex> lock(_recvMutex); }
    _recvCv.notify_all();
}

void PacketServer::wake() {
    if (_wakePipe[1] != -1) {
        const char b = 1;
        // The result does not matter: when the pipe is full, unread bytes are already there to
        // wake the thread.
        [[maybe_unused]] ssize_t n = ::write(_wakePipe[1], &b, 1);
    }
}

// Makes the I/O thread look at its timers now and waits until it has, or until the guard time is
// over. Each call takes a number: after four earlier pokes it gets 5 and waits for _pokesDone to
// reach 5. One look can answer several pokes. Called on the I/O thread, it could only run into the
// guard time.
bool PacketServer::pokeTimers(std::chrono::milliseconds guard) {
    if (!_running.load()) return false;
    const uint64_t asked = _pokesAsked.fetch_add(1) + 1;
    wake();
    auto looked = [&] { return _pokesDone.load() >= asked; };
    std::unique_lock<std::mutex> lock(_recvMutex);
    _recvCv.wait_for(lock, guard, [&] { return looked() || !_running.load(); });
    return looked();
}

// One handler per pair; a second call replaces the first. Packets already being dispatched finish
// with the handler they copied.
void PacketServer::setHandler(uint16_t main, uint16_t sub, Handler handler) {
    std::lock_guard<std::mutex> lock(_handlerMutex);
    _handlers[handlerKey(main, sub)] = std::move(handler);
}
void PacketServer::setDefaultHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(_handlerMutex);
    _defaultHandler = std::move(handler);
}
void PacketServer::setOnConnect(ConnHandler handler) {
    std::lock_guard<std::mutex> lock(_handlerMutex);
    _onConnect = std::move(handler);
}
void PacketServer::setOnDisconnect(ConnHandler handler) {
    std::lock_guard<std::mutex> lock(_handlerMutex);
    _onDisconnect = std::move(handler);
}
void PacketServer::setSplitWrites(size_t chunk, std::chrono::microseconds gap) {
    // The gap is stored before the chunk, so a writer that sees the new chunk size also finds its
    // gap. A chunk of 0 turns splitting off.
    _splitGapUs.store(gap.count());
    _splitChunk.store(chunk);
}

// One round: expire what is overdue, poll, drain the wake pipe, drop reset connections, accept,
// then serve each connection with events. Handlers run inside the round, so a slow one holds up
// all connections.
void PacketServer::run() {
    std::vector<pollfd> fds;
    std::vector<ConnId> ids;
    Clock::time_point acceptPausedUntil{};
    while (!_stopping.load()) {
        // Taken before the clock is read: a poke asked by then finds the clock as it was moved.
        const uint64_t pokes = _pokesAsked.load();
        const Clock::time_point now = _now();
        // closeIdle() gives the time to the nearest deadline, so a limit 40 ms away shortens this
        // poll to 40 ms.
        std::chrono::milliseconds wait = std::min(kPollWait, closeIdle(now));
        if (pokes != _pokesDone.load()) {
            // Stored only after closeIdle() has run, and with the number read before it, so a poke
            // that came in meanwhile is left for the next round.
            _pokesDone.store(pokes);
            notifyWaiters();
        }
        const bool accepting = now >= acceptPausedUntil;
        if (!accepting)
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(acceptPausedUntil - now));
        fds.clear();
        ids.clear();
        // The order matters: the wake pipe is entry 0, the listener entry 1, and connection ids[i]
        // is entry i + 2.
        fds.push_back({_wakePipe[0], POLLIN, 0});
        fds.push_back({accepting ? _listenFd : -1, POLLIN, 0}); // poll skips a negative descriptor
        {
            std::lock_guard<std::mutex> lock(_connMutex);
            for (auto& [id, c] : _conns) {
                // Room to write is asked for only with a backlog; an idle socket is nearly always
                // writable and would make poll return at once, round after round.
                fds.push_back({c->fd, static_cast<short>(POLLIN | (c->hasBacklog.load() ? POLLOUT : 0)), 0});
                ids.push_back(id);
            }
        }
        const int rc = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        if (rc < 0) {
            // A signal only interrupted the wait; the loop starts over and looks at the timers
            // again.
            if (errno == EINTR) continue;
            log(eng::Error, "poll: %s", std::strerror(errno));
            break;
        }
        if (fds[0].revents) {
            char buf[64];
            // Emptied completely, so many wakes cost one round.
            while (::read(_wakePipe[0], buf, sizeof buf) > 0) {
            }
        }
        if (_stopping.load()) break;
        // Reset connections go before accepting, which frees their places for new ones.
        for (ConnId id : ids)
            if (std::shared_ptr<Conn> c = findConn(id); c && c->abort.load()) dropConn(id);
        if ((fds[1].revents & POLLIN) && !acceptPending()) acceptPausedUntil = _now() + kAcceptPause;
        for (size_t i = 0; i < ids.size(); ++i) {
            const short events = fds[i + 2].revents;
            if (!events) continue;
            // The connection may have gone since the poll, for instance evicted by an accept in
            // this same round.
            std::shared_ptr<Conn> c = findConn(ids[i]);
            if (!c) continue;
            // The backlog is flushed before more is read. Errors and hang-ups also lead to a read,
            // since recv() then tells that the stream has ended.
            if (((events & POLLOUT) && !flush(*c)) || ((events & ~POLLOUT) && !readFrom(*c)))
                dropConn(ids[i]);
        }
    }
}

// Closes what has outlived its time limit and returns how long the next deadline is away, or the
// largest duration when there is none. A limit of 0 turns the idle or the first-request check off.
std::chrono::milliseconds PacketServer::closeIdle(Clock::time_point now) {
    const std::chrono::milliseconds timeout(_idleTimeoutMs.load());
    const std::chrono::milliseconds firstRequest(_firstRequestMs.load());
    std::chrono::milliseconds next = std::chrono::milliseconds::max();
    // Does two things: it says whether a deadline has passed and, if not, lowers the returned wait
    // to it. Rounding up matters: 150.4 ms left becomes 151, whereas 150 would wake the thread
    // just too early.
    auto due = [&](Clock::time_point at) {
        const Clock::duration left = at - now;
        if (left <= Clock::duration::zero()) return true;
        next = std::min(next, std::chrono::ceil<std::chrono::milliseconds>(left));
        return false;
    };
    struct Due {
        std::shared_ptr<Conn> conn;
        const char* why;
        std::chrono::milliseconds after;
    };
    // Collected under the connection lock and dropped after it, because dropConn() takes that lock
    // itself and calls a handler.
    std::vector<Due> closing;
    {
        std::lock_guard<std::mutex> lock(_connMutex);
        for (auto& [id, c] : _conns) {
            // At most one reason per connection. A check that is not yet due still records its
            // deadline through due() before the next one is tried.
            if (timeout.count() > 0 && due(c->lastPacket + timeout))
                closing.push_back({c, "no packet completed in", timeout});
            else if (firstRequest.count() > 0 && !c->established.load() && due(c->accepted + firstRequest))
                closing.push_back({c, "no request in", firstRequest});
            else if (c->hasBacklog.load()) {
                // The write lock is taken inside the connection lock here, so the connection lock
                // must not be taken by anyone holding a write lock, or the two could block each
                // other.
                std::lock_guard<std::mutex> write(c->writeMutex);
                // An open connection with a backlog has no deadline from this; the linger runs
                // only once a close has been asked for.
                if (c->closing && due(c->closeAsked + kCloseLinger)) closing.push_back({c, nullptr, {}});
            }
        }
    }
    for (const Due& d : closing) {
        if (d.why)
            log(eng::Warn, "connection %llu from %s: %s %s, closing",
                static_cast<unsigned long long>(d.conn->id), addressText(d.conn->peer).c_str(), d.why,
                secondsText(d.after).c_str());
        else
            log(eng::Warn, "connection %llu: closed, but the peer reads nothing, resetting",
                static_cast<unsigned long long>(d.conn->id));
        // May admit a waiting connection from the same address, which is why the waiting list is
        // looked at only afterwards.
        dropConn(d.conn->id);
    }
    // New entries join at the back, so the front one has waited longest and once it is not due
    // none behind it is.
    while (!_waiting.empty() && due(_waiting.front().since + kMaxWaiting)) {
        log(eng::Warn, "a connection from %s waited %s for a place, closing",
            addressText(_waiting.front().peer).c_str(), secondsText(kMaxWaiting).c_str());
        ::close(_waiting.front().fd);
        _waiting.pop_front();
        _waitingCount.store(_waiting.size());
    }
    return next;
}

// Takes connections until the queue is empty or the batch is used up. False means the system has
// run out of descriptors or memory, and makes run() pause accepting.
bool PacketServer::acceptPending() {
    for (int i = 0; i < kAcceptBatch; ++i) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        const int fd =
            ::accept4(_listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd == -1) {
            // These concern one connect only; the next in the queue may be fine. Such a try still
            // uses up one of the batch.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connect waits in the listener's queue; without the pause poll would report it
                // again at once, for ever.
                if (!_acceptStalled)
                    log(eng::Error, "cannot accept: %s; new connections wait until descriptors are free",
                        std::strerror(errno));
                // Set until an accept succeeds, so one shortage gives one log line and not one per
                // pause.
                _acceptStalled = true;
                return false;
            }
            return true; // the queue is empty
        }
        _acceptStalled = false;
        acceptOne(fd, addr.sin_addr.s_addr);
    }
    // Batch used up: what remains in the queue makes the next poll report the listener again.
    return true;
}

// Decides what becomes of a fresh descriptor, which is owned from here on: closed when the server
// is full, put on the waiting list when its address is, otherwise admitted. The limit of the whole
// server is checked before that of the address.
void PacketServer::acceptOne(int fd, uint32_t peer) {
    // Sends small packets at once instead of letting the system gather them.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (_closeOnAccept.load()) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return;
    }
    // Waiting connections count as well, since each holds a descriptor.
    auto total = [this] { return connectionCount() + _waiting.size(); };
    // An eviction may give its place to a connection that was waiting before this one.
    if (total() >= _maxConnections.load() &&
        (!evictUnestablished(nullptr) || total() >= _maxConnections.load())) {
        if (!_fullLogged)
            log(eng::Warn,
                "at its limit of %zu connections (max_connections), each of them established: "
                "new ones are refused",
                _maxConnections.load());
        // One line for each time the server fills up; the flag is cleared as soon as a connection
        // gets past this check.
        _fullLogged = true;
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return;
    }
    _fullLogged = false;
    // 0 means no limit per address.
    const size_t limit = _maxPerPeer.load();
    // Looked up anew at each call, because an eviction changes the count and may erase the entry.
    auto open = [this, peer] {
        const auto p = _peers.find(peer);
        return p == _peers.end() ? size_t{0} : p->second.count;
    };
    if (limit != 0 && open() >= limit) {
        Peer& p = _peers[peer];
        if (!p.limitLogged) {
            log(eng::Warn,
                "peer %s is at its limit of %zu connections (max_connections_per_peer): a new one "
                "replaces its oldest connection that is not established, or waits for a place when all are",
                addressText(peer).c_str(), limit);
            p.limitLogged = true;
        }
        // The count is tested again after the eviction, because dropConn() hands a freed place to
        // a connection already waiting. With a limit of 4, dropping one gives 3, the waiting one
        // makes it 4 again, and the newcomer has to queue.
        if (!evictUnestablished(&peer) || open() >= limit) {
            // Nothing is read from it and no handler hears of it until admit(); closeIdle() closes
            // it if no place comes free in time.
            _waiting.push_back({fd, peer, _now()});
            _waitingCount.store(_waiting.size());
            return;
        }
    }
    admit(fd, peer);
}

// Frees one place by dropping the oldest connection that is not established: of one address, or of
// all when `peer` is null. False when there was nothing to drop.
bool PacketServer::evictUnestablished(const uint32_t* peer) {
    // A copy, because reading and dropping below take the connection lock and can change the map.
    std::vector<std::shared_ptr<Conn>> candidates;
    {
        std::lock_guard<std::mutex> lock(_connMutex);
        for (auto& [id, c] : _conns) // in the order of their accept
            if ((!peer || c->peer == *peer) && !c->established.load()) candidates.push_back(c);
    }
    for (const std::shared_ptr<Conn>& c : candidates) {
        // A request may be waiting unread: it is served, and establishes the connection.
        const bool open = readFrom(*c);
        // A connection that the read has just established stays, and the next oldest is tried.
        if (!open || !c->established.load()) {
            dropConn(c->id);
            return true;
        }
    }
    // Waiting connections are not in an address's count, so closing one would free no place there.
    if (peer) return false;
    // Of the waiting ones, one with nothing to read can go.
    for (auto w = _waiting.begin(); w != _waiting.end(); ++w) {
        int pending = 0;
        // Looks at the number of unread bytes without taking any, so a client that has already
        // sent a request keeps its turn.
        if (::ioctl(w->fd, FIONREAD, &pending) == 0 && pending == 0) {
            ::close(w->fd);
            _waiting.erase(w);
            _waitingCount.store(_waiting.size());
            return true;
        }
    }
    return false;
}

// One place came free, so one connection gets it: the longest waiting of this address. Others of
// that address stay in the queue.
void PacketServer::admitWaiting(uint32_t peer) {
    for (auto w = _waiting.begin(); w != _waiting.end(); ++w) {
        if (w->peer != peer) continue;
        // Copied out before the erase makes the iterator invalid.
        const int fd = w->fd;
        _waiting.erase(w);
        _waitingCount.store(_waiting.size());
        admit(fd, peer);
        return;
    }
}

// Wraps the descriptor in a Conn, lists it, counts it for its address and tells the service. From
// then on the Conn owns the descriptor.
void PacketServer::admit(int fd, uint32_t peer) {
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    c->peer = peer;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // Only the port is taken from here; when the call fails it stays 0 and the connection goes on.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&from), &fromLen) == 0)
        c->peerPort = ntohs(from.sin_port);
    c->accepted = c->lastPacket = _now();
    // Without WebSocket support there is nothing to find out, so sends go out at once instead of
    // being held until the peer speaks.
    c->wire = _webSockets.load() ? Wire::Unknown : Wire::Packets;
    {
        std::lock_guard<std::mutex> lock(_connMutex);
        // Given under the lock before the connection is listed. Ids rise by one, so the map's
        // order is the order of admission, on which eviction of the oldest relies.
        c->id = _nextId++;
        _conns[c->id] = c;
    }
    ++_peers[peer].count;
    // Waiters are told before the connect handler runs, so a finished waitForConnections() does
    // not mean that the handler has returned.
    notifyWaiters();
    ConnHandler h;
    {
        std::lock_guard<std::mutex> lock(_handlerMutex);
        // Copied so that it runs without the lock and may itself set handlers.
        h = _onConnect;
    }
    if (h && !_silent.load()) h(*this, c->id);
}

// Lets a service decide for itself when a connection counts as established. Nothing takes the mark
// back, and an unknown id is ignored.
void PacketServer::establish(ConnId conn) {
    if (std::shared_ptr<Conn> c = findConn(conn)) c->established.store(true);
}

// Reads what one recv() gives and handles it. False tells the caller to drop the connection; true
// keeps it, also when nothing had arrived.
bool PacketServer::readFrom(Conn& c) {
    switch (c.wire) { // only this thread changes it
    case Wire::Unknown:
        return sniff(c);
    case Wire::Packets:
        return readPackets(c);
    default:
        return readWebSocket(c);
    }
}

// Tells by the first bytes whether a plain client or a WebSocket upgrade is speaking. The bytes
// are read into the packet cutter, so a plain client's are already where they belong.
bool PacketServer::sniff(Conn& c) {
    const ssize_t n = receiveSome(c.fd, c.cutter.space(), c.cutter.room());
    if (n <= 0) return n == 0;
    c.cutter.commit(static_cast<size_t>(n));
    // A packet's first byte is its kind, never 'G' from this game's clients.
    static constexpr char kUpgrade[] = "GET ";
    // Compares only what has arrived, up to four bytes: "GE" still fits and waits for more, while
    // a first byte other than 'G' settles it as packets at once.
    const size_t seen = std::min<size_t>(c.cutter.fill(), sizeof kUpgrade - 1);
    if (std::memcmp(c.cutter.data(), kUpgrade, seen) != 0) {
        {
            // Under the write lock a sender either adds to the held bytes before the switch or
            // writes after them, so the order of the packets is kept.
            std::lock_guard<std::mutex> lock(c.writeMutex);
            c.wire = Wire::Packets;
            // Written raw because these bytes were counted as queued when they were held.
            if (!c.held.empty() && !queueRaw(c, c.held.data(), c.held.size())) return false;
            c.held.clear();
        }
        // The whole fill counts as added: bytes of an earlier, undecided read have not been
        // counted as consumed yet.
        return cutPackets(c, c.cutter.fill());
    }
    if (seen < sizeof kUpgrade - 1) return true;
    {
        std::lock_guard<std::mutex> lock(c.writeMutex);
        c.wire = Wire::Handshake;
    }
    // The request moves to its own text and the cutter starts empty, ready for the packets that
    // come inside frames later.
    c.request.assign(reinterpret_cast<const char*>(c.cutter.data()), c.cutter.fill());
    c.cutter.clear();
    return handshake(c);
}

bool PacketServer::readPackets(Conn& c) {
    // Has to be caught first: a recv() with no room returns 0, which would pass for the peer's
    // orderly end.
    if (c.cutter.room() == 0) {
        log(eng::Warn, "connection %llu: receive buffer full without a packet",
            static_cast<unsigned long long>(c.id));
        return false;
    }
    const ssize_t n = receiveSome(c.fd, c.cutter.space(), c.cutter.room());
    if (n <= 0) return n == 0;
    c.cutter.commit(static_cast<size_t>(n));
    return cutPackets(c, static_cast<size_t>(n));
}

// Cuts the complete packets out of the cutter, then records and dispatches them in order. `added`
// is how many new bytes this call accounts for; a packet still incomplete stays in the cutter for
// the next read.
bool PacketServer::cutPackets(Conn& c, size_t added) {
    // Taken before the packets are recorded: whoever waits for them sees the switch as it applied.
    const bool silent = _silent.load();
    std::vector<Packet> packets;
    const packet::CutResult r = c.cutter.cut([&](const uint8_t* plain, uint16_t size) {
        const packet::Header h = packet::readHeader(plain);
        Packet p;
        p.conn = c.id;
        p.kind = h.kind;
        p.size = size;
        p.main = h.main;
        p.sub = h.sub;
        // The payload is copied, so a record does not depend on the cutter's buffer, which later
        // reads reuse.
        p.payload.assign(plain + packet::kHeaderSize, plain + size);
        packets.push_back(std::move(p));
    });
    // Bytes alone do not count: a peer that trickles half a packet still runs into the idle
    // timeout.
    if (!packets.empty()) c.lastPacket = _now();
    // A keep-alive only says that the peer is there: it does not establish a connection.
    if (_requestsEstablish.load() &&
        std::any_of(packets.begin(), packets.end(), [](const Packet& p) { return !isKeepAlive(p); }))
        c.established.store(true);
    for (const Packet& p : packets) {
        {
            std::lock_guard<std::mutex> lock(_recvMutex);
            if (_received.size() >= kKeepRecords) _received.erase(_received.begin());
            _received.push_back(p);
            // Not reduced when an old record goes, so waitForReceived() can wait for more packets
            // than are kept.
            ++_receivedTotal;
        }
        _recvCv.notify_all();
        // In silent mode packets are still recorded and counted, but no handler sees them.
        if (!silent) dispatch(p);
    }
    // Raised after the handlers have returned, so whoever sees the new figure knows that the
    // handlers' work for these bytes is done.
    c.consumed.fetch_add(static_cast<uint64_t>(added), std::memory_order_release);
    // Packets cut before the malformed one have been handled by now. After it the packet borders
    // are lost, so the connection has to go.
    if (r.stop == packet::CutStop::BadCheck || r.stop == packet::CutStop::BadSize) {
        log(eng::Warn, "connection %llu: malformed packet (size field %d), closing",
            static_cast<unsigned long long>(c.id), r.headSize);
        return false;
    }
    return true;
}

// Reads for the upgrade request, for frames and for a connection that is ending.
bool PacketServer::readWebSocket(Conn& c) {
    uint8_t buf[packet::kMaxPacketSize];
    const ssize_t n = receiveSome(c.fd, buf, sizeof buf);
    if (n <= 0) return n == 0;
    // The bytes are still taken off the socket, so that poll does not keep reporting them and the
    // end of the stream is reached.
    if (c.wire == Wire::Ending) return true; // the close is under way: what follows is not read
    if (c.wire == Wire::Handshake) {
        c.request.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
        return handshake(c);
    }
    return readFrames(c, buf, static_cast<size_t>(n));
}

// Looks at the whole request gathered so far, from its start, each time more arrives, and waits
// for the rest while it is incomplete.
bool PacketServer::handshake(Conn& c) {
    const WebSocketHandshake h = readWebSocketHandshake(c.request.data(), c.request.size());
    if (h.kind == WebSocketHandshake::Incomplete) return true;
    const auto* reply = reinterpret_cast<const uint8_t*>(h.reply.data());
    if (h.kind == WebSocketHandshake::Refused) {
        log(eng::Warn, "connection %llu from %s: WebSocket request refused (%s), closing",
            static_cast<unsigned long long>(c.id), addressText(c.peer).c_str(), h.why);
        std::lock_guard<std::mutex> lock(c.writeMutex);
        c.wire = Wire::Ending;
        c.held.clear();
        // The refusal goes out as plain bytes, not as a frame. closeLocked() lets it leave first,
        // and returning true keeps the connection until its stream ends.
        queueRaw(c, reply, h.reply.size());
        closeLocked(c);
        return true;
    }
    log(eng::Debug, "connection %llu: WebSocket", static_cast<unsigned long long>(c.id));
    const std::string early = c.request.substr(h.used); // a client sends no frame before the answer
    c.request = std::string();
    c.frames = std::make_unique<ws::FrameReader>(ws::Role::Server, kMaxWebSocketMessage);
    {
        std::lock_guard<std::mutex> lock(c.writeMutex);
        // Answer and switch happen under one write lock, so no frame from another thread can get
        // ahead of the handshake's answer.
        if (!queueRaw(c, reply, h.reply.size())) return false;
        c.wire = Wire::WebSocket;
        // All bytes held so far go as one binary frame; frame borders carry no meaning here, since
        // packets are cut from the joined payloads.
        if (!c.held.empty() && !queueFrame(c, ws::Opcode::Binary, c.held.data(), c.held.size())) return false;
        c.held.clear();
    }
    // Handlers send under the write lock themselves.
    return early.empty() || readFrames(c, reinterpret_cast<const uint8_t*>(early.data()), early.size());
}

// Feeds the bytes to the frame reader, which calls back with payload and control frames, and then
// acts on how the feed ended. Replies to pings and close frames are sent from here as well.
bool PacketServer::readFrames(Conn& c, const uint8_t* bytes, size_t size) {
    // Payload bytes go to the cutter as they come; the packets they complete are handled at once.
    struct Stream : ws::FrameReader::Handler {
        PacketServer& server;
        Conn& conn;
        Stream(PacketServer& s, Conn& c) : server(s), conn(c) {}
        // False stops the feed, which then reports Stopped and gets the connection dropped.
        bool data(const uint8_t* p, size_t n) override {
            while (n > 0) {
                // Takes as much as fits and cuts before going on, since cutting makes room. With
                // room for 100 bytes, a payload of 250 goes in pieces, the first of 100.
                const size_t took = conn.cutter.append(p, n);
                if (took == 0) {
                    server.log(eng::Warn, "connection %llu: receive buffer full without a packet",
                               static_cast<unsigned long long>(conn.id));
                    return false;
                }
                // Counts payload bytes only, without frame headers; queueBytes() counts sends in
                // the same way.
                if (!server.cutPackets(conn, took)) return false;
                p += took;
                n -= took;
            }
            return true;
        }
        void control(ws::Opcode op, const uint8_t* p, size_t n) override {
            if (op != ws::Opcode::Ping) return;
            std::lock_guard<std::mutex> lock(conn.writeMutex);
            // A pong repeats the ping's payload. None is sent after a close, as the close frame
            // must be the last one.
            if (!conn.closing && !conn.abort.load()) server.queueFrame(conn, ws::Opcode::Pong, p, n);
        }
    } stream(*this, c);
    const ws::FrameReader::Result r = c.frames->feed(bytes, size, stream);
    switch (r.kind) {
    case ws::FrameReader::Result::More:
        return true;
    case ws::FrameReader::Result::Stopped:
        // data() has logged the reason already.
        return false;
    case ws::FrameReader::Result::Closed: {
        log(eng::Debug, "connection %llu: WebSocket closed by the peer (%u)",
            static_cast<unsigned long long>(c.id), r.code);
        std::lock_guard<std::mutex> lock(c.writeMutex);
        // The peer's code is sent back, except the one that stands for "no status": it may not
        // appear in a frame, so the normal code takes its place.
        endWebSocket(c, r.code == ws::kCloseNoStatus ? ws::kCloseNormal : r.code, "");
        // Only after endWebSocket(), which sends the close frame just while the wire is still
        // WebSocket.
        c.wire = Wire::Ending;
        return true;
    }
    case ws::FrameReader::Result::Failed: {
        log(eng::Warn, "connection %llu from %s: WebSocket %s, closing (%u)",
            static_cast<unsigned long long>(c.id), addressText(c.peer).c_str(), r.why, r.code);
        std::lock_guard<std::mutex> lock(c.writeMutex);
        // Returning true below leaves time for the close frame to go out; the connection is
        // dropped when its stream ends or the linger is over.
        endWebSocket(c, r.code, r.why);
        c.wire = Wire::Ending;
        return true;
    }
    }
    return false;
}

// Queues the close frame, unless a close or reset is already under way, and then starts the close.
// The caller holds the write lock.
void PacketServer::endWebSocket(Conn& c, uint16_t code, const char* reason) {
    if (c.wire == Wire::WebSocket && !c.closing && !c.abort.load()) {
        const std::vector<uint8_t> payload = ws::closePayload(code, reason);
        queueFrame(c, ws::Opcode::Close, payload.data(), payload.size());
    }
    closeLocked(c);
}

void PacketServer::closeLocked(Conn& c) {
    // A second request keeps the first one's time, so repeated closes cannot stretch the linger.
    if (c.closing) return;
    c.closing = true;
    c.closeAsked = _now();
    // With a backlog, the I/O thread shuts it down once the backlog has gone.
    if (c.sent == c.backlog.size()) ::shutdown(c.fd, SHUT_RDWR);
}

// Looks for the handler of the pair, then the default one. A keep-alive without a handler of its
// own is dropped quietly and does not reach the default handler.
void PacketServer::dispatch(const Packet& p) {
    Handler h;
    {
        std::lock_guard<std::mutex> lock(_handlerMutex);
        auto it = _handlers.find(handlerKey(p.main, p.sub));
        if (it != _handlers.end())
            h = it->second;
        else if (!isKeepAlive(p))
            h = _defaultHandler;
    }
    // Called without the lock, so a handler may send, close or set handlers.
    if (h) h(*this, p);
}

// Removes a connection for good: unlists it, gives its place to a waiting one and tells the
// service. For the I/O thread only, as it changes the address counts and the waiting list. A
// second call for the same id finds nothing and returns.
void PacketServer::dropConn(ConnId id) {
    std::shared_ptr<Conn> c;
    {
        std::lock_guard<std::mutex> lock(_connMutex);
        auto it = _conns.find(id);
        if (it == _conns.end()) return;
        c = it->second;
        _conns.erase(it);
    }
    if (auto p = _peers.find(c->peer); p != _peers.end()) {
        // The limit's log line is armed again below half: with a limit of 10, at 4 connections (8
        // < 10) but not yet at 5.
        if (--p->second.count == 0)
            _peers.erase(p);
        else if (p->second.count * 2 < _maxPerPeer.load())
            p->second.limitLogged = false; // a new rush to the limit is worth a new line
    }
    // After a reset there must be no shutdown, which would end the stream in the orderly way;
    // closing the descriptor sends the reset.
    if (!c->abort.load()) ::shutdown(c->fd, SHUT_RDWR);
    // After the count was lowered, so the waiting connection fits within the limit.
    admitWaiting(c->peer);
    notifyWaiters();
    ConnHandler h;
    {
        std::lock_guard<std::mutex> lock(_handlerMutex);
        h = _onDisconnect;
    }
    // The id is already unlisted here, so a handler can no longer find or close this connection.
    if (h) h(*this, id);
    // The descriptor closes when the last sender lets go of the connection.
}

std::shared_ptr<PacketServer::Conn> PacketServer::findConn(ConnId id) const {
    std::lock_guard<std::mutex> lock(_connMutex);
    auto it = _conns.find(id);
    return it == _conns.end() ? nullptr : it->second;
}

// Ends a connection at once and throws away what waits. The caller holds the write lock. The
// descriptor stays open until the I/O thread has dropped the connection.
void PacketServer::resetLocked(Conn& c) {
    linger lg{1, 0}; // closing then sends a reset instead of an orderly end
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    c.backlog.clear();
    c.held.clear();
    c.sent = 0;
    c.hasBacklog.store(false);
    c.abort.store(true);
    wake();
}

// Takes bytes of the packet stream in whatever way the connection speaks. The caller holds the
// write lock. True means sent, in the backlog or held, not that the peer has them.
bool PacketServer::queueBytes(Conn& c, const uint8_t* bytes, size_t size) {
    if (c.abort.load() || c.closing) return false;
    switch (c.wire) {
    case Wire::Packets:
        c.queued.fetch_add(size, std::memory_order_release);
        return queueRaw(c, bytes, size);
    case Wire::WebSocket:
        c.queued.fetch_add(size, std::memory_order_release);
        return queueFrame(c, ws::Opcode::Binary, bytes, size);
    case Wire::Ending:
        return false;
    default:
        // Framed or not once the connection shows how it speaks.
        if (c.held.size() + size > _maxBacklog.load()) {
            log(eng::Warn, "connection %llu: %zu bytes wait for a peer that has sent nothing, resetting",
                static_cast<unsigned long long>(c.id), c.held.size() + size);
            resetLocked(c);
            return false;
        }
        c.queued.fetch_add(size, std::memory_order_release);
        c.held.insert(c.held.end(), bytes, bytes + size);
        return true;
    }
}

bool PacketServer::queueFrame(Conn& c, ws::Opcode opcode, const uint8_t* payload, size_t size) {
    std::vector<uint8_t> frame;
    // 10 bytes are the longest header of an unmasked frame: two, and eight for a large length.
    frame.reserve(size + 10);
    ws::appendFrame(frame, opcode, payload, size);
    return queueRaw(c, frame.data(), frame.size());
}

// Sends directly what the socket takes and puts the rest into the backlog. The caller holds the
// write lock.
bool PacketServer::queueRaw(Conn& c, const uint8_t* bytes, size_t size) {
    // With older bytes still waiting, new ones must go behind them; sending directly would mix up
    // the stream.
    if (c.sent == c.backlog.size()) {
        // Nothing waits: what the socket takes now goes at once.
        while (size > 0) {
            // Never blocks, and a vanished peer gives an error instead of a SIGPIPE that would end
            // the process.
            const ssize_t n = ::send(c.fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) return false; // the peer is gone; the I/O thread sees it too
            // Of 1000 bytes with 600 taken, the remaining 400 are tried again and end in the
            // backlog once the socket is full.
            bytes += n;
            size -= static_cast<size_t>(n);
        }
        if (size == 0) return true;
    }
    // Counts only what is unsent: a backlog of 5000 with 2000 sent and 500 new bytes comes to
    // 3500.
    if (c.backlog.size() - c.sent + size > _maxBacklog.load()) {
        // A part of a packet may have gone out, so the stream cannot go on.
        log(eng::Warn, "connection %llu: the peer reads nothing (%zu bytes waiting), resetting",
            static_cast<unsigned long long>(c.id), c.backlog.size() - c.sent + size);
        resetLocked(c);
        return false;
    }
    c.backlog.insert(c.backlog.end(), bytes, bytes + size);
    // Just the first backlog needs a wake; after that the thread already polls this socket for
    // writing.
    if (!c.hasBacklog.exchange(true)) wake(); // the I/O thread then waits for the socket to take more
    return true;
}

// Called when the socket can take more. False means the peer is gone and the connection should be
// dropped; a full socket is no failure.
bool PacketServer::flush(Conn& c) {
    std::lock_guard<std::mutex> lock(c.writeMutex);
    while (c.sent < c.backlog.size()) {
        const ssize_t n =
            ::send(c.fd, c.backlog.data() + c.sent, c.backlog.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return false;
        c.sent += static_cast<size_t>(n);
    }
    if (c.sent == c.backlog.size()) {
        c.backlog.clear();
        c.sent = 0;
        c.hasBacklog.store(false);
        // The shutdown that closeLocked() put off until the backlog was empty.
        if (c.closing) ::shutdown(c.fd, SHUT_RDWR);
    } else if (c.sent > c.backlog.size() / 2) {
        // Moving the rest forward only past the half keeps the copying small: with 600 of 1000
        // sent, 400 bytes move; with 400 sent, nothing does.
        c.backlog.erase(c.backlog.begin(), c.backlog.begin() + static_cast<std::ptrdiff_t>(c.sent));
        c.sent = 0;
    }
    return true;
}

bool PacketServer::writePacket(ConnId id, const uint8_t* bytes, size_t size) {
    // In silent mode the packet is swallowed and reported as sent, without looking at the
    // connection.
    if (_silent.load()) return true;
    std::shared_ptr<Conn> c = findConn(id);
    if (!c) return false;
    std::lock_guard<std::mutex> lock(c->writeMutex);
    const size_t chunk = _splitChunk.load();
    if (chunk == 0 || chunk >= size) return queueBytes(*c, bytes, size);
    const auto gap = std::chrono::microseconds(_splitGapUs.load());
    // A packet of 10 bytes with chunk 4 goes as 4, 4 and 2. The write lock is held across the
    // pauses, so no other sender's bytes can land inside the packet.
    for (size_t off = 0; off < size; off += chunk) {
        if (off) std::this_thread::sleep_for(gap);
        if (!queueBytes(*c, bytes + off, std::min(chunk, size - off))) return false;
    }
    return true;
}

// Frames the payload behind a header and then maps the finished buffer. A payload beyond the
// largest packet is cut to fit, without an error.
std::vector<uint8_t> PacketServer::buildPacket(uint16_t main, uint16_t sub, const void* payload,
                                               size_t size) {
    if (size > packet::kMaxPacketSize - packet::kHeaderSize)
        size = packet::kMaxPacketSize - packet::kHeaderSize;
    std::vector<uint8_t> buf(packet::kHeaderSize + size, 0);
    const uint16_t n = packet::framePlain(buf.data(), main, sub, payload, static_cast<uint16_t>(size));
    packet::mapBuffer(buf.data(), n);
    return buf;
}

bool PacketServer::send(ConnId conn, uint16_t main, uint16_t sub, const void* payload, size_t size) {
    const std::vector<uint8_t> buf = buildPacket(main, sub, payload, size);
    return writePacket(conn, buf.data(), buf.size());
}

// The packet is built once and sent to the connections listed at that moment; one that has gone
// meanwhile is passed over.
void PacketServer::broadcast(uint16_t main, uint16_t sub, const void* payload, size_t size) {
    const std::vector<uint8_t> buf = buildPacket(main, sub, payload, size);
    for (ConnId id : connections())
        writePacket(id, buf.data(), buf.size());
}

// Sends bytes as they are, without framing as a packet; silent mode and split writes do not apply
// to it.
bool PacketServer::sendRaw(ConnId conn, const void* bytes, size_t size) {
    std::shared_ptr<Conn> c = findConn(conn);
    if (!c) return false;
    std::lock_guard<std::mutex> lock(c->writeMutex);
    return queueBytes(*c, static_cast<const uint8_t*>(bytes), size);
}

bool PacketServer::sendBadCheck(ConnId conn, uint16_t main, uint16_t sub, const void* payload, size_t size) {
    std::vector<uint8_t> buf = buildPacket(main, sub, payload, size);
    // Changed after the mapping and wrapping from 255 to 0, so this byte always differs from the
    // one a valid packet would carry.
    buf[1] = static_cast<uint8_t>(buf[1] + 1);
    return sendRaw(conn, buf.data(), buf.size());
}

bool PacketServer::sendUnmapped(ConnId conn, uint16_t main, uint16_t sub, const void* payload, size_t size) {
    if (size > packet::kMaxPacketSize - packet::kHeaderSize)
        size = packet::kMaxPacketSize - packet::kHeaderSize;
    std::vector<uint8_t> buf(packet::kHeaderSize + size, 0);
    packet::framePlain(buf.data(), main, sub, payload, static_cast<uint16_t>(size));
    // The size field is written by hand because this packet skips mapBuffer() and goes out in
    // plain form.
    packet::writeU16(buf.data() + 2, static_cast<uint16_t>(buf.size()));
    return sendRaw(conn, buf.data(), buf.size());
}

// An orderly close: what is queued still goes out, within the linger time, and later sends are
// refused. An id that has gone is ignored.
void PacketServer::close(ConnId conn) {
    if (std::shared_ptr<Conn> c = findConn(conn)) {
        std::lock_guard<std::mutex> lock(c->writeMutex);
        if (c->wire == Wire::WebSocket)
            endWebSocket(*c, ws::kCloseNormal, "");
        else
            closeLocked(*c);
    }
    // The I/O thread sees the end of the stream and drops the connection.
    wake();
}

// Unlike close(), gives up the backlog and cuts the peer off at once.
void PacketServer::reset(ConnId conn) {
    if (std::shared_ptr<Conn> c = findConn(conn)) {
        std::lock_guard<std::mutex> lock(c->writeMutex);
        resetLocked(*c);
    }
    wake();
}

// A snapshot in order of admission; an id in it may be gone by the time it is used.
std::vector<ConnId> PacketServer::connections() const {
    std::lock_guard<std::mutex> lock(_connMutex);
    std::vector<ConnId> ids;
    for (auto& [id, c] : _conns)
        ids.push_back(id);
    return ids;
}

uint32_t PacketServer::peerAddress(ConnId conn) const {
    const std::shared_ptr<Conn> c = findConn(conn);
    return c ? c->peer : 0; // set before the connection is listed, never changed
}

size_t PacketServer::acceptedCount() const {
    std::lock_guard<std::mutex> lock(_connMutex);
    // Counts all connections ever admitted, closed ones included. Refused and still waiting ones
    // have taken no id.
    return _nextId - 1;
}

size_t PacketServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(_connMutex);
    return _conns.size();
}

std::vector<Packet> PacketServer::received() const {
    std::lock_guard<std::mutex> lock(_recvMutex);
    return _received;
}

size_t PacketServer::receivedCount() const {
    std::lock_guard<std::mutex> lock(_recvMutex);
    // The total since the last clearReceived(), which can be larger than the number of records
    // kept.
    return _receivedTotal;
}

void PacketServer::clearReceived() {
    std::lock_guard<std::mutex> lock(_recvMutex);
    _received.clear();
    // Reset together with the records, so a following waitForReceived() counts from zero.
    _receivedTotal = 0;
}

bool PacketServer::waitForConnections(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_recvMutex);
    // The condition takes the connection lock while holding this one, so nobody may call
    // notifyWaiters() with the connection lock held.
    return _recvCv.wait_for(lock, timeout, [&] { return connectionCount() >= n; });
}

bool PacketServer::waitForAccepted(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_recvMutex);
    return _recvCv.wait_for(lock, timeout, [&] { return acceptedCount() >= n; });
}

bool PacketServer::waitForReceived(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_recvMutex);
    return _recvCv.wait_for(lock, timeout, [&] { return _receivedTotal >= n; });
}

bool PacketServer::waitUntil(const std::function<bool(const std::vector<Packet>&)>& pred,
                             std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_recvMutex);
    // The predicate runs under the receive lock: it must be quick and must not call received(),
    // receivedCount() or clearReceived(), which take the same lock.
    return _recvCv.wait_for(lock, timeout, [&] { return pred(_received); });
}

} // namespace server
