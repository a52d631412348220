// The reference server core on its own, talked to with the socket wrapper and the shared codec.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/CBSDSocket.h"
#include "protocol/PacketCodec.h"
#include "server/core/PacketServer.h"
#include "support/LogCapture.h"

using server::Packet;
using server::PacketServer;

namespace {

// A bare client: connects, sends mapped packets, reads whole packets back.
struct Client {
    CBSDSocket sock;
    packet::PacketCutter cutter;
    std::vector<std::vector<uint8_t>> got;
    std::vector<packet::CutStop> stops;

    bool connect(unsigned short port) {
        return sock.Create(AF_INET, SOCK_STREAM, 0) && sock.Connect("127.0.0.1", port);
    }
    void send(uint16_t main, uint16_t sub, const std::string& payload) {
        std::vector<uint8_t> p(8 + payload.size(), 0);
        packet::framePlain(p.data(), main, sub, payload.data(), static_cast<uint16_t>(payload.size()));
        packet::mapBuffer(p.data(), static_cast<uint16_t>(p.size()));
        ASSERT_EQ(sock.Send(reinterpret_cast<const char*>(p.data()), static_cast<int>(p.size())),
                  static_cast<int>(p.size()));
    }
    // Reads until `n` packets are in (or the stream ends / stalls). Returns the reads done.
    int readPackets(size_t n) {
        int reads = 0;
        while (got.size() < n) {
            int r = sock.Recv(reinterpret_cast<char*>(cutter.space()), static_cast<int>(cutter.room()));
            if (r <= 0) break;
            ++reads;
            cutter.commit(static_cast<size_t>(r));
            auto res = cutter.cut([&](const uint8_t* p, uint16_t size) { got.emplace_back(p, p + size); });
            stops.push_back(res.stop);
            if (res.stop == packet::CutStop::BadCheck) break;
        }
        return reads;
    }
    bool atEnd() {
        char b;
        return sock.Recv(&b, 1) == 0;
    }
    ~Client() { sock.Close(); }
};

std::string payloadOf(const std::vector<uint8_t>& p) {
    return std::string(p.begin() + 8, p.end());
}

} // namespace

class PacketServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(srv.start(0)); }
    test::LogCapture log{/*quiet=*/true};
    PacketServer srv;
};

TEST_F(PacketServerTest, ReportsTheFreePortItGotAndRefusesATakenOne) {
    EXPECT_NE(srv.port(), 0);
    PacketServer other;
    EXPECT_FALSE(other.start(srv.port()));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.has(eng::Error, "PacketServer", "cannot listen"));
}

TEST_F(PacketServerTest, RunsTheHandlerOfEachCommandAndRepliesMapped) {
    srv.setHandler(100, 2, [](PacketServer& s, const Packet& p) {
        std::string echo(p.payload.begin(), p.payload.end());
        s.send(p.conn, 100, 100, echo.data(), echo.size());
    });
    srv.setHandler(100, 3, [](PacketServer& s, const Packet& p) { s.send(p.conn, 100, 101, "three", 5); });
    std::mutex m;
    std::vector<Packet> unhandled;
    srv.setDefaultHandler([&](PacketServer& s, const Packet& p) {
        {
            std::lock_guard<std::mutex> lock(m);
            unhandled.push_back(p);
        }
        s.send(p.conn, 7, 8);
    });
    Client c;
    ASSERT_TRUE(c.connect(srv.port()));
    c.send(100, 2, "hello");
    c.send(0, 1, std::string(16376, '\0')); // keep-alive: recorded, not handled
    c.send(100, 3, "");
    c.send(7, 7, "stray");
    c.readPackets(3);
    ASSERT_EQ(c.got.size(), 3u);
    EXPECT_EQ(c.got[0][0] & 1, 1);
    EXPECT_EQ(packet::readHeader(c.got[0].data()).sub, 100);
    EXPECT_EQ(payloadOf(c.got[0]), "hello");
    EXPECT_EQ(payloadOf(c.got[1]), "three");
    ASSERT_TRUE(srv.waitForReceived(4));
    const auto rec = srv.received();
    EXPECT_EQ(rec[1].main, 0);
    EXPECT_EQ(rec[1].size, 16384);
    EXPECT_EQ(packet::readHeader(c.got[2].data()).sub, 8);
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(unhandled.size(), 1u); // the keep-alive never reaches the default handler
    EXPECT_EQ(unhandled[0].main, 7);
}

