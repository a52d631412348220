// Platform avatars by address: the picture drawn into 48 x 48, cached, and uploaded as the player's
// custom face; replies that are no picture keep the placeholder.
#include <gtest/gtest.h>

#include "AvatarFixture.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/RoomMessages.h"
#include "lobby/LobbyRequests.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "Pictures.h"
#include "app/Settings.h"
#include "common/HeaderRequest.h"
#include "engine/network/HttpClient.h"

namespace avatartest {
namespace {

constexpr uint32_t kRedTexel = 0xff0000ffu;

// A single-frame GIF of one colour filling its screen.
std::vector<uint8_t> plainGif(int w, int h) {
    // The picture uses index 1, so black pixels would mean that the indices were ignored.
    GifLayout gif;
    gif.screenWidth = w;
    gif.screenHeight = h;
    gif.globalMap = {{0, 0, 0}, {255, 0, 0}};
    gif.frames.push_back(solidFrame(0, 0, w, h, 1));
    return gifFile(gif);
}

TEST_F(AvatarTest, AWideGifIsScaledToTheAvatarWidthWithItsTopTransparent) {
    // 60 x 40 scaled by 0.8 is 48 x 32 from the bottom: the top 16 rows stay empty.
    stub.reply("/wide.gif", 200, plainGif(60, 40));
    eng::RefPtr<HeaderRequest> head(HeaderRequest::createwithUrl(stub.baseUrl() + "/wide.gif", 42));
    EXPECT_TRUE(showsSystemFace(head.get(), 0));
    ASSERT_TRUE(settle());
    ASSERT_NE(head->getTexture(), nullptr);
    EXPECT_EQ(head->getTexture()->getPixelsWide(), 48);
    EXPECT_EQ(head->getTexture()->getPixelsHigh(), 48);
    for (int x : {0, 24, 47}) {
        EXPECT_EQ(texel(head.get(), x, 0) & 0xff, 0u) << x;
        EXPECT_EQ(texel(head.get(), x, 14) & 0xff, 0u) << x;
        EXPECT_EQ(texel(head.get(), x, 18), kRedTexel) << x;
        EXPECT_EQ(texel(head.get(), x, 47), kRedTexel) << x;
    }
    EXPECT_EQ(HallDataMgr::getInstance()->getHeadTexture(42), head->getTexture());
    // Not the player's own avatar: shown, never uploaded.
    EXPECT_EQ(HallDataMgr::getInstance()->m_wCustomID, 0);
}

TEST_F(AvatarTest, PngAndJpegAvatarsAreScaledToTheAvatarWidth) {
    struct Case {
        const char* path;
        std::vector<uint8_t> body;
        int firstRow; // the first opaque row from the top
    } cases[] = {
        {"/tall.png", pngFile(40, 80, 255, 0, 0), 0},                                    // cut at the top
        {"/tiny.jpg", readFile(std::string(FISH_TEST_DATA_DIR) + "/draw/tiny.jpg"), 12}, // 8 x 6
    };
    uint32_t user = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_GT(c.body.size(), 8u);
        stub.reply(c.path, 200, c.body);
        eng::RefPtr<HeaderRequest> head(HeaderRequest::createwithUrl(stub.baseUrl() + c.path, ++user));
        ASSERT_TRUE(settle());
        ASSERT_NE(HallDataMgr::getInstance()->getHeadTexture(user), nullptr);
        if (c.firstRow > 0) {
            EXPECT_EQ(texel(head.get(), 10, c.firstRow - 2) & 0xff, 0u);
        }
        EXPECT_EQ(texel(head.get(), 10, c.firstRow + 1) & 0xff, 255u);
        EXPECT_EQ(texel(head.get(), 40, 47) & 0xff, 255u);
    }
    EXPECT_EQ(texel(HeaderRequest::createwithUrl(stub.baseUrl() + "/tall.png", 301), 5, 5), kRedTexel);
}

TEST_F(AvatarTest, PlatformRepliesThatAreNoPictureKeepThePlaceholder) {
    // Both are cut to half their length in the table below. The signature survives, so they pass
    // as GIF and PNG and fail only in the decoder, each with its own warning.
    const std::vector<uint8_t> gif = plainGif(30, 30);
    const std::vector<uint8_t> png = pngFile(30, 30, 0, 255, 0);
    const std::vector<BadReply> replies = {
        {"not found", 404, bytesOf("<!DOCTYPE html>"), "not fetched (status 404)"},
        {"empty body", 200, {}, "0 bytes are not a PNG, JPEG or GIF picture"},
        {"html page", 200, bytesOf("<!DOCTYPE html><html></html>"), "a text page came instead of a picture"},
        {"html after a line end", 200, bytesOf("\r\n<html></html>"), "a text page came instead of a picture"},
        {"plain text", 200, bytesOf("Service Unavailable"), "are not a PNG, JPEG or GIF picture"},
        {"cut gif", 200, std::vector<uint8_t>(gif.begin(), gif.begin() + gif.size() / 2), "GIF image 0"},
        {"cut png", 200, std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2), "cannot decode",
         "Image"},
    };
    const std::string url = stub.baseUrl() + "/face";
    // Every reply goes to a new user, so no earlier result in the cache can stand in for it.
    expectPlaceholderFor(replies, "/face", 401,
                         [&](uint32_t user) { return HeaderRequest::createwithUrl(url, user); });
}

