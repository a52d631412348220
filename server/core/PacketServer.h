// The core of the reference servers: a TCP server for loopback that speaks the client's packet format.
// It accepts connections on a chosen port (0 = any free port, reported by port()), cuts and unmaps the
// packets it receives with the shared codec, runs the handler registered for the packet's main and sub
// command, and sends replies and server-initiated packets mapped with the same tables.
//
// Handlers run on the server's own I/O thread, one at a time. Sending, closing and the switches may be
// used from any thread. For tests it can be told to misbehave: close a connection, stay silent, split
// every packet over several writes, send a packet with a bad check code or one left unmapped.
//
// Peers are not trusted to speak the protocol, nor to read what they are sent.
// - A send never waits for the peer: what its socket does not take at once waits in the connection's
//   backlog, which the I/O thread writes as the peer reads. A peer whose backlog passes a bound is
//   reset, so that one that never reads can hold up neither the sender (a room's lock, the shared
//   tick thread) nor the server's memory.
// - A connection that completes no packet for the idle time-out (60 s, the client's own rule) is
//   closed, whether it sent nothing, garbage or a header whose bytes never all arrive. A client that
//   hears nothing for 10 s sends a keep-alive, so a request-reply service never closes a live one; a
//   service that keeps talking to a client with nothing to say (the client then sends no keep-alives)
//   needs a longer time-out.
// - A connection is established once it has sent a request (keep-alives do not count), or, for a
//   service that says so, once the service has accepted it (a room: its login). One that is not
//   established within the first-request time-out (off unless set) is closed.
// - One peer address holds at most a few open connections, and the server at most a number below its
//   descriptor limit. At a limit, what has already arrived on the connections that are not
//   established is read first (a login waiting unread is served, not thrown out); the oldest one that
//   is still not established then makes room for the new one. When every one is established, a new
//   connection from an address at its limit waits unread until one of that address's closes (honest
//   bursts behind one address are all served, in turn); one beyond the server's limit is refused.
//
// A browser cannot open TCP, so the same port can take WebSocket clients too (RFC 6455; the services
// switch it on): a connection whose first bytes are "GET " is an upgrade request
// (server/core/WebSocketHandshake.h); once it is accepted, the payloads of its binary messages are the packet
// stream, cut as a TCP stream is, and whatever is sent to it goes out as binary frames, one per write. Pings
// are answered, a close frame is answered and ends the connection, and a frame that breaks the rules
// (unmasked, text, reserved bits, a message over kMaxWebSocketMessage, ...) fails the connection with its
// close code. Every rule above holds for these connections alike: only completed packets count against the
// idle time-out, pings do not establish. Since a connection shows which it is only by its first bytes, what
// is sent to it before they have arrived waits for them (a client of this game always speaks first).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "protocol/WebSocketFrame.h"

namespace server {

using ConnId = uint64_t;

// One received packet, unmapped.
struct Packet {
    ConnId conn = 0;
    uint8_t kind = 0;
    uint16_t size = 0; // header + payload
    uint16_t main = 0;
    uint16_t sub = 0;
    std::vector<uint8_t> payload;
};

class PacketServer {
public:
    using Handler = std::function<void(PacketServer& server, const Packet& packet)>;
    using ConnHandler = std::function<void(PacketServer& server, ConnId conn)>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kDefaultIdleTimeout{60000};
    static constexpr size_t kDefaultMaxConnectionsPerPeer = 64;
    static constexpr size_t kDefaultMaxConnections = 1000;
    static constexpr size_t kDefaultMaxBacklog = 1 << 20;
    // Descriptors a server leaves to the rest of the process below the limit (files, the database, the
    // other services' listeners).
    static constexpr size_t kReservedDescriptors = 64;
    // The most payload one WebSocket message may carry: a browser sends one packet a message.
    static constexpr size_t kMaxWebSocketMessage = 64 * 1024;

    PacketServer();
    ~PacketServer();
    PacketServer(const PacketServer&) = delete;
    PacketServer& operator=(const PacketServer&) = delete;

    // Listens on `address`:`port` (0 = any free port) and starts the I/O thread. False (with a log line)
    // when the port cannot be bound.
    bool start(uint16_t port = 0, const std::string& address = "127.0.0.1");
    // Closes every connection and the listener; handlers are not called after it returns.
    void stop();
    bool isRunning() const { return _running.load(); }
    uint16_t port() const { return _port.load(); }

    // One handler per main and sub command; a second one replaces the first.
    void setHandler(uint16_t main, uint16_t sub, Handler handler);
    // For packets nobody handles (keep-alives, main 0 sub 1, are dropped before it).
    void setDefaultHandler(Handler handler);
    void setOnConnect(ConnHandler handler);
    void setOnDisconnect(ConnHandler handler);

