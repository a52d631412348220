// A bare client of the login server for the tests that talk to its port: sends packets and reads the
// replies' commands in the order they come.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "protocol/PacketCodec.h"
#include "server/core/PacketServer.h"

namespace logintest {

struct Reply {
    uint16_t main = 0, sub = 0;
    std::vector<uint8_t> payload;
};

// Sends packets and reads the replies' commands, in the order they come.
class Peer {
public:
    explicit Peer(uint16_t port) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected = _fd != -1 && ::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Peer() { hangUp(); }
    bool connected() const { return _connected; }
    int fd() const { return _fd; }
    void send(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
        const auto bytes = server::PacketServer::buildPacket(main, sub, payload.data(), payload.size());
        ASSERT_EQ(::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Without the check: the server may have closed the connection meanwhile.
    bool trySend(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
        const auto bytes = server::PacketServer::buildPacket(main, sub, payload.data(), payload.size());
        return ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void hangUp() {
        if (_fd != -1) ::close(_fd);
        _fd = -1;
    }
    // The next reply; nullopt when the stream ends. Nothing at all for a minute is a hung server: a
    // failure, not an end.
    std::optional<Reply> next() {
        while (_replies.empty()) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) {
                ADD_FAILURE() << "neither a reply nor the end of the stream in 60 s";
                return std::nullopt;
            }
            const ssize_t n = ::recv(_fd, _cutter.space(), _cutter.room(), 0);
            if (n <= 0) return std::nullopt;
            _cutter.commit(static_cast<size_t>(n));
            _cutter.cut([&](const uint8_t* plain, uint16_t size) {
                const packet::Header h = packet::readHeader(plain);
                _replies.push_back(
                    Reply{h.main, h.sub, std::vector<uint8_t>(plain + packet::kHeaderSize, plain + size)});
            });
        }
        const Reply r = _replies.front();
        _replies.erase(_replies.begin());
        return r;
    }
    // The subs of the next `count` replies (0 for a missing one).
    std::vector<uint16_t> nextSubs(size_t count) {
        std::vector<uint16_t> subs;
        for (size_t i = 0; i < count; ++i)
            subs.push_back(next().value_or(Reply{}).sub);
        return subs;
    }

private:
    int _fd = -1;
    bool _connected = false;
    packet::PacketCutter _cutter;
    std::vector<Reply> _replies;
};

} // namespace logintest
