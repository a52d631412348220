// The socket wrapper on real descriptors.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "net/CBSDSocket.h"

namespace {
// Opens a listening TCP socket for the tests to connect to. Binding to port 0 lets the system pick
// a free port, so getsockname has to read the number back, after Bind, before a test can connect.
// Leaving the scope closes the socket, and after that the port refuses connections.
struct Listener {
    CBSDSocket sock;
    unsigned short port = 0;
    Listener() {
        EXPECT_TRUE(sock.Create(AF_INET, SOCK_STREAM, 0));
        EXPECT_TRUE(sock.Bind(0));
        EXPECT_TRUE(sock.Listen(4));
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
        // The address holds the port in network byte order; it is kept in host order, the form the
        // tests pass to Connect.
        port = ntohs(a.sin_port);
    }
    ~Listener() { sock.Close(); }
};
} // namespace

TEST(CBSDSocket, ConnectsByAddressAndByNameAndReportsThePeer) {
    Listener l;
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        CBSDSocket c;
        ASSERT_TRUE(c.Create(AF_INET, SOCK_STREAM, 0));
        // No second thread is needed: the system completes the connection in the listen queue, so
        // Connect can return before Accept is called.
        ASSERT_TRUE(c.Connect(host, l.port));
        CBSDSocket peer;
        char text[16] = {};
        ASSERT_TRUE(l.sock.Accept(peer, text));
        EXPECT_STREQ(text, "127.0.0.1");
        EXPECT_EQ(c.Send("ping", 4), 4);
        // The buffer is zeroed and larger than the four bytes sent, which carry no terminator, so
        // the string comparison below finds its end.
        char buf[8] = {};
        EXPECT_EQ(peer.Recv(buf, sizeof buf), 4);
        EXPECT_STREQ(buf, "ping");
        EXPECT_EQ(c.Close(), 0);
        EXPECT_EQ(static_cast<int>(c), -1);
        peer.Close();
    }
}

TEST(CBSDSocket, NameResolutionWritesTheFirstAddress) {
    char out[25] = {};
    ASSERT_TRUE(CBSDSocket::DnsParse("localhost", out));
    EXPECT_STREQ(out, "127.0.0.1");
    // The .invalid top-level domain is reserved and does not resolve, so the lookup fails whatever
    // name server the machine uses.
    char none[25] = {};
    EXPECT_FALSE(CBSDSocket::DnsParse("no-such-host.invalid", none));
    EXPECT_STREQ(none, "");
}

TEST(CBSDSocket, HostTextStartingWithADigitIsNotResolved) {
    // "127.0.0.1.localhost" would not resolve anyway; the point is that an address text with a trailing
    // name is taken as an address (and fails) instead of being looked up.
    Listener l;
    // The listener is live, so a failure here comes from the host text and not from a refused
    // port.
    CBSDSocket c;
    ASSERT_TRUE(c.Create(AF_INET, SOCK_STREAM, 0));
    EXPECT_FALSE(c.Connect("1localhost", l.port));
    c.Close();
}

TEST(CBSDSocket, RefusedConnectTellsTheReason) {
    unsigned short port;
    {
        // The inner scope ends the listener before the connect, leaving a port number that was
        // just valid but has nothing listening on it.
        Listener l;
        port = l.port;
    }
    CBSDSocket c;
    ASSERT_TRUE(c.Create(AF_INET, SOCK_STREAM, 0));
    EXPECT_FALSE(c.Connect("127.0.0.1", port));
    EXPECT_EQ(c.GetError(), ECONNREFUSED);
    c.Close();
}

TEST(CBSDSocket, SendWithManyPartialWritesReturnsTheFullLength) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int small = 4096;
    ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // One mebibyte against a send buffer of a few kilobytes: a single write cannot hand it over in
    // one piece.
    std::vector<char> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31);
    std::vector<char> got;
    // The reader has to run while Send does, or the full buffer would block the sender for good.
    // It alone touches the received bytes until the join, so the comparison afterwards needs no
    // lock.
    std::thread reader([&] {
        char buf[1000];
        ssize_t n;
        while ((n = ::read(sv[1], buf, sizeof buf)) > 0)
            got.insert(got.end(), buf, buf + n);
    });
    CBSDSocket s(sv[0]);
    EXPECT_EQ(s.Send(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    // Closing comes before the join: the reader's loop ends when read returns 0, which happens
    // once this end is closed.
    s.Close();
    reader.join();
    ::close(sv[1]);
    EXPECT_EQ(got, data);
}

TEST(CBSDSocket, SendToAClosedPeerFailsWithoutABrokenPipeSignal) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ::close(sv[1]);
    // The other end is already closed, so the first write on the pair fails at once. Over TCP a
    // first send could still succeed.
    CBSDSocket s(sv[0]);
    EXPECT_EQ(s.Send("x", 1), -1); // with SIGPIPE at its default the process would end here
    EXPECT_EQ(s.GetError(), EPIPE);
    s.Close();
}