TEST_F(PacketServerTest, SecondHandlerReplacesTheFirst) {
    srv.setHandler(1, 1, [](PacketServer& s, const Packet& p) { s.send(p.conn, 1, 10); });
    srv.setHandler(1, 1, [](PacketServer& s, const Packet& p) { s.send(p.conn, 1, 20); });
    Client c;
    ASSERT_TRUE(c.connect(srv.port()));
    c.send(1, 1, "");
    c.readPackets(1);
    ASSERT_EQ(c.got.size(), 1u);
    EXPECT_EQ(packet::readHeader(c.got[0].data()).sub, 20);
}

TEST_F(PacketServerTest, ServerInitiatedPacketsReachEveryConnection) {
    Client a, b;
    ASSERT_TRUE(a.connect(srv.port()));
    ASSERT_TRUE(b.connect(srv.port()));
    ASSERT_TRUE(srv.waitForConnections(2));
    srv.broadcast(1000, 1, "notice", 6);
    a.readPackets(1);
    b.readPackets(1);
    ASSERT_EQ(a.got.size(), 1u);
    ASSERT_EQ(b.got.size(), 1u);
    EXPECT_EQ(payloadOf(b.got[0]), "notice");
}

TEST_F(PacketServerTest, MisbehaviourSwitches) {
    size_t accepted = 0;
    {
        SCOPED_TRACE("split writes");
        srv.setSplitWrites(1);
        Client c;
        ASSERT_TRUE(c.connect(srv.port()));
        ASSERT_TRUE(srv.waitForAccepted(++accepted));
        // The writer pauses between pieces while the reader takes each as it comes; a reader that is
        // not scheduled meanwhile finds a packet whole, so it is sent again until one comes in pieces.
        bool inPieces = false;
        for (size_t n = 1; n <= 20 && !inPieces; ++n) {
            std::thread writer([&] { srv.send(srv.connections().back(), 1, 2, "0123456789", 10); });
            inPieces = c.readPackets(n) > 1;
            writer.join();
            ASSERT_EQ(c.got.size(), n);
            EXPECT_EQ(payloadOf(c.got.back()), "0123456789");
        }
        EXPECT_TRUE(inPieces);
        srv.setSplitWrites(0);
    }
    // Earlier connections may still be listed until the server sees their end; the newest is last.
    {
        SCOPED_TRACE("bad check code");
        Client c;
        ASSERT_TRUE(c.connect(srv.port()));
        ASSERT_TRUE(srv.waitForAccepted(++accepted));
        srv.sendBadCheck(srv.connections().back(), 1, 2, "x", 1);
        c.readPackets(1);
        EXPECT_TRUE(c.got.empty());
        ASSERT_FALSE(c.stops.empty());
        EXPECT_EQ(c.stops.back(), packet::CutStop::BadCheck);
    }
    {
        SCOPED_TRACE("silent");
        srv.setHandler(1, 1, [](PacketServer& s, const Packet& p) { s.send(p.conn, 1, 10); });
        srv.setSilent(true);
        Client c;
        ASSERT_TRUE(c.connect(srv.port()));
        ++accepted;
        const size_t before = srv.receivedCount();
        c.send(1, 1, "");
        ASSERT_TRUE(srv.waitForReceived(before + 1));
        srv.setSilent(false);
        c.send(1, 1, "");
        c.readPackets(1);
        EXPECT_EQ(c.got.size(), 1u); // only the answer to the second request
    }
    {
        SCOPED_TRACE("close");
        Client c;
        ASSERT_TRUE(c.connect(srv.port()));
        ASSERT_TRUE(srv.waitForAccepted(++accepted));
        for (auto id : srv.connections())
            srv.close(id);
        EXPECT_TRUE(c.atEnd());
    }
    {
        SCOPED_TRACE("close on accept");
        srv.setCloseOnAccept(true);
        Client c;
        ASSERT_TRUE(c.connect(srv.port()));
        EXPECT_TRUE(c.atEnd());
        srv.setCloseOnAccept(false);
    }
}

TEST_F(PacketServerTest, MalformedClientStreamIsDroppedWithALogLine) {
    Client c;
    ASSERT_TRUE(c.connect(srv.port()));
    const uint8_t bad[8] = {1, 0, 3, 0, 0, 0, 0, 0}; // size field 3
    c.sock.Send(reinterpret_cast<const char*>(bad), 8);
    EXPECT_TRUE(c.atEnd());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.has(eng::Warn, "PacketServer", "malformed"));
}

