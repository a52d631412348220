/*
 * Runs the web service on a free local port and checks what it answers over HTTP: notices as JSON,
 * custom faces as raw bytes, and the files of a page folder. Each test fills an in-memory account
 * store or a temporary folder, starts a service on it and sends requests, through an HTTP client
 * where the request is ordinary and through a bare socket where the exact bytes or the timing
 * matter. The service reads the store and the files at request time, so tests change them while it
 * runs. Settings such as the page folder, the clock and the time-out are made before start().
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/accounts/AccountStore.h"
#include "server/web/WebService.h"
#include "support/LogCapture.h"

namespace {

// A test makes its service as a local variable, so the service is gone before TearDown deletes the
// folder and before the store it was given is destroyed.
class WebServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal. The name is copied into _dir before the array goes away.
        char tmpl[] = "/tmp/fishweb-XXXXXX";
        _dir = ::mkdtemp(tmpl);
        ASSERT_TRUE(store.open(":memory:"));
    }
    // Runs after a failed ASSERT in the test body too, so no folder is left behind. A symbolic
    // link in it is removed without following it.
    void TearDown() override { std::filesystem::remove_all(_dir); }

    // Returns the messages in the order of the JSON array. A failed request also returns an empty
    // list, which looks like "no notices", so the EXPECTs in here are what makes such a test fail.
    std::vector<std::string> fetchNotices(server::WebService& web) {
        // The services are started on port 0, where the system picks a free port, so the real one
        // has to be asked for.
        httplib::Client client("127.0.0.1", web.port());
        auto res = client.Post("/Mobile/GetMobileNotice/");
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 200);
        Json::Value root;
        Json::CharReaderBuilder b;
        std::string errs;
        std::istringstream in(res->body);
        EXPECT_TRUE(Json::parseFromStream(b, in, &root, &errs)) << errs;
        std::vector<std::string> out;
        for (const auto& item : root["data"]["system"])
            out.push_back(item["MessageString"].asString());
        // Looping over a missing entry simply yields nothing. This check makes sure that an empty
        // list is sent as an empty array and not left out.
        EXPECT_TRUE(root["data"]["system"].isArray());
        return out;
    }

    // A raw connection to the service, for requests no well-behaved client sends.
    static int rawConnect(int port) {
        // The caller owns the returned descriptor and has to close it. On failure the result is -1
        // and nothing stays open.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd != -1 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        if (fd != -1) ::close(fd);
        return -1;
    }
    static bool sendText(int fd, const std::string& text) {
        // With MSG_NOSIGNAL a send to a connection the server has closed returns an error instead
        // of killing the test with SIGPIPE. The trickling test counts on that error to see which
        // connections are gone.
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // The status line the server answers with (empty when it closes first, or nothing comes for long).
    static std::string statusLine(int fd) {
        std::string out;
        char buf[4096];
        // Reads until the first line is complete, as it may arrive in pieces. The 30 seconds apply
        // to each wait, not to the whole answer.
        for (pollfd p{fd, POLLIN, 0}; out.find("\r\n") == std::string::npos && ::poll(&p, 1, 30000) > 0;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return {};
            out.append(buf, static_cast<size_t>(n));
        }
        return out.substr(0, out.find("\r\n"));
    }

    server::AccountStore store;
    std::string _dir;
};

TEST_F(WebServiceTest, NoticesComeFromTheDatabaseInOrder) {
    server::WebService web(store);
    ASSERT_TRUE(web.start("127.0.0.1", 0));
    // Asked before any notice exists. The two added below then appear without a restart, so the
    // list is not fixed at start().
    EXPECT_EQ(fetchNotices(web), std::vector<std::string>{});
    store.addNotice("第一条");
    // The quotes have to be escaped in the JSON and come back unchanged, as does the text outside
    // ASCII above.
    store.addNotice("second \"quoted\"");
    EXPECT_EQ(fetchNotices(web), (std::vector<std::string>{"第一条", "second \"quoted\""}));
}

TEST_F(WebServiceTest, ANoticeFileWinsAndIsReadOnEveryRequest) {
    const std::string file = _dir + "/notices.txt";
    { std::ofstream(file) << "one\r\n\ntwo\n"; }
    // Added before the file is first asked for, so the answers below show that the file replaces
    // the stored notices and is not merged with them.
    store.addNotice("from db");
    server::WebService web(store, file);
    ASSERT_TRUE(web.start("127.0.0.1", 0));
    // From "one\r\n\ntwo\n": the carriage return is stripped and the blank line is no notice.
    EXPECT_EQ(fetchNotices(web), (std::vector<std::string>{"one", "two"}));
    { std::ofstream(file) << "three\n"; }
    EXPECT_EQ(fetchNotices(web), (std::vector<std::string>{"three"}));
    // Without the file the service falls back to the database, still without a restart.
    std::filesystem::remove(file);
    EXPECT_EQ(fetchNotices(web), (std::vector<std::string>{"from db"}));
}

TEST_F(WebServiceTest, CustomFacesAreServedByUserAndCustomId) {
    server::AccountRecord a;
    a.account = "face";
    a.nickname = "face";
    // create() also fills in a.userId, which the rest of the test uses.
    ASSERT_EQ(store.create(a), server::AccountStore::Result::kOk);
    // The bytes run from 0 to 255 and start over, 36 times in 9216. Zeros, line breaks and bytes
    // above 127 are all among them, so a body handled as text somewhere would not compare equal.
    std::vector<uint8_t> pixels(9216);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(store.saveCustomFace(a.userId, pixels), 1);

    server::WebService web(store);
    ASSERT_TRUE(web.start("127.0.0.1", 0));
    httplib::Client client("127.0.0.1", web.port());
    auto ok = client.Get(("/CustomFace.aspx?UserID=" + std::to_string(a.userId) + "&CustomID=1").c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, std::string(pixels.begin(), pixels.end()));

    struct Case {
        std::string query;
        int status;
    };
    const std::string id = std::to_string(a.userId);
    // Well-formed numbers that match no picture give 404; a missing, non-numeric or too large
    // value gives 400. The last query decodes to the ID followed by ' OR true, which must be
    // refused as a whole and not read as the number it begins with.
    for (const Case& c : {Case{"UserID=" + id + "&CustomID=2", 404}, Case{"UserID=1&CustomID=1", 404},
                          Case{"UserID=" + id, 400}, Case{"UserID=abc&CustomID=1", 400},
                          Case{"UserID=" + id + "&CustomID=70000", 400},
                          Case{"UserID=" + id + "%27%20OR%20true&CustomID=1", 400}}) {
        auto res = client.Get(("/CustomFace.aspx?" + c.query).c_str());
        ASSERT_TRUE(res) << c.query;
        EXPECT_EQ(res->status, c.status) << c.query;
    }
}

TEST_F(WebServiceTest, AnUploadedFaceReplacesTheEarlierOnes) {
    server::AccountRecord a;
    a.account = "faces";
    a.nickname = "faces";
    ASSERT_EQ(store.create(a), server::AccountStore::Result::kOk);
    // i is both the fill byte and the expected custom ID. The IDs go on counting 1, 2, 3 though
    // earlier pictures are dropped, so an old ID finds nothing instead of a different picture.
    for (uint8_t i = 1; i <= 3; ++i)
        ASSERT_EQ(store.saveCustomFace(a.userId, std::vector<uint8_t>(9216, i)), i);
    EXPECT_FALSE(store.loadCustomFace(a.userId, 1));
    EXPECT_FALSE(store.loadCustomFace(a.userId, 2));
    ASSERT_TRUE(store.loadCustomFace(a.userId, 3));
    EXPECT_EQ(store.loadCustomFace(a.userId, 3)->front(), 3);
}

// A body larger than any request of the service is refused from its length: it is not kept.
TEST_F(WebServiceTest, ARequestBodyBeyondTheLimitIsRefused) {
    server::WebService web(store);
    ASSERT_TRUE(web.start("127.0.0.1", 0));
    const int fd = rawConnect(web.port());
    ASSERT_NE(fd, -1);
    // One byte over, the smallest body that has to be refused.
    const size_t size = server::WebService::kMaxPayload + 1;
    ASSERT_TRUE(sendText(fd, "POST /Mobile/GetMobileNotice/ HTTP/1.1\r\nHost: fishing\r\nContent-Length: " +
                                 std::to_string(size) + "\r\n\r\n" + std::string(size, 'x')));
    const std::string status = statusLine(fd);
    ::close(fd);
    // rfind with position 0 matches only at the start of the text, so this is a "begins with"
    // test.
    EXPECT_EQ(status.rfind("HTTP/1.1 413", 0), 0u) << status;
}

// Clients that trickle their headers a byte at a time take every thread of the server; each is cut off
// at the request time-out (on the test's clock), and a player's request is answered.
TEST_F(WebServiceTest, ConnectionsThatTrickleTheirRequestsAreCutOffAndOthersAreServed) {
    test::LogCapture log(/*quiet=*/true); // before the service: it outlives it
    server::WebService web(store);
    // Atomic because the service's watchdog may read it from another thread while the test moves
    // it on. It is declared after the service, but set through a reference, so it must stay in
    // place while the service runs.
    std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::time_point{} +
                                                           std::chrono::hours(1)};
    web.setClock([&now] { return now.load(); });
    web.setRequestTimeout(std::chrono::seconds(1));
    ASSERT_TRUE(web.start("127.0.0.1", 0));
    store.addNotice("still here");
    // hardware_concurrency may return 0, so the count is at least 4 * 8 = 32; with 16 cores it is
    // 64.
    const unsigned kTricklers = 4 * std::max(8u, std::thread::hardware_concurrency());
    std::vector<int> fds;
    for (unsigned i = 0; i < kTricklers; ++i) {
        fds.push_back(rawConnect(web.port()));
        ASSERT_NE(fds.back(), -1);
        // The header line is left open and no blank line follows, so the server goes on waiting
        // for the rest of the request.
        ASSERT_TRUE(sendText(fds.back(), "POST /Mobile/GetMobileNotice/ HTTP/1.1\r\nX-Slow: "));
    }
    auto cutOff = [&] { return log.count(eng::Warn, "web", "cut off"); };
    // Looks at once instead of waiting for the watchdog's own turn. The test's clock has not moved
    // yet, so nobody can be overdue.
    ASSERT_TRUE(web.lookNow());
    EXPECT_EQ(cutOff(), 0) << "before the time-out";
    // A byte each and a second more on the watchdog's clock, until every one of them is cut off: each
    // at the second look that finds it (the server takes some of them in only as others go). The
    // bound only ends a hang.
    bool allCutOff = false;
    // Measured on the real clock, since the test's own one moves a second per round however fast
    // the rounds go.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!allCutOff && std::chrono::steady_clock::now() < giveUp) {
        now.store(now.load() + std::chrono::seconds(1));
        ASSERT_TRUE(web.lookNow());
        // Counted afresh in each round. The first send after the server closes can still succeed,
        // and only a later one fails, so a connection may be counted a round late.
        unsigned closed = 0;
        for (int fd : fds)
            closed += !sendText(fd, "a");
        allCutOff = closed == kTricklers;
        // Gives the server's threads real time to take in the next waiting connections.
        if (!allCutOff) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int fd : fds)
        ::close(fd);
    EXPECT_TRUE(allCutOff);
    EXPECT_GT(cutOff(), 0);
    // The clock stands still now, so this ordinary request cannot run into the time-out.
    EXPECT_EQ(fetchNotices(web), std::vector<std::string>{"still here"});
}

