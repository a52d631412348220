/*
 * Runs a network test against a PacketServer on a loopback port and makes the work of the receive
 * threads checkable from the test's thread. The connect helpers go through NetworkMgr and poll in
 * real time until both ends are up. A received packet then waits in its channel until deliver
 * steps a frame, in which the recording handlers copy it into seen. Failures are read back from
 * the captured log and from the popup that HallDataMgr holds. The mains recorded are remembered,
 * because the manager is shared and TearDown must take the handlers out again.
 */
#include "NetFixture.h"

#include <cstdlib>
#include <thread>

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "net/CTCPSocket.h"
#include "DataMgrSrc/NetAlert.h"
#include "game/GameLodingLayer.h"

namespace nettest {

void NetFixture::SetUp() {
    test::EngineFixture::SetUp();
    // The per-packet lines are debug ones, and the tests read them.
    captureLog(eng::Debug, /*quiet=*/std::getenv("FISH_NET_VERBOSE") == nullptr);
    ASSERT_TRUE(srv.start(0));
    ASSERT_NE(srv.port(), 0);
    runScene();
    // As the program does at start-up.
    GameLodingLayer::installAsLoadingScene();
}

void NetFixture::TearDown() {
    NetworkMgr* mgr = NetworkMgr::getInstance();
    mgr->Disconnect(Socket_Data);
    mgr->Disconnect(Socket_Once);
    // The recording handlers hold a pointer to this fixture, so they must leave the shared manager
    // before the fixture is destroyed.
    for (int m : loadMains)
        mgr->unregisterloadfunction(m);
    for (int m : roomMains)
        mgr->unregisterroomfunction(m);
    HallDataMgr::getInstance()->setBackground(false);
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    setLoginSceneFactory(nullptr);
    step(0);
    srv.stop();
    test::EngineFixture::TearDown();
}

bool NetFixture::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds at once. No
    // frame is stepped here: a condition that needs a frame would wait out the whole timeout.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

static CTCPSocket* connectKind(NetFixture* f, server::PacketServer& srv, int kind) {
    NetworkMgr* mgr = NetworkMgr::getInstance();
    // Read before connecting, as the server may accept at once. With one connection accepted
    // earlier, the wait below is for the second.
    const size_t before = srv.acceptedCount();
    mgr->doConnect("127.0.0.1", srv.port(), kind);
    CTCPSocket* ch = kind == Socket_Data ? mgr->getSocketData() : mgr->getSocketOnce();
    EXPECT_TRUE(f->waitFor([ch] { return ch->getConnectType() == Connect_Connected; }));
    EXPECT_TRUE(srv.waitForAccepted(before + 1));
    return ch;
}

CTCPSocket* NetFixture::connectOnce() {
    return connectKind(this, srv, Socket_Once);
}
CTCPSocket* NetFixture::connectData() {
    return connectKind(this, srv, Socket_Data);
}

void NetFixture::recordLoad(int main) {
    loadMains.push_back(main);
    NetworkMgr::getInstance()->registerloadfunction(
        main, [this, main](uint16_t sub, void* data, uint16_t size) {
            const auto* p = static_cast<const uint8_t*>(data);
            // Copies the payload, so that a test can compare it after the frame. A size of 0 gives
            // an empty vector.
            seen.push_back({main, sub, std::vector<uint8_t>(p, p + size)});
        });
}

void NetFixture::recordRoom(int main) {
    roomMains.push_back(main);
    NetworkMgr::getInstance()->registerroomfunction(
        main, [this, main](uint16_t sub, void* data, uint16_t size) {
            const auto* p = static_cast<const uint8_t*>(data);
            seen.push_back({main, sub, std::vector<uint8_t>(p, p + size)});
        });
}

void NetFixture::deliver(CTCPSocket* channel, size_t packets) {
    // A failed ASSERT leaves this helper but not the calling test, so tests check the size of seen
    // before they index it.
    ASSERT_TRUE(waitFor([&] { return channel->pendingCount() >= packets; }))
        << "only " << channel->pendingCount() << " of " << packets << " packets arrived";
    step();
}

std::string NetFixture::lastFailure() const {
    const std::string tag = "网络断开: ";
    const std::vector<eng::LogEntry> entries = logEntries();
    // Searches from the newest entry back. The text comes from the log, so it is still found after
    // the popup has closed.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->system == "NetAlert" && it->text.rfind(tag, 0) == 0) return it->text.substr(tag.size());
    return "";
}

void NetFixture::tapEnsure() {
    ModeLayer* popup = HallDataMgr::getInstance()->m_popLayer;
    ASSERT_TRUE(popup && popup->getParent() && popup->getEnsureButton());
    eng::Node* button = popup->getEnsureButton();
    // The button's position is relative to its parent, while the tap needs world coordinates.
    tap(button->getParent()->convertToWorldSpace(button->getPosition()));
}

eng::Scene* NetFixture::loginSceneStandIn() {
    eng::Scene* s = eng::Scene::create();
    s->addChild(eng::Layer::create(), 0, kLoginLayerTag);
    return s;
}

void NetFixture::countLoginScenes(int& made) {
    // The factory keeps a reference to `made`, which must outlive any scene change that may still
    // call it.
    setLoginSceneFactory([&made] {
        ++made;
        return loginSceneStandIn();
    });
}

bool NetFixture::ensurePopupShown() const {
    ModeLayer* popup = HallDataMgr::getInstance()->m_popLayer;
    // The popup pointer may still be set after the popup has left the scene, so the parent is
    // checked too.
    return popup && popup->getType() == MODE_ENSURE && popup->getParent() != nullptr;
}

} // namespace nettest
