// The network tests' harness: the headless engine fixture, a running scene for the popups, a reference
// server on a free loopback port, a log capture at the debug threshold that the receive threads may write to
// safely, and bounded real-time waits for what the receive threads do (frames stay stepped).
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "DataMgrSrc/NetworkMgr.h"
#include "server/core/PacketServer.h"
#include "support/EngineFixture.h"

class CTCPSocket;

namespace nettest {

// One packet as a handler saw it.
struct Seen {
    int main = 0;
    int sub = 0;
    std::vector<uint8_t> payload;
};

class NetFixture : public test::EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Polls `pred` (real time, 1 ms apart) until it holds; false after `timeout`, which only a hang
    // takes.
    static bool waitFor(const std::function<bool()>& pred,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

protected:
    // Connects the login-server channel to the fixture's server and waits until both ends are up.
    CTCPSocket* connectOnce();
    CTCPSocket* connectData();
    // Records every packet of load main `main` into seen().
    void recordLoad(int main);
    void recordRoom(int main);
    // Steps frames until the channel has handed out what it queued.
    void deliver(CTCPSocket* channel, size_t packets);

    // The text of the failure message shown last ("" when none).
    std::string lastFailure() const;
    // The popup on screen is a MODE_ENSURE one.
    bool ensurePopupShown() const;
    // Taps the popup's ensure button.
    void tapEnsure();
    // A plain scene that is the login scene to the network code: it has a child with the login
    // layer's tag.
    static eng::Scene* loginSceneStandIn();
    // From now on the failure message leads back to stand-ins, counted in `made`; undone at TearDown.
    void countLoginScenes(int& made);

    server::PacketServer srv;
    std::vector<Seen> seen;
    std::vector<int> loadMains, roomMains;
};

// The bytes of a payload given as text.
inline std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace nettest
