/*
 * Holds the rows that describe the settings and the code that interprets them: key lookup, value
 * checks and the layout of help entries. A value from outside is first matched to its row by
 * findDeploymentSetting(), then checkSettingValue() tests it by the row's kind of check and may
 * rewrite it into the form that is kept. Storing is left to the caller, through the row's target.
 * The table is built on first use and does not change afterwards, so pointers to its rows stay
 * valid.
 */
#include "app/SettingsTable.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "DataMgrSrc/SavedOptions.h"
#include "base/FromChars.h"
#include "app/Settings.h"

namespace {

using namespace settingchecks;
constexpr unsigned kSecret = SettingDef::kSecret;

// clang-format off
// Where a value lives: a field of the deployment settings.
#define DEPLOYMENT(field) +[](Settings& s) -> auto& { return s.field; }

// The platform identities of the desktop: the same four keys for each platform.
#define IDENTITY(p, P, accountKey, accountArg, accountCheck, accountHelp)                                       \
    {#p "_" accountKey, accountArg, "", accountCheck, DEPLOYMENT(p.account), "the desktop's " P " identity: "   \
     accountHelp},                                                                                            \
    {#p "_avatar", "URL", "", any, DEPLOYMENT(p.avatar), "its avatar picture address"},                         \
    {#p "_nickname", "TEXT", "", any, DEPLOYMENT(p.nickname), "its nickname"},                                  \
    {#p "_gender", "N", "0", integer(0, 255), DEPLOYMENT(p.gender), "its gender (0 female, 1 male)"}
// clang-format on

// The player's options follow, from the rows beside the session they fill.
std::vector<SettingDef> withSavedOptions(std::vector<SettingDef> deployment) {
    const std::vector<SettingDef>& saved = savedOptionRows();
    deployment.insert(deployment.end(), saved.begin(), saved.end());
    return deployment;
}

} // namespace

// Each row lists key, argument name, default, check, target, help and optional flags, in the order
// of SettingDef's members. DEPLOYMENT turns a field into a plain function pointer, and the field's
// type picks the variant alternative: loginPort, a uint16_t, selects the 16-bit one. A field of a
// type the variant lacks does not compile.
const std::vector<SettingDef>& settingsTable() {
    // clang-format off
    static const std::vector<SettingDef> table = withSavedOptions({
        // Deployment settings: settings file and command line.
        {"login_host", "HOST", "127.0.0.1", nonEmpty, DEPLOYMENT(loginHost), "login server host name or address"},
        {"login_port", "PORT", "8400", port, DEPLOYMENT(loginPort), "login server TCP port"},
        {"web_base_url", "URL", "http://127.0.0.1:8401", url, DEPLOYMENT(webBaseUrl),
         "operator web server (notice board, avatars)"},
        {"method_login_password", "HEX", "6D9DBFC0C375DBB89D05E13E44207706", digest, DEPLOYMENT(methodLoginPassword),
         "fixed password of platform logins, shared with the login server", kSecret},
        {"default_bank_password", "DIGITS", "888888", digits(6), DEPLOYMENT(defaultBankPassword),
         "bank password of the balance query of logins without a typed password", kSecret},
        {"art_dir", "DIR", "../art", nonEmpty, DEPLOYMENT(artDir),
         "the art folder; a relative path starts at the program's directory"},
        {"photo_file", "FILE", "", any, DEPLOYMENT(photoFile), "the picture the desktop photo picker delivers"},
        {"auto_login", "MODE", "", oneOf("|visitor|platform|saved"), DEPLOYMENT(autoLogin),
         "log in at launch without a touch: visitor, platform (the first configured identity: P360, KQ, "
         "then Sina) or saved (the first saved account)"},
        {"visitor_login", "FORM", "head", oneOf("head|machine"), DEPLOYMENT(visitorLogin),
         "the visitor login: head (the common head alone, as login servers read it) or machine (the head "
         "and this installation's machine ID, which the reference login server reads to give a visitor his "
         "own account back; the play command sets it)"},
        {"view", "VIEW", "window", oneOf("window|offscreen"), DEPLOYMENT(view),
         "window (when a display is reachable, else off screen) or offscreen (no window even with a "
         "display; our software rasteriser draws, screenshots work)"},
        {"log_level", "LEVEL", "info", oneOf("error|warn|info|debug"), DEPLOYMENT(logLevel),
         "log threshold: error, warn, info or debug (adds the per-packet lines)"},
        IDENTITY(p360, "P360", "account", "NAME", any, "account (none: no P360 login)"),
        IDENTITY(kq, "KQ", "account", "NAME", any, "account (none: no KQ login)"),
        IDENTITY(sina, "Sina", "userid", "ID", integer(0, kAnyInt64), "user ID (none: no Sina login)"),

    });
    // clang-format on
    return table;
}

#undef IDENTITY
#undef DEPLOYMENT

const SettingDef* findDeploymentSetting(const std::string& rawKey) {
    std::string key = rawKey;
    // "Login-Port" becomes "login_port", so table keys must be written in lower case with
    // underscores to be found at all. The cast to unsigned char is needed because tolower() is
    // undefined for negative char values.
    for (char& c : key)
        c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Saved options are passed over, so their keys count as unknown in the settings file and on
    // the command line.
    for (const SettingDef& def : settingsTable())
        if (!def.saved() && key == def.key) return &def;
    return nullptr;
}

namespace {

// True when the whole text is one number that fits 64 bits. from_chars accepts neither leading
// blanks nor a plus sign, and the end test refuses "80x". That text still leaves 80 in `out`, so
// callers must read it only after a true result.
bool wholeNumber(const std::string& text, long long& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && p == end;
}

bool allOf(const std::string& text, size_t count, const char* chars) {
    if (text.size() != count) return false;
    for (char c : text)
        if (!std::strchr(chars, c) || c == '\0') return false;
    return true;
}

// "|visitor|platform|saved" gives "(empty), visitor, platform, saved": the leading bar turns into
// a comma, and the empty choice before it is then named.
std::string choicesText(const char* choices) {
    std::string out;
    for (const char* c = choices; *c; ++c)
        out += *c == '|' ? std::string(", ") : std::string(1, *c);
    if (choices[0] == '|') out = "(empty)" + out;
    return out;
}

bool isChoice(const std::string& text, const char* choices) {
    // Bars around both sides make the search match whole choices: in "|window|offscreen|", "|off|"
    // is not found. Empty text searches for "||", which occurs when the list has an empty choice.
    // Text with a bar of its own is refused, or "window|offscreen" would pass as one choice.
    const std::string list = std::string("|") + choices + "|";
    return text.find('|') == std::string::npos && list.find("|" + text + "|") != std::string::npos;
}

} // namespace

// `why` is set when a check refuses. `text` may be changed even then, as a URL loses its slashes
// before its scheme is tested, so callers that need the original must keep it.
bool checkSettingValue(const SettingDef& def, std::string& text, std::string& why) {
    const SettingCheck& c = def.check;
    char buf[96];
    long long n = 0;
    switch (c.kind) {
    case Kind::Any:
        return true;
    case Kind::NonEmpty:
        if (!text.empty()) return true;
        why = "must not be empty";
        return false;
    case Kind::Port:
        if (wholeNumber(text, n) && n >= 1 && n <= 65535) {
            // Writing the number back gives one form per value: "08400" is kept as "8400".
            text = std::to_string(n);
            return true;
        }
        why = "must be a port number (1-65535)";
        return false;
    case Kind::Integer:
        // An empty value is "none" for the optional identities, whose default it is.
        if (text.empty() && def.value[0] == '\0') return true;
        // The upper bound is compared as a double because kAnyInt64 is 2^63, one more than a long
        // long can hold. The largest 64-bit value rounds to 2^63 in the conversion and so still
        // passes.
        if (wholeNumber(text, n) && n >= c.min && static_cast<double>(n) <= c.max) {
            text = std::to_string(n);
            return true;
        }
        // With no real upper limit, the message names the lower bound alone instead of printing
        // 2^63.
        if (c.max >= kAnyInt64)
            std::snprintf(buf, sizeof buf, "must be a whole number, %.0f or more", c.min);
        else
            std::snprintf(buf, sizeof buf, "must be a whole number from %.0f to %.0f", c.min, c.max);
        why = buf;
        return false;
    case Kind::Real: {
        double v = 0;
        const char* end = text.data() + text.size();
        auto [p, ec] = eng::fromChars(text.data(), end, v);
        // Unlike whole numbers, an accepted real number keeps its text as typed, so "37.50" is not
        // shortened.
        if (!text.empty() && ec == std::errc() && p == end && std::isfinite(v) && v >= c.min && v <= c.max)
            return true;
        std::snprintf(buf, sizeof buf, "must be a number from %g to %g", c.min, c.max);
        why = buf;
        return false;
    }
    case Kind::Url:
        while (!text.empty() && text.back() == '/')
            text.pop_back();
        if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) return true;
        why = "must be an http:// or https:// address";
        return false;
    case Kind::Digest:
        if (allOf(text, 32, "0123456789ABCDEF")) return true;
        why = "must be 32 upper-case hexadecimal digits";
        return false;
    case Kind::Digits:
        // For this kind `min` carries the exact count of digits, as digits(6) sets it, and not a
        // lower bound.
        if (allOf(text, static_cast<size_t>(c.min), "0123456789")) return true;
        std::snprintf(buf, sizeof buf, "must be %.0f decimal digits", c.min);
        why = buf;
        return false;
    case Kind::Choice:
        if (isChoice(text, c.choices)) return true;
        why = "must be one of " + choicesText(c.choices);
        return false;
    case Kind::Bool:
        if (text == "true" || text == "false") return true;
        why = "must be true or false";
        return false;
    }
    return false;
}

std::string helpColumn(const std::string& left, const std::string& help) {
    constexpr size_t kColumn = 29, kWidth = 100;
    std::string out = "  " + left;
    // The two extra characters keep a gap before the help. "--login_port=PORT" takes 19 with its
    // indent and is padded to column 29; "--method_login_password=HEX" takes 29, so its help
    // starts on the next line.
    if (out.size() + 2 > kColumn)
        out += "\n" + std::string(kColumn, ' ');
    else
        out.resize(kColumn, ' ');
    size_t used = kColumn;
    std::istringstream words(help);
    std::string word;
    bool first = true;
    while (words >> word) {
        // The 1 counts the blank before the word, so a line may fill exactly 100 columns. The
        // first word of a line is never wrapped, so an overlong word gets a line to itself and
        // leaves no empty one.
        if (!first && used + 1 + word.size() > kWidth) {
            out += "\n" + std::string(kColumn, ' ');
            used = kColumn;
            first = true;
        }
        if (!first) {
            out += ' ';
            ++used;
        }
        out += word;
        used += word.size();
        first = false;
    }
    return out + "\n";
}
