// WebSocket frames (RFC 6455) as the browser client and the servers speak them: binary messages whose
// payload bytes are a piece of the packet stream, pings, pongs and the close handshake. No extension
// is ever agreed, so the reserved bits stay clear; text messages carry nothing this game reads and are
// refused.
//
// The reader takes its input in any pieces and hands payload bytes on as they arrive, so a message is
// never held whole: its declared size is only checked against the bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ws {

enum class Opcode : uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

// Close codes.
constexpr uint16_t kCloseNormal = 1000;
constexpr uint16_t kCloseGoingAway = 1001;
constexpr uint16_t kCloseProtocolError = 1002;
constexpr uint16_t kCloseUnsupportedData = 1003;
constexpr uint16_t kCloseNoStatus = 1005; // never sent: a close frame without a code
constexpr uint16_t kCloseInvalidData = 1007;
constexpr uint16_t kCloseTooBig = 1009;

constexpr size_t kMaxControlPayload = 125;

// Whose frames are read: a server takes only masked frames, a client only unmasked ones.
enum class Role { Server, Client };

class FrameReader {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        // Payload bytes of binary messages, unmasked, in stream order. False stops the reader.
        virtual bool data(const uint8_t* bytes, size_t size) = 0;
        // A whole ping or pong.
        virtual void control(Opcode op, const uint8_t* payload, size_t size) = 0;
    };

    struct Result {
        enum Kind {
            More,    // everything was taken; more may come
            Closed,  // the peer sent its close frame: `code` (kCloseNoStatus when it gave none)
            Failed,  // the connection is to be failed with `code`; `why` names the fault
            Stopped, // the handler said stop
        } kind = More;
        uint16_t code = 0;
        const char* why = "";
    };

    // `maxMessage`: the most payload one message (all its fragments) may carry.
    FrameReader(Role role, size_t maxMessage) : _role(role), _maxMessage(maxMessage) {}

    // Reads `size` bytes. Once it has returned anything but More, the reader takes nothing more.
    Result feed(const uint8_t* bytes, size_t size, Handler& handler);

private:
    bool headerComplete(Result& r);
    bool endFrame(Result& r, Handler& handler);
    Result fail(uint16_t code, const char* why);

    Role _role;
    size_t _maxMessage;
    Result _end; // kind More while open
    uint8_t _head[14] = {};
    size_t _headFill = 0;
    bool _inPayload = false;
    Opcode _op = Opcode::Continuation;
    bool _fin = false;
    uint64_t _left = 0; // payload bytes of the frame still to come
    uint8_t _mask[4] = {};
    bool _masked = false;
    size_t _maskAt = 0;
    bool _inMessage = false; // a fragmented binary message is under way
    uint64_t _messageSize = 0;
    uint8_t _control[kMaxControlPayload] = {};
    size_t _controlFill = 0;
};

// Appends one frame with FIN set. `mask`: the 4-byte key of a client's frame, null for a server's.
void appendFrame(std::vector<uint8_t>& out, Opcode op, const uint8_t* payload, size_t size,
                 const uint8_t* mask = nullptr);
// The payload of a close frame: the code, then the reason (cut to fit a control frame).
std::vector<uint8_t> closePayload(uint16_t code, const char* reason = "");
// Whether a peer may send `code` in its close frame.
bool validCloseCode(uint16_t code);

} // namespace ws
