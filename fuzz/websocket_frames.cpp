// What a browser's connection sends a packet server: the upgrade request and then frames, both from
// outside. The frame reader must come to the same end, with the same payload and control frames,
// whether the bytes come at once or in pieces (as the socket hands them over), and never read out of
// bounds; the request reader must answer inside what it was given.
//
// Input: [flags][bytes]; flags bit 0: read as a client (unmasked frames) instead of a server, bits 1-6:
// the piece size less one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/WebSocketFrame.h"
#include "server/core/WebSocketHandshake.h"

namespace {

struct Collect : ws::FrameReader::Handler {
    std::string bytes, controls;
    bool data(const uint8_t* p, size_t n) override {
        bytes.append(p, p + n);
        return true;
    }
    void control(ws::Opcode op, const uint8_t* p, size_t n) override {
        controls += static_cast<char>(op);
        controls.append(p, p + n);
        controls += '|';
    }
};

struct Outcome {
    ws::FrameReader::Result result;
    Collect got;
};

Outcome readAll(ws::Role role, const uint8_t* data, size_t size, size_t piece) {
    Outcome o;
    ws::FrameReader reader(role, 1 << 16);
    for (size_t at = 0; at < size && o.result.kind == ws::FrameReader::Result::More; at += piece)
        o.result = reader.feed(data + at, size - at < piece ? size - at : piece, o.got);
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const ws::Role role = (data[0] & 1) ? ws::Role::Client : ws::Role::Server;
    const size_t piece = 1 + ((data[0] >> 1) & 0x3F);
    ++data;
    --size;

    const Outcome whole = readAll(role, data, size, size ? size : 1);
    const Outcome pieces = readAll(role, data, size, piece);
    if (whole.result.kind != pieces.result.kind || whole.result.code != pieces.result.code ||
        whole.got.bytes != pieces.got.bytes || whole.got.controls != pieces.got.controls)
        std::abort();

    const server::WebSocketHandshake h =
        server::readWebSocketHandshake(reinterpret_cast<const char*>(data), size);
    if (h.kind == server::WebSocketHandshake::Accepted &&
        (h.used > size || h.reply.rfind("HTTP/1.1 101 ", 0) != 0))
        std::abort();
    if (h.kind == server::WebSocketHandshake::Refused && h.reply.rfind("HTTP/1.1 4", 0) != 0) std::abort();
    return 0;
}
