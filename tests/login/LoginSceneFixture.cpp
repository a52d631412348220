/*
 * Prepares the state for tests that play through the login scene and offers the steps they share.
 * Setting up resets the singletons that outlive a case and opens an empty account store; tearing
 * down closes connections, stops the servers and puts the search paths and settings back. A case
 * that needs servers calls `startServers` first, which points the client's settings at them when
 * time is stepped. It then opens the login scene, perhaps logs in through the panel, and can go on
 * through the room list to a table.
 */
#include "LoginSceneFixture.h"

#include <fish_art/ArtDir.h>

#include <cstdlib>
#include <thread>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "app/HostCallbacks.h"
#include "app/Settings.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/network/HttpClient.h"
#include "engine/ui/Button.h"
#include "login/CFramList.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomLayer.h"
#include "login/LoginSceneFactory.h"
#include "support/ServerTraffic.h"
#include "game/GameLodingLayer.h"

namespace logintest {

// Only a whole, exact match counts; a prefix of a recorded call does not.
bool RecordingHost::called(const std::string& call) const {
    for (const auto& c : calls)
        if (c == call) return true;
    return false;
}

void LoginSceneTest::SetUp() {
    EngineFixture::SetUp();
    // Kept for `TearDown`, because the next line replaces the whole list with the one art
    // directory.
    _savedPaths = eng::FileUtils::getInstance()->getSearchPaths();
    eng::FileUtils::getInstance()->setSearchPaths({fish::buildArtDirectory()});
    Settings::getInstance()->resetToDefaults();
    auto recording = std::make_unique<RecordingHost>();
    // Taken before the move, which gives the object to `HostBridge`. `host` is only borrowed and
    // must not be used once `TearDown` has set the instance to null.
    host = recording.get();
    HostBridge::setInstance(std::move(recording));

    // As the program does at start-up.
    GameLodingLayer::installAsLoadingScene();
    setRoomSceneFactory([] { return RoomLayer::createScene(); });
    GameDataMgr::getInstance()->setTableSceneFactory([] { return DeskLayer::createScene(); });
    HallDataMgr* s = HallDataMgr::getInstance();
    s->AddpopLayer("", "", MODE_CLOSE);
    s->m_dwKindID = 507;
    s->m_loadtype = Load_Normal;
    s->m_cbGender = 0;
    // A game an earlier case left without leaving its scene would still count as running.
    s->m_bStartGame = false;
    s->m_cbInsureEnable = 0;
    s->m_wCustomID = 0;
    s->m_customFacePath.clear();
    s->m_pAccountData = CAccountData{};
    s->roomlistclear();
    // Each case is a run of its own: faces cached and the scripted login done by an earlier one are
    // not its.
    s->clearHeadTextures();
    LoginLayer::forgetScriptedLogin();
    CFramList::getInstance()->clear();
    ASSERT_TRUE(store.open(":memory:"));
    store.setPasswordHashCost(server::PasswordHashCost::kMinimum); // quick registrations
    // The seas and the bots draw from this seed, so that a run repeats exactly; FISH_TEST_SEED tries
    // others.
    const char* seed = std::getenv("FISH_TEST_SEED");
    // Read as a decimal number: "42" gives 42, a text without digits gives 0, and an unset
    // variable gives 1.
    gameSettings.botSeed = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
}

void LoginSceneTest::TearDown() {
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    // A room connection left open would end, with its alert, in the next case.
    NetworkMgr::getInstance()->Disconnect(Socket_Data);
    NetworkMgr::getInstance()->Disconnect(Socket_Once);
    // One frame after the disconnects and before the servers stop, so the client deals with the
    // closed connections first.
    step();
    eng::HttpClient::destroyInstance();
    // The server pointers are null in a case that never called `startServers`.
    if (web) web->stop();
    if (login) login->stop();
    if (games) games->stop();
    HostCallbacks::setHandlers({});
    HostBridge::setInstance(nullptr);
    Settings::getInstance()->resetToDefaults();
    HallDataMgr::getInstance()->clearHeadTextures();
    LoginLayer::forgetScriptedLogin();
    eng::FileUtils::getInstance()->setSearchPaths(_savedPaths);
    EngineFixture::TearDown();
}

// Starts the game server first if asked for, then the login server and the web service. The
// assertions leave only this function, so after a failure the caller runs on unless it checks for
// it.
void LoginSceneTest::startServers(int rooms, bool gameServices) {
    server::LoginServiceConfig config;
    // Read here once, so a case that wants another password must change the settings before this
    // call.
    config.methodLoginPassword = Settings::getInstance()->methodLoginPassword;
    // Each room gets its own values: the second one has port 8501, grade 2 and the figures 20 and
    // 2000.
    for (int i = 0; i < rooms; ++i) {
        server::RoomConfig room;
        room.port = static_cast<uint16_t>(8500 + i);
        room.grade = static_cast<uint16_t>(i + 1);
        room.firstFigure = 10 * (i + 1);
        room.secondFigure = 1000 * (i + 1);
        config.rooms.push_back(room);
    }
    if (gameServices) {
        if (servicesOnRealTime) {
            games = std::make_unique<server::GameServer>(store, config.rooms, gameSettings);
            ASSERT_TRUE(games->start("127.0.0.1", /*anyPort=*/true));
        } else {
            // Driven by the fixture's clock and without ticks of its own; the stepped clock below
            // ticks it.
            games = std::make_unique<server::GameServer>(store, config.rooms, gameSettings, clock);
            ASSERT_TRUE(games->start("127.0.0.1", /*anyPort=*/true, /*ticking=*/false));
        }
        // The game server listens on ports of its own choice, so its room list must replace the
        // configured one before the login server is built from `config`.
        config.rooms = games->announcedRooms();
    }
    login = std::make_unique<server::LoginServer>(store, config);
    ASSERT_TRUE(login->start(0));
    web = std::make_unique<server::WebService>(store, noticeFile);
    ASSERT_TRUE(web->start("127.0.0.1", 0));
    // On real time there is no stepped clock, and the addresses in the settings stay as they are.
    if (servicesOnRealTime) return;
    watchServers(test::everyPacketServer);
    // The servers count as idle only when no worker has unfinished jobs.
    watchIdle([] { return server::OrderedWorker::unfinishedEverywhere() == 0; });
    useSteppedClock([this](std::chrono::nanoseconds dt) {
        // The clock moves before the tick, so the game server's tick already sees the new time.
        clock.advance(dt);
        if (games) games->tick();
    });
    Settings* st = Settings::getInstance();
    st->loginHost = "127.0.0.1";
    st->loginPort = login->port();
    st->webBaseUrl = "http://127.0.0.1:" + std::to_string(web->port());
}

LoginLayer* LoginSceneTest::runLoginScene() {
    runScene(LoginLayer::createScene());
    step();
    return layer();
}

LoginLayer* LoginSceneTest::layer() const {
    // Null when no node is found and also when the node is of another type, so callers check the
    // result.
    return dynamic_cast<LoginLayer*>(findByTags({LoginLayer::kLayerTag}));
}

void LoginSceneTest::closePopup() {
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
}

bool LoginSceneTest::onRoomScene() const {
    return findByTags({RoomLayer::kLayerTag}) != nullptr;
}

// Expects a login under way: it waits for the room list, enters the first room and presses quick
// start at the table list. It does not wait for the game to open.
void LoginSceneTest::quickStartInFirstRoom() {
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
    advance(0.5f);
    auto* rooms = dynamic_cast<RoomLayer*>(findByTags({RoomLayer::kLayerTag}));
    ASSERT_NE(rooms, nullptr);
    tapNode(rooms->getRoomButton(0));
    ASSERT_TRUE(stepUntil([&] { return findByTags({DeskLayer::kLayerTag}) != nullptr; }));
    advance(0.5f);
    // The table list asks for the player's wealth under a wait popup first.
    ASSERT_TRUE(stepUntil([&] { return popupType() < 0; }));
    advance(1.0f);
    tapNode(findByTags({DeskLayer::kLayerTag, DeskLayer::kTagQuickStart}));
}

} // namespace logintest

namespace logintest {

void LoginSceneTest::loginWithPanel(const std::string& account, const std::string& password) {
    LoginLayer* l = runLoginScene();
    ASSERT_NE(l, nullptr);
    l->logininit();
    step();
    // Emptied first, so that the boxes hold just the typed text whatever the panel filled in.
    l->getLoginAccountBox()->setText("");
    l->getLoginPasswordBox()->setText("");
    typeInto(l->getLoginAccountBox(), account);
    typeInto(l->getLoginPasswordBox(), password);
    // Returns after the tap without waiting for the outcome; the caller has to step until the
    // reply has taken effect.
    tapNode(findByTags({LoginLayer::kLayerTag, LoginLayer::kTagBottom, LoginLayer::kBtnLogin}));
}

} // namespace logintest
