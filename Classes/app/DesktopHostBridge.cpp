/*
 * Answers the game's requests to its host with what a desktop can do: log lines, popups,
 * configured identities and picture files. Login and photo results do not return from the call;
 * they are posted to HostCallbacks and arrive later, so the posted tasks carry their own copies of
 * the data. Popups need a running scene, and the methods that show one first test for it. A photo
 * takes one path whether its file comes from the settings or from the prompt: it is read, averaged
 * down to the avatar size and posted.
 */
#include "app/DesktopHostBridge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "DataMgrSrc/HallDataMgr.h"
#include "app/HostCallbacks.h"
#include "app/Settings.h"
#include "common/ModeLayer.h"
#include "engine/2d/Scene.h"
#include "lobby/PasswordDialog.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Image.h"

namespace {

constexpr int kAvatarSide = 48;

} // namespace

void DesktopHostBridge::autoUpdate() {
    eng::log(eng::Debug, "host", "no update service on the desktop");
}

void DesktopHostBridge::initPush() {
    eng::log(eng::Debug, "host", "no push service on the desktop");
}

// Tests the same identities that threeLogin() and sinaLogin() refuse when unset, so the answer
// here agrees with what a login attempt will do.
bool DesktopHostBridge::offersPlatformLogin(const std::string& platform) const {
    const Settings* s = Settings::getInstance();
    if (platform == "P360") return s->p360.isSet();
    if (platform == "KQ") return s->kq.isSet();
    if (platform == "Sina") return s->sina.isSet();
    return false;
}

// Sina is not handled here and would be logged as unknown; it has sinaLogin() with a callback of
// its own.
void DesktopHostBridge::threeLogin(const std::string& platform) {
    const Settings* s = Settings::getInstance();
    const Settings::PlatformIdentity* id = nullptr;
    int methodPlatform = 0;
    if (platform == "P360") {
        id = &s->p360;
        methodPlatform = 6;
    } else if (platform == "KQ") {
        id = &s->kq;
        methodPlatform = 7;
    } else {
        eng::log(eng::Warn, "host", "unknown platform login \"%s\"", platform.c_str());
        return;
    }
    if (!id->isSet()) {
        eng::log(eng::Warn, "host",
                 "no %s login is available on the desktop (set %s_account in the settings)", platform.c_str(),
                 platform == "P360" ? "p360" : "kq");
        return;
    }
    // Like a real host, the answer comes later, not from inside the call.
    const Settings::PlatformIdentity copy = *id;
    // The identity is captured by value because id points into the settings, which may have
    // changed by the time the task runs.
    HostCallbacks::post([methodPlatform, copy] {
        HostCallbacks::platformLoginResult(methodPlatform, copy.account, copy.avatar, copy.nickname,
                                           copy.gender);
    });
}

void DesktopHostBridge::sinaLogin() {
    const Settings::PlatformIdentity id = Settings::getInstance()->sina;
    if (!id.isSet()) {
        eng::log(eng::Warn, "host",
                 "no Sina login is available on the desktop (set sina_userid in the settings)");
        return;
    }
    // Reads the leading digits: "123abc" gives 123, and an account that does not start with a
    // number gives 0.
    const int64_t userID = std::strtoll(id.account.c_str(), nullptr, 10);
    HostCallbacks::post([userID, id] {
        HostCallbacks::sinaLoginSuccess(userID, id.avatar, id.nickname, static_cast<uint8_t>(id.gender));
    });
}

void DesktopHostBridge::setLoginType(int type) {
    eng::log(eng::Info, "host", "login type %d", type);
}

void DesktopHostBridge::doQuite() {
    // One key closes a window for good: ask first, as the phone's host does.
    ModeLayer* ask = eng::Director::getInstance()->getRunningScene()
                         ? HallDataMgr::getInstance()->AddpopLayer("提示", "退出游戏", MODE_ENSURE_CANCEL)
                         : nullptr;
    // Without a scene or a popup there is nobody to ask, so quitting counts as confirmed. It is
    // posted so that the answer does not arrive inside this call, whereas the popup's buttons
    // answer directly.
    if (!ask) {
        eng::log(eng::Info, "host", "quitting");
        HostCallbacks::post([] { HostCallbacks::quitConfirmed(); });
        return;
    }
    ask->setEnsureCallback([] {
        eng::log(eng::Info, "host", "quitting");
        HostCallbacks::quitConfirmed();
    });
    ask->setCancelCallback([] { HostCallbacks::quitDeclined(); });
}

void DesktopHostBridge::doUserId(double userID, int64_t score) {
    eng::log(eng::Info, "host", "user %.0f logged in with %lld coins", userID, static_cast<long long>(score));
}

bool DesktopHostBridge::deliverPhoto(const std::string& path) {
    eng::RefPtr<eng::Image> image(eng::Image::create());
    if (path.empty() || !image->initWithImageFile(path) || image->isEmpty()) {
        eng::log(eng::Warn, "host", "photo %s cannot be read", path.c_str());
        return false;
    }
    std::vector<uint8_t> pixels = scaleTo48(image->getData(), image->getWidth(), image->getHeight());
    // The scaled pixels are moved into the task, which therefore does not depend on the image;
    // that one is let go when this method returns.
    HostCallbacks::post([pixels = std::move(pixels), path] { HostCallbacks::userHeadChange(pixels, path); });
    return true;
}

