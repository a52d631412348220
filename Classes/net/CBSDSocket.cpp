/*
 * Wraps the blocking IPv4 socket calls around one descriptor: Create opens it, Connect or the
 * chain of Bind, Listen and Accept puts it to use, and Close gives it up. A failed socket call
 * leaves its reason in errno, so GetError belongs on the same thread, before another call
 * overwrites it. Send loops until the whole buffer is out, while Recv is a single read that may
 * return fewer bytes than asked.
 */
#include "net/CBSDSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/base/Log.h"

bool CBSDSocket::Create(int af, int type, int protocol) {
    m_sock = ::socket(af, type, protocol);
    return m_sock != -1;
}

bool CBSDSocket::Connect(const char* host, unsigned short port) {
    char ip[25] = {};
    if (host && host[0] >= '0' && host[0] <= '9')
        std::snprintf(ip, sizeof ip, "%s", host);
    else if (host)
        DnsParse(host, ip);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = inet_addr(ip);
    if (::connect(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;

    // The signal interrupted the wait, not the attempt. A second connect call would fail with
    // EALREADY, so the result is taken from poll and SO_ERROR instead.
    if (errno == EINTR) {
        // The connect goes on in the background: wait for the outcome.
        pollfd pfd{m_sock, POLLOUT, 0};
        int rc;
        while ((rc = ::poll(&pfd, 1, -1)) == -1 && errno == EINTR) {
        }
        if (rc == -1) {
            eng::log(eng::Warn, "CBSDSocket", "poll: %s", std::strerror(errno));
        } else {
            int err = 0;
            socklen_t len = sizeof err;
            // The socket turns writable on success and on failure alike; only SO_ERROR tells them
            // apart, with 0 for success.
            if (::getsockopt(m_sock, SOL_SOCKET, SO_ERROR, &err, &len) == -1) {
                eng::log(eng::Warn, "CBSDSocket", "getsockopt: %s", std::strerror(errno));
            } else if (err == 0) {
                eng::log(eng::Debug, "CBSDSocket", "connect is success!");
                return true;
            } else {
                eng::log(eng::Debug, "CBSDSocket", "socket %d connect failed: %s", m_sock,
                         std::strerror(err));
                // getsockopt succeeded and does not report the failure in errno, so it is put
                // there for the common exit below.
                errno = err;
            }
        }
    }
    // Logging may change errno, so it is saved across the call.
    const int err = errno;
    eng::log(eng::Debug, "CBSDSocket", "connect: %s", std::strerror(err));
    errno = err; // the caller reads the reason with GetError()
    return false;
}

bool CBSDSocket::Connect(const void* address) {
    return ::connect(m_sock, static_cast<const sockaddr*>(address), sizeof(sockaddr_in)) != -1;
}

bool CBSDSocket::Bind(unsigned short port) {
    int on = 1;
    // Must precede bind: it lets a restarted server take the port while old connections linger in
    // TIME_WAIT.
    if (::setsockopt(m_sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == -1) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != -1;
}

bool CBSDSocket::Listen(int backlog) {
    return ::listen(m_sock, backlog) != -1;
}

bool CBSDSocket::Accept(CBSDSocket& other, char* addressText) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int fd = ::accept(m_sock, reinterpret_cast<sockaddr*>(&addr), &len);
    // `other` takes the result in both cases, so it holds -1 after a failure.
    other = fd;
    if (fd == -1) return false;
    if (addressText) {
        // The address is in network order, so its bytes in memory already read left to right: 127,
        // 0, 0, 1.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&addr.sin_addr.s_addr);
        std::snprintf(addressText, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    }
    return true;
}

// If the first call takes 3000 of 4096 bytes, the next offers 1096 from offset 3000. After -1 part
// of the data may already be out.
int CBSDSocket::Send(const char* data, int length, int flags) {
    int total = 0;
    while (total < length) {
        ssize_t n = ::send(m_sock, data + total, static_cast<size_t>(length - total), flags | MSG_NOSIGNAL);
        if (n <= 0) return -1;
        total += static_cast<int>(n);
    }
    return total;
}

int CBSDSocket::Recv(char* buffer, int size, int flags) {
    return static_cast<int>(::recv(m_sock, buffer, static_cast<size_t>(size), flags));
}

int CBSDSocket::Shutdown() {
    return m_sock == -1 ? -1 : ::shutdown(m_sock, SHUT_RDWR);
}

int CBSDSocket::Close() {
    if (m_sock == -1) return -1;
    ::shutdown(m_sock, SHUT_RDWR);
    int rc = ::close(m_sock);
    // Makes a second Close return -1 instead of closing a number the system may have reused.
    m_sock = -1;
    return rc;
}

int CBSDSocket::GetError() {
    return errno;
}

bool CBSDSocket::DnsParse(const char* name, char* out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (!name || ::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return false;
    bool ok = false;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family != AF_INET) continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&sin->sin_addr.s_addr);
        std::snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        ok = true;
        break;
    }
    ::freeaddrinfo(res);
    return ok;
}
