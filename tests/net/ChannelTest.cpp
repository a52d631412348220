// The TCP channel and the network manager against the reference server on real loopback sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "DataMgrSrc/HallDataMgr.h"
#include "NetFixture.h"
#include "net/CTCPSocket.h"
#include "DataMgrSrc/NetAlert.h"
#include "protocol/PacketCodec.h"

using namespace nettest;
using server::PacketServer;

namespace {

constexpr int kMainLogon = 100;

// A listener whose accept queue is full: a connect to it stays in progress until it is accepted.
class HangingListener {
public:
    // Binding to port 0 lets the kernel pick a free port, so several of these can exist at once.
    // The constructor returns only after the blocker's handshake is through or its 30 s wait has
    // failed the test.
    HangingListener() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(_fd, 0);
        // bind leaves port 0 in `a`; getsockname replaces it with the port really taken. It has to
        // run before the blocker connects, since that connect uses the same `a`.
        socklen_t len = sizeof a;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        // With a backlog of 0 one connection nobody accepts fills the queue. Only one: a second would be
        // left retrying its handshake and could take the place meant for the connection under test.
        for (int i = 0; i < 1; ++i) {
            // Non-blocking, so connect returns at once and the poll below can put a limit on the
            // wait. The kernel finishes the handshake by itself, without an accept.
            int b = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(b, reinterpret_cast<sockaddr*>(&a), sizeof a);
            _blockers.push_back(b);
            // Writable once its handshake is through, so that it holds the queue's place.
            pollfd p{b, POLLOUT, 0};
            EXPECT_EQ(::poll(&p, 1, 30000), 1) << "the blocker never connected";
        }
    }
    // Closes the blockers and the listener. A socket returned by acceptOne belongs to the caller
    // and is not closed here.
    ~HangingListener() {
        for (int b : _blockers)
            ::close(b);
        ::close(_fd);
    }
    uint16_t port() const { return _port; }
    // Takes the blockers out of the queue so that the next attempt gets through.
    void drain() {
        ::fcntl(_fd, F_SETFL, O_NONBLOCK);
        // With O_NONBLOCK set, accept returns -1 as soon as the queue is empty, which ends the
        // loop. The flag stays set afterwards, and acceptOne depends on that.
        for (;;) {
            int c = ::accept(_fd, nullptr, nullptr);
            if (c < 0) break;
            _accepted.push_back(c);
        }
        for (int c : _accepted)
            ::close(c);
        _accepted.clear();
    }
    // Accepts one more connection (waiting at most a time that only a hang takes); its receives time
    // out after 30 s.
    int acceptOne() {
        // Call drain first: it makes the listener non-blocking. On a blocking listener the first
        // accept could wait past this deadline, because the clock is read only between attempts.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            int c = ::accept(_fd, nullptr, nullptr);
            if (c >= 0) {
                // On Linux an accepted socket does not inherit the listener's O_NONBLOCK, so recv
                // on it blocks. The timeout turns a missing request into a failed recv instead of
                // a hung test.
                timeval tv{30, 0};
                ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                return c;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // No connection came before the deadline; callers check for a negative descriptor.
        return -1;
    }

private:
    int _fd = -1;
    uint16_t _port = 0;
    // Blockers stay open for the life of the object, as they hold the place in the queue.
    // _accepted is filled and emptied within drain.
    std::vector<int> _blockers, _accepted;
};

// Gets a port from the kernel, notes it and closes the socket without ever listening, so that a
// connect to it is refused.
uint16_t unusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

class ChannelTest : public NetFixture {};

// Both packets go out in a single write of (8 + 5) + (8 + 7) = 28 bytes. The log has to show one
// read of 28 and two packets cut from it; otherwise the test would not have covered two packets in
// one read.
TEST_F(ChannelTest, TwoPacketsInOneReadAreDeliveredInOrderInOneFrame) {
    recordLoad(kMainLogon);
    CTCPSocket* ch = connectOnce();
    auto a = PacketServer::buildPacket(kMainLogon, 1, "first", 5);
    auto b = PacketServer::buildPacket(kMainLogon, 2, "second!", 7);
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    ASSERT_TRUE(srv.sendRaw(srv.connections().at(0), both.data(), both.size()));
    // deliver steps a single frame once two packets wait, so finding both in seen proves that one
    // frame hands out the whole queue.
    deliver(ch, 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].sub, 1);
    EXPECT_EQ(seen[0].payload, bytesOf("first"));
    EXPECT_EQ(seen[1].sub, 2);
    EXPECT_EQ(seen[1].payload, bytesOf("second!"));
    EXPECT_TRUE(logged(eng::Debug, "CTCPSocket", "接收长度" + std::to_string(both.size())));
    EXPECT_EQ(loggedCount(eng::Debug, "CTCPSocket", "处理长度:"), 2);
}

