// The channel's byte stream in a browser: a WebSocket to the same host and port as the TCP
// connection would use, whose binary messages carry any part of the packet stream (the channel cuts
// it as it cuts TCP's). The page's event loop reports into the sink on the main thread.
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/web/PageSocket.h"
#include "net/ChannelTransport.h"

namespace {

class PageTransport final : public ChannelTransport {
public:
    void open(const std::string& host, unsigned short port, std::shared_ptr<Sink> sink) override {
        // A literal IPv6 address goes in brackets.
        const std::string where = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        std::weak_ptr<Sink> weak = sink;
        auto self = _alive;
        eng::PageSocket::Events events;
        events.opened = [weak] {
            if (auto s = weak.lock()) s->opened(0);
        };
        events.received = [weak, self](const uint8_t* bytes, size_t size) {
            auto s = weak.lock();
            if (s && !s->received(bytes, size) && *self) (*self)->close();
        };
        events.closed = [weak](bool wasOpen, bool clean) {
            auto s = weak.lock();
            if (!s) return;
            if (wasOpen)
                s->ended(!clean);
            else
                s->failed(0);
        };
        _sink = std::move(sink);
        _socket =
            eng::PageSocket::open("ws://" + where + ":" + std::to_string(port) + "/", std::move(events));
        if (!_socket) _sink->failed(0);
    }

    bool send(const uint8_t* bytes, size_t size) override { return _socket && _socket->send(bytes, size); }

    void close() override {
        if (_socket) _socket->close();
    }

    ~PageTransport() override { *_alive = nullptr; }

private:
    std::shared_ptr<PageTransport*> _alive = std::make_shared<PageTransport*>(this);
    std::shared_ptr<Sink> _sink; // the channel's link, kept until the socket's end has been told
    std::unique_ptr<eng::PageSocket> _socket;
};

} // namespace

std::unique_ptr<ChannelTransport> makePlatformTransport() {
    return std::make_unique<PageTransport>();
}
