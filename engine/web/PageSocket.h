// A connection of the page: the browser's WebSocket, binary messages only. Its events arrive on the
// page's event loop, on the main thread. Every socket opened ends in exactly one `closed`, also after
// close() and after the PageSocket object is gone (close() is implied then); the events, and what they
// hold, are let go after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace eng {

class PageSocket {
public:
    struct Events {
        std::function<void()> opened;
        std::function<void(const uint8_t* bytes, size_t size)> received;
        // `wasOpen`: the connection had been made; `clean`: it ended with a closing handshake.
        std::function<void(bool wasOpen, bool clean)> closed;
    };
    // Starts connecting to `url` (ws:// or wss://); nullptr when the browser refuses the address.
    static std::unique_ptr<PageSocket> open(const std::string& url, Events events);
    // "wss" for a page that came over HTTPS (a browser lets it open no plain WebSocket), else "ws".
    static const char* scheme();
    ~PageSocket();

    // False when the socket is not open or the browser would not take the bytes.
    bool send(const uint8_t* bytes, size_t size);
    void close();

    struct State;

private:
    PageSocket() = default;
    std::shared_ptr<State> _state;
};

} // namespace eng
