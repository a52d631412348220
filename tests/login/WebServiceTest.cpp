/*
 * Checks the small HTTP service that hands out notices and custom faces, asked over a real
 * loopback connection. Each test opens an account store in memory, starts a service on it at a
 * port the system picks, and compares the answers with what was stored. The notice tests go
 * through one helper that parses the JSON reply, while the face test looks at raw bodies and
 * status codes. A temporary directory holds the notice file and goes away with the test.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "server/login/AccountStore.h"
#include "server/web/WebService.h"

namespace {

class WebServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fishweb-XXXXXX";
        _dir = ::mkdtemp(tmpl);
        ASSERT_TRUE(store.open(":memory:"));
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }

    std::vector<std::string> fetchNotices(server::WebService& web) {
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
        EXPECT_TRUE(root["data"]["system"].isArray());
        return out;
    }

    server::AccountStore store;
    std::string _dir;
};

TEST_F(WebServiceTest, NoticesComeFromTheDatabaseInOrder) {
    server::WebService web(store);
    ASSERT_TRUE(web.start("127.0.0.1", 0));
    EXPECT_EQ(fetchNotices(web), std::vector<std::string>{});
    store.addNotice("第一条");
    store.addNotice("second \"quoted\"");
    EXPECT_EQ(fetchNotices(web), (std::vector<std::string>{"第一条", "second \"quoted\""}));
}

TEST_F(WebServiceTest, ANoticeFileWinsAndIsReadOnEveryRequest) {
    const std::string file = _dir + "/notices.txt";
    { std::ofstream(file) << "one\r\n\ntwo\n"; }
    store.addNotice("from db");
    server::WebService web(store, file);
    ASSERT_TRUE(web.start("127.0.0.1", 0));
    // The CR of the first line's end is cut off and the empty line is no notice; the stored one
    // does not appear beside the file's.
    EXPECT_EQ(fetchNotices(web), (std::vector<std::string>{"one", "two"}));
    { std::ofstream(file) << "three\n"; }
    EXPECT_EQ(fetchNotices(web), (std::vector<std::string>{"three"}));
    // A file that is gone is no error: the running service turns to the store's notices.
    std::filesystem::remove(file);
    EXPECT_EQ(fetchNotices(web), (std::vector<std::string>{"from db"}));
}

TEST_F(WebServiceTest, CustomFacesAreServedByUserAndCustomId) {
    server::AccountRecord a;
    a.account = "face";
    a.nickname = "face";
    ASSERT_EQ(store.create(a), server::AccountStore::Result::kOk);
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
    // The pixel values wrap every 256 bytes and include zero, so a body cut at a zero byte would
    // show.
    EXPECT_EQ(ok->body, std::string(pixels.begin(), pixels.end()));

    struct Case {
        std::string query;
        int status;
    };
    const std::string id = std::to_string(a.userId);
    // Well-formed numbers that match no stored face give 404; a missing, non-numeric or too large
    // parameter gives 400. The last query, with its %27 and %20 decoded, is a number followed by
    // other text, and must not be read as the number alone.
    for (const Case& c : {Case{"UserID=" + id + "&CustomID=2", 404}, Case{"UserID=1&CustomID=1", 404},
                          Case{"UserID=" + id, 400}, Case{"UserID=abc&CustomID=1", 400},
                          Case{"UserID=" + id + "&CustomID=70000", 400},
                          Case{"UserID=" + id + "%27%20OR%20true&CustomID=1", 400}}) {
        auto res = client.Get(("/CustomFace.aspx?" + c.query).c_str());
        ASSERT_TRUE(res) << c.query;
        EXPECT_EQ(res->status, c.status) << c.query;
    }
}

TEST_F(WebServiceTest, StartAndStopRightAwayDoNotHang) {
    // Five rounds give a race between the start of the service and stop() several chances to show.
    for (int i = 0; i < 5; ++i) {
        server::WebService web(store);
        ASSERT_TRUE(web.start("127.0.0.1", 0));
        web.stop();
    }
    server::WebService a(store), b(store);
    ASSERT_TRUE(a.start("127.0.0.1", 0));
    EXPECT_FALSE(b.start("127.0.0.1", a.port())) << "the port is taken";
}

} // namespace
