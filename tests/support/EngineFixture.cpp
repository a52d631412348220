/*
 * Gives each test a reset director, a private writable directory and a log capture, and takes them
 * down afterwards. Scenes advance only when a test calls step() or a helper built on it, each
 * frame being one mainLoop() call, so engine time is separate from real time. The query helpers
 * read the running scene and the captured log between frames.
 */
#include "support/EngineFixture.h"

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace test {

using namespace eng;

void EngineFixture::SetUp() {
    captureLog(eng::Info);
    // mkdtemp() overwrites the six X's in place, so this must be a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/fishtest-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    _tempDir = dir ? std::string(dir) + "/" : std::string("/tmp/");
    FileUtils::getInstance()->setWritablePath(_tempDir);
    UserDefault::getInstance()->setFilePath(_tempDir + "UserDefault.xml");
    Director::getInstance()->reset();
    setViewSize(1152, 648);
}

void EngineFixture::TearDown() {
    // The director is reset while the capture and the directory still exist, so anything logged or
    // written during the reset still has its place.
    Director::getInstance()->reset();
    _log.reset();
    std::error_code ec;
    // The prefix check keeps the fallback "/tmp/" from being deleted whole. The error_code
    // overload keeps a failed removal from throwing.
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
        Director::getInstance()->mainLoop(dt);
}

void EngineFixture::advance(float seconds) {
    const float dt = 1.0f / 60;
    // Adding a half rounds to the nearest frame: 0.02 s is 1.2 frames and runs one. Anything under
    // half a frame runs none.
    int frames = static_cast<int>(seconds / dt + 0.5f);
    step(dt, frames);
}

bool EngineFixture::stepUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the first frame and before the deadline, so a result that is
    // already there succeeds without a step.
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
