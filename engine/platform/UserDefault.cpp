/*
 * Keeps string values in a map that is filled from an XML file on first use and written back only
 * by flush(). Typed setters turn their value into text and end in setStringForKey(); getters fetch
 * the text through find(), parse it where needed and fall back to the caller's default when the
 * key is missing. Changes not flushed are lost on reload() or a change of path.
 */
#include "engine/platform/UserDefault.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <tinyxml2.h>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace eng {

UserDefault* UserDefault::getInstance() {
    // Allocated once and not deleted, so the store stays usable while static objects are destroyed
    // at exit. Nothing is flushed at that point; callers must do it earlier.
    static auto* instance = new UserDefault();
    return instance;
}

const std::string& UserDefault::getFilePath() {
    if (_path.empty()) _path = FileUtils::getInstance()->getWritablePath() + "UserDefault.xml";
    return _path;
}

void UserDefault::setFilePath(const std::string& path) {
    // An empty path makes getFilePath() work out the default again.
    _path = path;
    reload();
}

void UserDefault::reload() {
    _values.clear();
    _loaded = false;
    ensureLoaded();
}

void UserDefault::ensureLoaded() {
    if (_loaded) return;
    // Set before reading, so a missing or unreadable file is tried once and not on each access
    // until reload().
    _loaded = true;
    const std::string& path = getFilePath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        log(Warn, "UserDefault", "%s is unreadable (%s); starting empty", path.c_str(), doc.ErrorStr());
        return;
    }
    const tinyxml2::XMLElement* root = doc.FirstChildElement("userDefaultRoot");
    if (!root) {
        log(Warn, "UserDefault", "%s has no userDefaultRoot; starting empty", path.c_str());
        return;
    }
    for (const auto* e = root->FirstChildElement("entry"); e; e = e->NextSiblingElement("entry")) {
        const char* key = e->Attribute("key");
        if (!key) continue;
        const char* text = e->GetText();
        // A repeated key keeps its last entry; an element without text becomes an empty string,
        // which still counts as present.
        _values[key] = text ? text : "";
    }
}

const std::string* UserDefault::find(const std::string& key) {
    ensureLoaded();
    auto it = _values.find(key);
    // The pointer goes into the map, so it holds only until the key is erased or the store
    // reloaded.
    return it == _values.end() ? nullptr : &it->second;
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) {
    const std::string* v = find(key);
    if (!v) return defaultValue;
    // Just the exact text setBoolForKey() writes for true counts; a stored "1" or "TRUE" gives
    // false, not the default.
    return *v == "true";
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) {
    const std::string* v = find(key);
    if (!v) return defaultValue;
    // strtol does not reset errno on success, so an older error would otherwise look like a range
    // error here.
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v->c_str(), &end, 10);
    // A value no int can hold (an edited or foreign file) would wrap to some unrelated number.
    if (end == v->c_str() || errno != 0 || n < INT_MIN || n > INT_MAX) return defaultValue;
    return static_cast<int>(n);
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue) {
    const std::string* v = find(key);
    if (!v) return defaultValue;
    char* end = nullptr;
    float f = std::strtof(v->c_str(), &end);
    if (end == v->c_str()) return defaultValue;
    return f;
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) {
    const std::string* v = find(key);
    return v ? *v : defaultValue;
}

void UserDefault::setBoolForKey(const std::string& key, bool value) {
    setStringForKey(key, value ? "true" : "false");
}
void UserDefault::setIntegerForKey(const std::string& key, int value) {
    setStringForKey(key, std::to_string(value));
}
void UserDefault::setFloatForKey(const std::string& key, float value) {
    char buf[64];
    // Nine significant digits bring a finite float back exactly: 0.1f is stored as 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    setStringForKey(key, buf);
}
void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    ensureLoaded();
    _values[key] = value;
}

bool UserDefault::hasKey(const std::string& key) {
    return find(key) != nullptr;
}

void UserDefault::deleteValueForKey(const std::string& key) {
    ensureLoaded();
    _values.erase(key);
}

bool UserDefault::flush() {
    // Without this, a flush before any other access would replace the existing file with an empty
    // store.
    ensureLoaded();
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("userDefaultRoot");
    doc.InsertEndChild(root);
    for (const auto& [key, value] : _values) {
        tinyxml2::XMLElement* e = doc.NewElement("entry");
        e->SetAttribute("key", key.c_str());
        e->SetText(value.c_str());
        root->InsertEndChild(e);
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    const std::string& path = getFilePath();
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // A bare file name has no parent directory to create.
    if (!dir.empty()) FileUtils::getInstance()->createDirectory(dir.string());
    // CStrSize counts the terminating zero.
    size_t size = printer.CStrSize() > 0 ? static_cast<size_t>(printer.CStrSize() - 1) : 0;
    if (!FileUtils::getInstance()->writeFileAtomically(path, printer.CStr(), size)) {
        log(Error, "UserDefault", "flush to %s failed; the previous file is kept", path.c_str());
        return false;
    }
    return true;
}

} // namespace eng