// The packet is 8 + 17 = 25 bytes, so the cut runs from 1 to 24; cuts below 8 fall inside the
// header. The rounds share one connection, so bytes left over from one round would spoil the next.
TEST_F(ChannelTest, PacketSplitAtEveryByteBoundaryIsDeliveredOnceComplete) {
    recordLoad(kMainLogon);
    CTCPSocket* ch = connectOnce();
    const server::ConnId conn = srv.connections().at(0);
    const auto pkt = PacketServer::buildPacket(kMainLogon, 42, "split-me-anywhere", 17);
    for (size_t cut = 1; cut < pkt.size(); ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        // The number of reads is taken before the first piece is sent, and the wait lasts until it
        // has grown. Without that wait the kernel could join both pieces into one read and the cut
        // would go untested.
        const int reads = loggedCount(eng::Debug, "CTCPSocket", "接收长度");
        ASSERT_TRUE(srv.sendRaw(conn, pkt.data(), cut));
        ASSERT_TRUE(waitFor([&] { return loggedCount(eng::Debug, "CTCPSocket", "接收长度") > reads; }));
        // A frame with half a packet in hand must neither queue nor deliver anything.
        step();
        EXPECT_EQ(ch->pendingCount(), 0u);
        EXPECT_TRUE(seen.empty());
        ASSERT_TRUE(srv.sendRaw(conn, pkt.data() + cut, pkt.size() - cut));
        deliver(ch, 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].sub, 42);
        EXPECT_EQ(seen[0].payload, bytesOf("split-me-anywhere"));
        seen.clear();
    }
}

TEST_F(ChannelTest, UnmappedAndHeaderOnlyPacketsAreDelivered) {
    recordLoad(kMainLogon);
    CTCPSocket* ch = connectOnce();
    const server::ConnId conn = srv.connections().at(0);
    ASSERT_TRUE(srv.sendUnmapped(conn, kMainLogon, 7, "plain", 5));
    // No payload is given, so this packet is the 8-byte header alone. It still has to reach the
    // handler, with an empty payload.
    ASSERT_TRUE(srv.send(conn, kMainLogon, 8));
    deliver(ch, 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].sub, 7);
    EXPECT_EQ(seen[0].payload, bytesOf("plain")); // taken as it came: no unmapping, no check
    EXPECT_EQ(seen[1].sub, 8);
    EXPECT_TRUE(seen[1].payload.empty());
}

// A packet whose check fails is not skipped: the stream stays stuck at it and the good packet
// behind it is not delivered. Nothing is reported at that moment; the channel ends through the 60
// s silence limit.
TEST_F(ChannelTest, BadCheckCodeStallsTheStreamUntilTheSilenceRuleEndsIt) {
    recordLoad(kMainLogon);
    CTCPSocket* ch = connectOnce();
    const server::ConnId conn = srv.connections().at(0);
    ASSERT_TRUE(srv.sendBadCheck(conn, kMainLogon, 1, "bad", 3));
    ASSERT_TRUE(srv.send(conn, kMainLogon, 2, "good", 4));
    ASSERT_TRUE(waitFor([&] {
        return loggedCount(eng::Warn, "CTCPSocket", "数据隐射错误") >= 1 &&
               loggedCount(eng::Debug, "CTCPSocket", "接收长度") >= 1;
    }));
    // The good packet may come in the same read or the next; either way it waits behind the bad one.
    ASSERT_TRUE(waitFor([&] {
        // Adds up the byte counts at the end of the read lines. The packets are 8 + 3 = 11 and 8 +
        // 4 = 12 bytes, so the sum is 23 whether they came as one read of 23 or as two reads. Both
        // are known to be in before the clock is moved.
        int total = 0;
        for (const auto& e : logEntries())
            if (e.system == "CTCPSocket" && e.text.rfind("接收长度", 0) == 0)
                total += std::stoi(e.text.substr(std::string("接收长度").size()));
        return total == 11 + 12;
    }));
    // One second short of the 60 s limit: no delivery and no failure message yet. The next advance
    // brings the silence to 60.5 s.
    advance(59.0f);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(lastFailure(), "");
    advance(1.5f);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(lastFailure(), "网络异常，请重新登录");
    EXPECT_TRUE(ensurePopupShown());
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
    (void)ch;
}