TEST_F(AvatarTest, ACachedPlatformAvatarIsShownWithoutADownload) {
    stub.reply("/me.gif", 200, plainGif(48, 48));
    HeaderRequest::createwithUrl(stub.baseUrl() + "/me.gif", 55);
    ASSERT_TRUE(settle());
    HeaderRequest* again = HeaderRequest::createwithUrl(stub.baseUrl() + "/me.gif", 55);
    EXPECT_EQ(eng::HttpClient::getInstance()->pendingCount(), 0u);
    EXPECT_EQ(again->getTexture(), HallDataMgr::getInstance()->getHeadTexture(55));
    // The count is taken at the server: one request in total means the second avatar never asked
    // for the picture.
    EXPECT_EQ(stub.hits("/me.gif"), 1);
}

// A platform player in the store, logged in from this installation as the session: his uploads carry
// the machine ID his login was bound to.
void logInPlatformPlayer(server::AccountStore& store, int platform, const std::string& user,
                         const std::string& nickname, server::AccountRecord& a) {
    a.kind = server::AccountRecord::kMethod;
    a.platform = platform;
    a.platformUser = user;
    a.nickname = nickname;
    a.passwordMd5 = Settings::getInstance()->methodLoginPassword;
    ASSERT_EQ(store.create(a), server::AccountStore::Result::kOk);
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_dwUserID = a.userId;
    s->m_pAccountData.m_Password = a.passwordMd5;
    s->m_pAccountData.m_MachineID = "MACHINE-AVATAR";
    ASSERT_TRUE(store.setDynamicPassword(a.userId, "0123456789ABCDEF0123456789ABCDEF", "MACHINE-AVATAR"));
}

TEST_F(AvatarTest, ThePlayersOwnPlatformAvatarBecomesHisCustomFace) {
    startLogin();
    server::AccountRecord a;
    ASSERT_NO_FATAL_FAILURE(logInPlatformPlayer(store, 6, "p360-user", "平台玩家", a));
    HallDataMgr* s = HallDataMgr::getInstance();

    stub.reply("/avatar.gif", 200, plainGif(48, 48));
    eng::RefPtr<HeaderRequest> head(HeaderRequest::createwithUrl(stub.baseUrl() + "/avatar.gif", a.userId));
    ASSERT_TRUE(settle());
    EXPECT_EQ(s->m_wCustomID, 1);
    // The login service stored the upload, and the web service now serves it as the custom face.
    ASSERT_TRUE(stepUntil([&] { return store.loadCustomFace(a.userId, 1).has_value(); }));
    const std::vector<uint8_t> stored = *store.loadCustomFace(a.userId, 1);
    ASSERT_EQ(stored.size(), HeaderRequest::kCustomFaceBytes);
    // Red as blue, green, red, 255 on the wire.
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(stored[1], 0);
    EXPECT_EQ(stored[2], 255);

    clearFaceCache();
    eng::RefPtr<HeaderRequest> custom(HeaderRequest::createwithFaceID(0, 1, a.userId));
    ASSERT_TRUE(settle());
    EXPECT_EQ(texel(custom.get(), 20, 20), kRedTexel);
    s->m_pAccountData = CAccountData{};
}

TEST_F(AvatarTest, ARequestMadeWhileTheOwnAvatarUploadWaitsSharesItsConnectionWhichClosesAfterBoth) {
    startLogin();
    server::AccountRecord a;
    ASSERT_NO_FATAL_FAILURE(logInPlatformPlayer(store, 7, "kq-user", "平台的人", a));
    HallDataMgr* s = HallDataMgr::getInstance();
    NetworkMgr* net = NetworkMgr::getInstance();

    // The upload goes out in the frame its picture arrives in, the frame that ends the settling; its
    // reply cannot be handled before the next frame, so the room list's level request made now finds
    // the upload waiting. (Asking first and fetching the picture second raced the level reply.)
    stub.reply("/own.gif", 200, plainGif(48, 48));
    eng::RefPtr<HeaderRequest> head(HeaderRequest::createwithUrl(stub.baseUrl() + "/own.gif", a.userId));
    ASSERT_TRUE(settle());
    ASSERT_NE(net->getSocketOnce(), nullptr);
    LobbyRequests::sendUserService(roommsg::SUB_GP_USER_LEVEL_INFO, roommsg::buildLevelInfoRequest());
    // Both on the one connection, which no screen closes: the last final reply closes it, and neither
    // request was lost to a second connect.
    ASSERT_TRUE(stepUntil([&] { return net->getSocketOnce() == nullptr; }));
    ASSERT_TRUE(stepUntil([&] { return store.loadCustomFace(a.userId, 1).has_value(); }));
    EXPECT_EQ(login->packets().acceptedCount(), 1u);
    EXPECT_FALSE(logged(eng::Info, "login", "closed before its request"));
    // Nothing left open to end the session a minute later.
    advance(65);
    EXPECT_EQ(net->getSocketOnce(), nullptr);
    EXPECT_FALSE(logged(eng::Warn, "NetAlert"));
    s->m_pAccountData = CAccountData{};
}

} // namespace
} // namespace avatartest
