// The login scene over the generated art, with the real login and web services on loopback and a
// host bridge that records what the scene asks of it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/HostBridge.h"
#include "engine/ui/EditBox.h"
#include "login/LoginLayer.h"
#include "server/game/GameServer.h"
#include "server/accounts/AccountStore.h"
#include "server/login/LoginServer.h"
#include "server/web/WebService.h"
#include "support/EngineFixture.h"

namespace logintest {

// Records the calls; platform logins are answered only when the test says so.
class RecordingHost : public HostBridge {
public:
    std::vector<std::string> calls;
    void autoUpdate() override { calls.push_back("autoUpdate"); }
    void threeLogin(const std::string& platform) override { calls.push_back("threeLogin " + platform); }
    void sinaLogin() override { calls.push_back("sinaLogin"); }
    void setLoginType(int type) override { calls.push_back("setLoginType " + std::to_string(type)); }
    void doQuite() override { calls.push_back("doQuite"); }
    void doUserId(double userID, int64_t score) override {
        calls.push_back("doUserId " + std::to_string(static_cast<int64_t>(userID)) + " " +
                        std::to_string(score));
    }
    bool openPhoto() override { return false; }
    void shop(const std::string&, double) override {}
    void share(const std::string&) override {}
    void initPush() override { calls.push_back("initPush"); }
    bool called(const std::string& call) const;
};

class LoginSceneTest : public test::EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the login and web services (rooms as given) and points the settings at them. With
    // `gameServices`, each room also has its game service (settings from `gameSettings`, bots and all)
    // on a free port, which the room list announces.
    void startServers(int rooms = 3, bool gameServices = false);
    // Runs a fresh login scene.
    LoginLayer* runLoginScene();
    LoginLayer* layer() const;

    void closePopup();

    // On a fresh login scene: the account panel, these texts typed into its emptied boxes, the login
    // button.
    void loginWithPanel(const std::string& account, const std::string& password);
    // The room list scene's layer once the login has moved on, or null.
    bool onRoomScene() const;
    // From the room list (once it shows) into the first room's table list, then quick start.
    void quickStartInFirstRoom();

    RecordingHost* host = nullptr;
    server::AccountStore store;
    std::unique_ptr<server::LoginServer> login;
    std::unique_ptr<server::WebService> web;
    server::GameSettings gameSettings;
    // The services' clock: once the servers run, every frame moves it with the client's (the fixture's
    // stepped clock), and the game services tick on it instead of on a thread of their own.
    server::ManualGameClock clock;
    // For clients in other processes (the programs themselves), which this fixture cannot step: the
    // services keep to real time on a ticking thread of their own.
    bool servicesOnRealTime = false;
    std::unique_ptr<server::GameServer> games;
    std::string noticeFile;

private:
    std::vector<std::string> _savedPaths;
};

} // namespace logintest