// Follows requests through the three stages of a connection: made before the connect has started,
// made while it is in progress, and made once it is up. The server end must read them in the order
// they were made.
TEST_F(ChannelTest, RequestsSentBeforeTheConnectionLeaveInOrderAfterIt) {
    HangingListener listener;
    NetworkMgr* mgr = NetworkMgr::getInstance();
    mgr->doConnect("127.0.0.1", listener.port(), Socket_Data);
    CTCPSocket* ch = mgr->getSocketData();
    for (uint16_t sub = 1; sub <= 3; ++sub)
        mgr->sendData(5, sub, "abc", 3);
    // pendingCount includes requests that wait to be sent, not just packets that wait for a
    // handler.
    EXPECT_EQ(ch->pendingCount(), 3u);
    // waitFor steps no frames, so this change of state comes from outside the frame loop.
    ASSERT_TRUE(waitFor([&] { return ch->getConnectType() == Connect_Connecting; }));
    mgr->sendData(5, 4, "abc", 3);
    step(1.0f / 60, 3); // connecting: nothing leaves, nothing is lost
    EXPECT_EQ(ch->pendingCount(), 4u);
    EXPECT_EQ(ch->getConnectType(), Connect_Connecting);

    listener.drain(); // the client's next SYN gets through (about 1 s)
    int fd = listener.acceptOne();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitFor([&] { return ch->getConnectType() == Connect_Connected; }));
    // Gives the channel a frame to send the four waiting requests before the fifth is made.
    step();
    mgr->sendData(5, 5, "abc", 3); // connected now: goes straight out, after the queued ones
    EXPECT_EQ(ch->pendingCount(), 0u);

    // TCP keeps no packet borders: a recv may return any part of the 5 x 11 = 55 bytes. The cutter
    // collects them and calls back once for each complete packet, so one recv may add several
    // entries to subs or none.
    packet::PacketCutter cutter;
    std::vector<int> subs;
    while (subs.size() < 5) {
        ssize_t n = ::recv(fd, cutter.space(), cutter.room(), 0);
        ASSERT_GT(n, 0);
        cutter.commit(static_cast<size_t>(n));
        cutter.cut([&](const uint8_t* p, uint16_t size) {
            // 8 header bytes and 3 of payload. The main command is read at offset 4, the sub
            // command at 6 and the payload from 8; the payload is already readable here, although
            // the mapped bit in byte 0 is still set.
            EXPECT_EQ(size, 11);
            EXPECT_EQ(p[0] & 1, 1); // the client maps what it sends
            EXPECT_EQ(packet::readU16(p + 4), 5);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 8), 3), "abc");
            subs.push_back(packet::readU16(p + 6));
        });
    }
    EXPECT_EQ(subs, (std::vector<int>{1, 2, 3, 4, 5}));
    mgr->Disconnect(Socket_Data);
    ::close(fd);
}

// Steps 1/60 s frames with a server that sends nothing. Keep-alives are expected near 10, 20, 30,
// 40 and 50 s and the drop near 60 s. Sending a keep-alive does not count as hearing from the
// server, or the drop would not come.
TEST_F(ChannelTest, KeepAlivesEveryTenSecondsAndDropAfterSixtySilentSeconds) {
    CTCPSocket* ch = connectOnce();
    step();
    std::vector<float> keepAliveAt;
    float t = 0;
    const float dt = 1.0f / 60;
    // The manager gives up its channel at the drop, so ch is compared with the manager's pointer
    // before its timers are read. The 70 s bound ends the loop should the drop not come.
    while (NetworkMgr::getInstance()->getSocketOnce() == ch && t < 70) {
        const float before = ch->getHeartTime();
        step(dt);
        t += dt;
        // The heart timer grows from frame to frame and starts again when a keep-alive goes out,
        // so a value lower than the one before the frame marks a keep-alive.
        if (NetworkMgr::getInstance()->getSocketOnce() == ch && ch->getHeartTime() < before)
            keepAliveAt.push_back(t);
    }
    // The sixth may fall on the very frame before the drop, at 60 s.
    ASSERT_GE(keepAliveAt.size(), 5u);
    ASSERT_LE(keepAliveAt.size(), 6u);
    // Index 0 is due at 10 s and index 4 at 50 s. The tolerance of 0.2 s is 12 frames.
    for (size_t i = 0; i < keepAliveAt.size(); ++i)
        EXPECT_NEAR(keepAliveAt[i], 10.0f * (i + 1), 0.2f) << "keep-alive " << i;
    EXPECT_NEAR(t, 60.0f, 0.2f);
    EXPECT_EQ(lastFailure(), "网络异常，请重新登录");
    EXPECT_TRUE(ensurePopupShown());

    // The server receives on its own time, so wait for the five certain keep-alives before looking
    // at them. Each is a packet of the largest size: main 0, sub 1 and a payload of zeros.
    ASSERT_TRUE(srv.waitForReceived(5));
    for (const auto& p : srv.received()) {
        EXPECT_EQ(p.main, 0);
        EXPECT_EQ(p.sub, 1);
        EXPECT_EQ(p.size, packet::kMaxPacketSize);
        EXPECT_EQ(p.payload, std::vector<uint8_t>(packet::kMaxPacketSize - 8, 0));
    }
}

