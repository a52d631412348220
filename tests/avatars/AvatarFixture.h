// The avatar tests' harness: the generated art on the search path, an empty face picture cache, the
// reference login and web services on loopback, and a stub web server whose replies a test sets per
// path (status, body) to play a broken operator server or a platform's picture host.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/accounts/AccountStore.h"
#include "server/login/LoginServer.h"
#include "server/web/WebService.h"
#include "support/EngineFixture.h"

namespace httplib {
class Server;
}
class HeaderRequest;

namespace avatartest {

class StubWeb {
public:
    StubWeb();
    ~StubWeb();
    bool start();
    void stop();
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }
    // GET `path` (query ignored) answers with this status and body; unknown paths give 404.
    void reply(const std::string& path, int status, const std::vector<uint8_t>& body);
    int hits(const std::string& path) const;

private:
    struct Reply {
        int status;
        std::string body;
    };
    std::unique_ptr<httplib::Server> _http;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::map<std::string, Reply> _replies;
    std::map<std::string, int> _hits;
};

// A reply that is not the picture asked for, and the warning it must give (text and system).
struct BadReply {
    const char* name;
    int status;
    std::vector<uint8_t> body;
    const char* log;
    const char* system = "avatar";
};

class AvatarTest : public test::EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Steps frames while real time passes until no download is pending; false after `timeout`.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // A user with a custom face of these 9216 bytes in the reference store; returns its custom ID.
    uint16_t storeCustomFace(uint32_t& userID, const std::vector<uint8_t>& pixels,
                             const std::string& account);
    // 48 x 48 pixels of blue, green, red, unused as the web service serves them; pixel i has blue i,
    // green 2i, red 3i (mod 256).
    static std::vector<uint8_t> customFacePixels();

    // Starts the login service and points the settings at it (the platform avatar upload goes there).
    void startLogin();

    // Serves each reply at `path` of the stub in turn to an avatar made by `make` for a new user
    // (from `firstUser` on): the placeholder (face 0) stays, nothing is cached, the log line comes.
    void expectPlaceholderFor(const std::vector<BadReply>& replies, const std::string& path,
                              uint32_t firstUser, const std::function<HeaderRequest*(uint32_t user)>& make);

    // Empties the session's face picture cache.
    static void clearFaceCache();
    static size_t cacheSize();
    // The avatar shows the face sheet at this face's rectangle.
    static bool showsSystemFace(const HeaderRequest* head, int face);
    // The RGBA pixel at (x, y), top row first, of the texture the avatar shows (whole texture).
    static uint32_t texel(const HeaderRequest* head, int x, int y);

    server::AccountStore store;
    std::unique_ptr<server::WebService> web;
    std::unique_ptr<server::LoginServer> login;
    StubWeb stub;

private:
    std::vector<std::string> _savedPaths;
};

} // namespace avatartest