// --- connections that do not speak the protocol ---

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A raw loopback connection for the hostile cases; no reads of its own, so the server's close is the
// only thing that makes it readable.
int rawConnect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendBytes(int fd, const std::vector<uint8_t>& bytes) {
    return bytes.empty() ||
           ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The server has closed it: readable, and the read finds the end (or a reset).
bool closedByServer(int fd, milliseconds wait = milliseconds(0)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char b;
    return ::recv(fd, &b, 1, MSG_DONTWAIT) <= 0;
}

std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// What hostile or broken peers send: none of it ever completes a packet.
struct Hostile {
    const char* name;
    std::vector<uint8_t> bytes;
};
std::vector<Hostile> hostileKinds() {
    const std::vector<uint8_t> packet = PacketServer::buildPacket(1, 1, "twelve bytes", 12);
    return {
        {"nothing at all", {}},
        {"a header promising 16384 bytes", {1, 0, 0x00, 0x40, 1, 0, 1, 0}},
        {"an HTTP request", bytesOf("GET / HTTP/1.1\r\nHost: fishing\r\n\r\n")},
        {"most of a packet", std::vector<uint8_t>(packet.begin(), packet.end() - 1)},
    };
}

// Raises the soft descriptor limit far enough for `needed` more, if the hard limit allows; restores it.
class FdRoom {
public:
    explicit FdRoom(rlim_t needed) {
        ::getrlimit(RLIMIT_NOFILE, &_saved);
        rlimit want = _saved;
        if (want.rlim_cur != RLIM_INFINITY && want.rlim_cur < needed)
            want.rlim_cur = std::min<rlim_t>(needed, want.rlim_max);
        _ok = (want.rlim_cur == RLIM_INFINITY || want.rlim_cur >= needed) &&
              ::setrlimit(RLIMIT_NOFILE, &want) == 0;
        _have = want.rlim_cur;
    }
    ~FdRoom() { ::setrlimit(RLIMIT_NOFILE, &_saved); }
    bool ok() const { return _ok; }
    rlim_t have() const { return _have; }

private:
    rlimit _saved{};
    rlim_t _have = 0;
    bool _ok = false;
};

} // namespace

// The time-outs run on a clock of the test's own, which moves only when told.
class PacketServerGuardTest : public PacketServerTest {
protected:
    void SetUp() override {
        srv.setClock([this] { return now.load(); });
        PacketServerTest::SetUp();
        srv.setHandler(1, 1, [](PacketServer& s, const Packet& p) { s.send(p.conn, 1, 2, "served", 6); });
    }
    void TearDown() override {
        srv.stop();
        for (int fd : fds)
            ::close(fd);
    }
    int logCount(const std::string& fragment) { return log.count(eng::Warn, "PacketServer", fragment); }
    // Moves the server's clock and returns once the server has closed what was then due.
    void advance(milliseconds d) {
        now.store(now.load() + d);
        ASSERT_TRUE(srv.pokeTimers());
    }
    // A keep-alive, once the server has read it.
    void keepAlive(Client& c) {
        const size_t before = srv.receivedCount();
        c.send(0, 1, "");
        ASSERT_TRUE(srv.waitForReceived(before + 1));
    }
    // Polls until `pred` holds; false after a wait that only a hung server takes.
    static bool eventually(const std::function<bool()>& pred) {
        const Clock::time_point end = Clock::now() + kHung;
        while (!pred()) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        return true;
    }
    // A well-formed client asks and gets its answer.
    static bool served(Client& c) {
        const size_t before = c.got.size();
        c.send(1, 1, "");
        c.readPackets(before + 1);
        return c.got.size() == before + 1 && payloadOf(c.got.back()) == "served";
    }

    static constexpr milliseconds kHung{30000};
    std::atomic<Clock::time_point> now{Clock::time_point{} + std::chrono::hours(1)};
    std::vector<int> fds;
};