// The full accept queue keeps the connect in progress. After 29.5 s of frames the channel is still
// there, after 30.5 s it is gone, which places the limit of 30 s between the two. The message
// differs from the one for a broken connection.
TEST_F(ChannelTest, ConnectThatNeverCompletesEndsAfterThirtySeconds) {
    HangingListener listener;
    NetworkMgr* mgr = NetworkMgr::getInstance();
    mgr->doConnect("127.0.0.1", listener.port(), Socket_Once);
    CTCPSocket* ch = mgr->getSocketOnce();
    ASSERT_TRUE(waitFor([&] { return ch->getConnectType() == Connect_Connecting; }));
    advance(29.5f);
    EXPECT_EQ(lastFailure(), "");
    EXPECT_EQ(mgr->getSocketOnce(), ch);
    advance(1.0f);
    EXPECT_EQ(lastFailure(), "网络连接超时，请重新登录");
    EXPECT_TRUE(ensurePopupShown());
    EXPECT_EQ(mgr->getSocketOnce(), nullptr);
}

TEST_F(ChannelTest, FailedConnectShowsNoNetworkAndLogsTheReasonOfItsError) {
    struct Case {
        const char* name;
        std::string host;
        uint16_t port;
        const char* reason; // the developer's line for the connect's error number
    };
    // On Linux 111 is ECONNREFUSED and 101 is ENETUNREACH. The player sees the same text in all
    // three cases; the error number decides the line in the log.
    const Case cases[] = {
        {"refused (111)", "127.0.0.1", unusedPort(), "服务器拒绝，无法响应，请留意系统公告。"},
        {"no route to the broadcast address (101)", "255.255.255.255", 8400,
         "服务器无法响应，请留意系统公告。"},
        // A host text that starts with a digit is taken as an address, never resolved: this one is no
        // address at all and ends like the broadcast address.
        {"not an address (101)", "999.1.2.3", 8400, "服务器无法响应，请留意系统公告。"},
    };
    NetworkMgr* mgr = NetworkMgr::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps the lines of earlier cases, and the second and third case share a reason.
        // Counting before the attempt and expecting one more afterwards ties the lines to this
        // attempt.
        const int failures = loggedCount(eng::Warn, "NetAlert", "网络断开: ");
        const int attempts = loggedCount(eng::Warn, "CTCPSocket", "连接服务器失败");
        const int reasons = loggedCount(eng::Warn, "CTCPSocket", c.reason);
        mgr->doConnect(c.host.c_str(), c.port, Socket_Once);
        CTCPSocket* ch = mgr->getSocketOnce();
        ASSERT_TRUE(waitFor([&] { return ch->getConnectType() == Connect_Failed; }));
        // The state turns to Connect_Failed outside the frames; the message, the popup and the
        // removal of the channel are checked after a frame has run.
        step();
        EXPECT_EQ(loggedCount(eng::Warn, "CTCPSocket", "连接服务器失败"), attempts + 1);
        EXPECT_EQ(loggedCount(eng::Warn, "CTCPSocket", c.reason), reasons + 1);
        EXPECT_EQ(lastFailure(), "无网络连接，请检查网络状况");
        EXPECT_EQ(loggedCount(eng::Warn, "NetAlert", "网络断开: "), failures + 1);
        EXPECT_TRUE(ensurePopupShown());
        EXPECT_EQ(mgr->getSocketOnce(), nullptr);
    }
}

