// An off-screen picture of three seats' avatars: a system face, a custom face served by the reference
// web service, and the placeholder that a custom face with a broken reply keeps.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AvatarFixture.h"
#include "Pictures.h"
#include "app/Settings.h"
#include "common/HeaderRequest.h"
#include "engine/2d/Label.h"
#include "engine/backend/OffscreenView.h"
#include "support/Pixels.h"

namespace avatartest {
namespace {

using test::near;
using test::pixelAt;
using test::Px;

TEST_F(AvatarTest, ScreenshotShowsSystemCustomAndPlaceholderFaces) {
    // A custom face of two halves on the wire (blue, green, red, unused): orange above, teal below.
    std::vector<uint8_t> face(HeaderRequest::kCustomFaceBytes);
    for (size_t i = 0; i < face.size() / 4; ++i) {
        const bool top = i / 48 < 24;
        face[i * 4] = top ? 0 : 150;
        face[i * 4 + 1] = top ? 140 : 150;
        face[i * 4 + 2] = top ? 255 : 0;
    }
    uint32_t user = 0;
    const uint16_t custom = storeCustomFace(user, face, "seated");
    // The third seat's user has a custom face that the broken server answers with a page.
    stub.reply("/CustomFace.aspx", 200, bytesOf("<!DOCTYPE html><html>error</html>"));

    eng::OffscreenView* view = eng::OffscreenView::create("avatars", eng::Size(360, 160));
    ASSERT_NE(view, nullptr);
    eng::Director::getInstance()->setOpenGLView(view);
    eng::Scene* scene = runScene();
    scene->addChild(eng::LayerColor::create(eng::Color4B(24, 60, 96, 255)));

    HeaderRequest* system = HeaderRequest::createwithFaceID(25, 0, 10);
    HeaderRequest* downloaded = HeaderRequest::createwithFaceID(0, custom, user);
    Settings::getInstance()->webBaseUrl = stub.baseUrl();
    HeaderRequest* placeholder = HeaderRequest::createwithFaceID(12, 3, 11);
    const char* captions[3] = {"系统头像", "自定义头像", "备用头像"};
    HeaderRequest* heads[3] = {system, downloaded, placeholder};
    for (int i = 0; i < 3; ++i) {
        heads[i]->setHeadSize(80);
        heads[i]->setPosition(eng::Vec2(60.f + 120 * i, 95));
        scene->addChild(heads[i]);
        eng::Label* caption = eng::Label::createWithSystemFont(captions[i], "Arial", 18);
        caption->setPosition(eng::Vec2(60.f + 120 * i, 30));
        scene->addChild(caption);
    }
    ASSERT_TRUE(settle());
    step();

    eng::Image* shot = view->captureImage();
    ASSERT_NE(shot, nullptr);
    const std::string out = std::string(FISH_BINARY_DIR) + "/avatars_screenshot.png";
    EXPECT_TRUE(view->saveScreenshot(out));

    EXPECT_TRUE(near(pixelAt(shot, 180, 115), Px{255, 140, 0})) << "see " << out;
    EXPECT_TRUE(near(pixelAt(shot, 180, 75), Px{0, 150, 150})) << "see " << out;
    EXPECT_TRUE(showsSystemFace(system, 25));
    EXPECT_TRUE(showsSystemFace(placeholder, 0));
    // Every avatar covers its 80 x 80 square: nothing of the background shows at their centres.
    for (float x : {60.f, 180.f, 300.f})
        EXPECT_FALSE(near(pixelAt(shot, x, 95), Px{24, 60, 96}, 2)) << x;
}

} // namespace
} // namespace avatartest