std::string DesktopHostBridge::expandHome(const std::string& path) {
    // With HOME at /home/me, "~/a.png" becomes "/home/me/a.png". "~other/a.png" stays as it is,
    // and so does every path when HOME is unset or empty.
    if (path != "~" && path.rfind("~/", 0) != 0) return path;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + path.substr(1) : path;
}

// True means that a photo was posted or that the prompt has opened; in the second case the player
// may still leave without delivering one.
bool DesktopHostBridge::openPhoto() {
    const std::string configured = Settings::getInstance()->photoFile;
    if (!configured.empty()) return deliverPhoto(configured);
    // No photo album on the desktop: the player names the picture's file.
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) {
        eng::log(eng::Warn, "host", "no photo to pick (set photo_file in the settings or --photo-file)");
        return false;
    }
    // A second request replaces a prompt that is still open, so two never lie on top of each other
    // under the same tag.
    scene->removeChildByTag(kTagPhotoPrompt);
    PasswordDialog::Layout layout;
    layout.frameHeight = 300;
    layout.text = kPhotoPromptText;
    layout.textFromTop = 80;
    layout.textBox = eng::Size(380, 55);
    layout.caption = "图片路径：";
    layout.captionFromTop = 150;
    layout.ensureFromTop = 240;
    layout.initialText = m_lastPhotoPath;
    layout.masked = false;
    layout.fontSize = 20;
    // The path is remembered before it is checked, so a mistyped one is offered again next time.
    // After an error the prompt stays open for another try; it closes only once the picture was
    // read. The callback uses this bridge, which must outlive the prompt. Removing the dialog
    // comes last because it may destroy it.
    PasswordDialog* prompt = PasswordDialog::create(layout, [this](PasswordDialog* dialog) {
        const std::string typed = dialog->getText();
        m_lastPhotoPath = typed;
        if (typed.empty()) {
            HallDataMgr::getInstance()->AddpopLayer("提示", "请输入图片文件的路径", MODE_ENSURE);
            return;
        }
        if (!deliverPhoto(expandHome(typed))) {
            HallDataMgr::getInstance()->AddpopLayer("提示", "无法读取这个图片文件，请换一个PNG或JPEG图片",
                                                    MODE_ENSURE);
            return;
        }
        dialog->removeFromParent();
    });
    if (!prompt) return false;
    scene->addChild(prompt, kPhotoPromptZ, kTagPhotoPrompt);
    return true;
}

void DesktopHostBridge::shop(const std::string& account, double beans) {
    eng::log(eng::Info, "host", "the shop would open for %s with %f beans", account.c_str(), beans);
    // Large enough for any double: the longest "%f" has a sign, 309 digits, a point and 6
    // decimals. 12.5 is recorded as "12.500000".
    char figure[400];
    std::snprintf(figure, sizeof figure, "%f", beans);
    m_calls.push_back("shop " + account + " " + figure);
    if (eng::Director::getInstance()->getRunningScene())
        HallDataMgr::getInstance()->AddpopLayer("商城", kShopText, MODE_ENSURE);
}

void DesktopHostBridge::share(const std::string& target) {
    eng::log(eng::Info, "host", "sharing to %s would open", target.c_str());
    // Recorded before the scene is tested, so the call is kept even when no popup can be shown.
    m_calls.push_back("share " + target);
    if (eng::Director::getInstance()->getRunningScene())
        HallDataMgr::getInstance()->AddpopLayer("分享", shareText(target), MODE_ENSURE);
}

std::string DesktopHostBridge::shareText(const std::string& target) {
    return "桌面版不能分享：在手机上，这里会打开分享到" + target + "的界面。";
}

// Expects width * height * 4 bytes without padding between rows. Each channel, alpha included, is
// averaged on its own.
std::vector<uint8_t> DesktopHostBridge::scaleTo48(const uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(kAvatarSide) * kAvatarSide * 4);
    for (int ty = 0; ty < kAvatarSide; ++ty) {
        // The source rows and columns that fall into this target pixel (at least one of each).
        const int y0 = ty * height / kAvatarSide;
        const int y1 = std::max(y0 + 1, (ty + 1) * height / kAvatarSide);
        for (int tx = 0; tx < kAvatarSide; ++tx) {
            const int x0 = tx * width / kAvatarSide;
            // At a width of 100, target column 0 covers source columns 0 and 1, and column 47
            // covers 97 to 99. At a width of 24 the division would give empty ranges; the lower
            // bound of one column makes each source column serve two target columns instead.
            const int x1 = std::max(x0 + 1, (tx + 1) * width / kAvatarSide);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += rgba[(static_cast<size_t>(y) * width + x) * 4 + c];
            const uint64_t n = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3, where plain division would give 2.
            for (int c = 0; c < 4; ++c)
                out[(static_cast<size_t>(ty) * kAvatarSide + tx) * 4 + c] =
                    static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}
