// The client side of a WebSocket for tests: a blocking peer that writes whatever frames a test needs
// (masked or not, fragmented, text, oversized) and reads the server's frames back, and a channel
// transport that speaks to the packet servers as a browser's WebSocket does, so that the real client
// logs in and plays over it (CTCPSocket::setTransportMaker(test::webSocketTransports())).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/CBSDSocket.h"
#include "net/ChannelTransport.h"
#include "protocol/WebSocketFrame.h"

namespace test {

// The Sec-WebSocket-Accept value a server must answer to `key`.
std::string webSocketAcceptFor(const std::string& key);
// A browser's upgrade request; each of the headers can be changed or left out (empty).
struct UpgradeRequest {
    std::string requestLine = "GET /game HTTP/1.1";
    std::string host = "127.0.0.1";
    std::string upgrade = "websocket";
    std::string connection = "Upgrade";
    std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    std::string version = "13";
    std::string text() const;
};

class WebSocketPeer {
public:
    struct Frame {
        bool fin = false;
        uint8_t opcode = 0;
        bool masked = false;
        std::vector<uint8_t> payload;
    };

    ~WebSocketPeer() { sock.Close(); }
    bool connect(unsigned short port);
    bool sendBytes(const void* bytes, size_t size);
    bool sendBytes(const std::string& s) { return sendBytes(s.data(), s.size()); }
    // Sends the request and reads the answer's head (up to its blank line); empty when none came.
    std::string upgrade(const UpgradeRequest& request = {});
    // One frame as written: `first` is the byte with FIN and the opcode; masked with a fixed key.
    static std::vector<uint8_t> frame(uint8_t first, const std::vector<uint8_t>& payload, bool masked = true);
    bool sendFrame(uint8_t first, const std::vector<uint8_t>& payload, bool masked = true);
    // Reads one whole frame (false at the end of the stream or on a short one).
    bool readFrame(Frame& out);
    // Reads binary frames until `n` packets have come whole; what they were, plain.
    std::vector<std::vector<uint8_t>> readPackets(size_t n);
    // True when the server closes the stream without sending anything more.
    bool atEnd();

    CBSDSocket sock;

private:
    bool readExactly(uint8_t* out, size_t n);
    std::vector<uint8_t> _pending; // read past the answer's head
};

// Transports that connect with the upgrade request, check the answer, mask every frame they send,
// answer pings, and hand the binary payloads on as the stream.
ChannelTransportMaker webSocketTransports();
// Connections those transports have opened (the server accepted the upgrade), since the program began.
size_t webSocketsOpened();

} // namespace test