    // Sends one packet, mapped, without waiting for the peer. False when the connection is gone, closing,
    // or was reset for a backlog over the bound.
    bool send(ConnId conn, uint16_t main, uint16_t sub, const void* payload = nullptr, size_t size = 0);
    void broadcast(uint16_t main, uint16_t sub, const void* payload = nullptr, size_t size = 0);
    // Exactly these bytes of the stream, in one write (one frame for a WebSocket client).
    bool sendRaw(ConnId conn, const void* bytes, size_t size);
    // A packet whose check code is off by one: the client must not accept it.
    bool sendBadCheck(ConnId conn, uint16_t main, uint16_t sub, const void* payload = nullptr,
                      size_t size = 0);
    // A packet with kind bit 0 clear: the bytes travel plain.
    bool sendUnmapped(ConnId conn, uint16_t main, uint16_t sub, const void* payload = nullptr,
                      size_t size = 0);
    // The bytes of a mapped packet, for building streams by hand.
    static std::vector<uint8_t> buildPacket(uint16_t main, uint16_t sub, const void* payload, size_t size);

    // Closes the connection once what was sent before has gone out (the peer sees an orderly close);
    // sends after it fail.
    void close(ConnId conn);
    // Aborts the connection: the peer's next receive fails with a reset.
    void reset(ConnId conn);

    // How long a connection may go without completing a packet (0 = no limit), counted from its accept
    // or its last packet. Takes effect for every connection.
    void setIdleTimeout(std::chrono::milliseconds timeout) { _idleTimeoutMs.store(timeout.count()); }
    // How long a connection may stay without being established (0 = no limit), counted from its
    // accept.
    void setFirstRequestTimeout(std::chrono::milliseconds timeout) { _firstRequestMs.store(timeout.count()); }
    // Open connections per peer address (0 = no limit); applies to connections accepted from now on.
    void setMaxConnectionsPerPeer(size_t n) { _maxPerPeer.store(n); }
    // Connections the server holds at most, waiting ones included; start() lowers it below the
    // descriptor limit.
    void setMaxConnections(size_t n) { _maxConnections.store(n); }
    size_t maxConnections() const { return _maxConnections.load(); }
    // Bytes a peer may leave unread before its connection is reset.
    void setMaxBacklog(size_t bytes) { _maxBacklog.store(bytes); }
    // WebSocket clients on the same port; applies to connections accepted from now on.
    void setAcceptWebSockets(bool on) { _webSockets.store(on); }
    // Off: a request does not establish a connection, the service does (establish()).
    void setRequestsEstablish(bool on) { _requestsEstablish.store(on); }
    void establish(ConnId conn);
    // For tests: the time base of the time-outs above, of the wait for a place, the close linger and the
    // pause of the accepts when descriptors run out. Before start().
    void setClock(std::function<Clock::time_point()> now) { _now = std::move(now); }
    // For tests whose clock has moved: the I/O thread looks at the time-outs at once (its own sleeps are
    // real time), and this returns once it has closed what was due. False when the server is not running
    // or the I/O thread has not looked within `guard`. Not from a handler.
    bool pokeTimers(std::chrono::milliseconds guard = std::chrono::seconds(30));
    // Heads this server's log lines (system "PacketServer") with `name`, where several servers share a
    // process. Before start().
    void setLogName(const std::string& name) { _logName = name + ": "; }

    // Misbehaviour switches.
    // Silent: received packets are read and counted but no handler runs and nothing is sent.
    void setSilent(bool on) { _silent.store(on); }
    // Every packet sent from now on goes out in writes of `chunk` bytes with `gap` between them (0 = off).
    void setSplitWrites(size_t chunk, std::chrono::microseconds gap = std::chrono::microseconds(2000));
    // New connections are closed as soon as they are accepted.
    void setCloseOnAccept(bool on) { _closeOnAccept.store(on); }

