// The reference server core on its own, talked to with the socket wrapper and the shared codec.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/CBSDSocket.h"
#include "net/PacketCodec.h"
#include "server/core/PacketServer.h"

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
    void SetUp() override {
        srv.setLogSink([](const std::string&) {});
        ASSERT_TRUE(srv.start(0));
    }
    PacketServer srv;
};

TEST_F(PacketServerTest, ReportsTheFreePortItGotAndRefusesATakenOne) {
    EXPECT_NE(srv.port(), 0);
    PacketServer other;
    std::vector<std::string> logs;
    other.setLogSink([&](const std::string& l) { logs.push_back(l); });
    EXPECT_FALSE(other.start(srv.port()));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("cannot listen"), std::string::npos);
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
        srv.setSplitWrites(1, std::chrono::microseconds(300));
        Client c;
        ASSERT_TRUE(c.connect(srv.port()));
        ASSERT_TRUE(srv.waitForAccepted(++accepted));
        // The writer pauses between pieces while the reader takes each as it comes.
        std::thread writer([&] { srv.send(srv.connections().back(), 1, 2, "0123456789", 10); });
        EXPECT_GT(c.readPackets(1), 1);
        writer.join();
        ASSERT_EQ(c.got.size(), 1u);
        EXPECT_EQ(payloadOf(c.got[0]), "0123456789");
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
    std::vector<std::string> logs;
    std::mutex m;
    srv.setLogSink([&](const std::string& l) {
        std::lock_guard<std::mutex> lock(m);
        logs.push_back(l);
    });
    Client c;
    ASSERT_TRUE(c.connect(srv.port()));
    const uint8_t bad[8] = {1, 0, 3, 0, 0, 0, 0, 0}; // size field 3
    c.sock.Send(reinterpret_cast<const char*>(bad), 8);
    EXPECT_TRUE(c.atEnd());
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("malformed"), std::string::npos);
}
