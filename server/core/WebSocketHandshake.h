// The opening handshake of a WebSocket connection (RFC 6455) on a packet server's port: the browser's
// HTTP/1.1 upgrade request, read as it arrives, and the server's answer to it. No subprotocol and no
// extension is agreed; the request's path and origin are not looked at, since the page may come from
// another port and what the connection carries is checked packet by packet anyway.
#pragma once

#include <cstddef>
#include <string>

namespace server {

// The longest request taken; a browser's is well under 2 KiB.
constexpr size_t kMaxWebSocketRequest = 8192;

struct WebSocketHandshake {
    enum Kind {
        Incomplete, // the request has not ended yet
        Accepted,   // `reply` switches the connection over
        Refused,    // `reply` is an HTTP error; then the connection closes
    } kind = Incomplete;
    size_t used = 0;      // the request's bytes, its blank line included (Accepted)
    std::string reply;    // the bytes to send back
    const char* why = ""; // for the log line (Refused)
};

// Reads the request at the start of `bytes` (all that has arrived so far on the connection).
WebSocketHandshake readWebSocketHandshake(const char* bytes, size_t size);

// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
std::string webSocketAccept(const std::string& key);

} // namespace server