    // State, for tests and the services built on top.
    std::vector<ConnId> connections() const;
    // The peer's IPv4 address (network order); 0 when the connection is gone.
    uint32_t peerAddress(ConnId conn) const;
    size_t connectionCount() const;
    // Connections accepted since start (closed ones included), and those waiting unread for a place of
    // their address.
    size_t acceptedCount() const;
    size_t waitingCount() const { return _waitingCount.load(); }
    // The last packets received (at most 4096, oldest first), keep-alives included.
    std::vector<Packet> received() const;
    size_t receivedCount() const;
    void clearReceived();
    // What each open connection has moved: bytes read whose packets have been handled, and bytes
    // written. Harnesses that run a client in the same process match these with the client's own
    // counts to know when both sides have heard everything.
    struct Traffic {
        uint16_t ownPort = 0;
        uint16_t peerPort = 0;
        uint64_t consumed = 0;
        uint64_t written = 0;
        bool closing = false; // a close or reset is under way
    };
    std::vector<Traffic> traffic() const;
    // The same over every packet server alive in the process, and the ports of those running.
    static std::vector<Traffic> trafficEverywhere();
    static std::vector<uint16_t> portsEverywhere();
    // Wait until the condition holds; false on time-out, which only ends a wait that would never end.
    bool waitForConnections(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool waitForAccepted(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool waitForReceived(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until `pred(received())` holds.
    bool waitUntil(const std::function<bool(const std::vector<Packet>&)>& pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    struct Conn;
    struct Peer {
        size_t count = 0; // open connections, the waiting ones not counted
        bool limitLogged = false;
    };
    // Accepted but not read yet, until a place of its address comes free.
    struct Waiting {
        int fd = -1;
        uint32_t peer = 0;
        Clock::time_point since;
    };

    void run();
    // Accepts what the listener has queued; false when the descriptors have run out.
    bool acceptPending();
    void acceptOne(int fd, uint32_t peer);
    void admit(int fd, uint32_t peer);
    // Makes room by dropping the oldest connection (of `peer`, or of any address when null) that is not
    // established once what has arrived on it is read; false when there is none.
    bool evictUnestablished(const uint32_t* peer);
    // Takes the oldest waiting connection of `peer` in, if any.
    void admitWaiting(uint32_t peer);
    // Closes the connections whose time is up; returns the time until the next one's is.
    std::chrono::milliseconds closeIdle(Clock::time_point now);
    // False when the connection is to be dropped.
    bool readFrom(Conn& conn);
    // The first bytes tell a packet stream from a WebSocket request.
    bool sniff(Conn& conn);
    bool readPackets(Conn& conn);
    bool readWebSocket(Conn& conn);
    bool handshake(Conn& conn);
    bool readFrames(Conn& conn, const uint8_t* bytes, size_t size);
    // Cuts and handles the packets completed by the last `added` bytes in the cutter.
    bool cutPackets(Conn& conn, size_t added);
    // Under the connection's write lock: the close frame (if the connection is still open), then the
    // orderly close.
    void endWebSocket(Conn& conn, uint16_t code, const char* reason);
    void closeLocked(Conn& conn);
    // Writes what waits in the backlog; false when the connection is to be dropped.
    bool flush(Conn& conn);
    void dropConn(ConnId id);
    std::shared_ptr<Conn> findConn(ConnId id) const;
    // Under the connection's write lock: stream bytes, as the connection's wire carries them.
    bool queueBytes(Conn& conn, const uint8_t* bytes, size_t size);
    // Under the connection's write lock: sends what the socket takes and keeps the rest.
    bool queueRaw(Conn& conn, const uint8_t* bytes, size_t size);
    bool queueFrame(Conn& conn, ws::Opcode opcode, const uint8_t* payload, size_t size);
    void resetLocked(Conn& conn);
    bool writePacket(ConnId id, const uint8_t* bytes, size_t size);
    void wake();
    void log(eng::LogLevel level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void notifyWaiters();
    void dispatch(const Packet& packet);

    int _listenFd = -1;
    int _wakePipe[2] = {-1, -1};
    std::thread _thread;
    std::atomic<bool> _running{false};
    std::atomic<bool> _stopping{false};
    std::atomic<uint16_t> _port{0};
    std::atomic<bool> _silent{false};
    std::atomic<bool> _closeOnAccept{false};
    std::atomic<size_t> _splitChunk{0};
    std::atomic<int64_t> _splitGapUs{0};
    std::atomic<int64_t> _idleTimeoutMs{kDefaultIdleTimeout.count()};
    std::atomic<size_t> _maxPerPeer{kDefaultMaxConnectionsPerPeer};
    std::atomic<size_t> _maxConnections{kDefaultMaxConnections};
    std::atomic<size_t> _maxBacklog{kDefaultMaxBacklog};
    std::atomic<int64_t> _firstRequestMs{0};
    std::atomic<bool> _requestsEstablish{true};
    std::atomic<bool> _webSockets{false};
    std::atomic<size_t> _waitingCount{0};
    std::string _logName;
    std::function<Clock::time_point()> _now = [] { return Clock::now(); };
    // Looks at the time-outs asked for by pokeTimers(), and done by the I/O thread.
    std::atomic<uint64_t> _pokesAsked{0};
    std::atomic<uint64_t> _pokesDone{0};
    // The I/O thread's: open connections by peer address (network order), the waiting ones in the
    // order of their accept, whether the last accept found the descriptors used up, and whether the
    // server's own limit was logged.
    std::map<uint32_t, Peer> _peers;
    std::deque<Waiting> _waiting;
    bool _acceptStalled = false;
    bool _fullLogged = false;

    mutable std::mutex _connMutex;
    std::map<ConnId, std::shared_ptr<Conn>> _conns;
    ConnId _nextId = 1;

    mutable std::mutex _handlerMutex;
    std::map<uint32_t, Handler> _handlers;
    Handler _defaultHandler;
    ConnHandler _onConnect, _onDisconnect;

    mutable std::mutex _recvMutex;
    std::condition_variable _recvCv;
    std::vector<Packet> _received;
    size_t _receivedTotal = 0;
};

} // namespace server