// A reset puts the channel into Connect_Broken by itself, and the next frame reports it. An
// orderly close by the server, tested next, leaves the state at Connect_Connected.
TEST_F(ChannelTest, ResetByTheServerIsReportedAsNetworkError) {
    CTCPSocket* ch = connectData();
    srv.reset(srv.connections().at(0));
    ASSERT_TRUE(waitFor([&] { return ch->getConnectType() == Connect_Broken; }));
    step();
    EXPECT_EQ(lastFailure(), "网络异常，请重新登录");
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
}

TEST_F(ChannelTest, ServerCloseIsQuietUntilASendFails) {
    CTCPSocket* ch = connectData();
    srv.close(srv.connections().at(0));
    // Waits until the server has let go of the connection, so that the frames that follow run
    // after the close.
    ASSERT_TRUE(srv.waitUntil([&](const auto&) { return srv.connectionCount() == 0; }));
    step(1.0f / 60, 5);
    EXPECT_EQ(lastFailure(), "");
    EXPECT_EQ(ch->getConnectType(), Connect_Connected); // the thread ended, the state stays
    // The first send after the peer's close may still be accepted by the kernel; a later one fails,
    // without a broken-pipe signal ending the process.
    ASSERT_TRUE(waitFor([&] {
        // The predicate has a side effect on purpose: each poll, about 1 ms apart, sends another
        // packet until one fails. The polling stops at the first failure message, by which time
        // the manager has dropped the channel.
        NetworkMgr::getInstance()->sendData(1, 2, "x", 1);
        return lastFailure() == "网络异常，请重新登录";
    }));
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
}

TEST_F(ChannelTest, SecondConnectOfTheSameKindDropsTheFirstChannelsQueuedReplies) {
    recordLoad(kMainLogon);
    // Set before the first connect, so that both connections get a greeting. Its payload is the id
    // of the connection it was sent on, which tells later which channel a delivered packet came
    // through.
    srv.setOnConnect([](PacketServer& s, server::ConnId id) {
        const uint32_t v = static_cast<uint32_t>(id);
        s.send(id, kMainLogon, 1, &v, sizeof v);
    });
    CTCPSocket* first = connectOnce();
    // The first greeting is queued but no frame is stepped, so it is still waiting when the second
    // connect replaces the channel.
    ASSERT_TRUE(waitFor([&] { return first->pendingCount() == 1; }));
    // The manager lets go of the first channel on the second connect; this reference keeps it
    // alive for the checks on its state.
    eng::RefPtr<CTCPSocket> keep(first);
    CTCPSocket* second = connectOnce();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getConnectType(), Connect_None);
    EXPECT_FALSE(first->isUpdating());
    deliver(second, 1);
    // Extra frames in which a greeting left over from the first channel would show up as a second
    // entry in seen.
    step(1.0f / 60, 3);
    ASSERT_EQ(seen.size(), 1u);
    uint32_t from = 0;
    std::memcpy(&from, seen[0].payload.data(), sizeof from);
    EXPECT_EQ(from, srv.connections().back());
}

TEST_F(ChannelTest, SilentServerGetsRequestsButNeverAnswers) {
    recordLoad(kMainLogon);
    srv.setHandler(kMainLogon, 2,
                   [](PacketServer& s, const server::Packet& p) { s.send(p.conn, kMainLogon, 100); });
    srv.setSilent(true);
    CTCPSocket* ch = connectOnce();
    NetworkMgr::getInstance()->sendData(kMainLogon, 2, "req", 3, ch);
    // Makes sure that the request has reached the server, so that the empty seen below means an
    // unanswered request and not a late one.
    ASSERT_TRUE(srv.waitForReceived(1));
    step(1.0f / 60, 10);
    EXPECT_TRUE(seen.empty());
    srv.setSilent(false);
    NetworkMgr::getInstance()->sendData(kMainLogon, 2, "req", 3, ch);
    deliver(ch, 1);
    // Exactly one answer: the request made during the silence is not answered afterwards.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sub, 100);
}

