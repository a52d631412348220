// The host of the desktop build. There is no update service and no push service; the platform logins
// answer with the identities configured in the settings (or log that none is available); quitting is
// confirmed in a popup ("退出游戏", ensure or cancel); shop and share only say what they would open,
// and keep a record of it for the tests;
// the photo picker delivers the picture file named in the settings, scaled to 48 x 48.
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

    // The picture as 48 x 48 RGBA (rows top first), averaged over each target pixel's area; empty when
    // the picture is empty.
    static std::vector<uint8_t> scaleTo48(const uint8_t* rgba, int width, int height);

private:
    std::vector<std::string> m_calls;
};
