// The host of the desktop build. There is no update service and no push service; the platform logins
// answer with the identities configured in the settings (or log that none is available); quitting is
// confirmed in a popup ("退出游戏", ensure or cancel); shop and share say in a popup what they would
// open, and keep a record of it for the tests; the photo picker delivers the picture file named in the
// settings, scaled to 48 x 48, or without one asks the player for a picture file's path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/HostBridge.h"

class DesktopHostBridge : public HostBridge {
public:
    void autoUpdate() override;
    bool offersPlatformLogin(const std::string& platform) const override;
    void threeLogin(const std::string& platform) override;
    void sinaLogin() override;
    void setLoginType(int type) override;
    void doQuite() override;
    void doUserId(double userID, int64_t score) override;
    bool openPhoto() override;
    void shop(const std::string& account, double beans) override;
    void share(const std::string& target) override;
    void initPush() override;

    // The shop and share calls so far, oldest first: "shop <account> <beans as %f>", "share <target>".
    const std::vector<std::string>& recordedCalls() const { return m_calls; }

    // What the stand-ins tell the player.
    static constexpr const char* kShopText =
        "桌面版没有商城：在手机上，这里会打开商城购买珠豆。本地服务器的控制台可用 beans 命令发放珠豆。";
    static std::string shareText(const std::string& target);
    // The path prompt of the photo picker: a child of the running scene, in front of the lobby's panels
    // and behind the popups, which tell what is wrong with a path.
    static constexpr int kTagPhotoPrompt = 7301;
    static constexpr int kPhotoPromptZ = 10;
    static constexpr const char* kPhotoPromptText =
        "桌面版没有相册：请输入头像图片的文件路径，PNG或JPEG图片均可。";
    // "~" and "~/..." in the home directory.
    static std::string expandHome(const std::string& path);

    // The picture as 48 x 48 RGBA (rows top first), averaged over each target pixel's area; empty when
    // the picture is empty.
    static std::vector<uint8_t> scaleTo48(const uint8_t* rgba, int width, int height);

private:
    // The picture at `path` to the host's avatar callback, 48 x 48; false when it cannot be read.
    static bool deliverPhoto(const std::string& path);

    std::vector<std::string> m_calls;
    std::string m_lastPhotoPath; // what the prompt shows again
};
