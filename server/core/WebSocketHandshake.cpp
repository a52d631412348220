/*
 * Turns the first bytes of a connection into a verdict: wait for more, switch over, or refuse with
 * an HTTP error. The reader looks for the blank line within the size limit, checks the request
 * line, collects the headers into a map with lowercase names, and tests them one after another, so
 * the first failed test decides the reply. Only a request that passes them all has its key hashed
 * into the accept value. Nothing is kept between calls, so the caller passes everything received
 * so far each time.
 */
#include "server/core/WebSocketHandshake.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

namespace server {

namespace {
// RFC 6455's fixed suffix of the accept value.
constexpr std::string_view kKeyGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is defined for unsigned char values and EOF only; without the cast a byte above
    // 127 could reach it as a negative number.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool tokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Whether a comma-separated header value holds `token` (in any case).
bool hasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const size_t comma = value.find(',');
        // `token` must be given in lower case, since only the value's side is lowered. For the
        // last item `comma` is npos and substr takes the rest.
        if (lower(trim(value.substr(0, comma))) == token) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// A key is 16 bytes in base64: 22 characters of the alphabet (the last one with no bits beyond the
// 16 bytes), then "==".
bool validKey(std::string_view key) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (key.size() != 24 || key.substr(22) != "==") return false;
    for (size_t i = 0; i < 22; ++i)
        if (kAlphabet.find(key[i]) == std::string_view::npos) return false;
    // 22 characters carry 132 bits but 16 bytes need 128, so the low four bits of the last one
    // must be zero. That leaves the indexes 0, 16, 32 and 48: A, Q, g and w.
    return (kAlphabet.find(key[21]) & 0x0F) == 0;
}

// `extra` holds whole header lines, each with its own CRLF, because the next header follows it
// directly.
WebSocketHandshake refuse(const char* status, const char* why, const char* extra = "") {
    WebSocketHandshake h;
    h.kind = WebSocketHandshake::Refused;
    h.why = why;
    h.reply =
        std::string("HTTP/1.1 ") + status + "\r\n" + extra + "Connection: close\r\nContent-Length: 0\r\n\r\n";
    return h;
}
} // namespace

std::string webSocketAccept(const std::string& key) {
    const std::string text = key + std::string(kKeyGuid);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // 20 digest bytes make 4 * 7 = 28 characters; the extra byte takes the NUL that
    // EVP_EncodeBlock writes and leaves out of its count.
    unsigned char out[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
}

WebSocketHandshake readWebSocketHandshake(const char* bytes, size_t size) {
    const std::string_view all(bytes, std::min(size, kMaxWebSocketRequest));
    const size_t end = all.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (size >= kMaxWebSocketRequest)
            return refuse("431 Request Header Fields Too Large", "request too long");
        return {};
    }
    // Keeps the CRLF of the last header line, so that nextLine finds a line end each time and
    // `rest` runs out exactly after the last header.
    std::string_view rest = all.substr(0, end + 2);
    auto nextLine = [&rest] {
        const size_t eol = rest.find("\r\n");
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol + 2);
        return line;
    };
    const std::string_view requestLine = nextLine();
    const size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1 || requestLine.substr(0, sp1) != "GET" ||
        requestLine.substr(sp2 + 1) != "HTTP/1.1" || requestLine.substr(sp1 + 1, sp2 - sp1 - 1).empty())
        return refuse("400 Bad Request", "not an HTTP/1.1 GET request");
    std::map<std::string, std::string> headers;
    bool twoKeys = false;
    while (!rest.empty()) {
        const std::string_view line = nextLine();
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), tokenChar))
            return refuse("400 Bad Request", "malformed header line");
        const std::string name = lower(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        auto [it, fresh] = headers.emplace(name, value);
        // A repeated header is joined with a comma, so "keep-alive" and "Upgrade" in two
        // Connection lines still pass hasToken. A repeated key is remembered and refused below.
        if (!fresh) {
            if (name == "sec-websocket-key") twoKeys = true;
            it->second.append(",").append(value);
        }
    }
    auto header = [&headers](const char* name) {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string_view() : std::string_view(it->second);
    };
    if (header("host").empty()) return refuse("400 Bad Request", "no Host header");
    if (!hasToken(header("upgrade"), "websocket"))
        return refuse("400 Bad Request", "no upgrade to websocket");
    if (!hasToken(header("connection"), "upgrade"))
        return refuse("400 Bad Request", "no Connection: Upgrade");
    if (header("sec-websocket-version") != "13")
        return refuse("426 Upgrade Required", "WebSocket version not 13", "Sec-WebSocket-Version: 13\r\n");
    if (twoKeys || !validKey(header("sec-websocket-key")))
        return refuse("400 Bad Request", "bad Sec-WebSocket-Key");
    WebSocketHandshake h;
    h.kind = WebSocketHandshake::Accepted;
    // Counts the four bytes of the blank line too; whatever follows in the buffer already belongs
    // to the switched connection.
    h.used = end + 4;
    h.reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: " +
              webSocketAccept(std::string(header("sec-websocket-key"))) + "\r\n\r\n";
    return h;
}

} // namespace server
