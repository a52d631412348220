/*
 * Runs the HTTP client against real httplib servers on the loopback address and checks what its
 * callbacks receive. The fixture's server answers on its own threads, while the test thread sends
 * requests and steps frames until a callback has filled a Seen. A gate shared by both sides holds
 * back the slow replies, so a test decides when a transfer may finish; teardown opens it before
 * stopping the server. The last test stands outside the fixture and builds its own TLS server,
 * whose class httplib declares only when the macro below is set before its header is included.
 */
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/network/HttpClient.h"
#include "support/EngineFixture.h"

namespace {

using eng::HttpClient;
using eng::HttpRequest;
using eng::HttpResponse;
using namespace std::chrono_literals;

// Waits that only a hung transfer takes.
constexpr std::chrono::seconds kHung{30};

// Every byte value, zeros included, so any text-style handling of the body shows.
std::string allBytes() {
    std::string s;
    // Four rounds of 256 values give 1024 bytes, which also puts the body above the 500-byte limit
    // set by the oversized reply test.
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 256; ++i)
            s.push_back(static_cast<char>(i));
    return s;
}

// What a callback saw.
struct Seen {
    bool called = false;
    bool succeed = false;
    // Starts at -1 because a failed transfer reports 0, so an untouched record cannot pass for a
    // failure.
    long code = -1;
    std::string body;
    std::string error;
    std::string tag;
    std::vector<std::string> headers;
    // True only if the callback ran on the test's thread and was also handed the current client
    // instance.
    bool onMainThread = false;
};

// Handlers run on server threads: they share the gate flag with the test under its mutex and the
// byte counter as an atomic.
class HttpClientTest : public test::EngineFixture {
protected:
    // All routes are registered before the listening thread starts, so the route table never
    // changes while requests are being matched.
    void SetUp() override {
        EngineFixture::SetUp();
        _mainThread = std::this_thread::get_id();
        _server.Get("/bytes", [this](const httplib::Request&, httplib::Response& res) {
            ++_bytesServed;
            res.set_content(allBytes(), "application/octet-stream");
        });
        _server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>not here</html>", "text/html");
        });
        _server.Get("/notice-html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><html><body>maintenance</body></html>", "text/html");
        });
        _server.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            // Held until the test lets go (at the latest when it ends), so that only a time-out of the
            // client's own ends the request meanwhile.
            std::unique_lock<std::mutex> lock(_gateMutex);
            // The predicate lets a request that arrives after the opening pass at once and ignores
            // spurious wake-ups. The bound is 2 * 30 = 60 seconds, longer than a test's own wait,
            // so a stuck test gives up before this handler does.
            _gate.wait_for(lock, 2 * kHung, [this] { return _gateOpen; });
            res.set_content("late:" + req.get_param_value("n"), "text/plain");
        });
        _server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // The type and length as the server received them travel back in headers, so they are
            // checked apart from the echoed body.
            res.set_header("X-Seen-Type", req.get_header_value("Content-Type"));
            res.set_header("X-Seen-Length", std::to_string(req.body.size()));
            res.set_content(req.body, "application/octet-stream");
        });
        // One exchange per connection, so stopping the server does not wait for idle keep-alives.
        _server.set_keep_alive_max_count(1);
        // Binding is separate from listening so that the free port the system picked is known
        // before the thread starts.
        _port = _server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(_port, 0);
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running())
            std::this_thread::sleep_for(1ms);
    }

    void TearDown() override {
        // Comes first: a handler still held at the gate would keep its transfer pending and its
        // server thread busy.
        openGate();
        // Nothing of this test may reach the next one.
        waitFor([] { return HttpClient::getInstance()->pendingCount() == 0; });
        // Transfers that outlast the wait go away with the client, which is a singleton the
        // following tests would otherwise share.
        if (HttpClient::getInstance()->pendingCount() != 0) HttpClient::destroyInstance();
        _server.stop();
        // The thread was never started if SetUp stopped at its port check, and joining it then
        // would throw.
        if (_thread.joinable()) _thread.join();
        EngineFixture::TearDown();
    }

    void openGate() {
        {
            // The flag changes under the mutex; otherwise a handler that has just found it false
            // but is not yet asleep could miss the notification.
            std::lock_guard<std::mutex> lock(_gateMutex);
            _gateOpen = true;
        }
        _gate.notify_all();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }

    // The callback keeps a reference to seen, so that object must outlive the transfer. It copies
    // every value out of the response, so the later checks don't touch the response itself.
    HttpRequest request(const std::string& path, Seen& seen,
                        HttpRequest::Type type = HttpRequest::Type::GET) {
        HttpRequest r;
        r.setUrl(url(path));
        r.setRequestType(type);
        r.setResponseCallback([this, &seen](HttpClient* client, HttpResponse* response) {
            seen.called = true;
            seen.onMainThread =
                std::this_thread::get_id() == _mainThread && client == HttpClient::getInstance();
            seen.succeed = response->isSucceed();
            seen.code = response->getResponseCode();
            seen.body = response->getResponseDataString();
            seen.error = response->getErrorBuffer();
            seen.tag = response->getHttpRequest().getTag();
            seen.headers = response->getResponseHeaders();
        });
        return r;
    }

    // Steps frames until pred holds; the transfers are real, and `limit` only ends a hung one.
    template <typename Pred> bool waitFor(Pred pred, std::chrono::milliseconds limit = kHung) {
        auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the deadline, so one that already holds needs no frame,
        // and one met in the last step still counts.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            step(0);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Compares the whole line, so case, spacing and a leftover line ending all matter.
    static bool hasHeader(const Seen& s, const std::string& line) {
        for (const auto& h : s.headers)
            if (h == line) return true;
        return false;
    }

    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::thread::id _mainThread;
    std::mutex _gateMutex;
    std::condition_variable _gate;
    bool _gateOpen = false;
    std::atomic<int> _bytesServed{0};
};

