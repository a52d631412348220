/*
 * Takes incoming WebSocket frames apart byte by byte and builds outgoing ones. feed collects a
 * header in _head and checks its first two bytes as they come; headerComplete then works out
 * length and mask, the payload is unmasked and either handed on or, for control frames, gathered
 * in _control, and endFrame finishes the frame. All progress lives in members, so the input may
 * break off between any two bytes. The first result other than More stays in _end and answers
 * every later call.
 */
#include "protocol/WebSocketFrame.h"

#include <algorithm>
#include <cstring>

#include "protocol/WireText.h"

namespace ws {

namespace {
constexpr uint8_t kFin = 0x80;
constexpr uint8_t kReserved = 0x70;
constexpr uint8_t kMaskBit = 0x80;

bool isControl(Opcode op) {
    return (static_cast<uint8_t>(op) & 0x08) != 0;
}

bool knownOpcode(uint8_t op) {
    return op <= 0x2 || (op >= 0x8 && op <= 0xA);
}

bool validUtf8(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n;) {
        uint32_t c = 0;
        const size_t len = wire::decodeUtf8(p + i, n - i, c, wire::Utf8Form::Standard);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// The bytes of a header before its mask key: 2, then the extended length.
size_t lengthBytes(uint8_t second) {
    const uint8_t len7 = second & 0x7F;
    return len7 == 126 ? 2 : len7 == 127 ? 8 : 0;
}
} // namespace

bool validCloseCode(uint16_t code) {
    // 1004-1006 and 1015 are never sent in a frame; 1012-1014 are registered since.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// Stores the failure in _end before returning it, which is what makes feed refuse further input.
// why is kept as a bare pointer, so pass string literals.
FrameReader::Result FrameReader::fail(uint16_t code, const char* why) {
    _end.kind = Result::Failed;
    _end.code = code;
    _end.why = why;
    return _end;
}

bool FrameReader::headerComplete(Result& r) {
    const uint8_t first = _head[0], second = _head[1];
    _fin = (first & kFin) != 0;
    _op = static_cast<Opcode>(first & 0x0F);
    _masked = (second & kMaskBit) != 0;
    const uint8_t len7 = second & 0x7F;
    uint64_t length = len7;
    if (len7 == 126) {
        length = static_cast<uint64_t>(_head[2]) << 8 | _head[3];
        // A length has one accepted spelling: 125 sent as 126, 0x00, 0x7D is refused, while 126 is
        // the first length allowed in this form.
        if (length < 126) return r = fail(kCloseProtocolError, "length not in its shortest form"), false;
    } else if (len7 == 127) {
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = length << 8 | _head[2 + i];
        if (length >> 63) return r = fail(kCloseProtocolError, "length with its top bit set"), false;
        if (length < 65536) return r = fail(kCloseProtocolError, "length not in its shortest form"), false;
    }
    if (_masked) std::memcpy(_mask, _head + 2 + lengthBytes(second), 4);
    _maskAt = 0;
    _left = length;
    if (isControl(_op)) {
        _controlFill = 0;
    } else {
        // Declared lengths add up over the fragments of a message, so the bound trips before any
        // payload of the offending frame is handed on: with a maximum of 1000 and 600 counted, a
        // fragment of 500 fails. Control frames between fragments leave the count and _inMessage
        // alone.
        if (_messageSize + length > _maxMessage) return r = fail(kCloseTooBig, "message too big"), false;
        _messageSize += length;
        _inMessage = !_fin;
    }
    return true;
}

// Clears _headFill and _inPayload so that feed starts on the next header; the message total
// returns to 0 only after a final fragment. A close frame ends the reader, and one with an empty
// payload yields kCloseNoStatus.
bool FrameReader::endFrame(Result& r, Handler& handler) {
    _inPayload = false;
    _headFill = 0;
    if (!isControl(_op)) {
        if (_fin) _messageSize = 0;
        return true;
    }
    if (_op != Opcode::Close) {
        handler.control(_op, _control, _controlFill);
        return true;
    }
    if (_controlFill == 1) return r = fail(kCloseProtocolError, "close frame with one byte"), false;
    uint16_t code = kCloseNoStatus;
    if (_controlFill >= 2) {
        code = static_cast<uint16_t>(_control[0] << 8 | _control[1]);
        if (!validCloseCode(code)) return r = fail(kCloseProtocolError, "close code not allowed"), false;
        if (!validUtf8(_control + 2, _controlFill - 2))
            return r = fail(kCloseInvalidData, "close reason not UTF-8"), false;
    }
    _end.kind = Result::Closed;
    _end.code = code;
    r = _end;
    return false;
}

FrameReader::Result FrameReader::feed(const uint8_t* bytes, size_t size, Handler& handler) {
    if (_end.kind != Result::More) return _end;
    Result r;
    size_t at = 0;
    uint8_t plain[4096];
    // The second condition finishes a frame without payload whose header was the last input;
    // otherwise an empty ping would wait for the next call.
    while (at < size || (_inPayload && _left == 0)) {
        if (!_inPayload) {
            _head[_headFill++] = bytes[at++];
            if (_headFill == 1) {
                const uint8_t first = _head[0];
                const uint8_t op = first & 0x0F;
                if (first & kReserved) return fail(kCloseProtocolError, "reserved bits set");
                if (!knownOpcode(op)) return fail(kCloseProtocolError, "unknown opcode");
                const auto opcode = static_cast<Opcode>(op);
                if (opcode == Opcode::Text) return fail(kCloseUnsupportedData, "text frame");
                if (isControl(opcode) && !(first & kFin))
                    return fail(kCloseProtocolError, "fragmented control frame");
                if (opcode == Opcode::Binary && _inMessage)
                    return fail(kCloseProtocolError, "new message inside a fragmented one");
                if (opcode == Opcode::Continuation && !_inMessage)
                    return fail(kCloseProtocolError, "continuation without a message");
                continue;
            }
            const uint8_t second = _head[1];
            if (_headFill == 2) {
                const bool masked = (second & kMaskBit) != 0;
                if (_role == Role::Server && !masked)
                    return fail(kCloseProtocolError, "unmasked client frame");
                if (_role == Role::Client && masked) return fail(kCloseProtocolError, "masked server frame");
                // This bound keeps the payload within _control, which is later filled without a
                // check of its own. It also rules out the extended lengths 126 and 127.
                if (isControl(static_cast<Opcode>(_head[0] & 0x0F)) && (second & 0x7F) > kMaxControlPayload)
                    return fail(kCloseProtocolError, "control frame too long");
            }
            if (_headFill < 2 + lengthBytes(second) + ((second & kMaskBit) ? 4 : 0)) continue;
            if (!headerComplete(r)) return r;
            _inPayload = true;
            continue;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(_left, size - at));
        const size_t take = isControl(_op) ? n : std::min(n, sizeof plain);
        uint8_t* out = isControl(_op) ? _control + _controlFill : plain;
        for (size_t i = 0; i < take; ++i)
            out[i] = _masked ? static_cast<uint8_t>(bytes[at + i] ^ _mask[(_maskAt + i) & 3]) : bytes[at + i];
        // The mask position runs on across pieces and calls: after 5 bytes the next one takes
        // _mask[5 & 3], that is _mask[1].
        _maskAt += take;
        _left -= take;
        at += take;
        if (isControl(_op)) {
            _controlFill += take;
        } else if (take > 0 && !handler.data(plain, take)) {
            _end.kind = Result::Stopped;
            return _end;
        }
        if (_left == 0 && !endFrame(r, handler)) return r;
    }
    return r;
}

// Picks the shortest length form, as the reader demands: 125 takes one byte, 126 is written as
// 126, 0x00, 0x7E, and 65536 needs the eight-byte form. The payload is masked after it has been
// copied into out, so the caller's bytes stay unchanged.
void appendFrame(std::vector<uint8_t>& out, Opcode op, const uint8_t* payload, size_t size,
                 const uint8_t* mask) {
    out.push_back(static_cast<uint8_t>(kFin | static_cast<uint8_t>(op)));
    const uint8_t maskBit = mask ? kMaskBit : 0;
    if (size < 126) {
        out.push_back(static_cast<uint8_t>(maskBit | size));
    } else if (size <= 0xFFFF) {
        out.push_back(static_cast<uint8_t>(maskBit | 126));
        out.push_back(static_cast<uint8_t>(size >> 8));
        out.push_back(static_cast<uint8_t>(size));
    } else {
        out.push_back(static_cast<uint8_t>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(size) >> shift));
    }
    if (mask) out.insert(out.end(), mask, mask + 4);
    const size_t from = out.size();
    if (size) out.insert(out.end(), payload, payload + size);
    if (mask)
        for (size_t i = 0; i < size; ++i)
            out[from + i] ^= mask[i & 3];
}

// The code takes 2 of the 125 bytes a control frame may carry, which leaves at most 123 for the
// reason.
std::vector<uint8_t> closePayload(uint16_t code, const char* reason) {
    const size_t n = std::min(std::strlen(reason), kMaxControlPayload - 2);
    std::vector<uint8_t> p(2 + n);
    p[0] = static_cast<uint8_t>(code >> 8);
    p[1] = static_cast<uint8_t>(code);
    for (size_t i = 0; i < n; ++i)
        p[2 + i] = static_cast<uint8_t>(reason[i]);
    return p;
}

} // namespace ws
