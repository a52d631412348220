/*
 * Fills the deployment settings in layers: table defaults, then a settings file, then overrides,
 * each later source replacing what an earlier one stored. Values from outside all pass through
 * setAt, which finds the table entry, checks a copy of the text and hands only an accepted copy to
 * store; defaults go to store directly. A refusal never stops the run: loadText, apply and
 * applyCommandLine go on with the next item and fold the failure into the bool they return.
 */
#include "app/Settings.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>

#include "app/SettingsTable.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    // isspace is undefined for negative arguments, which bytes of non-ASCII text can be where char
    // is signed, hence the cast.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string programDir() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. The
    // result keeps its last slash for resolvedArtDir to append to.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Puts a checked value into its field.
void store(Settings& s, const SettingDef& def, const std::string& value) {
    if (auto text = std::get_if<std::string& (*)(Settings&)>(&def.target)) {
        (*text)(s) = value;
        return;
    }
    // The parse result is not examined because the text has already passed checkSettingValue or is
    // a table default. The port check's 1-65535 also keeps the 16-bit cast from wrapping.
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

// Runs inside the constructor, so it must not call getInstance: the static pointer there is still
// being initialised.
void Settings::resetToDefaults() {
    p360 = kq = sina = PlatformIdentity{};
    for (const SettingDef& def : settingsTable())
        if (!def.saved()) store(*this, def, def.value);
}

std::string Settings::defaultFilePath() {
    return eng::FileUtils::getInstance()->getWritablePath() + "fishgame.conf";
}

// A relative folder is joined to the program's directory, not the working directory: "../art"
// beside /opt/game/bin/fishgame gives "/opt/game/bin/../art".
std::string Settings::resolvedArtDir() const {
    if (!artDir.empty() && artDir[0] == '/') return artDir;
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
    // The check may rewrite its argument, so it gets a copy and the log line can still quote what
    // was typed.
    std::string value = raw;
    std::string why;
    if (!checkSettingValue(*def, value, why)) {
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
    std::istringstream in(text);
    bool ok = true;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // The comment is cut before the split, so a '#' inside a value ends it too: "kq_nickname =
        // A#1" stores "A".
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        // Only the first '=' splits the line, so a value may itself contain '='.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            eng::log(eng::Warn, "settings", "%s:%d has no '='", name.c_str(), lineNo);
            ok = false;
            continue;
        }
        const std::string where = name + ":" + std::to_string(lineNo) + ": ";
        if (!setAt(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), where)) ok = false;
    }
    return ok;
}

bool Settings::loadFile(const std::string& path, bool mustExist) {
    std::ifstream in(path);
    if (!in) {
        if (mustExist) eng::log(eng::Warn, "settings", "cannot read %s", path.c_str());
        return !mustExist;
    }
    std::ostringstream text;
    // An empty file inserts nothing and sets the stream's failbit, but str() still gives an empty
    // string, which loadText accepts.
    text << in.rdbuf();
    return loadText(text.str(), path);
}

bool Settings::apply(const std::string& configFile, const Overrides& overrides) {
    bool ok = configFile.empty() ? loadFile(defaultFilePath(), /*mustExist=*/false) : loadFile(configFile);
    // set stands left of && so that it still runs after an earlier override was refused.
    for (const auto& [key, value] : overrides)
        ok = set(key, value) && ok;
    return ok;
}

// Overrides are collected first and applied after the loop, so "--config" works at any position
// and the file never overwrites an override.
bool Settings::applyCommandLine(int argc, char** argv) {
    Overrides overrides;
    std::string configFile;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            eng::log(eng::Warn, "settings", "argument \"%s\" ignored", arg.c_str());
            ok = false;
            continue;
        }
        arg.erase(0, 2);
        std::string value;
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.erase(eq);
        } else if (i + 1 < argc) {
            // The next word is taken as the value even if it begins with dashes, and the increment
            // keeps the loop from reading it again as a key.
            value = argv[++i];
        } else {
            eng::log(eng::Warn, "settings", "--%s has no value", arg.c_str());
            ok = false;
            continue;
        }
        if (arg == "config")
            configFile = value;
        else
            overrides.emplace_back(arg, value);
    }
    return apply(configFile, overrides) && ok;
}