TEST_F(HttpClientTest, GetPassesBinaryBodyThroughOnTheMainThread) {
    Seen seen;
    HttpRequest r = request("/bytes", seen);
    r.setTag("avatar");
    HttpClient::getInstance()->send(r);
    EXPECT_FALSE(seen.called); // never synchronously
    ASSERT_TRUE(waitFor([&] { return seen.called; }));
    EXPECT_TRUE(seen.onMainThread);
    EXPECT_TRUE(seen.succeed);
    EXPECT_EQ(seen.code, 200);
    // Both sides are length-counted strings, so a body cut at its first zero byte would differ.
    EXPECT_EQ(seen.body, allBytes());
    EXPECT_EQ(seen.tag, "avatar");
    EXPECT_EQ(seen.error, "");
}

TEST_F(HttpClientTest, OfflineRequestsFailAtTheNextFrameWithoutATransfer) {
    // Restores the shared client when the scope ends, also when an ASSERT leaves the test early.
    struct Online {
        ~Online() { HttpClient::getInstance()->setOffline(false); }
    } online;
    HttpClient::getInstance()->setOffline(true);
    Seen seen;
    HttpClient::getInstance()->send(request("/bytes", seen));
    EXPECT_FALSE(seen.called);
    // A single step without waitFor: the failure has to arrive in exactly this frame.
    step(0);
    ASSERT_TRUE(seen.called);
    EXPECT_FALSE(seen.succeed);
    EXPECT_EQ(seen.error, "offline");
    EXPECT_EQ(_bytesServed.load(), 0);
}

TEST_F(HttpClientTest, PostSendsBodyAndHeadersByteForByte) {
    // The large body is 300000 zeros plus "end", 300003 bytes in all; the marker at its tail shows
    // that the last part arrived too.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {{"empty, as the notice board sends it", ""},
                 {"binary with zeros", allBytes()},
                 {"large", std::string(300000, '\0') + "end"}};
    for (const Case& c : cases) {
        // A fresh record for each case, as a leftover called flag would end the wait at once.
        Seen seen;
        HttpRequest r = request("/echo", seen, HttpRequest::Type::POST);
        r.setRequestData(c.body.data(), c.body.size());
        r.addHeader("Content-Type: application/x-test");
        HttpClient::getInstance()->send(r);
        ASSERT_TRUE(waitFor([&] { return seen.called; })) << c.name;
        EXPECT_TRUE(seen.succeed) << c.name << ": " << seen.error;
        EXPECT_EQ(seen.code, 200) << c.name;
        EXPECT_EQ(seen.body, c.body) << c.name;
        EXPECT_TRUE(hasHeader(seen, "X-Seen-Type: application/x-test")) << c.name;
        EXPECT_TRUE(hasHeader(seen, "X-Seen-Length: " + std::to_string(c.body.size()))) << c.name;
    }
}

