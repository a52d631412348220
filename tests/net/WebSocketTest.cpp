// WebSocket clients of the packet server: the upgrade request, the frame reader on its own, and a live
// server on one port with TCP and WebSocket clients, talked to with a peer that writes frames by hand.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/CBSDSocket.h"
#include "protocol/PacketCodec.h"
#include "protocol/WebSocketFrame.h"
#include "server/core/PacketServer.h"
#include "server/core/WebSocketHandshake.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/WebSocketClient.h"

using server::Packet;
using server::PacketServer;
using server::WebSocketHandshake;
using test::eventually;
using test::UpgradeRequest;
using test::WebSocketPeer;
using Bytes = std::vector<uint8_t>;

namespace {

// The first byte of a frame is this bit together with an opcode, so kFin | kPing is 0x89. An
// opcode without the bit starts or continues a fragmented message.
constexpr uint8_t kFin = 0x80;
constexpr uint8_t kBinary = 0x2, kText = 0x1, kContinuation = 0x0, kClose = 0x8, kPing = 0x9, kPong = 0xA;

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The packet as a TCP client would send it, header and payload. The frame around it is added
// separately, so tests can cut packets and frames at different places.
Bytes packetBytes(uint16_t main, uint16_t sub, const std::string& payload) {
    return PacketServer::buildPacket(main, sub, payload.data(), payload.size());
}

// Masked unless told otherwise, because a server must refuse unmasked frames from a client.
// Passing false builds a server's frame, or a client's broken one.
Bytes frame(uint8_t first, const Bytes& payload, bool masked = true) {
    return WebSocketPeer::frame(first, payload, masked);
}

uint16_t closeCodeOf(const WebSocketPeer::Frame& f) {
    // The code comes high byte first, so 0x03 0xE8 gives 1000. A payload too short for a code
    // gives 0, which no test expects, so such a close fails the comparison.
    return f.payload.size() >= 2 ? static_cast<uint16_t>(f.payload[0] << 8 | f.payload[1]) : 0;
}

} // namespace

