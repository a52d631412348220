// The persistent key-value store (bool, int, float, string), kept as an XML file in the writable
// directory. Values live in memory; flush() writes them out atomically.
#pragma once

#include <map>
#include <string>

namespace eng {

class UserDefault {
public:
    static UserDefault* getInstance();

    bool getBoolForKey(const std::string& key, bool defaultValue = false);
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f);
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setStringForKey(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key);
    void deleteValueForKey(const std::string& key);

    // Writes the store; false (and a log line) when it could not. The previous file stays intact.
    bool flush();

    // Where the file lives: <writable>/UserDefault.xml unless set (tests). Setting it reloads.
    void setFilePath(const std::string& path);
    const std::string& getFilePath();
    // Forgets everything in memory and reads the file again.
    void reload();

private:
    UserDefault() = default;
    void ensureLoaded();
    const std::string* find(const std::string& key);

    std::map<std::string, std::string> _values;
    std::string _path;
    bool _loaded = false;
};

} // namespace eng
