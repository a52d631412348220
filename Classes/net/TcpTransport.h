// The channel's byte stream over TCP: a receive thread connects, then reads until the connection ends.
//
// The descriptor and the running flag live in a state object that the thread and the transport share;
// close() clears the flag and shuts the descriptor down, which wakes the thread, and the descriptor is
// closed exactly once, by whichever side lets go last, when the thread no longer uses it.
#pragma once

#include <memory>

#include "net/ChannelTransport.h"

class TcpTransport : public ChannelTransport {
public:
    ~TcpTransport() override;
    void open(const std::string& host, unsigned short port, std::shared_ptr<Sink> sink) override;
    bool send(const uint8_t* bytes, size_t size) override;
    void close() override;

    struct State;

private:
    std::shared_ptr<State> _state;
};
