// A thin object around one BSD stream socket descriptor (IPv4). The TCP channel creates one per
// connection attempt; it hides host-name resolution and the one retry case of a blocking connect.
// Nothing throws: failures are false or -1 and GetError() tells the reason.
#pragma once

#include <cstddef>
#include <cstdint>

class CBSDSocket {
public:
    CBSDSocket(int fd = -1) : m_sock(fd) {}
    CBSDSocket& operator=(int fd) {
        m_sock = fd;
        return *this;
    }
    operator int() const { return m_sock; }

    static int Init() { return 0; }
    static int Clean() { return 0; }
    static bool isLocalWIFI() { return false; }

    bool Create(int af, int type, int protocol = 0);
    // A host text that starts with a digit is taken as a dotted address and never resolved.
    bool Connect(const char* host, unsigned short port);
    // `address` is a prepared IPv4 socket address (16 bytes).
    bool Connect(const void* address);
    bool Bind(unsigned short port);
    bool Listen(int backlog = 5);
    // `addressText`, when given, receives the peer's dotted IPv4 text (at least 16 bytes).
    bool Accept(CBSDSocket& other, char* addressText);
    // Sends until every byte is written; -1 when a call writes nothing or fails. Never raises SIGPIPE.
    int Send(const char* data, int length, int flags = 0);
    int Recv(char* buffer, int size, int flags = 0);
    // Shuts down both directions and closes the descriptor; the descriptor becomes -1.
    int Close();
    // Shuts down both directions without closing: wakes a thread blocked in Recv or Connect on this
    // descriptor, which stays valid until Close.
    int Shutdown();
    int GetError();

    // Writes the first IPv4 address of `name` as "%u.%u.%u.%u" into `out` (at least 16 bytes).
    static bool DnsParse(const char* name, char* out);

private:
    int m_sock;
};
