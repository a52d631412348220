#include "app/Settings.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string normaliseKey(std::string key) {
    for (char& c : key) {
        if (c == '-') c = '_';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

bool parseInt(const std::string& text, long long lo, long long hi, long long& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool isUpperHex32(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

bool isSixDigits(const std::string& s) {
    if (s.size() != 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string programDir() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

} // namespace

Settings* Settings::getInstance() {
    static Settings* instance = new Settings();
    return instance;
}

void Settings::resetToDefaults() {
    loginHost = "127.0.0.1";
    loginPort = 8400;
    webBaseUrl = "http://127.0.0.1:8401";
    methodLoginPassword = "6D1F0C61D7C7E2A1B5D8A6C1E0F4B3A9";
    defaultBankPassword = "888888";
    artDir = "../art";
    photoFile.clear();
    autoLogin.clear();
    p360 = kq = sina = PlatformIdentity{};
}

std::string Settings::defaultFilePath() {
    return eng::FileUtils::getInstance()->getWritablePath() + "fishgame.conf";
}

std::string Settings::resolvedArtDir() const {
    if (!artDir.empty() && artDir[0] == '/') return artDir;
    return programDir() + artDir;
}

bool Settings::set(const std::string& rawKey, const std::string& value) {
    const std::string key = normaliseKey(rawKey);
    long long n = 0;
    if (key == "login_host") {
        if (value.empty()) {
            eng::log("settings: login_host must not be empty");
            return false;
        }
        loginHost = value;
    } else if (key == "login_port") {
        if (!parseInt(value, 1, 65535, n)) {
            eng::log("settings: login_port \"%s\" is not a port number", value.c_str());
            return false;
        }
        loginPort = static_cast<uint16_t>(n);
    } else if (key == "web_base_url") {
        std::string url = value;
        while (!url.empty() && url.back() == '/')
            url.pop_back();
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            eng::log("settings: web_base_url \"%s\" is not an http address", value.c_str());
            return false;
        }
        webBaseUrl = url;
    } else if (key == "method_login_password") {
        if (!isUpperHex32(value)) {
            eng::log("settings: method_login_password must be 32 upper-case hexadecimal digits");
            return false;
        }
        methodLoginPassword = value;
    } else if (key == "default_bank_password") {
        if (!isSixDigits(value)) {
            eng::log("settings: default_bank_password must be six decimal digits");
            return false;
        }
        defaultBankPassword = value;
    } else if (key == "art_dir") {
        if (value.empty()) {
            eng::log("settings: art_dir must not be empty");
            return false;
        }
        artDir = value;
    } else if (key == "photo_file") {
        photoFile = value;
    } else if (key == "auto_login") {
        if (value != "visitor" && value != "platform" && value != "saved" && !value.empty()) {
            eng::log("settings: auto_login \"%s\" is not visitor, platform or saved", value.c_str());
            return false;
        }
        autoLogin = value;
    } else {
        PlatformIdentity* id = nullptr;
        std::string field;
        for (auto [prefix, target] :
             {std::pair{"p360_", &p360}, std::pair{"kq_", &kq}, std::pair{"sina_", &sina}}) {
            if (key.rfind(prefix, 0) == 0) {
                id = target;
                field = key.substr(std::char_traits<char>::length(prefix));
            }
        }
        if (id && field == "gender") {
            if (!parseInt(value, 0, 255, n)) {
                eng::log("settings: %s \"%s\" is not a gender number", key.c_str(), value.c_str());
                return false;
            }
            id->gender = static_cast<int>(n);
        } else if (id == &sina && field == "userid") {
            if (!parseInt(value, 0, LLONG_MAX, n)) {
                eng::log("settings: sina_userid \"%s\" is not a user ID", value.c_str());
                return false;
            }
            id->account = std::to_string(n);
        } else if (id && id != &sina && field == "account") {
            id->account = value;
        } else if (id && field == "avatar") {
            id->avatar = value;
        } else if (id && field == "nickname") {
            id->nickname = value;
        } else {
            eng::log("settings: unknown key \"%s\"", rawKey.c_str());
            return false;
        }
    }
    return true;
}

bool Settings::loadFile(const std::string& path, bool mustExist) {
    std::ifstream in(path);
    if (!in) {
        if (mustExist) eng::log("settings: cannot read %s", path.c_str());
        return !mustExist;
    }
    bool ok = true;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            eng::log("settings: %s:%d has no '='", path.c_str(), lineNo);
            ok = false;
            continue;
        }
        if (!set(trim(line.substr(0, eq)), trim(line.substr(eq + 1)))) ok = false;
    }
    return ok;
}

bool Settings::applyCommandLine(int argc, char** argv) {
    // Pairs first, so that the settings file named on the command line is read before the overrides.
    std::vector<std::pair<std::string, std::string>> pairs;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            eng::log("settings: argument \"%s\" ignored", arg.c_str());
            ok = false;
            continue;
        }
        arg.erase(0, 2);
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            pairs.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
        } else if (i + 1 < argc) {
            pairs.emplace_back(arg, argv[++i]);
        } else {
            eng::log("settings: --%s has no value", arg.c_str());
            ok = false;
        }
    }
    bool configGiven = false;
    for (const auto& [k, v] : pairs) {
        if (normaliseKey(k) == "config") {
            configGiven = true;
            if (!loadFile(v)) ok = false;
        }
    }
    if (!configGiven) loadFile(defaultFilePath(), /*mustExist=*/false);
    for (const auto& [k, v] : pairs) {
        if (normaliseKey(k) == "config") continue;
        if (!set(k, v)) ok = false;
    }
    return ok;
}
