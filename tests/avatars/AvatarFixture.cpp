/*
 * Runs the avatar tests against real HTTP traffic on loopback. SetUp points the client's settings
 * at a web service over an in-memory account store, while a second, scripted server answers with
 * whatever a test has stored for a path. Avatars then download through the shared HTTP client,
 * settle() steps frames until nothing is pending, and the helpers inspect the texture shown, the
 * face cache and the log. Settings, caches and search paths are process-wide singletons, so
 * TearDown has to put them back for the next test.
 */
#include "AvatarFixture.h"

#include <fish_art/ArtDir.h>
#include <httplib.h>

#include <sys/socket.h>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "app/Settings.h"
#include "common/HeaderRequest.h"
#include "engine/network/HttpClient.h"
#include "server/web/HttpListener.h"

namespace avatartest {

// ---------------------------------------------------------------- stub web server

StubWeb::StubWeb() = default;

// Destroying a thread that is still joinable ends the process, so the server is stopped here too;
// a second stop() does nothing.
StubWeb::~StubWeb() {
    stop();
}

bool StubWeb::start() {
    _http = std::make_unique<httplib::Server>();
    // A short keep-alive keeps an idle client connection from holding up stop() for long.
    _http->set_keep_alive_timeout(1);
    _http->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Runs on the server's own threads, so the lock guards both maps against the test thread. The
    // hit is counted before the lookup, so requests answered with 404 count as well.
    _http->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_hits[req.path];
        auto it = _replies.find(req.path);
        if (it == _replies.end()) {
            res.status = 404;
            res.set_content("<!DOCTYPE html><html><body>not found</body></html>", "text/html");
            return;
        }
        res.status = it->second.status;
        res.set_content(it->second.body, "application/octet-stream");
    });
    // The system picks a free port, and it is known before the listening thread starts, so
    // baseUrl() is valid once start() returns true.
    _port = _http->bind_to_any_port("127.0.0.1");
    if (_port <= 0) return false;
    return server::listenInBackground(*_http, _thread);
}

// The order matters: stopping makes the listening call return, only then can the thread be joined,
// and the server object must outlive that thread.
void StubWeb::stop() {
    if (_http) _http->stop();
    if (_thread.joinable()) _thread.join();
    _http.reset();
}

// Replaces any earlier reply for the path, even while the server runs; the hit count carries on.
void StubWeb::reply(const std::string& path, int status, const std::vector<uint8_t>& body) {
    std::lock_guard<std::mutex> lock(_mutex);
    _replies[path] = Reply{status, std::string(body.begin(), body.end())};
}

int StubWeb::hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _hits.find(path);
    return it == _hits.end() ? 0 : it->second;
}

// ---------------------------------------------------------------- fixture

void AvatarTest::SetUp() {
    EngineFixture::SetUp();
    _savedPaths = eng::FileUtils::getInstance()->getSearchPaths();
    eng::FileUtils::getInstance()->setSearchPaths({fish::buildArtDirectory()});
    Settings::getInstance()->resetToDefaults();
    clearFaceCache();
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_dwUserID = 0;
    s->m_wCustomID = 0;
    ASSERT_TRUE(store.open(":memory:"));
    // Hashing is made as cheap as it can be so that creating accounts does not slow the tests.
    store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
    web = std::make_unique<server::WebService>(store);
    // Port 0 asks for any free port; the real one is read back for webBaseUrl below.
    ASSERT_TRUE(web->start("127.0.0.1", 0));
    ASSERT_TRUE(stub.start());
    Settings::getInstance()->webBaseUrl = "http://127.0.0.1:" + std::to_string(web->port());
    // Nothing listens here unless a test starts the login service.
    Settings::getInstance()->loginHost = "127.0.0.1";
    Settings::getInstance()->loginPort = 1;
}

// Also runs after a SetUp that stopped halfway, hence the null checks. The HTTP client goes first,
// while the servers it may be talking to are still up.
void AvatarTest::TearDown() {
    eng::HttpClient::destroyInstance();
    NetworkMgr::getInstance()->Disconnect(Socket_Once);
    step();
    HallDataMgr::getInstance()->AddpopLayer("", "", 5);
    clearFaceCache();
    stub.stop();
    if (web) web->stop();
    if (login) login->stop();
    Settings::getInstance()->resetToDefaults();
    eng::TextureCache::getInstance()->removeAllTextures();
    eng::FileUtils::getInstance()->setSearchPaths(_savedPaths);
    EngineFixture::TearDown();
}