TEST(WebSocketHandshakeTest, AnswersAGoodRequestAndRefusesEveryOtherWithItsStatus) {
    // The example of RFC 6455, 1.3.
    EXPECT_EQ(server::webSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The test client works the answer out with its own function. Holding it to the same published
    // example keeps the two sides from agreeing on a wrong value.
    EXPECT_EQ(test::webSocketAcceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    struct Case {
        const char* name;
        std::string request;
        WebSocketHandshake::Kind kind;
        const char* status; // the answer's first line starts with it
    };
    // Changes one field of a good request, so a refusal can be put down to that field. An emptied
    // field leaves its header out, and a line break inside a value adds a further header line.
    auto with = [](auto change) {
        UpgradeRequest r;
        change(r);
        return r.text();
    };
    const std::string good = UpgradeRequest{}.text();
    // Twenty base64 characters without padding make 15 bytes, one short of the 16 a key needs. The
    // key ending in R== differs from the good one in a bit that lies beyond the sixteenth byte, so
    // a lenient decoder would let it pass. Dropping the last two characters of a good request
    // removes the end of its blank line, which means waiting for more, not refusing.
    const Case cases[] = {
        {"a browser's request", good, WebSocketHandshake::Accepted, "HTTP/1.1 101 Switching Protocols"},
        {"names and tokens in any case, token lists",
         "GET / HTTP/1.1\r\nhost: x\r\nUPGRADE: WebSocket\r\nconnection: keep-alive, Upgrade\r\n"
         "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version:13\r\n\r\n",
         WebSocketHandshake::Accepted, "HTTP/1.1 101"},
        {"not ended yet", good.substr(0, good.size() - 2), WebSocketHandshake::Incomplete, ""},
        {"no Host", with([](UpgradeRequest& r) { r.host.clear(); }), WebSocketHandshake::Refused,
         "HTTP/1.1 400"},
        {"no Upgrade", with([](UpgradeRequest& r) { r.upgrade.clear(); }), WebSocketHandshake::Refused,
         "HTTP/1.1 400"},
        {"an upgrade to something else", with([](UpgradeRequest& r) { r.upgrade = "h2c"; }),
         WebSocketHandshake::Refused, "HTTP/1.1 400"},
        {"no Connection", with([](UpgradeRequest& r) { r.connection.clear(); }), WebSocketHandshake::Refused,
         "HTTP/1.1 400"},
        {"no key", with([](UpgradeRequest& r) { r.key.clear(); }), WebSocketHandshake::Refused,
         "HTTP/1.1 400"},
        {"a key of 15 bytes", with([](UpgradeRequest& r) { r.key = "dGhlIHNhbXBsZSBub25j"; }),
         WebSocketHandshake::Refused, "HTTP/1.1 400"},
        {"a key that is no base64", with([](UpgradeRequest& r) { r.key = "dGhlIHNhbXBsZSBub25jZ!=="; }),
         WebSocketHandshake::Refused, "HTTP/1.1 400"},
        {"a key with bits past its 16 bytes",
         with([](UpgradeRequest& r) { r.key = "dGhlIHNhbXBsZSBub25jZR=="; }), WebSocketHandshake::Refused,
         "HTTP/1.1 400"},
        {"two keys",
         with([](UpgradeRequest& r) { r.version = "13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="; }),
         WebSocketHandshake::Refused, "HTTP/1.1 400"},
        {"no version", with([](UpgradeRequest& r) { r.version.clear(); }), WebSocketHandshake::Refused,
         "HTTP/1.1 426"},
        {"version 8", with([](UpgradeRequest& r) { r.version = "8"; }), WebSocketHandshake::Refused,
         "HTTP/1.1 426"},
        {"HTTP/1.0", with([](UpgradeRequest& r) { r.requestLine = "GET / HTTP/1.0"; }),
         WebSocketHandshake::Refused, "HTTP/1.1 400"},
        {"no target", with([](UpgradeRequest& r) { r.requestLine = "GET  HTTP/1.1"; }),
         WebSocketHandshake::Refused, "HTTP/1.1 400"},
        {"a header line without a colon", with([](UpgradeRequest& r) { r.host = "x\r\nnonsense"; }),
         WebSocketHandshake::Refused, "HTTP/1.1 400"},
        {"a folded header line", with([](UpgradeRequest& r) { r.host = "x\r\n folded"; }),
         WebSocketHandshake::Refused, "HTTP/1.1 400"},
        {"a head that never ends", "GET / HTTP/1.1\r\nX: " + std::string(server::kMaxWebSocketRequest, 'a'),
         WebSocketHandshake::Refused, "HTTP/1.1 431"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebSocketHandshake h = server::readWebSocketHandshake(c.request.data(), c.request.size());
        EXPECT_EQ(h.kind, c.kind);
        // rfind with position 0 matches at the start only, so this is a prefix test. The empty
        // status of the unfinished request matches any reply, so for that case only the kind is
        // really checked.
        EXPECT_EQ(h.reply.rfind(c.status, 0), 0u) << h.reply;
        if (h.kind == WebSocketHandshake::Accepted) {
            // The handshake has to say exactly where the request ended, since bytes behind it
            // would be the first frames.
            EXPECT_EQ(h.used, c.request.size());
            EXPECT_NE(h.reply.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
                      std::string::npos);
        }
        // A client refused for its version needs to be told which one would do, so the 426 answer
        // must name version 13.
        if (h.kind == WebSocketHandshake::Refused && std::string(c.status) == "HTTP/1.1 426") {
            EXPECT_NE(h.reply.find("\r\nSec-WebSocket-Version: 13\r\n"), std::string::npos);
        }
    }
}

TEST(WebSocketFrameTest, ReadsEveryFrameInAnyPiecesAndFailsBrokenOnesWithTheirCode) {
    using R = ws::FrameReader::Result;
    // For a case that ends in More the code is not compared. The data is what the handler must
    // have received before the end, so failing cases may still expect some.
    struct Case {
        const char* name;
        Bytes input;
        R::Kind kind;
        uint16_t code; // Closed or Failed
        std::string data;
        std::string controls = ""; // "ping:<payload>" for each ping or pong
        ws::Role role = ws::Role::Server;
    };
    // The bound applies to one message: 70000 bytes fit, but two fragments of 60000 make 120000
    // and do not. The frame that declares 0x100000 bytes is refused by its header, as no payload
    // follows it.
    constexpr size_t kBound = 100000;
    // A length of 70000 no longer fits 16 bits and forces the 64-bit form. The 300 bytes used
    // beside it are over the 125 a short length can hold and take the 16-bit form.
    const Bytes big(70000, 'b');
    // A length of 5 written in the 16-bit form.
    const Bytes longForm5 = {kFin | kBinary, 0x80 | 126, 0, 5, 1, 2, 3, 4, 'a', 'b', 'c', 'd', 'e'};
    // Data is handed on frame by frame, not held until the message is complete. That is why "ok",
    // "a" and the first 60000 bytes arrive although the next frame fails, while nothing of the
    // failing frame itself is passed on.
    const Case cases[] = {
        {"a masked binary frame", frame(kFin | kBinary, bytesOf("hello")), R::More, 0, "hello"},
        {"an empty binary frame", frame(kFin | kBinary, {}), R::More, 0, ""},
        {"16- and 64-bit lengths",
         concat({frame(kFin | kBinary, Bytes(300, 'x')), frame(kFin | kBinary, big)}), R::More, 0,
         std::string(300, 'x') + std::string(big.begin(), big.end())},
        {"a message in fragments with pings between",
         concat({frame(kBinary, bytesOf("ab")), frame(kFin | kPing, bytesOf("p1")), frame(kContinuation, {}),
                 frame(kFin | kPong, {}), frame(kFin | kContinuation, bytesOf("cd"))}),
         R::More, 0, "abcd", "ping:p1 pong: "},
        {"a close with its code and reason", frame(kFin | kClose, ws::closePayload(1001, "bye")), R::Closed,
         1001, ""},
        {"a close without a code", frame(kFin | kClose, {}), R::Closed, ws::kCloseNoStatus, ""},
        {"data, then the close: nothing after it is read",
         concat({frame(kFin | kBinary, bytesOf("x")), frame(kFin | kClose, {}), frame(kFin | kText, {})}),
         R::Closed, ws::kCloseNoStatus, "x"},
        {"a server's frames for a client", frame(kFin | kBinary, bytesOf("hi"), false), R::More, 0, "hi", "",
         ws::Role::Client},
        {"an unmasked client frame", frame(kFin | kBinary, bytesOf("hi"), false), R::Failed, 1002, ""},
        {"a masked server frame", frame(kFin | kBinary, bytesOf("hi")), R::Failed, 1002, "", "",
         ws::Role::Client},
        {"a text frame", frame(kFin | kText, bytesOf("hi")), R::Failed, 1003, ""},
        {"a text message after binary data", concat({frame(kFin | kBinary, bytesOf("ok")), frame(kText, {})}),
         R::Failed, 1003, "ok"},
        {"reserved bits", frame(kFin | 0x40 | kBinary, bytesOf("hi")), R::Failed, 1002, ""},
        {"an unknown opcode", frame(kFin | 0x3, {}), R::Failed, 1002, ""},
        {"an unknown control opcode", frame(kFin | 0xB, {}), R::Failed, 1002, ""},
        {"a fragmented ping", frame(kPing, {}), R::Failed, 1002, ""},
        {"a ping of 126 bytes", frame(kFin | kPing, Bytes(126, 'p')), R::Failed, 1002, ""},
        {"a continuation without a message", frame(kFin | kContinuation, bytesOf("x")), R::Failed, 1002, ""},
        {"a new message inside a fragmented one",
         concat({frame(kBinary, bytesOf("a")), frame(kFin | kBinary, bytesOf("b"))}), R::Failed, 1002, "a"},
        {"a length not in its shortest form", longForm5, R::Failed, 1002, ""},
        {"a 64-bit length with its top bit",
         {kFin | kBinary, 0x80 | 127, 0x80, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4},
         R::Failed,
         1002,
         ""},
        {"a frame declared over the bound",
         {kFin | kBinary, 0x80 | 127, 0, 0, 0, 0, 0, 0x10, 0, 0, 1, 2, 3, 4},
         R::Failed,
         1009,
         ""},
        {"fragments that together pass the bound",
         concat({frame(kBinary, Bytes(60000, 'f')), frame(kFin | kContinuation, Bytes(60000, 'f'))}),
         R::Failed, 1009, std::string(60000, 'f')},
        {"a close of one byte", frame(kFin | kClose, {3}), R::Failed, 1002, ""},
        {"a close code never sent", frame(kFin | kClose, ws::closePayload(1005)), R::Failed, 1002, ""},
        {"a close code out of range", frame(kFin | kClose, ws::closePayload(999)), R::Failed, 1002, ""},
        {"a close reason that is no UTF-8",
         frame(kFin | kClose, concat({ws::closePayload(1000), {0xC3, 0x28}})), R::Failed, 1007, ""},
    };
    // Joins all data into one string, so the comparison doesn't depend on how many calls the
    // pieces were spread over.
    struct Collect : ws::FrameReader::Handler {
        std::string bytes, controls;
        bool data(const uint8_t* p, size_t n) override {
            bytes.append(p, p + n);
            return true;
        }
        void control(ws::Opcode op, const uint8_t* p, size_t n) override {
            if (!controls.empty()) controls += ' ';
            // An empty payload is written as one space, so a pong without content reads "pong: "
            // and can't be confused with a missing one.
            controls += (op == ws::Opcode::Ping ? "ping:" : "pong:") + (n ? std::string(p, p + n) : " ");
        }
    };
    for (const Case& c : cases) {
        // Fed whole, several frames arrive in one call; byte by byte, every header, mask and
        // length is split; three at a time, the cuts fall at changing places. The outcome has to
        // be the same for all three.
        for (const size_t piece : {c.input.size(), size_t{1}, size_t{3}}) {
            SCOPED_TRACE(std::string(c.name) + ", in pieces of " + std::to_string(piece));
            ws::FrameReader reader(c.role, kBound);
            Collect got;
            R r;
            // Stops at the first result other than More, so a failure in the first frame isn't
            // overwritten by what a later piece returns. The last piece may be shorter than the
            // others.
            for (size_t at = 0; at < c.input.size() && r.kind == R::More; at += piece)
                r = reader.feed(c.input.data() + at, std::min(piece, c.input.size() - at), got);
            EXPECT_EQ(r.kind, c.kind) << r.why;
            if (c.kind != R::More) {
                EXPECT_EQ(r.code, c.code);
            }
            // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not tens of
            // thousands of characters.
            EXPECT_TRUE(got.bytes == c.data) << got.bytes.size() << " bytes, not " << c.data.size();
            EXPECT_EQ(got.controls, c.controls);
            if (r.kind != R::More) {
                // Once closed or failed, a reader must repeat that result even for good input. The
                // collected data has been checked by now, so this extra feed can't disturb it.
                EXPECT_EQ(reader.feed(c.input.data(), c.input.size(), got).kind, r.kind) << "the end sticks";
            }
        }
    }
}

// Runs a real server with a clock that the tests move by hand, and talks to it as a peer that
// writes its own frames. Most tests open() a peer, send frames and read replies, then finish with
// expectClose() or a look at the log and the counters. The helpers use ASSERT, which leaves the
// helper alone, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop the test as well.
class WebSocketServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clock, WebSocket support and echo handler are set before start(), so the first
        // connection already meets them.
        srv.setClock([this] { return now.load(); });
        srv.setAcceptWebSockets(true);
        // Echoes the payload of 1/1 as 1/2, which lets a test see both that a packet was read and
        // what was in it.
        srv.setHandler(1, 1, [](PacketServer& s, const Packet& p) {
            s.send(p.conn, 1, 2, p.payload.data(), p.payload.size());
        });
        // Port 0 lets the system pick a free port, so test runs side by side don't collide. Peers
        // ask srv.port() for the number.
        ASSERT_TRUE(srv.start(0));
    }
    // A peer whose upgrade was answered.
    void open(WebSocketPeer& peer) {
        ASSERT_TRUE(peer.connect(srv.port()));
        const std::string answer = peer.upgrade();
        ASSERT_EQ(answer.rfind("HTTP/1.1 101 ", 0), 0u) << answer;
        ASSERT_NE(answer.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
    }
    // The next frame is the server's close with `code`, and then the stream ends.
    void expectClose(WebSocketPeer& peer, uint16_t code) {
        WebSocketPeer::Frame f;
        ASSERT_TRUE(peer.readFrame(f));
        EXPECT_EQ(f.opcode, kClose);
        EXPECT_TRUE(f.fin);
        // Server frames must go out unmasked; a client has to reject a masked one.
        EXPECT_FALSE(f.masked);
        EXPECT_EQ(closeCodeOf(f), code);
        EXPECT_TRUE(peer.atEnd());
    }

    // Moves the server's clock and returns once the server has closed what was then due.
    void advance(std::chrono::milliseconds d) {
        // Loading and storing are two steps, which is fine as long as the test's thread is the
        // only one that moves the time. The atomic is there for the server, which may read it
        // meanwhile.
        now.store(now.load() + d);
        ASSERT_TRUE(srv.pokeTimers());
    }

    // Members are destroyed in reverse order, so the server goes first, while the log it writes to
    // and the clock its lambda reads still exist. Keep srv last.
    test::LogCapture log{/*quiet=*/true};
    std::atomic<PacketServer::Clock::time_point> now{PacketServer::Clock::time_point{} +
                                                     std::chrono::hours(1)};
    PacketServer srv;
};

TEST_F(WebSocketServerTest, PacketsTravelInMessagesCutAnywhereAndRepliesComeAsBinaryFrames) {
    WebSocketPeer peer;
    ASSERT_NO_FATAL_FAILURE(open(peer));
    // Two requests over three messages: the first message ends inside the second packet, which a
    // fragmented one completes.
    const Bytes a = packetBytes(1, 1, "first"), b = packetBytes(1, 1, "second");
    const Bytes stream = concat({a, b});
    // The header has 8 bytes, so packet a is 8 + 5 = 13 long and the cut falls at 16, three bytes
    // into the header of b. Of the 27 bytes the messages carry 16, then 2 and 9.
    const size_t cut = a.size() + 3;
    ASSERT_TRUE(peer.sendFrame(kFin | kBinary, Bytes(stream.begin(), stream.begin() + cut)));
    ASSERT_TRUE(peer.sendFrame(kBinary, Bytes(stream.begin() + cut, stream.begin() + cut + 2)));
    ASSERT_TRUE(peer.sendFrame(kFin | kContinuation, Bytes(stream.begin() + cut + 2, stream.end())));
    const auto replies = peer.readPackets(2);
    ASSERT_EQ(replies.size(), 2u);
    // The first 8 bytes are the packet header; the text follows it.
    EXPECT_EQ(std::string(replies[0].begin() + 8, replies[0].end()), "first");
    EXPECT_EQ(std::string(replies[1].begin() + 8, replies[1].end()), "second");
    // What each side has moved counts the stream, not its frames. A packet counts as read once its
    // handler has returned, which may be just after its reply has arrived.
    std::vector<PacketServer::Traffic> t;
    // The condition keeps its last reading in t, so the checks below run on one consistent
    // snapshot and report it if the wait ends without success.
    eventually([&] { return (t = srv.traffic()).size() == 1 && t[0].consumed == stream.size(); });
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].consumed, stream.size());
    // Two headers plus "first" and "second", 5 + 6 = 11 bytes. Counting frames or the HTTP answer
    // would make this larger than 27.
    EXPECT_EQ(t[0].written, 2 * packet::kHeaderSize + 11);
}