TEST_F(ChannelTest, SplitWritesFromTheServerStillMakeWholePackets) {
    recordLoad(kMainLogon);
    CTCPSocket* ch = connectOnce();
    srv.setSplitWrites(3, std::chrono::microseconds(500));
    // The pattern i * 7 modulo 256 gives neighbouring bytes different values, so a lost or
    // misplaced piece shows. Byte 37, for example, holds 259 - 256 = 3.
    std::vector<uint8_t> big(300);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    // A receive thread that is not scheduled while the pieces come finds the packet whole: it is sent
    // again until one comes in pieces.
    bool inPieces = false;
    for (int n = 0; n < 20 && !inPieces; ++n) {
        const int reads = loggedCount(eng::Debug, "CTCPSocket", "接收长度");
        ASSERT_TRUE(srv.send(srv.connections().at(0), kMainLogon, 5, big.data(), big.size()));
        deliver(ch, 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].payload, big);
        seen.clear();
        // More than one read line since the start of this round means that the packet came in
        // pieces. Content is checked in every round, also when the packet came whole.
        inPieces = loggedCount(eng::Debug, "CTCPSocket", "接收长度") - reads > 1;
    }
    EXPECT_TRUE(inPieces);
}

TEST_F(ChannelTest, ServerThatClosesOnAcceptEndsTheChannelQuietly) {
    srv.setCloseOnAccept(true);
    NetworkMgr* mgr = NetworkMgr::getInstance();
    mgr->doConnect("127.0.0.1", srv.port(), Socket_Once);
    CTCPSocket* ch = mgr->getSocketOnce();
    ASSERT_TRUE(waitFor([&] { return ch->getConnectType() == Connect_Connected; }));
    step(1.0f / 60, 5);
    EXPECT_EQ(lastFailure(), ""); // nothing at once; the silence rule or a failed send ends it later
    EXPECT_EQ(mgr->getSocketOnce(), ch);
}

// Runs 9 x 35 = 315 s of stepped time. Each gap is longer than three keep-alive periods and
// shorter than the 60 s silence limit, so the channel survives only if a packet restarts the
// silence count.
TEST_F(ChannelTest, TrafficEvery35SecondsKeepsTheChannelForMinutesAndRestartsBothTimers) {
    recordLoad(kMainLogon);
    CTCPSocket* ch = connectOnce();
    const server::ConnId conn = srv.connections().at(0);
    NetworkMgr* mgr = NetworkMgr::getInstance();
    step();
    const float dt = 1.0f / 60;
    float t = 0, lastPacket = 0;
    std::vector<float> keepAliveAfterPacket; // seconds since the last server packet, per keep-alive
    // Steps one frame and advances t with it. When the heart timer has dropped, the keep-alive is
    // noted with its distance from the last server packet. The manager's pointer is checked first
    // because the channel may have ended in that frame.
    auto quietFrame = [&] {
        const float before = ch->getHeartTime();
        step(dt);
        t += dt;
        if (mgr->getSocketOnce() == ch && ch->getHeartTime() < before)
            keepAliveAfterPacket.push_back(t - lastPacket);
    };
    // More than five minutes, a server packet every 35 s: data and server keep-alives by turns.
    constexpr int kPackets = 9;
    for (int i = 0; i < kPackets; ++i) {
        SCOPED_TRACE("server packet " + std::to_string(i));
        while (t < lastPacket + 35.0f)
            quietFrame();
        ASSERT_EQ(mgr->getSocketOnce(), ch);
        EXPECT_GT(ch->getNoMessageTime(), 34.5f);
        // Even rounds send data (0, 2, 4, 6 and 8, five in all), odd rounds main 0 sub 1, the
        // command the client's own keep-alives use. Just the data packets reach the load handler,
        // hence the (9 + 1) / 2 = 5 entries checked below.
        if (i % 2 == 0)
            ASSERT_TRUE(srv.send(conn, kMainLogon, static_cast<uint16_t>(i), "data", 4));
        else
            ASSERT_TRUE(srv.send(conn, 0, 1));
        deliver(ch, 1);
        // deliver steps a frame that quietFrame does not see, so its time is added by hand.
        t += 1.0f / 60;
        lastPacket = t;
        // Both timers must read exactly zero after the frame that handled the packet, for a data
        // packet and a server keep-alive alike.
        EXPECT_EQ(ch->getHeartTime(), 0.0f);
        EXPECT_EQ(ch->getNoMessageTime(), 0.0f);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>((kPackets + 1) / 2));
    // Every packet starts the keep-alive count again: three keep-alives 10, 20 and 30 s after each.
    ASSERT_EQ(keepAliveAfterPacket.size(), static_cast<size_t>(3 * kPackets));
    // Three entries belong to each packet: index 4 gives 4 % 3 + 1 = 2, the second keep-alive
    // after the second packet, due 20 s after it. A fourth at 40 s is cut off by the packet at 35
    // s.
    for (size_t i = 0; i < keepAliveAfterPacket.size(); ++i)
        EXPECT_NEAR(keepAliveAfterPacket[i], 10.0f * (i % 3 + 1), 0.2f) << "keep-alive " << i;

    // No more packets from here on. This loop comes after the count check because quietFrame goes
    // on adding keep-alives to the list.
    while (mgr->getSocketOnce() == ch && t < lastPacket + 70.0f)
        quietFrame();
    EXPECT_NEAR(t - lastPacket, 60.0f, 0.2f) << "the drop comes 60 s after the last packet";
    EXPECT_EQ(lastFailure(), "网络异常，请重新登录");
    EXPECT_TRUE(ensurePopupShown());
}

