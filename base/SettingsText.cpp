/*
 * Loads a file whole and splits settings text into trimmed pairs for the caller's callbacks; a bad
 * line makes the result false, yet later lines are still handed over.
 */
#include "base/SettingsText.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace eng {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    // Without the cast, a UTF-8 byte could reach isspace as a negative value, which is undefined.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool readTextFile(const std::string& path, std::string& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

bool readSettingLines(
    const std::string& text,
    const std::function<bool(const std::string& key, const std::string& value, int line)>& take,
    const std::function<void(int line)>& noEquals) {
    std::istringstream in(text);
    bool ok = true;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const size_t hash = line.find('#');
        // Cuts at the first '#' anywhere, so a value cannot contain one.
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            noEquals(lineNo);
            ok = false;
            continue;
        }
        // Only the first '=' splits: "a = b=c" gives "a" and "b=c", while "= 5" passes an empty
        // key.
        if (!take(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), lineNo)) ok = false;
    }
    return ok;
}

} // namespace eng
