/*
 * Drives the desktop host bridge through the calls a game makes to its host: platform logins,
 * quitting, shop, sharing, photo picking and avatar scaling. The fixture installs handlers that
 * record what comes back through HostCallbacks; a test calls the bridge, lets frames pass with
 * step() and compares the recordings, the log and the fields of the HallDataMgr session. Logins
 * and pictures are answered a frame after the call, so several checks come in pairs, nothing
 * before the step and the result after it. Settings, session and handlers outlive a single test,
 * so set-up and tear-down both reset them. Path expansion and scaling are tested without the
 * fixture because they need no scene.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "app/DesktopHostBridge.h"
#include "app/HostCallbacks.h"
#include "app/Settings.h"
#include "common/ModeLayer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/ui/EditBox.h"
#include "lobby/PasswordDialog.h"
#include "support/EngineFixture.h"

namespace {

// The members are what the handlers write to. gtest builds a new fixture object for each test, so
// the recordings and the bridge start out empty every time.
class DesktopHostTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A platform identity or photo path left by an earlier test would turn the cases that
        // expect none into logins or deliveries.
        Settings::getInstance()->resetToDefaults();
        runScene();
        HostCallbacks::Handlers h;
        h.sendMethodLogin = [this](int p) { methodLogins.push_back(p); };
        // The pixels are copied out because the test reads them after the callback has returned.
        // Exactly kAvatarBytes bytes are read from px, so whoever calls this handler must supply
        // at least that many.
        h.sendCustomFace = [this](const uint8_t* px) {
            faces.emplace_back(px, px + HostCallbacks::kAvatarBytes);
        };
        h.changeDou = [this](int v) { changeDous.push_back(v); };
        HostCallbacks::setHandlers(h);
        HallDataMgr* s = HallDataMgr::getInstance();
        // These values are chosen to differ from what a login leaves: a changed account name or a
        // cleared flag can only come from the call under test.
        s->m_pAccountData.m_Accounts = "before";
        s->m_pAccountData.m_Password.clear();
        s->m_bRemember = true;
        s->m_bAutomatic = true;
        s->m_customFacePath.clear();
    }
    void TearDown() override {
        // The handlers capture this, so they are replaced by empty ones before the fixture object
        // is destroyed.
        HostCallbacks::setHandlers({});
        // The popup is closed while the engine is still running, and so cannot reach the next test
        // through the session.
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        Settings::getInstance()->resetToDefaults();
        EngineFixture::TearDown();
    }
    DesktopHostBridge host;
    std::vector<int> methodLogins;
    std::vector<std::vector<uint8_t>> faces;
    std::vector<int> changeDous;
};

// Runs the three configured platforms one after the other. Sina comes last because the checks
// after the loop read its account, gender and wait popup from the session.
TEST_F(DesktopHostTest, PlatformLoginsAnswerFromTheSettings) {
    struct Case {
        const char* platform; // "P360", "KQ" or "Sina"
        int methodPlatform;
        // Whether a popup must be up once the login has been answered.
        bool waitPopup;
    };
    const std::vector<Case> cases = {{"P360", 6, false}, {"KQ", 7, false}, {"Sina", 2, true}};
    Settings* st = Settings::getInstance();
    st->set("p360_account", "p-acc");
    st->set("p360_nickname", "三六零");
    st->set("p360_avatar", "http://127.0.0.1:8401/p.png");
    st->set("p360_gender", "1");
    st->set("kq_account", "k-acc");
    st->set("kq_nickname", "kq");
    st->set("sina_userid", "4000000000123");
    st->set("sina_nickname", "sina");
    st->set("sina_gender", "2");
    for (const auto& c : cases) {
        EXPECT_TRUE(host.offersPlatformLogin(c.platform)) << c.platform;
        // Without this a popup from an earlier pass could satisfy or spoil the m_popLayer check of
        // the current one.
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        methodLogins.clear();
        // Sina has an entry point of its own; the other two share threeLogin and are told apart by
        // name.
        std::string(c.platform) == "Sina" ? host.sinaLogin() : host.threeLogin(c.platform);
        // Answered later, as a real host would, not from inside the call.
        EXPECT_TRUE(methodLogins.empty()) << c.platform;
        step();
        ASSERT_EQ(methodLogins, std::vector<int>{c.methodPlatform}) << c.platform;
        HallDataMgr* s = HallDataMgr::getInstance();
        // The password is the one held by the settings, the same for all three platforms.
        EXPECT_EQ(s->m_pAccountData.m_Password, st->methodLoginPassword) << c.platform;
        // The fixture starts both flags at true, so the first pass shows that a platform login
        // clears them.
        EXPECT_FALSE(s->m_bRemember) << c.platform;
        EXPECT_FALSE(s->m_bAutomatic) << c.platform;
        EXPECT_EQ(s->m_popLayer != nullptr, c.waitPopup) << c.platform;
    }
    HallDataMgr* s = HallDataMgr::getInstance();
    // The id does not fit in 32 bits, so it has to travel as text to arrive unchanged.
    EXPECT_EQ(s->m_pAccountData.m_Accounts, "4000000000123");
    EXPECT_EQ(s->m_cbGender, 2);
    ASSERT_NE(s->m_popLayer, nullptr);
    EXPECT_EQ(s->m_popLayer->getType(), MODE_WAIT);
}

// Follows one identity from the settings into each session field. The avatar address is stored as
// it is in m_customFacePath, with no download first, and the gender text "1" becomes the number 1.
TEST_F(DesktopHostTest, P360IdentityIsStoredAsGiven) {
    Settings::getInstance()->set("p360_account", "p-acc");
    Settings::getInstance()->set("p360_nickname", "三六零");
    Settings::getInstance()->set("p360_avatar", "http://127.0.0.1:8401/p.png");
    Settings::getInstance()->set("p360_gender", "1");
    host.threeLogin("P360");
    step();
    HallDataMgr* s = HallDataMgr::getInstance();
    EXPECT_EQ(s->m_pAccountData.m_Accounts, "p-acc");
    EXPECT_EQ(s->m_pAccountData.m_Nickname, "三六零");
    EXPECT_EQ(s->m_customFacePath, "http://127.0.0.1:8401/p.png");
    EXPECT_EQ(s->m_cbGender, 1);
    EXPECT_TRUE(logged(eng::Info, "host", "帐号p-acc"));
    EXPECT_TRUE(logged(eng::Info, "host", "昵称三六零"));
}

// Two kinds of refusal are told apart by their warning: a known platform without an identity, and
// a name the bridge does not know. Neither may touch the account.
TEST_F(DesktopHostTest, NoConfiguredIdentityOnlyLogs) {
    for (const char* platform : {"P360", "KQ", "Sina", "Other"})
        EXPECT_FALSE(host.offersPlatformLogin(platform)) << platform;
    host.threeLogin("P360");
    host.threeLogin("KQ");
    host.sinaLogin();
    host.threeLogin("Other");
    // An answer would arrive a frame late, so frames must pass before an empty list proves
    // anything.
    step(1.0f / 60, 2);
    EXPECT_TRUE(methodLogins.empty());
    EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Accounts, "before");
    EXPECT_TRUE(logged(eng::Warn, "host", "no P360 login is available"));
    EXPECT_TRUE(logged(eng::Warn, "host", "no KQ login is available"));
    EXPECT_TRUE(logged(eng::Warn, "host", "no Sina login is available"));
    EXPECT_TRUE(logged(eng::Warn, "host", "unknown platform login"));
}

// The confirming case has to be last: it ends the director, and each pass first checks that asking
// alone has not done so.
TEST_F(DesktopHostTest, QuitAsksInAPopupAndEndsTheGameOnlyWhenConfirmed) {
    int declined = 0;
    // The listener refers to a local counter, so it is removed at the end of the test.
    eng::EventListenerCustom* heard =
        eng::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            HostCallbacks::kQuitDeclinedEvent, [&](eng::EventCustom*) { ++declined; });
    struct Case {
        const char* answer; // "cancel", "back" (the back key on the popup) or "ensure"
        bool ends;
    };
    for (const Case& c : {Case{"cancel", false}, Case{"back", false}, Case{"ensure", true}}) {
        host.doQuite();
        step();
        ModeLayer* ask = HallDataMgr::getInstance()->m_popLayer;
        ASSERT_NE(ask, nullptr) << c.answer;
        EXPECT_EQ(ask->getType(), MODE_ENSURE_CANCEL) << c.answer;
        EXPECT_EQ(ask->getParent(), eng::Director::getInstance()->getRunningScene()) << c.answer;
        EXPECT_FALSE(eng::Director::getInstance()->isEnded()) << "asking is not quitting";
        declined = 0;
        const std::string answer = c.answer;
        if (answer == "back") {
            pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
        } else {
            // The release of the ensure (tag 0) or cancel (tag 1) button.
            eng::Node* button = eng::Node::create();
            // touchEvent tells the buttons apart by tag, so a bare node with the right tag can
            // play either of them.
            button->setTag(answer == "ensure" ? 0 : 1);
            ask->touchEvent(button, eng::ui::Widget::TouchEventType::ENDED);
        }
        step();
        step();
        // The popup is read after it has left the scene, which relies on the session still holding
        // its reference to it.
        EXPECT_EQ(ask->getParent(), nullptr) << c.answer;
        EXPECT_EQ(eng::Director::getInstance()->isEnded(), c.ends) << c.answer;
        // Declining is announced exactly once, by button or by back key; confirming announces
        // nothing.
        EXPECT_EQ(declined, c.ends ? 0 : 1) << c.answer;
    }
    eng::Director::getInstance()->getEventDispatcher()->removeEventListener(heard);
}

TEST_F(DesktopHostTest, ServicesWithoutADesktopCounterpartLog) {
    // The update and push messages are logged at debug level, so that level has to be captured
    // too.
    captureLog(eng::Debug);
    host.autoUpdate();
    host.initPush();
    host.shop("acc", 12.5);
    host.share("Orbly");
    host.setLoginType(0);
    host.doUserId(42, 1000);
    EXPECT_TRUE(logged(eng::Debug, "host", "no update service"));
    EXPECT_TRUE(logged(eng::Debug, "host", "no push service"));
    EXPECT_TRUE(logged(eng::Info, "host", "acc with 12.500000 beans"));
    EXPECT_TRUE(logged(eng::Info, "host", "sharing to Orbly"));
}

// The player hears what the shop and sharing would do on a phone.
TEST_F(DesktopHostTest, ShopAndShareSayWhatTheyWouldOpen) {
    // Each row pairs a call with every text its popup shows, in order: the title, then the
    // message.
    const struct {
        std::function<void()> call;
        std::vector<std::string> popup;
    } cases[] = {
        {[&] { host.shop("acc", 3); }, {"商城", DesktopHostBridge::kShopText}},
        {[&] { host.share("Orbly"); }, {"分享", "桌面版不能分享：在手机上，这里会打开分享到Orbly的界面。"}},
    };
    for (const auto& c : cases) {
        c.call();
        ModeLayer* popup = HallDataMgr::getInstance()->m_popLayer;
        ASSERT_TRUE(popup && popup->getParent());
        EXPECT_EQ(popup->getType(), MODE_ENSURE);
        EXPECT_EQ(textsUnder(popup), c.popup);
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    }
    // Calls are recorded in the order made, and the amount is written with six decimals, so 3
    // becomes 3.000000.
    EXPECT_EQ(host.recordedCalls(), (std::vector<std::string>{"shop acc 3.000000", "share Orbly"}));
}

TEST_F(DesktopHostTest, PhotoPickerDeliversTheConfiguredPictureAt48) {
    // 96 x 96: left half red, right half blue.
    std::vector<uint8_t> px(96 * 96 * 4);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            // Four bytes per pixel, row by row. Column 47 is the last red one and column 48 the
            // first blue one, so the edge falls between two blocks when the width is halved.
            uint8_t* p = &px[(y * 96 + x) * 4];
            p[0] = x < 48 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 48 ? 0 : 255;
            p[3] = 255;
        }
    eng::RefPtr<eng::Image> img(eng::Image::create());
    ASSERT_TRUE(img->initWithRawData(px.data(), px.size(), 96, 96));
    const std::string path = tempDir() + "face.png";
    ASSERT_TRUE(img->saveToFile(path));

    Settings::getInstance()->set("photo_file", path);
    EXPECT_TRUE(host.openPhoto());
    EXPECT_TRUE(faces.empty());
    step();
    ASSERT_EQ(faces.size(), 1u);
    const auto& f = faces[0];
    // 48 * 48 * 4 bytes.
    ASSERT_EQ(f.size(), 9216u);
    EXPECT_EQ(f[0], 255); // top left red
    EXPECT_EQ(f[2], 0);
    // The last pixel is number 47 * 48 + 47 = 2303, so its bytes start at 9212 and its blue is
    // byte 9214.
    EXPECT_EQ(f[(47 * 48 + 47) * 4 + 2], 255); // bottom right blue
    EXPECT_EQ(f[(47 * 48 + 47) * 4 + 0], 0);
    EXPECT_EQ(HallDataMgr::getInstance()->m_customFacePath, path);
}

// Without a configured picture the picker asks for a file's path, says what is wrong with an empty or
// unreadable one and stays, and delivers a readable one as the configured picture would be.
TEST_F(DesktopHostTest, PhotoPickerWithoutAPictureAsksForItsPath) {
    // A configured path that cannot be read fails with a warning; only an empty setting leads to
    // the prompt.
    Settings::getInstance()->set("photo_file", tempDir() + "missing.png");
    EXPECT_FALSE(host.openPhoto());
    EXPECT_TRUE(logged(eng::Warn, "host", "missing.png cannot be read"));
    Settings::getInstance()->set("photo_file", "");

    eng::RefPtr<eng::Image> img(eng::Image::create());
    ASSERT_TRUE(img->initWithPixels(std::vector<uint8_t>(60 * 30 * 4, 200), 60, 30));
    const std::string good = tempDir() + "picked.png";
    ASSERT_TRUE(img->saveToFile(good));
    EXPECT_TRUE(host.openPhoto());
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // Looked up afresh at each use, because a delivery removes the dialog and a kept pointer would
    // then be stale.
    auto prompt = [&] {
        return dynamic_cast<PasswordDialog*>(scene->getChildByTag(DesktopHostBridge::kTagPhotoPrompt));
    };
    ASSERT_NE(prompt(), nullptr);
    EXPECT_EQ(textsUnder(prompt())[0], DesktopHostBridge::kPhotoPromptText);
    EXPECT_EQ(prompt()->getEditBox()->getDisplayedText(), "") << "a path is no secret";
    // The readable path comes last, since delivering it closes the prompt the other rows need.
    const struct {
        std::string typed;
        const char* told; // null: delivered
    } cases[] = {{"", "请输入图片文件的路径"},
                 {tempDir() + "missing.png", "无法读取这个图片文件，请换一个PNG或JPEG图片"},
                 {good, nullptr}};
    for (const auto& c : cases) {
        prompt()->getEditBox()->setText(c.typed);
        prompt()->getEditBox()->openKeyboard();
        prompt()->getEditBox()->pressReturn(); // Return is the ensure button
        step();
        ModeLayer* popup = HallDataMgr::getInstance()->m_popLayer;
        if (c.told) {
            ASSERT_TRUE(popup && popup->getParent()) << c.typed;
            EXPECT_EQ(textsUnder(popup).back(), c.told);
            EXPECT_GT(popup->getLocalZOrder(), prompt()->getLocalZOrder()) << "the popup is seen in front";
            HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
            ASSERT_NE(prompt(), nullptr) << "the prompt stays for another path";
            EXPECT_TRUE(faces.empty());
        } else {
            EXPECT_EQ(prompt(), nullptr);
            ASSERT_EQ(faces.size(), 1u);
            EXPECT_EQ(HallDataMgr::getInstance()->m_customFacePath, good);
        }
    }
    // Asked again, it offers the path typed last.
    EXPECT_TRUE(host.openPhoto());
    EXPECT_EQ(prompt()->getText(), good);
}

// Only a lone "~" or one followed by a slash is replaced; "~other" names another user's home and
// is kept.
TEST(DesktopHostPaths, TheHomeDirectoryIsSpelledOut) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) GTEST_SKIP() << "no HOME";
    EXPECT_EQ(DesktopHostBridge::expandHome("~/face.png"), std::string(home) + "/face.png");
    EXPECT_EQ(DesktopHostBridge::expandHome("~"), std::string(home));
    for (const char* kept : {"/tmp/face.png", "face.png", "~other/face.png", ""})
        EXPECT_EQ(DesktopHostBridge::expandHome(kept), kept);
}

TEST(AvatarScaling, AveragesOrRepeats) {
    struct Case {
        int w, h;
    };
    // The sizes cover an exact fit, shrinking, enlarging, a single pixel, and shapes such as 100 x
    // 37 that shrink across while growing down.
    for (const Case& c : std::vector<Case>{{48, 48}, {96, 96}, {100, 37}, {1, 1}, {24, 24}, {500, 3}}) {
        // A picture whose pixels all have the same colour scales to the same colour.
        std::vector<uint8_t> px(static_cast<size_t>(c.w) * c.h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = 10;
            px[i + 1] = 20;
            px[i + 2] = 30;
            px[i + 3] = 255;
        }
        const auto out = DesktopHostBridge::scaleTo48(px.data(), c.w, c.h);
        ASSERT_EQ(out.size(), 9216u) << c.w << "x" << c.h;
        for (size_t i = 0; i < out.size(); i += 4) {
            ASSERT_EQ(out[i], 10);
            ASSERT_EQ(out[i + 3], 255);
        }
    }
    // 2x2 blocks are averaged.
    std::vector<uint8_t> px(96 * 96 * 4, 0);
    // Only red is set, in two neighbours of the top left block; the two pixels below them stay 0
    // and still count in the average.
    px[0] = 200; // (0,0)
    px[4] = 100; // (1,0)
    const auto out = DesktopHostBridge::scaleTo48(px.data(), 96, 96);
    EXPECT_EQ(out[0], 75); // (200 + 100 + 0 + 0) / 4
    // No picture gives an empty result, not a blank avatar.
    EXPECT_TRUE(DesktopHostBridge::scaleTo48(nullptr, 0, 0).empty());
}

// A buffer of 9215 bytes is one short of 48 * 48 * 4 and is dropped whole, path included. A longer
// one is accepted, and the handler reads just the first kAvatarBytes of it.
TEST_F(DesktopHostTest, AvatarFromTheHostMustBeWhole) {
    HostCallbacks::userHeadChange(std::vector<uint8_t>(9215, 1), "/short.png");
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(HallDataMgr::getInstance()->m_customFacePath.empty());
    std::vector<uint8_t> big(9300, 7);
    HostCallbacks::userHeadChange(big, "/ok.png");
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(HallDataMgr::getInstance()->m_customFacePath, "/ok.png");
    // Zero is passed on like any other amount.
    HostCallbacks::changeDou(0);
    EXPECT_EQ(changeDous, std::vector<int>{0});
}

} // namespace
