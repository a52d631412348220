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

namespace test {

class EngineFixture : public ::testing::Test {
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
    // Steps frames while real time passes (network and HTTP threads work meanwhile) until `done` holds;
    // false after `timeout`.
    bool stepUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

    void touchDown(const eng::Vec2& p, int id = 0) { eng::Director::getInstance()->touchBegan(id, p); }
    void touchMove(const eng::Vec2& p, int id = 0) { eng::Director::getInstance()->touchMoved(id, p); }
    void touchUp(const eng::Vec2& p, int id = 0) { eng::Director::getInstance()->touchEnded(id, p); }
    void tap(const eng::Vec2& p, int id = 0) {
        touchDown(p, id);
        touchUp(p, id);
    }
    void pressKey(eng::EventKeyboard::KeyCode k);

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

private:
    std::unique_ptr<LogCapture> _log;
    std::string _tempDir;
};

} // namespace test