TEST_F(PacketServerGuardTest, AConnectionThatCompletesNoPacketWithinTheTimeoutIsClosed) {
    const milliseconds timeout(800);
    srv.setIdleTimeout(timeout);
    const auto kinds = hostileKinds();
    for (const Hostile& h : kinds) {
        fds.push_back(rawConnect(srv.port()));
        ASSERT_NE(fds.back(), -1);
        ASSERT_TRUE(sendBytes(fds.back(), h.bytes)) << h.name;
    }
    // One byte at a time of a packet that never ends: bytes alone keep nothing open.
    const int trickle = rawConnect(srv.port());
    fds.push_back(trickle);
    ASSERT_TRUE(sendBytes(trickle, {1, 0, 0x00, 0x40, 1, 0, 1, 0}));
    // A client that completes a packet every 100 ms stays, however long it takes.
    Client good;
    ASSERT_TRUE(good.connect(srv.port()));
    ASSERT_TRUE(srv.waitForAccepted(fds.size() + 1));

    // A millisecond before the time-out, then at it.
    for (const int step : {100, 100, 100, 100, 100, 100, 100, 99, 1}) {
        keepAlive(good);
        ASSERT_TRUE(sendBytes(trickle, {0}));
        EXPECT_EQ(logCount("closing"), 0) << "closed early";
        advance(milliseconds(step));
    }
    EXPECT_EQ(logCount("no packet completed in 0.8 s, closing"), static_cast<int>(fds.size()));
    for (size_t i = 0; i < fds.size(); ++i)
        EXPECT_TRUE(closedByServer(fds[i], kHung))
            << (i < kinds.size() ? kinds[i].name : "a trickle of bytes");
    EXPECT_TRUE(served(good));
    EXPECT_EQ(srv.connectionCount(), 1u);
}

TEST_F(PacketServerGuardTest, AThousandHostileConnectionsFromOneAddressLeaveWellFormedClientsServed) {
    constexpr size_t kHostile = 1000;
    constexpr size_t kLimit = 16;
    // The test holds both ends: its own 1,000 plus the server's few, and room for the rest.
    FdRoom room(kHostile + 2 * kLimit + 128);
    if (!room.ok())
        GTEST_SKIP() << "needs about " << kHostile + 2 * kLimit + 128
                     << " descriptors; the hard limit (ulimit -Hn) allows " << room.have();
    srv.setMaxConnectionsPerPeer(kLimit);
    const auto kinds = hostileKinds();
    for (size_t i = 0; i < kHostile; ++i) {
        const int fd = rawConnect(srv.port());
        ASSERT_NE(fd, -1) << "connect " << i << ": " << std::strerror(errno);
        fds.push_back(fd);
        ASSERT_TRUE(sendBytes(fd, kinds[i % kinds.size()].bytes));
    }
    ASSERT_TRUE(srv.waitForAccepted(kHostile, std::chrono::seconds(30)));
    // Every one beyond the limit pushed out the oldest: the server holds only the newest few.
    EXPECT_EQ(srv.connectionCount(), kLimit);
    size_t closed = 0;
    for (size_t i = 0; i < kHostile; ++i)
        closed += closedByServer(fds[i], i < kHostile - kLimit ? kHung : milliseconds(0));
    EXPECT_EQ(closed, kHostile - kLimit);
    EXPECT_EQ(logCount("is at its limit of 16 connections"), 1);

    // Well-formed clients from the same address get in while the hostile ones are still open.
    Client a, b;
    ASSERT_TRUE(a.connect(srv.port()));
    EXPECT_TRUE(served(a));
    ASSERT_TRUE(b.connect(srv.port()));
    EXPECT_TRUE(served(b));
    EXPECT_TRUE(served(a));
    EXPECT_EQ(srv.connectionCount(), kLimit);

    // The rest of the hostile ones go at the silence rule; the clients that talk stay.
    srv.setIdleTimeout(milliseconds(500));
    advance(milliseconds(250));
    keepAlive(a);
    keepAlive(b);
    advance(milliseconds(250));
    size_t open = 0;
    for (int fd : fds)
        open += !closedByServer(fd, kHung);
    EXPECT_EQ(open, 0u);
    EXPECT_EQ(logCount("no packet completed in 0.5 s"), static_cast<int>(kLimit - 2));
    EXPECT_TRUE(served(a));
    EXPECT_TRUE(served(b));
    EXPECT_EQ(srv.connectionCount(), 2u);
}

