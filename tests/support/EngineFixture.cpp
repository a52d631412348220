#include "support/EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/network/HttpClient.h"
#include "engine/ui/EditBox.h"
#include "net/CTCPSocket.h"

namespace test {

using namespace eng;

void EngineFixture::SetUp() {
    captureLog(eng::Info);
    char tmpl[] = "/tmp/fishtest-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    _tempDir = dir ? std::string(dir) + "/" : std::string("/tmp/");
    FileUtils::getInstance()->setWritablePath(_tempDir);
    UserDefault::getInstance()->setFilePath(_tempDir + "UserDefault.xml");
    Director::getInstance()->reset();
    setViewSize(1152, 648);
    // The game's millisecond clock moves with the frames only, so that what a test checks of times
    // never depends on how long the machine took between two readings.
    setMillisecondClock([this] { return _clockNs / 1000000; });
}

void EngineFixture::TearDown() {
    _servers = nullptr;
    _idle.clear();
    _onAdvance = nullptr;
    setMillisecondClock(nullptr);
    if (_stepped) {
        Director::getInstance()->setClock(nullptr);
        _stepped = false;
    }
    Director::getInstance()->reset();
    _log.reset();
    std::error_code ec;
    if (_tempDir.rfind("/tmp/fishtest-", 0) == 0) std::filesystem::remove_all(_tempDir, ec);
}

void EngineFixture::setViewSize(float frameW, float frameH, float designW, float designH) {
    GLView* view = GLView::create("test", Size(frameW, frameH));
    if (designW > 0 && designH > 0)
        view->setDesignResolutionSize(designW, designH, ResolutionPolicy::NO_BORDER);
    Director::getInstance()->setOpenGLView(view);
}

Scene* EngineFixture::runScene(Scene* scene) {
    if (!scene) scene = Scene::create();
    Director* d = Director::getInstance();
    if (d->getRunningScene())
        d->replaceScene(scene);
    else
        d->runWithScene(scene);
    // A frame of zero seconds lets the scene enter without moving its timers or actions on.
    step(0);
    return scene;
}

void EngineFixture::step(float dt, int n) {
    for (int i = 0; i < n; ++i)
        frame(dt);
}

void EngineFixture::frame(float dt) {
    const auto ns = std::chrono::nanoseconds(std::llround(static_cast<double>(dt) * 1e9));
    _clockNs += ns.count();
    if (!_stepped) {
        Director::getInstance()->mainLoop(dt);
        return;
    }
    if (_onAdvance) _onAdvance(ns);
    settle();
    Director::getInstance()->mainLoop(dt);
    settle();
}

void EngineFixture::useSteppedClock(std::function<void(std::chrono::nanoseconds)> onAdvance) {
    _stepped = true;
    _onAdvance = std::move(onAdvance);
    Director::getInstance()->setClock([this] { return static_cast<double>(_clockNs) / 1e9; });
}

void EngineFixture::watchServers(std::function<std::vector<ServerTraffic>()> source) {
    _servers = std::move(source);
}

void EngineFixture::watchIdle(std::function<bool()> idle) {
    _idle.push_back(std::move(idle));
}

bool EngineFixture::settled() const {
    if (HttpClient::transferringEverywhere() != 0 || TextureCache::decodingEverywhere() != 0) return false;
    for (const auto& idle : _idle)
        if (!idle()) return false;
    // (server port, client port) -> that connection's counts on the server.
    std::map<std::pair<uint16_t, uint16_t>, PeerTraffic> onServers;
    std::vector<uint16_t> ports;
    if (_servers)
        for (const ServerTraffic& t : _servers()) {
            ports.push_back(t.port);
            for (const PeerTraffic& p : t.peers) {
                if (p.closing) return false; // its end reaches the client in this frame
                onServers[{t.port, p.peerPort}] = p;
            }
        }
    const std::vector<CTCPSocket::Traffic> channels = CTCPSocket::traffic();
    std::vector<std::pair<uint16_t, uint16_t>> seen;
    for (auto it = channels.rbegin(); it != channels.rend(); ++it) { // newest first
        const CTCPSocket::Traffic& c = *it;
        // An attempt ends soon on loopback, refused or accepted: its outcome belongs to this frame.
        if (c.connecting) return false;
        if (std::find(ports.begin(), ports.end(), c.remotePort) == ports.end()) continue;
        if (c.localPort == 0) continue; // never connected
        const std::pair<uint16_t, uint16_t> key{c.remotePort, c.localPort};
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue; // an older one on that port
        seen.push_back(key);
        const auto s = onServers.find(key);
        if (s == onServers.end()) {
            // Not accepted yet, or dropped by the server: the client sees the close soon.
            if (c.reading) return false;
            continue;
        }
        // Closed by the client: the server reads the end of it soon and lets the connection go.
        if (!c.reading) return false;
        if (s->second.consumed != c.sent || s->second.written != c.received) return false;
    }
    return true;
}

void EngineFixture::settle() {
    // Only a hang ends this: a loaded machine may take long, never wrongly.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // A packet's way through a server and back is a few thread wake-ups: yielding catches it sooner
    // than sleeping, and a sleep only starts once that has taken long.
    for (int spins = 0; !settled(); ++spins) {
        if (spins < 2000) {
            std::this_thread::yield();
            continue;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "client and services never settled: something is stuck in flight";
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

void EngineFixture::advance(float seconds) {
    const float dt = 1.0f / 60;
    // Adding a half rounds to the nearest frame: 0.02 s is 1.2 frames and runs one. Anything under
    // half a frame runs none.
    int frames = static_cast<int>(seconds / dt + 0.5f);
    step(dt, frames);
}

bool EngineFixture::stepUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (_stepped) {
        const float dt = 1.0f / 60;
        const int64_t frames = timeout.count() * 60 / 1000 + 1;
        for (int64_t i = 0; i < frames; ++i) {
            if (done()) return true;
            frame(dt);
        }
        return done();
    }
    // Real time: the bound only ends a hang, so a loaded machine gets half a minute whatever was asked.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::max<std::chrono::milliseconds>(timeout, std::chrono::seconds(30));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<std::string> EngineFixture::textsUnder(Node* node) {
    std::vector<std::string> out;
    if (!node) return out;
    if (auto* label = dynamic_cast<Label*>(node)) out.push_back(label->getString());
    for (Node* child : node->getChildren()) {
        auto sub = textsUnder(child);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

void EngineFixture::tapNode(Node* node) {
    ASSERT_NE(node, nullptr);
    const Size size = node->getContentSize();
    tap(node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
    step();
}

void EngineFixture::typeInto(ui::EditBox* box, const std::string& text) {
    ASSERT_NE(box, nullptr);
    box->typeText(text);
    box->closeKeyboard();
}

int EngineFixture::popupType() {
    ModeLayer* p = HallDataMgr::getInstance()->m_popLayer;
    return p && p->getParent() ? p->getType() : -1;
}

std::vector<std::string> EngineFixture::popupTexts() {
    ModeLayer* p = HallDataMgr::getInstance()->m_popLayer;
    return p && p->getParent() ? textsUnder(p) : std::vector<std::string>{};
}

bool EngineFixture::popupShows(const std::string& text) {
    const std::vector<std::string> texts = popupTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void EngineFixture::pressKey(EventKeyboard::KeyCode k) {
    Director::getInstance()->keyPressed(k);
    Director::getInstance()->keyReleased(k);
}

std::vector<std::string> EngineFixture::logLines() const {
    return _log->lines();
}

std::vector<eng::LogEntry> EngineFixture::logEntries() const {
    return _log->entries();
}

void EngineFixture::clearLog() {
    _log->clear();
}

bool EngineFixture::logContains(const std::string& fragment) const {
    return _log->contains(fragment);
}

bool EngineFixture::logged(eng::LogLevel level, const std::string& system,
                           const std::string& fragment) const {
    return _log->has(level, system, fragment);
}

int EngineFixture::loggedCount(eng::LogLevel level, const std::string& system,
                               const std::string& fragment) const {
    return _log->count(level, system, fragment);
}

void EngineFixture::captureLog(eng::LogLevel threshold, bool quiet) {
    _log.reset(); // the old capture hands the hook back before the new one takes it
    _log = std::make_unique<LogCapture>(quiet, threshold);
}

Node* EngineFixture::findByTags(std::initializer_list<int> tags) const {
    Node* n = Director::getInstance()->getRunningScene();
    for (int t : tags) {
        // A missing tag ends the walk with null. An empty list returns the running scene itself.
        if (!n) return nullptr;
        n = n->getChildByTag(t);
    }
    return n;
}

} // namespace test
