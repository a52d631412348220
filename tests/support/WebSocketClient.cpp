/*
 * Speaks the client side of WebSocket over a plain TCP socket, in two forms. The blocking peer
 * encodes and decodes frames by hand, so that a test picks opcode, masking and headers itself; it
 * has to connect and upgrade before it exchanges frames. The transport hands a connection to a
 * detached thread, which shakes hands, feeds what it reads to a frame reader and reports to a
 * sink. Both read the handshake answer through one helper, which keeps the bytes that arrived
 * behind it, since these already belong to the first frames.
 */
#include "support/WebSocketClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "protocol/PacketCodec.h"

namespace test {

namespace {
constexpr uint8_t kMaskKey[4] = {0x37, 0xFA, 0x21, 0x3D};
// Checked before each read, so a head may overshoot it: 8191 bytes held plus a read of 1024 makes
// 9215 at most.
constexpr size_t kMaxHead = 8192;
// Atomic because each connection counts itself on its own thread.
std::atomic<size_t> g_opened{0};

std::string base64(const unsigned char* bytes, size_t n) {
    // EVP_EncodeBlock ends its text with a NUL, hence the extra byte that the resize cuts off
    // again: 16 bytes need 25 and leave 24 characters.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    out.resize(static_cast<size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n))));
    return out;
}

// Reads from `sock` until the blank line that ends an HTTP head; what came after it goes to `rest`.
std::string readHead(CBSDSocket& sock, std::vector<uint8_t>& rest) {
    std::string got;
    char buf[1024];
    while (got.find("\r\n\r\n") == std::string::npos && got.size() < kMaxHead) {
        const int n = sock.Recv(buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // End of stream and errors give an empty head, as an overlong one does below; `rest` is
        // then left as it was.
        if (n <= 0) return {};
        got.append(buf, static_cast<size_t>(n));
    }
    const size_t end = got.find("\r\n\r\n");
    if (end == std::string::npos) return {};
    rest.assign(got.begin() + static_cast<std::ptrdiff_t>(end + 4), got.end());
    // The blank line stays in the head, so the last header too ends in CRLF and can be searched
    // for like the others.
    return got.substr(0, end + 4);
}
} // namespace

// Hashes the key's base64 text as it stands, not decoded, with the fixed suffix of the WebSocket
// standard; the 20-byte digest becomes 28 characters.
std::string webSocketAcceptFor(const std::string& key) {
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return base64(digest, sizeof digest);
}

std::string UpgradeRequest::text() const {
    std::string t = requestLine + "\r\n";
    // An empty field drops its header altogether, which lets a test leave one out.
    auto add = [&t](const char* name, const std::string& value) {
        if (!value.empty()) t += std::string(name) + ": " + value + "\r\n";
    };
    add("Host", host);
    add("Upgrade", upgrade);
    add("Connection", connection);
    add("Sec-WebSocket-Key", key);
    add("Sec-WebSocket-Version", version);
    return t + "\r\n";
}

bool WebSocketPeer::connect(unsigned short port) {
    return sock.Create(AF_INET, SOCK_STREAM, 0) && sock.Connect("127.0.0.1", port);
}

bool WebSocketPeer::sendBytes(const void* bytes, size_t size) {
    return sock.Send(static_cast<const char*>(bytes), static_cast<int>(size)) == static_cast<int>(size);
}

// Returns the answer's head unjudged, whatever its status, or an empty string when sending or
// reading failed.
std::string WebSocketPeer::upgrade(const UpgradeRequest& request) {
    if (!sendBytes(request.text())) return {};
    return readHead(sock, _pending);
}

// `first` goes out as given, FIN bit and opcode together. A masked payload of 300 bytes gets the
// length bytes 0xFE, 0x01, 0x2C: mask bit with 126, then 300 in big-endian order.
std::vector<uint8_t> WebSocketPeer::frame(uint8_t first, const std::vector<uint8_t>& payload, bool masked) {
    std::vector<uint8_t> out{first};
    const uint8_t maskBit = masked ? 0x80 : 0;
    const size_t n = payload.size();
    if (n < 126) {
        out.push_back(static_cast<uint8_t>(maskBit | n));
    } else if (n <= 0xFFFF) {
        out.insert(out.end(), {static_cast<uint8_t>(maskBit | 126), static_cast<uint8_t>(n >> 8),
                               static_cast<uint8_t>(n)});
    } else {
        out.push_back(static_cast<uint8_t>(maskBit | 127));
        // Widened to 64 bits before shifting, as a shift by 56 is undefined on a 32-bit size_t.
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(n) >> shift));
    }
    if (masked) out.insert(out.end(), kMaskKey, kMaskKey + 4);
    for (size_t i = 0; i < n; ++i)
        out.push_back(masked ? static_cast<uint8_t>(payload[i] ^ kMaskKey[i & 3]) : payload[i]);
    return out;
}

