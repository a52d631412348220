// The headless test harness: a fresh director with a chosen visible size, a running scene, stepped
// frames, touches and keys at design points, captured log lines, and nodes found by tag path.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "support/LogCapture.h"

namespace eng::ui {
class EditBox;
} // namespace eng::ui

namespace test {

// What a server of the test's own process has moved on each open connection (the shape of the
// packet server's counts, so that this fixture needs no server library).
struct PeerTraffic {
    uint16_t peerPort = 0;
    uint64_t consumed = 0; // bytes read whose packets were handled
    uint64_t written = 0;
    bool closing = false;
};
struct ServerTraffic {
    uint16_t port = 0;
    std::vector<PeerTraffic> peers;
};

class EngineFixture : public ::testing::Test {
public:
    // Types into an edit box as the player would: the keyboard opens, the text goes in, it closes.
    static void typeInto(eng::ui::EditBox* box, const std::string& text);

protected:
    void SetUp() override;
    void TearDown() override;

    // Builds a window-less view of this frame size with the design size given (no-border policy).
    void setViewSize(float frameW, float frameH, float designW = 0, float designH = 0);
    // Runs `scene` (a plain one when null) and steps one frame so that it is entered.
    eng::Scene* runScene(eng::Scene* scene = nullptr);
    // Steps `n` frames of dt seconds each.
    void step(float dt = 1.0f / 60, int n = 1);
    // Steps frames of 1/60 s until `seconds` have passed.
    void advance(float seconds);
    // Steps frames until `done` holds; false after `timeout`. On the stepped clock the time-out is game
    // time and each frame waits until client and services have heard each other; otherwise real time
    // passes between frames so that network and HTTP threads work meanwhile, and the time-out, at least
    // 30 s then, only ends a hang.
    bool stepUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // One clock for the client and the services of this process: from now on each frame advances it
    // by the frame's time (the director, the game's millisecond clock and `onAdvance`, which moves the
    // services' clock and ticks them), and before and after the frame waits, without a bound in game
    // time, until every byte each side wrote has been read and handled by the other, no HTTP transfer
    // or picture decode is running and every `idle` check holds. So what the services judge depends
    // only on the frames, never on how busy the machine is.
    void useSteppedClock(std::function<void(std::chrono::nanoseconds)> onAdvance = {});
    bool onSteppedClock() const { return _stepped; }
    // Game time in nanoseconds: the frames stepped so far (it starts at 1 s, as the services' manual
    // clock). The game's millisecond clock reads it in every test of this fixture.
    int64_t clockNanoseconds() const { return _clockNs; }
    // The servers whose connections the stepped frames wait for (support/ServerTraffic.h has every
    // packet server of the process).
    void watchServers(std::function<std::vector<ServerTraffic>()> source);
    void watchIdle(std::function<bool()> idle);
    // Waits (real time, as long as it takes, with a generous bound against a hang) until nothing is in
    // flight between the client and the watched services.
    void settle();
    bool settled() const;

    void touchDown(const eng::Vec2& p, int id = 0) { eng::Director::getInstance()->touchBegan(id, p); }
    void touchMove(const eng::Vec2& p, int id = 0) { eng::Director::getInstance()->touchMoved(id, p); }
    void touchUp(const eng::Vec2& p, int id = 0) { eng::Director::getInstance()->touchEnded(id, p); }
    void tap(const eng::Vec2& p, int id = 0) {
        touchDown(p, id);
        touchUp(p, id);
    }
    void pressKey(eng::EventKeyboard::KeyCode k);
    // The mouse wheel over a design point (positive steps: away from the player), as the window says it.
    void wheel(const eng::Vec2& p, float notches) { eng::Director::getInstance()->mouseScrolled(p, notches); }

    // Taps the centre of `node` (it must be on screen and touchable) and steps a frame.
    void tapNode(eng::Node* node);

    // The game's popup on screen (HallDataMgr's current one): its kind, -1 without one; every text it
    // shows; whether one of them is `text`.
    static int popupType();
    static std::vector<std::string> popupTexts();
    static bool popupShows(const std::string& text);

    // Log lines captured since SetUp (or the last clearLog()), at the info threshold unless
    // captureLog() chose another. Receive threads log too, so these take a copy under the capture's lock.
    std::vector<std::string> logLines() const;
    std::vector<eng::LogEntry> logEntries() const;
    bool logContains(const std::string& fragment) const;
    // An entry of this level and system whose text holds `fragment`; how many there are.
    bool logged(eng::LogLevel level, const std::string& system, const std::string& fragment = "") const;
    int loggedCount(eng::LogLevel level, const std::string& system, const std::string& fragment = "") const;
    void clearLog();
    // Starts the capture again, empty, with this threshold; quiet keeps the lines off stderr.
    void captureLog(eng::LogLevel threshold, bool quiet = false);

    // Follows tags from the running scene: findByTags({10, 3}) is child 3 of child 10.
    eng::Node* findByTags(std::initializer_list<int> tags) const;
    // Every text shown under `node` (labels, button titles), depth first.
    static std::vector<std::string> textsUnder(eng::Node* node);
    // A temporary directory for this test, removed at TearDown; also the writable directory.
    const std::string& tempDir() const { return _tempDir; }

    // One frame of `dt` seconds.
    virtual void frame(float dt);

private:
    std::unique_ptr<LogCapture> _log;
    bool _stepped = false;
    int64_t _clockNs = 1000000000;
    std::function<void(std::chrono::nanoseconds)> _onAdvance;
    std::function<std::vector<ServerTraffic>()> _servers;
    std::vector<std::function<bool()>> _idle;
    std::string _tempDir;
};

} // namespace test
