// The channel's byte stream in a browser: a WebSocket to the same host and port as the TCP
// connection would use (wss:// from a page that came over HTTPS, behind whatever ends TLS there), whose
// binary messages carry any part of the packet stream (the channel cuts it as it cuts TCP's). The page's
// event loop reports into the sink on the main thread.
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
        // The events hold the channel's link until the socket's end has been told (they go with it).
        auto self = _alive;
        eng::PageSocket::Events events;
        events.opened = [sink] { sink->opened(0); };
        events.received = [sink, self](const uint8_t* bytes, size_t size) {
            if (!sink->received(bytes, size) && *self) (*self)->close();
        };
        events.closed = [sink](bool wasOpen, bool clean) {
            if (wasOpen)
                sink->ended(!clean);
            else
                sink->failed(0);
        };
        _socket = eng::PageSocket::open(std::string(eng::PageSocket::scheme()) + "://" + where + ":" +
                                            std::to_string(port) + "/",
                                        std::move(events));
        if (!_socket) sink->failed(0);
    }

    bool send(const uint8_t* bytes, size_t size) override { return _socket && _socket->send(bytes, size); }

    void close() override {
        if (_socket) _socket->close();
    }

    ~PageTransport() override { *_alive = nullptr; }

private:
    std::shared_ptr<PageTransport*> _alive = std::make_shared<PageTransport*>(this);
    std::unique_ptr<eng::PageSocket> _socket;
};

} // namespace

std::unique_ptr<ChannelTransport> makePlatformTransport() {
    return std::make_unique<PageTransport>();
}