bool WebSocketPeer::sendFrame(uint8_t first, const std::vector<uint8_t>& payload, bool masked) {
    const std::vector<uint8_t> f = frame(first, payload, masked);
    return sendBytes(f.data(), f.size());
}

// Takes the bytes left over from the handshake before it reads the socket, or the stream would be
// out of order. On false, the bytes read so far are gone.
bool WebSocketPeer::readExactly(uint8_t* out, size_t n) {
    while (n > 0 && !_pending.empty()) {
        *out++ = _pending.front();
        _pending.erase(_pending.begin());
        --n;
    }
    while (n > 0) {
        const int r = sock.Recv(reinterpret_cast<char*>(out), static_cast<int>(n));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        out += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool WebSocketPeer::readFrame(Frame& out) {
    uint8_t head[2];
    if (!readExactly(head, 2)) return false;
    out.fin = (head[0] & 0x80) != 0;
    out.opcode = head[0] & 0x0F;
    out.masked = (head[1] & 0x80) != 0;
    uint64_t n = head[1] & 0x7F;
    // 126 and 127 announce a length in the next 2 or 8 bytes, high byte first: 0x01, 0x2C gives 1
    // << 8 | 44 = 300.
    if (n >= 126) {
        uint8_t ext[8];
        const size_t bytes = n == 126 ? 2 : 8;
        if (!readExactly(ext, bytes)) return false;
        n = 0;
        for (size_t i = 0; i < bytes; ++i)
            n = n << 8 | ext[i];
    }
    uint8_t mask[4] = {};
    if (out.masked && !readExactly(mask, 4)) return false;
    // Refuses more than 16 MiB before the resize, so that a wrong length can't ask for huge
    // memory.
    if (n > (1u << 24)) return false;
    out.payload.resize(static_cast<size_t>(n));
    if (n && !readExactly(out.payload.data(), out.payload.size())) return false;
    for (size_t i = 0; i < out.payload.size() && out.masked; ++i)
        out.payload[i] ^= mask[i & 3];
    return true;
}

// Packets are cut from the joined payloads, so one may span two frames. The last frame is handled
// whole, so more than `n` can come back; fewer do when reading fails or another kind of frame
// arrives, a ping included.
std::vector<std::vector<uint8_t>> WebSocketPeer::readPackets(size_t n) {
    std::vector<std::vector<uint8_t>> got;
    packet::PacketCutter cutter;
    Frame f;
    while (got.size() < n && readFrame(f)) {
        if (f.opcode != 0x2 && f.opcode != 0x0) break;
        for (size_t at = 0; at < f.payload.size();) {
            at += cutter.append(f.payload.data() + at, f.payload.size() - at);
            cutter.cut([&](const uint8_t* p, uint16_t size) { got.emplace_back(p, p + size); });
        }
    }
    return got;
}

bool WebSocketPeer::atEnd() {
    uint8_t b;
    // A byte that does arrive is consumed by this check.
    return _pending.empty() && sock.Recv(reinterpret_cast<char*>(&b), 1) == 0;
}

namespace {

class WebSocketTransport : public ChannelTransport {
public:
    // Shared by the transport and its thread. The socket is closed when the last of them lets go,
    // so its descriptor can't be reused while the thread still reads from it.
    struct State {
        CBSDSocket socket;
        std::string host;
        unsigned short port = 0;
        // The owner's packets and the thread's Pong and Close answers go out on one socket; the
        // lock keeps their frames from mixing.
        std::mutex sendMutex;
        std::random_device random;
        ~State() { socket.Close(); }

        bool sendFrame(ws::Opcode op, const uint8_t* bytes, size_t size) {
            std::lock_guard<std::mutex> lock(sendMutex);
            uint8_t mask[4];
            for (uint8_t& m : mask)
                m = static_cast<uint8_t>(random());
            std::vector<uint8_t> f;
            ws::appendFrame(f, op, bytes, size, mask);
            return socket.Send(reinterpret_cast<const char*>(f.data()), static_cast<int>(f.size())) != -1;
        }
    };

    ~WebSocketTransport() override { close(); }

    void open(const std::string& host, unsigned short port, std::shared_ptr<Sink> sink) override {
        _state = std::make_shared<State>();
        _state->host = host;
        _state->port = port;
        // Created before the thread starts, so that close() has a socket to shut down even while
        // connecting.
        _state->socket.Create(AF_INET, SOCK_STREAM, 0);
        std::thread(run, _state, std::move(sink)).detach();
    }

    bool send(const uint8_t* bytes, size_t size) override {
        return _state && _state->sendFrame(ws::Opcode::Binary, bytes, size);
    }

    void close() override {
        if (!_state) return;
        // Shuts down rather than closes: this wakes a thread blocked in Recv, which may still
        // report to the sink after close() has returned.
        _state->socket.Shutdown();
        _state.reset();
    }

private:
    // The sink hears either one failed(), or opened(), then any data, then one ended().
    static void run(std::shared_ptr<State> state, std::shared_ptr<Sink> sink) {
        if (!state->socket.Connect(state->host.c_str(), state->port)) {
            sink->failed(state->socket.GetError());
            return;
        }
        int on = 1;
        ::setsockopt(state->socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        unsigned char nonce[16];
        for (unsigned char& b : nonce)
            b = static_cast<unsigned char>(state->random());
        UpgradeRequest request;
        request.host = state->host + ":" + std::to_string(state->port);
        request.key = base64(nonce, sizeof nonce);
        const std::string text = request.text();
        std::vector<uint8_t> early;
        if (state->socket.Send(text.data(), static_cast<int>(text.size())) == -1) {
            sink->failed(errno);
            return;
        }
        const std::string head = readHead(state->socket, early);
        // A connection that ended before the blank line gives an empty head and fails here too,
        // with 0 because there is no socket error to tell.
        if (head.rfind("HTTP/1.1 101 ", 0) != 0 ||
            head.find("\r\nSec-WebSocket-Accept: " + webSocketAcceptFor(request.key) + "\r\n") ==
                std::string::npos) {
            sink->failed(0);
            return;
        }
        sockaddr_in local{};
        socklen_t len = sizeof local;
        ::getsockname(state->socket, reinterpret_cast<sockaddr*>(&local), &len);
        // Counted before the sink hears of it, so whoever reacts to opened() finds the connection
        // included.
        g_opened.fetch_add(1);
        sink->opened(ntohs(local.sin_port));

        struct Stream : ws::FrameReader::Handler {
            State& state;
            Sink& sink;
            Stream(State& st, Sink& si) : state(st), sink(si) {}
            bool data(const uint8_t* p, size_t n) override { return sink.received(p, n); }
            void control(ws::Opcode op, const uint8_t* p, size_t n) override {
                // A Pong has to carry the Ping's payload back.
                if (op == ws::Opcode::Ping) state.sendFrame(ws::Opcode::Pong, p, n);
            }
        } stream(*state, *sink);
        ws::FrameReader reader(ws::Role::Client, size_t{1} << 30);
        // Packets that came in one read with the handshake answer go first; with none, this just
        // yields the starting result.
        ws::FrameReader::Result r = reader.feed(early.data(), early.size(), stream);
        uint8_t buf[packet::kMaxPacketSize];
        while (r.kind == ws::FrameReader::Result::More) {
            const int n = state->socket.Recv(reinterpret_cast<char*>(buf), sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                sink->ended(true);
                return;
            }
            if (n == 0) break;
            r = reader.feed(buf, static_cast<size_t>(n), stream);
        }
        if (r.kind == ws::FrameReader::Result::Closed) {
            const std::vector<uint8_t> payload =
                ws::closePayload(r.code == ws::kCloseNoStatus ? ws::kCloseNormal : r.code);
            state->sendFrame(ws::Opcode::Close, payload.data(), payload.size());
        }
        // True for a broken stream; an orderly end or a Close from the server gives false.
        sink->ended(r.kind == ws::FrameReader::Result::Failed);
    }

    std::shared_ptr<State> _state;
};

} // namespace

size_t webSocketsOpened() {
    return g_opened.load();
}

ChannelTransportMaker webSocketTransports() {
    return [] { return std::make_unique<WebSocketTransport>(); };
}

} // namespace test
