// File access: the resource search paths (the art folder), the writable directory and whole-file
// reads and writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {

class FileUtils {
public:
    static FileUtils* getInstance();

    void addSearchPath(const std::string& path, bool front = false);
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }
    // The first existing file under the search paths as an absolute path ("" when none); absolute paths
    // are taken as they are. A relative search path starts at the current directory.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

    // The whole file, or empty (with a log line) when it cannot be read.
    std::string getStringFromFile(const std::string& filename) const;
    std::vector<uint8_t> getDataFromFile(const std::string& filename) const;

    // $XDG_DATA_HOME/<app>/ (or ~/.local/share/<app>/), created on first use; always ends in '/'.
    std::string getWritablePath();
    // Tests and the command line point it elsewhere.
    void setWritablePath(const std::string& path);
    void setAppName(const std::string& name) {
        _appName = name;
        _writablePath.clear();
    }

    // Writes a temporary file beside `path`, then renames it over `path`: a crash leaves either the old
    // or the new content, never a mix.
    bool writeFileAtomically(const std::string& path, const void* data, size_t size);
    bool writeStringToFile(const std::string& data, const std::string& path) {
        return writeFileAtomically(path, data.data(), data.size());
    }
    bool removeFile(const std::string& path);
    bool createDirectory(const std::string& path);
    // Told after each file this writes or removes: a page copies its files into the browser's storage.
    void setWriteListener(std::function<void()> listener) { _written = std::move(listener); }

private:
    void written() const {
        if (_written) _written();
    }
    std::function<void()> _written;
    FileUtils() = default;
    std::vector<std::string> _searchPaths;
    std::string _writablePath;
    std::string _appName = "fishing";
};

} // namespace eng