void AvatarTest::startLogin() {
    server::LoginServiceConfig config;
    // Client and service must share this value, so the service takes it from the client's
    // settings.
    config.methodLoginPassword = Settings::getInstance()->methodLoginPassword;
    login = std::make_unique<server::LoginServer>(store, config);
    ASSERT_TRUE(login->start(0));
    Settings::getInstance()->loginPort = login->port();
}

bool AvatarTest::settle(std::chrono::milliseconds timeout) {
    return stepUntil([] { return eng::HttpClient::getInstance()->pendingCount() == 0; }, timeout);
}

void AvatarTest::expectPlaceholderFor(const std::vector<BadReply>& replies, const std::string& path,
                                      uint32_t firstUser,
                                      const std::function<HeaderRequest*(uint32_t user)>& make) {
    // Each reply gets a user of its own, so that nothing remembered for an earlier one can decide
    // the result.
    uint32_t user = firstUser;
    for (const BadReply& r : replies) {
        SCOPED_TRACE(r.name);
        stub.reply(path, r.status, r.body);
        // The log is emptied before each avatar is made, so the warning found below belongs to
        // this reply.
        clearLog();
        eng::RefPtr<HeaderRequest> head(make(user));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(showsSystemFace(head.get(), 0));
        EXPECT_EQ(HallDataMgr::getInstance()->getHeadTexture(user), nullptr);
        EXPECT_TRUE(logged(eng::Warn, r.system, r.log)) << r.log;
        ++user;
    }
    EXPECT_EQ(cacheSize(), 0u);
}

// Passes the new account's ID back through userID and returns the face's custom ID, or 0, with the
// test marked as failed, when saving did not work.
uint16_t AvatarTest::storeCustomFace(uint32_t& userID, const std::vector<uint8_t>& pixels,
                                     const std::string& account) {
    server::AccountRecord a;
    a.account = account;
    a.nickname = account;
    a.passwordMd5 = "E1DB6F0379E148A24BE84916D1457BD0";
    EXPECT_EQ(store.create(a), server::AccountStore::Result::kOk);
    userID = a.userId;
    auto id = store.saveCustomFace(a.userId, pixels);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
}

std::vector<uint8_t> AvatarTest::customFacePixels() {
    std::vector<uint8_t> px(HeaderRequest::kCustomFaceBytes);
    for (size_t i = 0; i < px.size() / 4; ++i) {
        // The casts wrap at 256, so neighbouring pixels differ and swapped channels show: pixel
        // 100 is blue 100, green 200, red 44.
        px[i * 4] = static_cast<uint8_t>(i);
        px[i * 4 + 1] = static_cast<uint8_t>(2 * i);
        px[i * 4 + 2] = static_cast<uint8_t>(3 * i);
        px[i * 4 + 3] = 7; // ignored
    }
    return px;
}

void AvatarTest::clearFaceCache() {
    HallDataMgr::getInstance()->clearHeadTextures();
}

size_t AvatarTest::cacheSize() {
    return HallDataMgr::getInstance()->m_Headlist.size();
}

bool AvatarTest::showsSystemFace(const HeaderRequest* head, int face) {
    eng::Texture2D* sheet = eng::TextureCache::getInstance()->addImage(HeaderRequest::kFaceSheet);
    const eng::Rect want = HeaderRequest::faceRect(face);
    const eng::Rect& got = head->getTextureRect();
    // Textures are compared by pointer, which relies on the cache handing out the same object for
    // the same sheet.
    return head->getTexture() == sheet && got.origin.x == want.origin.x && got.origin.y == want.origin.y &&
           got.size.width == want.size.width && got.size.height == want.size.height;
}

// Packs the pixel as 0xRRGGBBAA: red 0x11, green 0x22, blue 0x33 and alpha 0xFF give 0x112233FF. A
// missing texture or a point outside it gives 0, the same value as transparent black.
uint32_t AvatarTest::texel(const HeaderRequest* head, int x, int y) {
    const eng::Texture2D* t = head->getTexture();
    if (!t || x < 0 || y < 0 || x >= t->getPixelsWide() || y >= t->getPixelsHigh()) return 0;
    const uint8_t* p = t->getPixels().data() + (static_cast<size_t>(y) * t->getPixelsWide() + x) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace avatartest
