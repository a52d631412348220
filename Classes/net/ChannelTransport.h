// The byte stream under a channel (CTCPSocket): a TCP connection on the desktop and on Android; in a
// browser, which cannot open TCP, a WebSocket to the same host and port whose binary messages carry the
// same bytes. The channel cuts packets out of what arrives, in whatever pieces it comes.
//
// A transport reports through its sink from wherever it runs (its own receive thread for TCP, the
// page's event loop in a browser), one call at a time. Every open() ends in exactly one failed() or
// ended(), close() included (that call may come after close() has returned); the channel has let go of
// the sink by then, so a late call is harmless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ChannelTransport {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // The connection is up; `localPort` is its local port where there is one (0 in a browser).
        virtual void opened(uint16_t localPort) = 0;
        // Some bytes of the stream, any part of it. False: the channel takes nothing more, and the
        // transport stops reading (then calls ended(false)).
        virtual bool received(const uint8_t* bytes, size_t size) = 0;
        // The connection could not be made; `error` is the system's error number (0 when unknown).
        virtual void failed(int error) = 0;
        // An open connection has ended: `broken` after an error, not after an orderly end by the
        // server or close().
        virtual void ended(bool broken) = 0;
    };

    virtual ~ChannelTransport() = default;
    // Starts connecting and returns at once; called once per transport, on the main thread.
    virtual void open(const std::string& host, unsigned short port, std::shared_ptr<Sink> sink) = 0;
    // Writes all the bytes (one whole packet) or fails: false when the connection cannot take them.
    // Main thread, once opened() has been reported.
    virtual bool send(const uint8_t* bytes, size_t size) = 0;
    // Ends the connection and wakes a connect or receive in progress. Main thread.
    virtual void close() = 0;
};

using ChannelTransportMaker = std::function<std::unique_ptr<ChannelTransport>()>;

// The platform's transport: TCP (net/TcpTransport.cpp); a browser build links its own instead.
std::unique_ptr<ChannelTransport> makePlatformTransport();