// Crosses which channel fails with whether the login scene is already on. Both channels must go in
// each case; what the ensure button does depends on the scene alone.
TEST_F(ChannelTest, AFailureOfEitherChannelDropsBothAndItsEnsureFadesToTheLoginScene) {
    struct Case {
        const char* name;
        bool loginChannelFails; // a refused login connection; otherwise the game connection is reset
        bool onLoginScene;
        const char* text;
    };
    const Case cases[] = {
        {"refused login connection", true, false, "无网络连接，请检查网络状况"},
        {"reset game connection", false, false, "网络异常，请重新登录"},
        {"refused login connection on the login scene", true, true, "无网络连接，请检查网络状况"},
        {"reset game connection on the login scene", false, true, "网络异常，请重新登录"},
    };
    int made = 0;
    countLoginScenes(made);
    NetworkMgr* mgr = NetworkMgr::getInstance();
    eng::Director* director = eng::Director::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The factory counts through a reference to this variable, so clearing it restarts the
        // count for the case.
        made = 0;
        eng::Scene* start = c.onLoginScene ? loginSceneStandIn() : eng::Scene::create();
        runScene(start);

        CTCPSocket* data = connectData();
        // Taken while the game connection is the newest one. After connectOnce the last entry
        // would be the login connection, and the reset would hit the wrong channel.
        const server::ConnId dataConn = srv.connections().back();
        if (c.loginChannelFails) {
            mgr->doConnect("127.0.0.1", unusedPort(), Socket_Once);
            CTCPSocket* once = mgr->getSocketOnce();
            ASSERT_TRUE(waitFor([&] { return once->getConnectType() == Connect_Failed; }));
        } else {
            // The login channel is healthy here, so its removal below is due to the failure of the
            // other one.
            connectOnce();
            srv.reset(dataConn);
            ASSERT_TRUE(waitFor([&] { return data->getConnectType() == Connect_Broken; }));
        }
        step();
        EXPECT_EQ(mgr->getSocketData(), nullptr);
        EXPECT_EQ(mgr->getSocketOnce(), nullptr);
        // The channels must also be closed towards the server, not merely forgotten by the
        // manager.
        EXPECT_TRUE(srv.waitUntil([&](const auto&) { return srv.connectionCount() == 0; }))
            << "the server still holds a connection";
        ASSERT_TRUE(ensurePopupShown());
        const std::vector<std::string> texts = popupTexts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], "系统提示");
        EXPECT_EQ(texts[1], c.text);

        tapEnsure();
        EXPECT_FALSE(ensurePopupShown());
        // Looks in on the scene change 0.1 s after the tap, while the fade is the running scene.
        // The 0.5 s that follow must be enough for it to finish.
        step(0.1f);
        if (!c.onLoginScene) {
            EXPECT_NE(dynamic_cast<eng::TransitionFade*>(director->getRunningScene()), nullptr) << "fading";
        }
        advance(0.5f);
        eng::Scene* running = director->getRunningScene();
        ASSERT_NE(running, nullptr);
        EXPECT_NE(running->getChildByTag(kLoginLayerTag), nullptr);
        // A new login scene is made once per failure, and none when the player is already on one.
        EXPECT_EQ(made, c.onLoginScene ? 0 : 1);
        EXPECT_EQ(running == start, c.onLoginScene) << "the login scene only closes the popup";
    }
}