TEST_F(HttpClientTest, FailuresCarryStatusBodyAndErrorText) {
    // A port that was just free: connection refused.
    int closedPort = 0;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which makes bind pick a free one; getsockname then tells which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        closedPort = ntohs(a.sin_port);
        ::close(fd); // bound, never listened: connecting is refused
    }
    // A 404 fails but still delivers its status and body, while code 0 stands for attempts that
    // never got an HTTP status.
    struct Case {
        const char* name;
        std::string url;
        bool succeed;
        long code;
        std::string body;
    } cases[] = {
        {"404 page", url("/missing"), false, 404, "<html>not here</html>"},
        {"HTML where JSON was expected is just a body", url("/notice-html"), true, 200,
         "<!DOCTYPE html><html><body>maintenance</body></html>"},
        {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", false, 0, ""},
        {"not an HTTP address", "file:///etc/passwd", false, 0, ""},
        {"empty address", "", false, 0, ""},
    };
    for (const Case& c : cases) {
        Seen seen;
        HttpRequest r = request("/", seen);
        // Replaces the address that request() filled in and keeps its callback.
        r.setUrl(c.url);
        HttpClient::getInstance()->send(r);
        ASSERT_TRUE(waitFor([&] { return seen.called; })) << c.name;
        EXPECT_EQ(seen.succeed, c.succeed) << c.name;
        EXPECT_EQ(seen.code, c.code) << c.name;
        EXPECT_EQ(seen.body, c.body) << c.name;
        // The error text must be empty exactly when the request succeeds; the warning in the log
        // follows the same rule.
        EXPECT_EQ(seen.error.empty(), c.succeed) << c.name << ": " << seen.error;
        EXPECT_EQ(logged(eng::Warn, "HttpClient", "failed"), !c.succeed) << c.name;
        // Otherwise the warning of one failed case would be found again in the next.
        clearLog();
    }
}

// The server never answers while the test runs: only the client's own time-out can end the request.
TEST_F(HttpClientTest, TotalTimeoutEndsAHungReply) {
    Seen seen;
    HttpRequest r = request("/slow?n=1", seen);
    r.setTotalTimeout(150ms);
    HttpClient::getInstance()->send(r);
    ASSERT_TRUE(waitFor([&] { return seen.called; }));
    EXPECT_FALSE(seen.succeed);
    // The connection was made, but no status line ever came back, so the code stays 0.
    EXPECT_EQ(seen.code, 0);
    EXPECT_NE(seen.error.find("timed out"), std::string::npos) << seen.error;
    EXPECT_TRUE(logged(eng::Warn, "HttpClient", "failed"));
}

TEST_F(HttpClientTest, CallbacksRunInCompletionOrder) {
    std::vector<std::string> order;
    auto send = [&](const std::string& path, const std::string& tag) {
        HttpRequest r;
        r.setUrl(url(path));
        r.setTag(tag);
        r.setResponseCallback([&order](HttpClient*, HttpResponse* resp) {
            order.push_back(resp->getHttpRequest().getTag() + ":" + resp->getResponseDataString());
        });
        HttpClient::getInstance()->send(r);
    };
    // The held request goes first, so delivery in sending order could never put the other one in
    // front.
    send("/slow?n=1", "slow");
    send("/notice-html", "fast");
    ASSERT_TRUE(waitFor([&] { return order.size() == 1; }));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(order[0].rfind("fast:", 0), 0u);
    openGate();
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    // Tag "slow", a colon, then the handler's "late:" followed by the value of n.
    EXPECT_EQ(order[1], "slow:late:1");
}

// A Ref that reports its own destruction.
struct Watched : eng::Ref {
    // The flag is written from the destructor, so it must outlive the object.
    explicit Watched(bool* destroyed) : flag(destroyed) {}
    ~Watched() override { *flag = true; }
    int hits = 0;
    bool* flag;
};

TEST_F(HttpClientTest, RefOwnerIsKeptAliveUntilItsCallbackRan) {
    bool destroyed = false;
    auto* owner = new Watched(&destroyed);
    Seen seen;
    HttpRequest r = request("/slow?n=2", seen);
    r.setOwner(owner);
    r.setResponseCallback([owner, &destroyed](HttpClient*, HttpResponse*) {
        EXPECT_FALSE(destroyed);
        ++owner->hits; // would be a use after free without the retained owner
    });
    HttpClient::getInstance()->send(r);
    // Drops the test's copy of the request, so the owner's life now depends on what the client
    // itself holds.
    r = HttpRequest(); // the caller keeps no copy either
    owner->release();  // the screen lets go while the reply is on its way
    EXPECT_FALSE(destroyed);
    openGate();
    // The destruction is the signal waited for: it shows that the client gave its reference back
    // once the callback was done.
    ASSERT_TRUE(waitFor([&] { return destroyed; }));
    EXPECT_EQ(HttpClient::getInstance()->pendingCount(), 0u);
}