TEST_F(WebSocketServerTest, APingBetweenFragmentsIsAnsweredAndCountsAsNoPacket) {
    WebSocketPeer peer;
    ASSERT_NO_FATAL_FAILURE(open(peer));
    const Bytes p = packetBytes(1, 1, "x");
    // Four bytes are half a packet header, so the server holds an unfinished packet inside an
    // unfinished message when the ping arrives.
    ASSERT_TRUE(peer.sendFrame(kBinary, Bytes(p.begin(), p.begin() + 4)));
    ASSERT_TRUE(peer.sendFrame(kFin | kPing, bytesOf("are you there")));
    WebSocketPeer::Frame f;
    // Reading the pong also proves that the server has handled the fragment sent before the ping,
    // so the zero count below isn't just a matter of being early.
    ASSERT_TRUE(peer.readFrame(f));
    EXPECT_EQ(f.opcode, kPong);
    EXPECT_EQ(f.payload, bytesOf("are you there"));
    EXPECT_EQ(srv.receivedCount(), 0u);
    ASSERT_TRUE(peer.sendFrame(kFin | kContinuation, Bytes(p.begin() + 4, p.end())));
    EXPECT_EQ(peer.readPackets(1).size(), 1u);
    EXPECT_EQ(srv.receivedCount(), 1u);
}

