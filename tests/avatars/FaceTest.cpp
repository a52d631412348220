// System faces, custom faces from the web service and the face picture cache.
#include <gtest/gtest.h>

#include "AvatarFixture.h"
#include "Pictures.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "app/Settings.h"
#include "common/HeaderRequest.h"
#include "engine/network/HttpClient.h"

namespace avatartest {
namespace {

TEST(FaceSheet, FaceNumbersMapToSheetRectangles) {
    struct Case {
        int face;
        float x, y;
    } cases[] = {{0, 0, 0},     {1, 48, 0},    {19, 912, 0}, {20, 0, 96},
                 {25, 240, 96}, {39, 912, 96}, {41, 48, 192}};
    for (const Case& c : cases) {
        const eng::Rect r = HeaderRequest::faceRect(c.face);
        EXPECT_EQ(r.origin.x, c.x) << "face " << c.face;
        EXPECT_EQ(r.origin.y, c.y) << "face " << c.face;
        EXPECT_EQ(r.size.width, 48);
        EXPECT_EQ(r.size.height, 48);
    }
}

TEST(FaceSheet, CustomFaceAddressCarriesUserAndCustomID) {
    EXPECT_EQ(HeaderRequest::customFaceUrl("http://web.example", 4294967295u, 65535),
              "http://web.example/CustomFace.aspx?UserID=4294967295&CustomID=65535");
    EXPECT_EQ(HeaderRequest::customFaceUrl("", 7, 1), "/CustomFace.aspx?UserID=7&CustomID=1");
}

TEST_F(AvatarTest, SystemFaceIsCutFromTheSheetWithoutADownload) {
    HeaderRequest* head = HeaderRequest::createwithFaceID(25, 0, 1001);
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(showsSystemFace(head, 25));
    EXPECT_EQ(head->getContentSize().width, 48);
    EXPECT_EQ(head->getUserID(), 1001u);
    EXPECT_EQ(eng::HttpClient::getInstance()->pendingCount(), 0u);
    head->setHeadSize(80);
    EXPECT_FLOAT_EQ(head->getScale(), 80.f / 48);
    EXPECT_FLOAT_EQ(head->getHeadSize(), 80);
}

TEST_F(AvatarTest, AFaceNumberOffTheSheetShowsFaceZero) {
    // The generated sheet is 960 x 192: faces 0 to 39 by the sheet layout.
    for (uint16_t face : {40, 65535}) {
        clearLog();
        HeaderRequest* head = HeaderRequest::createwithFaceID(face, 0, 1002);
        EXPECT_TRUE(showsSystemFace(head, 0)) << face;
        EXPECT_TRUE(logged(eng::Warn, "avatar", "is not on the face sheet")) << face;
    }
}

TEST_F(AvatarTest, CustomFaceIsDownloadedConvertedAndCached) {
    uint32_t user = 0;
    const uint16_t custom = storeCustomFace(user, customFacePixels(), "withface");
    ASSERT_EQ(custom, 1);

    HeaderRequest* head = HeaderRequest::createwithFaceID(7, custom, user);
    head->retain();
    // Face 0 holds the place, whatever the face ID, until the picture arrives.
    EXPECT_TRUE(showsSystemFace(head, 0));
    EXPECT_EQ(eng::HttpClient::getInstance()->pendingCount(), 1u);
    ASSERT_TRUE(settle());

    ASSERT_NE(head->getTexture(), nullptr);
    EXPECT_EQ(head->getTexture()->getPixelsWide(), 48);
    EXPECT_EQ(head->getTexture()->getPixelsHigh(), 48);
    EXPECT_EQ(head->getContentSize().width, 48);
    // Blue, green, red, unused on the wire; red, green, blue, opaque on screen.
    for (int i : {0, 1, 100, 2303}) {
        const uint32_t want = (uint32_t(uint8_t(3 * i)) << 24) | (uint32_t(uint8_t(2 * i)) << 16) |
                              (uint32_t(uint8_t(i)) << 8) | 255u;
        EXPECT_EQ(texel(head, i % 48, i / 48), want) << "pixel " << i;
    }
    EXPECT_EQ(HallDataMgr::getInstance()->getHeadTexture(user), head->getTexture());

    // A later avatar of the same user comes from the cache at once.
    HeaderRequest* again = HeaderRequest::createwithFaceID(7, custom, user);
    EXPECT_EQ(again->getTexture(), head->getTexture());
    EXPECT_EQ(eng::HttpClient::getInstance()->pendingCount(), 0u);
    head->release();
}

TEST_F(AvatarTest, CustomFaceZeroNeverDownloadsEvenWhenCached) {
    uint32_t user = 0;
    const uint16_t custom = storeCustomFace(user, customFacePixels(), "cachedface");
    HeaderRequest::createwithFaceID(0, custom, user);
    ASSERT_TRUE(settle());
    ASSERT_NE(HallDataMgr::getInstance()->getHeadTexture(user), nullptr);
    // Without a custom face the system face shows, even though a picture is cached for the user.
    HeaderRequest* head = HeaderRequest::createwithFaceID(3, 0, user);
    EXPECT_TRUE(showsSystemFace(head, 3));
    EXPECT_EQ(eng::HttpClient::getInstance()->pendingCount(), 0u);
}

TEST_F(AvatarTest, TwoAvatarsOfAnUncachedUserBothDownloadAndLeaveOneCacheEntry) {
    uint32_t user = 0;
    const uint16_t custom = storeCustomFace(user, customFacePixels(), "twice");
    eng::RefPtr<HeaderRequest> a(HeaderRequest::createwithFaceID(0, custom, user));
    eng::RefPtr<HeaderRequest> b(HeaderRequest::createwithFaceID(0, custom, user));
    EXPECT_EQ(eng::HttpClient::getInstance()->pendingCount(), 2u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(cacheSize(), 1u);
    // The two downloads run side by side and may finish in either order: the later reply's picture is
    // the one kept, and both avatars show a downloaded picture.
    eng::Texture2D* kept = HallDataMgr::getInstance()->getHeadTexture(user);
    EXPECT_TRUE(kept == a->getTexture() || kept == b->getTexture());
    EXPECT_FALSE(showsSystemFace(a.get(), 0));
    EXPECT_EQ(a->getTexture()->getPixels(), b->getTexture()->getPixels());
}

TEST_F(AvatarTest, CustomFaceRepliesThatAreNotTheUploadedFormatKeepThePlaceholder) {
    const std::vector<BadReply> replies = {
        {"not found", 404, bytesOf("<!DOCTYPE html><html>no</html>"), "not fetched (status 404)"},
        {"server error", 500, {}, "not fetched (status 500)"},
        {"empty body", 200, {}, "is 0 bytes, 9216 expected"},
        {"html page", 200, bytesOf("<!DOCTYPE html><html><body>login first</body></html>"),
         "bytes, 9216 expected"},
        {"one byte short", 200, std::vector<uint8_t>(9215, 0x40), "is 9215 bytes"},
        {"one byte long", 200, std::vector<uint8_t>(9217, 0x40), "is 9217 bytes"},
    };
    Settings::getInstance()->webBaseUrl = stub.baseUrl();
    expectPlaceholderFor(replies, "/CustomFace.aspx", 5001,
                         [](uint32_t user) { return HeaderRequest::createwithFaceID(4, 2, user); });
}

TEST_F(AvatarTest, UnreachableWebServerKeepsThePlaceholder) {
    Settings::getInstance()->webBaseUrl = "http://127.0.0.1:1";
    eng::RefPtr<HeaderRequest> head(HeaderRequest::createwithFaceID(4, 2, 77));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(showsSystemFace(head.get(), 0));
    EXPECT_EQ(cacheSize(), 0u);
    EXPECT_TRUE(logged(eng::Warn, "avatar", "custom face of user 77 not fetched (status 0)"));
}

TEST_F(AvatarTest, AReplyForAnAvatarWhoseScreenIsGoneTouchesNoFreedNode) {
    uint32_t user = 0;
    const uint16_t custom = storeCustomFace(user, customFacePixels(), "gone");
    eng::Scene* scene = runScene();
    eng::Node* seat = eng::Node::create();
    scene->addChild(seat);
    HeaderRequest* head = HeaderRequest::createwithFaceID(0, custom, user);
    seat->addChild(head);
    step();
    // The player leaves the table and the screen goes away before the picture arrives.
    seat->removeFromParent();
    runScene();
    step();
    ASSERT_TRUE(settle());
    // The picture still reaches the cache for the next avatar of that user.
    EXPECT_NE(HallDataMgr::getInstance()->getHeadTexture(user), nullptr);
}

TEST_F(AvatarTest, DroppedRequestsLetTheirAvatarsGo) {
    Settings::getInstance()->webBaseUrl = stub.baseUrl();
    eng::TextureCache::getInstance()->addImage(HeaderRequest::kFaceSheet);
    const size_t before = eng::Ref::liveObjectCount();
    HeaderRequest::createwithFaceID(0, 3, 91);
    HeaderRequest::createwithUrl(stub.baseUrl() + "/never.png", 92);
    step(); // the avatars' own references go with the frame's pool
    eng::HttpClient::destroyInstance();
    step();
    EXPECT_EQ(eng::Ref::liveObjectCount(), before);
    EXPECT_EQ(cacheSize(), 0u);
}

} // namespace
} // namespace avatartest
