// What the client asks of the host application: platform logins, update check, quit confirmation,
// photo picking, shop, sharing and push notifications. On a phone the JNI implementation calls the
// host's Java part; the desktop build answers from its settings. Answers come back through
// HostCallbacks, always on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class HostBridge {
public:
    virtual ~HostBridge() = default;

    // The installed bridge; the desktop one when none was installed.
    static HostBridge* getInstance();
    // Installs a bridge (the JNI library does so when it is loaded; tests install recorders).
    static void setInstance(std::unique_ptr<HostBridge> bridge);

    // Update check; nothing comes back.
    virtual void autoUpdate() = 0;
    // Whether a platform login ("P360", "KQ" or "Sina") can be answered at all. A phone's host signs
    // the player in itself; the desktop one only with an identity from the settings.
    virtual bool offersPlatformLogin(const std::string& platform) const {
        (void)platform;
        return true;
    }
    // Platform login "P360" or "KQ"; answered by HostCallbacks::platformLoginResult.
    virtual void threeLogin(const std::string& platform) = 0;
    // Sina login; answered by HostCallbacks::sinaLoginSuccess.
    virtual void sinaLogin() = 0;
    // Tells the host the kind of login just sent (0: account login).
    virtual void setLoginType(int type) = 0;
    // Asks the player whether to quit; answered by HostCallbacks::quitConfirmed when confirmed (the
    // desktop host also answers HostCallbacks::quitDeclined when the player stays).
    virtual void doQuite() = 0;
    // After every successful login.
    virtual void doUserId(double userID, int64_t score) = 0;
    // Opens the photo picker; answered by HostCallbacks::userHeadChange. The result is not used.
    virtual bool openPhoto() = 0;
    // Opens the shop for the account; the beans travel printed with "%f".
    virtual void shop(const std::string& account, double beans) = 0;
    // Shares to "KQ" or "Orbly".
    virtual void share(const std::string& target) = 0;
    // Starts the push-notification service (init, then debug mode off).
    virtual void initPush() = 0;
};