TEST_F(PacketServerGuardTest, AtTheLimitWithEveryConnectionEstablishedANewOneWaitsForAPlace) {
    srv.setMaxConnectionsPerPeer(3);
    Client c[3];
    for (Client& one : c) {
        ASSERT_TRUE(one.connect(srv.port()));
        ASSERT_TRUE(served(one));
    }
    Client extra;
    ASSERT_TRUE(extra.connect(srv.port()));
    extra.send(1, 1, "");
    ASSERT_TRUE(eventually([&] { return srv.waitingCount() == 1; }));
    EXPECT_EQ(logCount("is at its limit of 3 connections"), 1);
    for (Client& one : c)
        EXPECT_TRUE(served(one));
    // A place that comes free goes to the one that waits, and its request is answered.
    c[0].sock.Close();
    extra.readPackets(1);
    ASSERT_EQ(extra.got.size(), 1u);
    EXPECT_EQ(payloadOf(extra.got[0]), "served");
    EXPECT_EQ(srv.waitingCount(), 0u);
}

// Keep-alives say only that a peer is there: connections that send nothing else hold no place.
TEST_F(PacketServerGuardTest, ConnectionsThatOnlySendKeepAlivesMakeRoomForAPlayer) {
    constexpr size_t kLimit = 4;
    srv.setMaxConnectionsPerPeer(kLimit);
    const std::vector<uint8_t> keepAlive = PacketServer::buildPacket(0, 1, nullptr, 0);
    for (size_t i = 0; i < kLimit; ++i) {
        fds.push_back(rawConnect(srv.port()));
        ASSERT_NE(fds.back(), -1);
        ASSERT_TRUE(sendBytes(fds.back(), keepAlive));
    }
    ASSERT_TRUE(srv.waitForReceived(kLimit));
    Client player;
    ASSERT_TRUE(player.connect(srv.port()));
    EXPECT_TRUE(served(player));
    EXPECT_TRUE(closedByServer(fds[0], kHung));
}

// A burst of logins behind one address (a NAT, or everybody back after a restart): the server takes
// the connections before it reads any, and every one of them is answered in turn.
TEST_F(PacketServerGuardTest, ABurstOfRequestsFromOneAddressIsAnsweredWhole) {
    constexpr size_t kBurst = 200;
    FdRoom room(2 * kBurst + 128);
    if (!room.ok()) GTEST_SKIP() << "needs about " << 2 * kBurst + 128 << " descriptors";
    srv.setMaxConnectionsPerPeer(16);
    std::vector<std::unique_ptr<Client>> clients;
    for (size_t i = 0; i < kBurst; ++i) {
        clients.push_back(std::make_unique<Client>());
        ASSERT_TRUE(clients.back()->connect(srv.port())) << i;
        clients.back()->send(1, 1, "");
    }
    size_t answered = 0;
    for (auto& c : clients) {
        c->readPackets(1);
        answered += c->got.size() == 1 && payloadOf(c->got[0]) == "served";
        c->sock.Close(); // as the client does once it has its reply
    }
    EXPECT_EQ(answered, kBurst);
}

TEST_F(PacketServerGuardTest, AConnectionWithoutARequestInTheFirstRequestTimeIsClosed) {
    srv.setFirstRequestTimeout(milliseconds(300));
    Client talking;
    ASSERT_TRUE(talking.connect(srv.port()));
    ASSERT_TRUE(served(talking));
    const int quiet = rawConnect(srv.port());
    fds.push_back(quiet);
    const size_t before = srv.receivedCount();
    ASSERT_TRUE(sendBytes(quiet, PacketServer::buildPacket(0, 1, nullptr, 0)));
    ASSERT_TRUE(srv.waitForReceived(before + 1));
    advance(milliseconds(299));
    EXPECT_EQ(logCount("closing"), 0);
    advance(milliseconds(1));
    EXPECT_TRUE(closedByServer(quiet, kHung));
    EXPECT_EQ(logCount("no request in 0.3 s, closing"), 1);
    // Older than the quiet one, and still served.
    EXPECT_TRUE(served(talking));
}

// Connections from many addresses (127.x): the server holds at most its limit; one that is not
// established makes room for a new one, and once all are established a new one is refused.
TEST_F(PacketServerGuardTest, TheServerHoldsAtMostItsLimitOverEveryAddress) {
    constexpr size_t kLimit = 8;
    srv.setMaxConnections(kLimit);
    auto connectFrom = [&](int lastByte) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(lastByte));
        sockaddr_in to = from;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(srv.port());
        if (fd == -1 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (fd != -1) ::close(fd);
            return -1;
        }
        fds.push_back(fd);
        return fd;
    };
    for (size_t i = 0; i < 3 * kLimit; ++i)
        ASSERT_NE(connectFrom(static_cast<int>(2 + i)), -1) << i;
    ASSERT_TRUE(srv.waitForAccepted(3 * kLimit));
    EXPECT_EQ(srv.connectionCount(), kLimit);
    std::vector<std::unique_ptr<Client>> players;
    for (size_t i = 0; i < kLimit; ++i) {
        players.push_back(std::make_unique<Client>());
        ASSERT_TRUE(players.back()->connect(srv.port()));
        ASSERT_TRUE(served(*players.back())) << i;
    }
    EXPECT_EQ(srv.connectionCount(), kLimit);
    const int refused = connectFrom(200);
    ASSERT_NE(refused, -1);
    EXPECT_TRUE(closedByServer(refused, kHung));
    EXPECT_EQ(logCount("at its limit of 8 connections (max_connections)"), 1);
    for (auto& p : players)
        EXPECT_TRUE(served(*p));
}