TEST_F(WebServiceTest, StartAndStopRightAwayDoNotHang) {
    for (int i = 0; i < 5; ++i) {
        // Stopping straight after starting can meet the server's thread before it is fully up;
        // five rounds give that more chances to show.
        server::WebService web(store);
        ASSERT_TRUE(web.start("127.0.0.1", 0));
        web.stop();
    }
    // At the end of the scope a is still running and b has never started, so the destructor is
    // tried in both states.
    server::WebService a(store), b(store);
    ASSERT_TRUE(a.start("127.0.0.1", 0));
    EXPECT_FALSE(b.start("127.0.0.1", a.port())) << "the port is taken";
}

TEST_F(WebServiceTest, ThePageFolderIsServedWithItsContentTypesAndNothingOutsideIt) {
    namespace fs = std::filesystem;
    const std::string page = _dir + "/page";
    fs::create_directories(page + "/sub");
    auto write = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
    write(page + "/index.html", "<canvas>");
    write(page + "/client.js", "run()");
    write(page + "/client.wasm", "\0asm");
    write(page + "/client.data", "art");
    write(page + "/sub/fish.PNG", "png");
    write(page + "/.hidden", "hidden");
    // Lies next to the page folder, so a single step up from it would reach this file.
    write(_dir + "/secret.txt", "secret");
    // A link inside the folder that leads out of it: its path has no dots to give it away, so the
    // target has to be checked.
    fs::create_symlink(_dir + "/secret.txt", page + "/out");
    server::WebService web(store);
    web.setPageFolder(page);
    ASSERT_TRUE(web.start("127.0.0.1", 0));

    struct Case {
        const char* path; // as it goes on the wire
        int status;
        const char* type; // of a file served
        const char* body;
    };
    // The first six are served: a query is ignored, "./" and "//" are resolved, and .PNG counts as
    // .png. The hidden file exists and still gives 404. In the paths refused with 400, %2e is a
    // dot, %2f a slash, %5c a backslash and %00 a zero byte, so the check has to work on the
    // decoded path.
    const Case cases[] = {
        {"/play/", 200, "text/html; charset=utf-8", "<canvas>"},
        {"/play/index.html?v=2", 200, "text/html; charset=utf-8", "<canvas>"},
        {"/play/client.js", 200, "text/javascript; charset=utf-8", "run()"},
        {"/play/client.wasm", 200, "application/wasm", nullptr},
        {"/play/client.data", 200, "application/octet-stream", "art"},
        {"/play/./sub//fish.PNG", 200, "image/png", "png"},
        {"/play", 301, nullptr, nullptr},
        {"/play/missing.js", 404, nullptr, nullptr},
        {"/play/sub/", 404, nullptr, nullptr},
        {"/play/.hidden", 404, nullptr, nullptr},
        {"/play/../secret.txt", 400, nullptr, nullptr},
        {"/play/%2e%2e/secret.txt", 400, nullptr, nullptr},
        {"/play/sub/..%2f..%2fsecret.txt", 400, nullptr, nullptr},
        {"/play/sub%5c..%5c..%5csecret.txt", 400, nullptr, nullptr},
        {"/play/out", 400, nullptr, nullptr},
        {"/play/index.html%00.js", 400, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int fd = rawConnect(web.port());
        ASSERT_NE(fd, -1);
        // Written to a bare socket so that no client library tidies up the path first.
        // "Connection: close" makes the server end the connection after its answer, which is how
        // the loop below knows it has everything.
        ASSERT_TRUE(
            sendText(fd, std::string("GET ") + c.path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        std::string answer;
        char buf[4096];
        for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 30000) > 0;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            answer.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << answer.substr(0, 40);
        // Holds for the error answers too: they may give away neither the content of the file
        // outside nor its name.
        EXPECT_EQ(answer.find("secret"), std::string::npos);
        if (c.status == 301) {
            EXPECT_NE(answer.find("\r\nLocation: /play/\r\n"), std::string::npos);
        }
        if (c.type) {
            EXPECT_NE(answer.find(std::string("\r\nContent-Type: ") + c.type + "\r\n"), std::string::npos);
        }
        if (c.body) {
            // Skips the four bytes of the blank line. Comparing all that follows also catches
            // anything sent after the file.
            EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), c.body);
        }
    }
}

} // namespace
