/*
 * Runs one TCP connection on a detached thread and reports its course to the sink. open() fills a
 * shared state and starts the thread, which connects, reports the local port and passes on each
 * chunk it reads until the stream ends. send() and close() act on the same socket from the
 * caller's side.
 */
#include "net/TcpTransport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "engine/base/Log.h"
#include "net/CBSDSocket.h"
#include "protocol/PacketCodec.h"

struct TcpTransport::State {
    CBSDSocket socket;
    std::string host;
    unsigned short port = 0;
    std::atomic<bool> running{true};
    ~State() { socket.Close(); }
};

namespace {

// Gives 0 when the system cannot tell the port; the port arrives in network byte order.
uint16_t localPortOf(int fd) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    return ntohs(local.sin_port);
}

void receive(std::shared_ptr<TcpTransport::State> state, std::shared_ptr<ChannelTransport::Sink> sink) {
    if (!state->socket.Connect(state->host.c_str(), state->port)) {
        sink->failed(state->socket.GetError());
        return;
    }
    // A shot is a small packet that must leave now, not wait for the last one's answer.
    int on = 1;
    ::setsockopt(state->socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sink->opened(localPortOf(state->socket));
    uint8_t buf[packet::kMaxPacketSize];
    while (state->running.load(std::memory_order_acquire)) {
        const int n = state->socket.Recv(reinterpret_cast<char*>(buf), sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            sink->ended(true);
            return;
        }
        // Zero bytes means an orderly end, by the server or by close()'s shutdown; like a refusal
        // by the sink, it is reported as not broken.
        if (n == 0 || !sink->received(buf, static_cast<size_t>(n))) break;
    }
    sink->ended(false);
}

} // namespace

std::unique_ptr<ChannelTransport> makePlatformTransport() {
    return std::make_unique<TcpTransport>();
}

TcpTransport::~TcpTransport() {
    close();
}

void TcpTransport::open(const std::string& host, unsigned short port, std::shared_ptr<Sink> sink) {
    _state = std::make_shared<State>();
    _state->host = host;
    _state->port = port;
    _state->socket.Create(AF_INET, SOCK_STREAM, 0);
    try {
        // The thread gets its own copies of both pointers, so it can outlive this object. If it
        // cannot start, nobody else would report the end, hence failed() below.
        std::thread(receive, _state, sink).detach();
    } catch (...) {
        eng::log(eng::Error, "CTCPSocket", "线程创建失败");
        sink->failed(0);
    }
}

bool TcpTransport::send(const uint8_t* bytes, size_t size) {
    return _state && _state->socket.Send(reinterpret_cast<const char*>(bytes), static_cast<int>(size)) != -1;
}

void TcpTransport::close() {
    if (!_state) return;
    // Cleared before the shutdown, so a thread woken by it finds the flag already down at its next
    // loop test.
    _state->running.store(false, std::memory_order_release);
    _state->socket.Shutdown(); // wakes a receive or connect in progress
    _state.reset();            // the thread keeps the state (and closes the descriptor) if it still runs
}
