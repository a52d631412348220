// Deployment settings of the desktop build: where the operator's servers are, the values shared with
// them, the art folder, the identities that stand in for the phone's platform logins, and how a run
// draws and logs. Their keys, defaults, checks and help texts are entries of the client's settings
// table (app/SettingsTable.h); `fishgame --help` lists them.
//
// They come from a settings file of "key = value" lines ('#' starts a comment) and then from command
// line overrides "--key=value" or "--key value" (dashes and underscores are the same in keys; case does
// not matter). "--config FILE" names the settings file; without it <writable dir>/fishgame.conf is
// read when it exists. A malformed line, an unknown key or a rejected value gives one log line and
// keeps the previous value; secrets (the two passwords) are never written to the log.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Log.h"

class Settings {
public:
    struct PlatformIdentity {
        std::string account; // for Sina: the user ID in decimal
        std::string avatar;
        std::string nickname;
        int gender = 0;
        bool isSet() const { return !account.empty(); }
    };
    using Overrides = std::vector<std::pair<std::string, std::string>>;

    static Settings* getInstance();

    // Back to the table's defaults.
    void resetToDefaults();

    // Reads a settings file. A missing file is not an error when `mustExist` is false; false when the
    // file could not be read or had rejected lines (the good lines still apply).
    bool loadFile(const std::string& path, bool mustExist = true);
    // Settings text as a file holds it; `name` is what log lines call it.
    bool loadText(const std::string& text, const std::string& name);
    // The settings file (`configFile`, or the default one when empty and it exists), then the
    // overrides in order. False when something was rejected (the rest still applies).
    bool apply(const std::string& configFile, const Overrides& overrides);
    // One value by key; false (and a log line) for an unknown key or a value that is not valid for it.
    bool set(const std::string& key, const std::string& value);

    // "  --key=ARG  help (default)" for every deployment setting, for --help.
    static std::string helpText();

    static std::string defaultFilePath();
    // The art folder as an absolute path.
    std::string resolvedArtDir() const;
    eng::LogLevel logThreshold() const;
    bool wantsWindow() const { return view != "offscreen"; }

    std::string loginHost;
    uint16_t loginPort = 0;
    std::string webBaseUrl;
    std::string methodLoginPassword;
    std::string defaultBankPassword;
    std::string artDir;
    std::string photoFile;
    std::string autoLogin;
    std::string visitorLogin; // "head" (the common head alone) or "machine" (and the machine ID)
    std::string view;         // "window" (when a display is reachable) or "offscreen"
    std::string logLevel;     // "error", "warn", "info" or "debug"
    PlatformIdentity p360, kq, sina;

private:
    Settings() { resetToDefaults(); }
    // `where` starts the log line of a refusal ("fishgame.conf:3: ").
    bool setAt(const std::string& key, const std::string& value, const std::string& where);
};