TEST_F(WebSocketServerTest, ACloseIsAnsweredWithItsCodeAndEndsTheConnection) {
    WebSocketPeer peer;
    ASSERT_NO_FATAL_FAILURE(open(peer));
    ASSERT_TRUE(peer.sendFrame(kFin | kClose, ws::closePayload(1001, "leaving")));
    ASSERT_NO_FATAL_FAILURE(expectClose(peer, 1001));
    // The peer can see the end of the stream before the server has removed the connection from its
    // list, hence the wait before the check.
    eventually([&] { return srv.connectionCount() == 0; });
    EXPECT_EQ(srv.connectionCount(), 0u);
}

TEST_F(WebSocketServerTest, AServiceThatClosesSendsTheCloseFrameFirst) {
    // Replies and closes in the same handler. The reply still has to arrive, followed by a close
    // frame with 1000, the code of a normal end; closing at once would lose both.
    srv.setHandler(1, 9, [](PacketServer& s, const Packet& p) {
        s.send(p.conn, 1, 10);
        s.close(p.conn);
    });
    WebSocketPeer peer;
    ASSERT_NO_FATAL_FAILURE(open(peer));
    ASSERT_TRUE(peer.sendFrame(kFin | kBinary, packetBytes(1, 9, "")));
    EXPECT_EQ(peer.readPackets(1).size(), 1u);
    ASSERT_NO_FATAL_FAILURE(expectClose(peer, 1000));
}