TEST_F(HttpClientTest, ExpiredTokenDropsTheReply) {
    // The message about a dropped reply is looked up at debug level, so capturing has to start
    // there.
    captureLog(eng::Debug);
    struct Screen {
        // The screen holds the token's only lasting strong reference here, so deleting the screen
        // is meant to expire it.
        std::shared_ptr<int> token = std::make_shared<int>(0);
        int hits = 0;
    };
    auto* gone = new Screen;
    Screen kept;
    auto send = [&](Screen* s) {
        HttpRequest r;
        r.setUrl(url("/slow?n=3"));
        r.setAliveToken(s->token);
        r.setResponseCallback([s](HttpClient*, HttpResponse*) { ++s->hits; });
        HttpClient::getInstance()->send(r);
    };
    send(gone);
    send(&kept);
    delete gone; // freed memory: a callback into it would be caught by the address sanitizer
    openGate();
    // Waits for the pending count because a dropped reply runs no callback that could be waited
    // for.
    ASSERT_TRUE(waitFor([&] { return HttpClient::getInstance()->pendingCount() == 0; }));
    // The request with a living token still gets its reply, so the drop concerns just the deleted
    // screen.
    EXPECT_EQ(kept.hits, 1);
    EXPECT_TRUE(logged(eng::Debug, "HttpClient", "dropped"));
}

TEST_F(HttpClientTest, OversizedReplyFailsWithoutKeepingIt) {
    HttpClient::getInstance()->setMaxResponseSize(500);
    Seen seen;
    HttpClient::getInstance()->send(request("/bytes", seen));
    // The result is kept rather than asserted here, so that the limit on the shared client is
    // raised again before a failure can leave the test.
    bool done = waitFor([&] { return seen.called; });
    // 16 shifted left by 20 is 16777216 bytes, or 16 MiB.
    HttpClient::getInstance()->setMaxResponseSize(16u << 20);
    ASSERT_TRUE(done);
    EXPECT_FALSE(seen.succeed);
    EXPECT_NE(seen.error.find("larger"), std::string::npos) << seen.error;
}

TEST_F(HttpClientTest, ShutdownWithTransfersInFlightDropsThemCleanly) {
    bool destroyed = false;
    auto* owner = new Watched(&destroyed);
    Seen seen;
    HttpRequest r = request("/slow?n=4", seen);
    r.setOwner(owner);
    HttpClient::getInstance()->send(r);
    r = HttpRequest();
    owner->release();
    // The gate is still closed, so the transfer is certainly in flight at this point.
    HttpClient::destroyInstance(); // must not wait for the hung reply
    EXPECT_TRUE(destroyed);
    // A frame after the shutdown would run any callback that had been left queued.
    step(0);
    EXPECT_FALSE(seen.called);
    // A new client works.
    HttpClient::getInstance()->send(request("/notice-html", seen));
    ASSERT_TRUE(waitFor([&] { return seen.called; }));
    EXPECT_TRUE(seen.succeed);
}

// A certificate nobody vouches for must be refused: verification is never off.
TEST(HttpClientTls, SelfSignedCertificateIsRefused) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for 3600 seconds, so the dates give no reason for a refusal.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // This pointer belongs to the certificate: adding an entry edits the certificate directly, and
    // the name is not freed separately.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // The issuer equals the subject and the signature uses the certificate's own key, which makes
    // it self-signed. Its common name matches the address requested.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());

    httplib::SSLServer server(cert, key);
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "text/plain");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(1ms);

    // This test has no fixture, so it resets the director and steps the frames itself.
    eng::Director::getInstance()->reset();
    Seen seen;
    HttpRequest r;
    r.setUrl("https://127.0.0.1:" + std::to_string(port) + "/");
    r.setResponseCallback([&](HttpClient*, HttpResponse* resp) {
        seen.called = true;
        seen.succeed = resp->isSucceed();
        seen.body = resp->getResponseDataString();
        seen.error = resp->getErrorBuffer();
    });
    HttpClient::getInstance()->send(r);
    auto end = std::chrono::steady_clock::now() + kHung;
    while (!seen.called && std::chrono::steady_clock::now() < end) {
        eng::Director::getInstance()->mainLoop(0);
        std::this_thread::sleep_for(1ms);
    }
    // The server is stopped and its thread joined before any ASSERT below can return, since
    // destroying a thread that is still joinable ends the program.
    server.stop();
    t.join();
    X509_free(cert);
    EVP_PKEY_free(key);
    ASSERT_TRUE(seen.called);
    EXPECT_FALSE(seen.succeed);
    // The page's text must not reach the caller, not even alongside an error.
    EXPECT_EQ(seen.body, "");
    EXPECT_NE(seen.error.find("certificate"), std::string::npos) << seen.error;
}

} // namespace
