/*
 * Fills the settings object in layers: the table's defaults at construction, then the lines of a
 * settings file, then the command-line overrides, so a later layer replaces an earlier one. Values
 * from the file and the overrides both go through setAt(), which finds the table entry, checks the
 * text and stores it. A refused value leaves its field untouched and turns the overall result
 * false, while the remaining values are still processed.
 */
#include "app/Settings.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>

#include "app/SettingsTable.h"
#include "base/SettingsText.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace {

std::string programDir() {
    char buf[PATH_MAX];
    // readlink() writes no terminating zero, so the string below is built from the returned
    // length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Puts a checked value into its field.
void store(Settings& s, const SettingDef& def, const std::string& value) {
    // The variant's alternative follows the type of the field, so text is stored as it stands and
    // numbers are parsed below.
    if (auto text = std::get_if<std::string& (*)(Settings&)>(&def.target)) {
        (*text)(s) = value;
        return;
    }
    // The parse result is not examined and the casts below do not test the range: the value must
    // have passed checkSettingValue() or be a table default.
    long long n = 0;
    std::from_chars(value.data(), value.data() + value.size(), n);
    if (auto word = std::get_if<uint16_t& (*)(Settings&)>(&def.target))
        (*word)(s) = static_cast<uint16_t>(n);
    else if (auto number = std::get_if<int& (*)(Settings&)>(&def.target))
        (*number)(s) = static_cast<int>(n);
}

} // namespace

Settings* Settings::getInstance() {
    static Settings* instance = new Settings();
    return instance;
}

void Settings::resetToDefaults() {
    p360 = kq = sina = PlatformIdentity{};
    // Defaults are stored without a check, so each table row must hold its default in the form a
    // checked value would have.
    for (const SettingDef& def : settingsTable())
        if (!def.saved()) store(*this, def, def.value);
}

std::string Settings::defaultFilePath() {
    return eng::FileUtils::getInstance()->getWritablePath() + "fishgame.conf";
}

std::string Settings::resolvedArtDir() const {
    if (!artDir.empty() && artDir[0] == '/') return artDir;
    // With the program in /opt/game/bin, "../art" becomes "/opt/game/bin/../art"; the working
    // directory plays no part unless programDir() falls back to "./".
    return programDir() + artDir;
}

eng::LogLevel Settings::logThreshold() const {
    eng::LogLevel level = eng::Info;
    eng::parseLogLevel(logLevel, level);
    return level;
}

bool Settings::set(const std::string& key, const std::string& value) {
    return setAt(key, value, "");
}

bool Settings::setAt(const std::string& key, const std::string& raw, const std::string& where) {
    const SettingDef* def = findDeploymentSetting(key);
    if (!def) {
        eng::log(eng::Warn, "settings", "%sunknown key \"%s\"", where.c_str(), key.c_str());
        return false;
    }
    // The check may rewrite its argument, so it works on a copy and the refusal below can quote
    // the text as it was given.
    std::string value = raw;
    std::string why;
    if (!checkSettingValue(*def, value, why)) {
        // The reason is logged for secrets too, so a check used by a secret entry must never put
        // the value into `why`.
        if (def->secret())
            eng::log(eng::Warn, "settings", "%s%s refused (value not shown): %s", where.c_str(), def->key,
                     why.c_str());
        else
            eng::log(eng::Warn, "settings", "%s%s \"%s\" refused: %s", where.c_str(), def->key, raw.c_str(),
                     why.c_str());
        return false;
    }
    store(*this, *def, value);
    return true;
}

std::string Settings::helpText() {
    std::string out;
    for (const SettingDef& def : settingsTable()) {
        if (def.saved()) continue;
        std::string help = def.help;
        if (def.secret())
            help += " (default: built in, not shown)";
        else if (def.value[0] != '\0')
            help += std::string(" (default ") + def.value + ")";
        out += helpColumn(std::string("--") + def.key + "=" + def.arg, help);
    }
    return out;
}

bool Settings::loadText(const std::string& text, const std::string& name) {
    return eng::readSettingLines(
        text,
        [&](const std::string& key, const std::string& value, int line) {
            return setAt(key, value, name + ":" + std::to_string(line) + ": ");
        },
        [&](int line) { eng::log(eng::Warn, "settings", "%s:%d has no '='", name.c_str(), line); });
}

bool Settings::loadFile(const std::string& path, bool mustExist) {
    std::string text;
    if (!eng::readTextFile(path, text)) {
        if (mustExist) eng::log(eng::Warn, "settings", "cannot read %s", path.c_str());
        // A failed read counts as success for an optional file and as failure for a required one.
        return !mustExist;
    }
    return loadText(text, path);
}

bool Settings::apply(const std::string& configFile, const Overrides& overrides) {
    bool ok = configFile.empty() ? loadFile(defaultFilePath(), /*mustExist=*/false) : loadFile(configFile);
    for (const auto& [key, value] : overrides)
        ok = set(key, value) && ok;
    return ok;
}