TEST_F(WebSocketServerTest, FramesAgainstTheRulesFailTheConnectionWithTheirCode) {
    struct Case {
        const char* name;
        Bytes frames;
        uint16_t code;
    };
    // A failed connection is finished, so every row gets a peer of its own. Three of the rows wrap
    // a good packet in a faulty frame, which shows that the frame is judged before its content.
    const Case cases[] = {
        {"a text frame", frame(kFin | kText, bytesOf("hello")), 1003},
        {"an unmasked frame", frame(kFin | kBinary, packetBytes(1, 1, "x"), false), 1002},
        {"a message over the bound", frame(kFin | kBinary, Bytes(PacketServer::kMaxWebSocketMessage + 1, 0)),
         1009},
        {"reserved bits", frame(kFin | 0x10 | kBinary, packetBytes(1, 1, "x")), 1002},
        {"a fragmented ping", frame(kPing, {}), 1002},
        {"a close code never sent", frame(kFin | kClose, ws::closePayload(1006)), 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebSocketPeer peer;
        ASSERT_NO_FATAL_FAILURE(open(peer));
        // Sent as raw bytes, since the frames are already built and their faults must reach the
        // server unchanged.
        ASSERT_TRUE(peer.sendBytes(c.frames.data(), c.frames.size()));
        ASSERT_NO_FATAL_FAILURE(expectClose(peer, c.code));
    }
    // No packet may have been read from any of these frames, not even from those that hold a
    // complete one. The log must have exactly one warning per row.
    EXPECT_EQ(srv.receivedCount(), 0u);
    EXPECT_EQ(log.count(eng::Warn, "PacketServer", "WebSocket"), static_cast<int>(std::size(cases)));
}

TEST_F(WebSocketServerTest, AMalformedPacketInsideFramesDropsTheConnectionAsOnTcp) {
    WebSocketPeer peer;
    ASSERT_NO_FATAL_FAILURE(open(peer));
    Bytes bad = packetBytes(1, 1, "x");
    // Flipping all eight bits is certain to change the byte, whatever value it had.
    bad[1] ^= 0xFF; // the check code
    ASSERT_TRUE(peer.sendFrame(kFin | kBinary, bad));
    // The frame itself was correct, so the server ends the stream without a close frame, just as
    // it drops a TCP client; reading one here would fail the check.
    EXPECT_TRUE(peer.atEnd());
    EXPECT_TRUE(log.count(eng::Warn, "PacketServer", "malformed packet") == 1);
}

TEST_F(WebSocketServerTest, ARefusedUpgradeGetsItsHttpStatusAndTheEnd) {
    struct Case {
        const char* name;
        UpgradeRequest request;
        const char* status;
    };
    UpgradeRequest badKey, noUpgrade, version8;
    badKey.key = "short==";
    noUpgrade.upgrade.clear();
    version8.version = "8";
    for (const Case& c :
         {Case{"a bad key", badKey, "HTTP/1.1 400 "}, Case{"no Upgrade", noUpgrade, "HTTP/1.1 400 "},
          Case{"version 8", version8, "HTTP/1.1 426 "}}) {
        SCOPED_TRACE(c.name);
        WebSocketPeer peer;
        ASSERT_TRUE(peer.connect(srv.port()));
        // The space at the end of each expected status makes the match cover the whole three-digit
        // code.
        EXPECT_EQ(peer.upgrade(c.request).rfind(c.status, 0), 0u);
        EXPECT_TRUE(peer.atEnd());
    }
    EXPECT_EQ(log.count(eng::Warn, "PacketServer", "WebSocket request refused"), 3);
}

TEST_F(WebSocketServerTest, TcpClientsShareThePortAndWhatIsSentBeforeTheFirstBytesWaitsForThem) {
    WebSocketPeer web;
    ASSERT_TRUE(web.connect(srv.port()));
    CBSDSocket tcp;
    ASSERT_TRUE(tcp.Create(AF_INET, SOCK_STREAM, 0) && tcp.Connect("127.0.0.1", srv.port()));
    // The broadcast goes to connections the server already has, so both must be accepted first or
    // one of them would miss it.
    ASSERT_TRUE(srv.waitForConnections(2));
    // Neither has shown which it is: a broadcast waits on both, framed or not as each turns out.
    srv.broadcast(1, 3, "news", 4);

    // The HTTP answer has to come before the waiting broadcast. Were the packet sent first, the
    // client could not read the reply to its upgrade.
    EXPECT_EQ(web.upgrade().rfind("HTTP/1.1 101 ", 0), 0u);
    const auto framed = web.readPackets(1);
    ASSERT_EQ(framed.size(), 1u);
    EXPECT_EQ(std::string(framed[0].begin() + 8, framed[0].end()), "news");

    const Bytes request = packetBytes(1, 1, "plain");
    ASSERT_EQ(tcp.Send(reinterpret_cast<const char*>(request.data()), static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    // TCP keeps no packet borders: one read may bring half a packet or both at once. The cutter
    // collects the bytes and hands out whole packets until two are there.
    packet::PacketCutter cutter;
    std::vector<Bytes> got;
    while (got.size() < 2) {
        const int n = tcp.Recv(reinterpret_cast<char*>(cutter.space()), static_cast<int>(cutter.room()));
        // An error or the end of the stream has to stop the test here, as the loop would otherwise
        // never reach two packets.
        ASSERT_GT(n, 0);
        cutter.commit(static_cast<size_t>(n));
        cutter.cut([&](const uint8_t* p, uint16_t size) { got.emplace_back(p, p + size); });
    }
    // The broadcast was waiting before the request came in, so it must be delivered ahead of the
    // reply to that request.
    EXPECT_EQ(std::string(got[0].begin() + 8, got[0].end()), "news");
    EXPECT_EQ(std::string(got[1].begin() + 8, got[1].end()), "plain");
    tcp.Close();
}

TEST_F(WebSocketServerTest, OnlyCompletedPacketsKeepAWebSocketOpen) {
    srv.setIdleTimeout(std::chrono::milliseconds(1000));
    WebSocketPeer pinging, halfRequest, player;
    ASSERT_NO_FATAL_FAILURE(open(pinging));
    ASSERT_TRUE(halfRequest.connect(srv.port()));
    // The blank line that ends a request is missing, so this peer stays in the middle of its
    // handshake and never completes a packet.
    ASSERT_TRUE(halfRequest.sendBytes(std::string("GET / HTTP/1.1\r\nHost: x\r\n")));
    ASSERT_NO_FATAL_FAILURE(open(player));
    ASSERT_TRUE(player.sendFrame(kFin | kBinary, packetBytes(1, 1, "hi")));
    ASSERT_EQ(player.readPackets(1).size(), 1u);
    WebSocketPeer::Frame pong;
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(pinging.sendFrame(kFin | kPing, {}));
        // Waiting for the pong, and below for the packet count, makes sure the server has dealt
        // with both before the clock moves; otherwise activity could be booked at a later time.
        ASSERT_TRUE(pinging.readFrame(pong));
        ASSERT_TRUE(player.sendFrame(kFin | kBinary, packetBytes(0, 1, "")));
        // The "hi" sent before the loop counts too, so round i ends with i + 2 packets. Main 0,
        // sub 1 has no handler in this test and still counts as received.
        ASSERT_TRUE(srv.waitForReceived(static_cast<size_t>(i) + 2));
        // Eight steps of 120 ms and one of 39 make 999, one short of the limit. The single
        // millisecond after the loop brings exactly 1000 for the two peers without a packet, while
        // the player's last one is then 40 ms old.
        advance(std::chrono::milliseconds(i < 8 ? 120 : 39));
    }
    EXPECT_EQ(log.count(eng::Warn, "PacketServer", "closing"), 0) << "closed early";
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(log.count(eng::Warn, "PacketServer", "no packet completed in 1 s, closing"), 2);
    EXPECT_TRUE(pinging.atEnd());
    EXPECT_TRUE(halfRequest.atEnd());
    EXPECT_EQ(srv.connectionCount(), 1u);
}

TEST_F(WebSocketServerTest, WhatWaitsForASilentPeerIsBoundLikeABacklog) {
    srv.setMaxBacklog(64 * 1024);
    WebSocketPeer silent;
    ASSERT_TRUE(silent.connect(srv.port()));
    ASSERT_TRUE(srv.waitForConnections(1));
    // With its header a block takes 8008 bytes. Eight of them are 64064, within the 65536 allowed;
    // the ninth would bring the total to 72072.
    const std::string block(8000, 'n');
    bool taken = true;
    // The loop ends at the first refusal, because the connection is then reset and
    // connections().at(0) might no longer exist.
    for (int i = 0; i < 9 && taken; ++i)
        taken = srv.send(srv.connections().at(0), 1, 3, block.data(), block.size());
    EXPECT_FALSE(taken) << "the ninth block passes the bound";
    EXPECT_EQ(log.count(eng::Warn, "PacketServer", "wait for a peer that has sent nothing, resetting"), 1);
    // An empty answer means that the connection is gone: the upgrade comes too late to be
    // answered.
    EXPECT_EQ(silent.upgrade(), "") << "reset";
}
