// Every setting of the client, described once: the deployment settings of the desktop build (class
// Settings: servers, values shared with them, the art folder, the stand-ins for the phone's platform
// logins, how a run draws and logs) and the player's options saved between runs in the engine's
// key-value store (fields of HallDataMgr). Each entry gives the key, the default, the check, the help
// text and whether the value is a secret that never reaches the log or the help. The settings file,
// the command-line overrides, the defaults, `--help`, the store's load and save and the refusal of
// unknown keys all walk this one table; a new setting is one line of it (SettingsTable.cpp, or beside
// the session in DataMgrSrc/SavedOptions.cpp for a saved option).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class HallDataMgr;
class Settings;

// What a value must look like. Every value is checked as text: saved options are read typed from the
// store and checked in their text form ("true", "42", "37.5").
struct SettingCheck {
    enum class Kind {
        Any,
        NonEmpty,
        Port,    // 1..65535
        Integer, // whole number in [min, max]
        Real,    // number in [min, max]
        Url,     // http:// or https://; trailing slashes are dropped
        Digest,  // 32 upper-case hexadecimal digits
        Digits,  // exactly `min` decimal digits
        Choice,  // one of `choices`, '|' between them ("" may be one of them)
        Bool,
    };
    Kind kind = Kind::Any;
    double min = 0, max = 0;
    const char* choices = nullptr;
};

// Where a value lives. Deployment settings are text or whole numbers of Settings; saved options are
// fields of the session, whose type says how the store keeps them (a 16-bit field is read from an
// integer cut to 16 bits).
using SettingTarget = std::variant<std::string& (*)(Settings&), uint16_t& (*)(Settings&), int& (*)(Settings&),
                                   bool& (*)(HallDataMgr&), int32_t& (*)(HallDataMgr&),
                                   uint16_t& (*)(HallDataMgr&), float& (*)(HallDataMgr&)>;

struct SettingDef {
    enum Flags : unsigned {
        kSecret = 1, // never logged, never shown by --help
        kSaved = 2,  // a player option in the key-value store, not a deployment setting
    };
    const char* key;
    const char* arg; // what the value is, in --help ("HOST")
    // Deployment: the default. Saved: the value read when the store has the key missing.
    const char* value;
    SettingCheck check;
    SettingTarget target;
    const char* help;
    unsigned flags = 0;
    // Saved: the session's value before anything is read (null: as `value`).
    const char* start = nullptr;

    bool saved() const { return (flags & kSaved) != 0; }
    bool secret() const { return (flags & kSecret) != 0; }
};

// The checks as the tables write them.
namespace settingchecks {
using Kind = SettingCheck::Kind;
// As a range's top: every 64-bit value (a larger number does not parse at all).
inline constexpr double kAnyInt64 = 9223372036854775808.0;
inline constexpr SettingCheck any{Kind::Any};
inline constexpr SettingCheck nonEmpty{Kind::NonEmpty};
inline constexpr SettingCheck port{Kind::Port};
inline constexpr SettingCheck url{Kind::Url};
inline constexpr SettingCheck digest{Kind::Digest};
inline constexpr SettingCheck boolean{Kind::Bool};
constexpr SettingCheck integer(double lo, double hi) {
    return {Kind::Integer, lo, hi};
}
constexpr SettingCheck real(double lo, double hi) {
    return {Kind::Real, lo, hi};
}
constexpr SettingCheck digits(int count) {
    return {Kind::Digits, static_cast<double>(count), static_cast<double>(count)};
}
constexpr SettingCheck oneOf(const char* choices) {
    return {Kind::Choice, 0, 0, choices};
}
} // namespace settingchecks

// Every row: the deployment settings (SettingsTable.cpp), then the player's options
// (DataMgrSrc/SavedOptions.cpp).
const std::vector<SettingDef>& settingsTable();

// The entry of a deployment key ("login-port" and "LOGIN_PORT" name "login_port"), or null.
const SettingDef* findDeploymentSetting(const std::string& key);
// Checks `text` for the entry; on success `text` is the value as it is kept (a URL without trailing
// slashes, a number without leading zeros). Otherwise `why` says what the value must be.
bool checkSettingValue(const SettingDef& def, std::string& text, std::string& why);

// One entry of a --help list: `left` ("--login_port=PORT") in a column, `help` beside it, wrapped.
std::string helpColumn(const std::string& left, const std::string& help);
