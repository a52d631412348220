// Deployment settings of the desktop build: where the operator's servers are, the values shared with
// them, the art folder and the identities that stand in for the phone's platform logins.
//
// They come from a settings file of "key = value" lines ('#' starts a comment) and then from command
// line overrides "--key=value" or "--key value" (dashes and underscores are the same in keys). The
// defaults point at the local reference server:
//
//   login_host             127.0.0.1                 login server host name or address
//   login_port             8400                      login server TCP port
//   web_base_url           http://127.0.0.1:8401     operator web server (notice board, avatars), no
//                                                    trailing slash
//   method_login_password  6D1F0C61D7C7E2A1B5D8A6C1E0F4B3A9   fixed password of platform logins,
//                                                    32 upper-case hexadecimal digits
//   default_bank_password  888888                    six digits used for the balance query of logins
//                                                    that have no typed password
//   art_dir                ../art                    the art folder; relative paths are taken from the
//                                                    directory of the running program (the default is
//                                                    the folder the build writes beside desktop/)
//   photo_file             (none)                    the picture the desktop photo picker delivers
//   auto_login             (none)                    scripted runs: log in at launch without a touch,
//                                                    "visitor", "platform" (the first configured
//                                                    identity: P360, KQ, then Sina) or "saved" (the
//                                                    first saved account)
//   p360_account, p360_avatar, p360_nickname, p360_gender     the desktop's P360 identity (none)
//   kq_account, kq_avatar, kq_nickname, kq_gender             the desktop's KQ identity (none)
//   sina_userid, sina_avatar, sina_nickname, sina_gender      the desktop's Sina identity (none)
//
// "--config FILE" names the settings file; without it <writable dir>/fishgame.conf is read when it
// exists. A malformed line or a rejected value gives one log line and keeps the previous value; the
// two passwords are never written to the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Settings {
public:
    struct PlatformIdentity {
        std::string account; // for Sina: the user ID in decimal
        std::string avatar;
        std::string nickname;
        int gender = 0;
        bool isSet() const { return !account.empty(); }
    };

    static Settings* getInstance();

    // Back to the documented defaults.
    void resetToDefaults();

    // Reads a settings file. A missing file is not an error when `mustExist` is false; false when the
    // file could not be read or had rejected lines (the good lines still apply).
    bool loadFile(const std::string& path, bool mustExist = true);
    // Applies the command line (argv[0] is skipped): "--config" first, then every override. Unknown
    // arguments are logged and skipped. False when something was rejected.
    bool applyCommandLine(int argc, char** argv);
    // One value by key; false (and a log line) for an unknown key or a value that is not valid for it.
    bool set(const std::string& key, const std::string& value);

    static std::string defaultFilePath();
    // The art folder as an absolute path.
    std::string resolvedArtDir() const;

    std::string loginHost;
    uint16_t loginPort = 0;
    std::string webBaseUrl;
    std::string methodLoginPassword;
    std::string defaultBankPassword;
    std::string artDir;
    std::string photoFile;
    std::string autoLogin;
    PlatformIdentity p360, kq, sina;

private:
    Settings() { resetToDefaults(); }
};