TEST_F(PacketServerGuardTest, WithNoDescriptorLeftConnectsWaitInTheQueueWhileOthersAreServed) {
    // While no descriptor is left, the sanitizers' own checks of the fixture could fail for want of one:
    // only locals are used then.
    PacketServer& server = srv;
    test::LogCapture shortage(/*quiet=*/true);
    auto stalls = [&shortage] { return shortage.count(eng::Error, "PacketServer", "cannot accept"); };
    Client talking;
    ASSERT_TRUE(talking.connect(server.port()));
    ASSERT_TRUE(served(talking));
    const size_t accepted = server.acceptedCount();
    int waiting[3];
    for (int& fd : waiting) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_NE(fd, -1);
        fds.push_back(fd);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Descriptors are handed out lowest first: with the limit at the lowest free one, none is left.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_NE(lowestFree, -1);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    int connected = 0;
    for (int fd : waiting)
        connected += ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const Clock::time_point end = Clock::now() + kHung;
    while (stalls() == 0 && Clock::now() < end)
        std::this_thread::sleep_for(milliseconds(1));
    const bool servedMeanwhile = served(talking);
    // Past the pause of the accepts: the first look sends the I/O thread round to the listener again,
    // which the second look follows.
    now.store(now.load() + milliseconds(1000));
    const bool retried = server.pokeTimers() && server.pokeTimers();
    const size_t acceptedMeanwhile = server.acceptedCount();
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(connected, 3);
    EXPECT_TRUE(retried);
    EXPECT_EQ(stalls(), 1) << "one line for the whole shortage";
    EXPECT_TRUE(servedMeanwhile);
    EXPECT_EQ(acceptedMeanwhile, accepted);
    now.store(now.load() + milliseconds(1000));
    EXPECT_TRUE(server.pokeTimers());
    EXPECT_TRUE(server.waitForAccepted(accepted + 3));
    EXPECT_TRUE(served(talking));
}

// However much is sent to a peer that reads nothing, no send waits for it: once its backlog passes
// the bound it is reset, and the others are served meanwhile.
TEST_F(PacketServerGuardTest, APeerThatReadsNothingIsResetOnceItsBacklogPassesTheBound) {
    srv.setMaxBacklog(64 * 1024);
    const int deaf = rawConnect(srv.port());
    ASSERT_NE(deaf, -1);
    fds.push_back(deaf);
    const int small = 4096; // a small receive window fills after a few packets
    ::setsockopt(deaf, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Client good;
    ASSERT_TRUE(good.connect(srv.port()));
    ASSERT_TRUE(served(good));
    ASSERT_TRUE(srv.waitForConnections(2));
    const server::ConnId deafId = srv.connections().front(); // accepted first
    // On a thread of its own, so that a send that waits shows as a test that never ends.
    std::atomic<int> sent{0};
    std::promise<void> stopped;
    std::thread sender([&] {
        const std::vector<uint8_t> big(16000, 7);
        while (srv.send(deafId, 9, 9, big.data(), big.size()) && sent.load() < 100000)
            sent.fetch_add(1);
        stopped.set_value();
    });
    const bool ended = stopped.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ended) ::shutdown(deaf, SHUT_RDWR); // ends the wait, so that the test can end
    sender.join();
    ASSERT_TRUE(ended) << "a send waited for the peer";
    EXPECT_LT(sent.load(), 100000) << "the sends never stopped";
    EXPECT_FALSE(srv.send(deafId, 9, 9, "x", 1));
    EXPECT_EQ(logCount("the peer reads nothing"), 1);
    ASSERT_TRUE(eventually([&] { return srv.connectionCount() == 1; }));
    EXPECT_TRUE(served(good));
}