namespace {

// A transport of the test's own, as a browser's is: no socket and no thread; the test reports for it.
struct HandFedTransport : ChannelTransport {
    // The channel creates its transport through the maker, so the test has no pointer to the
    // object. Static members let it reach the sink, the sent bytes and the close count all the
    // same.
    static inline std::shared_ptr<Sink> sink;
    static inline std::vector<std::vector<uint8_t>> sent;
    static inline int closes = 0;
    // Keeps the sink and reports nothing, so the channel stays in Connect_Connecting until the
    // test calls opened.
    void open(const std::string&, unsigned short, std::shared_ptr<Sink> s) override { sink = std::move(s); }
    bool send(const uint8_t* bytes, size_t size) override {
        sent.emplace_back(bytes, bytes + size);
        return true;
    }
    void close() override { ++closes; }
};

} // namespace

TEST_F(ChannelTest, AnotherTransportCarriesTheChannelInWhateverPiecesItReports) {
    // The maker is a static setting that applies beyond this channel, so it has to be in place
    // before the channel connects and be put back afterwards.
    CTCPSocket::setTransportMaker([] { return std::make_unique<HandFedTransport>(); });
    // A failed ASSERT returns from the test early; the destructor restores the maker on that path
    // too. Being declared before ch, it is destroyed after it.
    struct Restore {
        ~Restore() {
            CTCPSocket::setTransportMaker(nullptr);
            HandFedTransport::sink.reset();
        }
    } restore;
    eng::RefPtr<CTCPSocket> ch(CTCPSocket::create());
    std::vector<std::vector<uint8_t>> got;
    ch->setSocketTarget(
        [&](CTCPSocket*, const uint8_t* p, uint16_t size, bool) { got.emplace_back(p, p + size); });
    ch->socketConnect("example.org", 8400, 1, true);
    ASSERT_NE(HandFedTransport::sink, nullptr);
    EXPECT_EQ(ch->getConnectType(), Connect_Connecting);

    // A request before the connection is up waits, then goes out mapped.
    std::vector<uint8_t> request(packet::kHeaderSize + 3, 0);
    packet::framePlain(request.data(), kMainLogon, 1, "abc", 3);
    // False means not sent now, but the request is kept: it goes out in the frame after opened(0),
    // where 0 reports success.
    EXPECT_FALSE(ch->socketSend(request.data(), static_cast<uint16_t>(request.size())));
    HandFedTransport::sink->opened(0);
    step();
    ASSERT_EQ(HandFedTransport::sent.size(), 1u);
    // What reached the transport is mapped. unmapCopy writes the plain form into a buffer of the
    // same size, and its result is checked before the payload is compared.
    std::vector<uint8_t> plain(HandFedTransport::sent[0].size());
    ASSERT_TRUE(packet::unmapCopy(HandFedTransport::sent[0].data(), plain.data(),
                                  static_cast<uint16_t>(plain.size())));
    EXPECT_EQ(std::string(plain.begin() + packet::kHeaderSize, plain.end()), "abc");

    // One report larger than the cutter holds: three whole packets of 8000 bytes and half a fourth.
    const std::string big(8000, 'p');
    std::vector<uint8_t> stream;
    for (uint16_t sub = 1; sub <= 4; ++sub) {
        const auto p = PacketServer::buildPacket(kMainLogon, sub, big.data(), big.size());
        stream.insert(stream.end(), p.begin(), p.end());
    }
    // Each packet is 8008 bytes and the stream 32032. Leaving out the last 4000 gives 28032 = 3 x
    // 8008 + 4008, so the first report ends with a header and half a payload.
    const size_t half = stream.size() - 4000;
    EXPECT_TRUE(HandFedTransport::sink->received(stream.data(), half));
    step();
    ASSERT_EQ(got.size(), 3u);
    // The missing 4000 bytes complete the fourth packet; the part received earlier must have been
    // kept across the frame.
    EXPECT_TRUE(HandFedTransport::sink->received(stream.data() + half, stream.size() - half));
    step();
    ASSERT_EQ(got.size(), 4u);
    for (uint16_t sub = 1; sub <= 4; ++sub) {
        EXPECT_EQ(packet::readHeader(got[sub - 1].data()).sub, sub);
        EXPECT_EQ(got[sub - 1].size(), packet::kHeaderSize + big.size());
    }

    // A broken connection is told as on TCP.
    HandFedTransport::sink->ended(true);
    EXPECT_EQ(ch->getConnectType(), Connect_Broken);
    ch->socketClose();
    // The broken connection and socketClose together must close the transport exactly once.
    EXPECT_EQ(HandFedTransport::closes, 1);
}
