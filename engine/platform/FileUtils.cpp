/*
 * Finds resource files by name, reads them whole, and creates, replaces and removes files on disk.
 * Reads go through fullPathForFilename, which tries the search paths in order; getDataFromFile is
 * built on getStringFromFile, so both share its lookup and log lines. Writes and removals use
 * their path as given, with no search. A successful write or removal ends in written(), which
 * calls the listener if one is set.
 */
#include "engine/platform/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/Log.h"

namespace eng {

namespace fs = std::filesystem;

FileUtils* FileUtils::getInstance() {
    static auto* instance = new FileUtils();
    return instance;
}

static std::string withSlash(std::string p) {
    // An empty path stays empty; a slash would turn it into the root directory.
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string p = withSlash(path);
    // Compared with the slash added, so "art" and "art/" are one entry. A path already listed
    // keeps its place, even when `front` is true.
    for (auto& s : _searchPaths)
        if (s == p) return;
    if (front)
        _searchPaths.insert(_searchPaths.begin(), p);
    else
        _searchPaths.push_back(p);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    _searchPaths.clear();
    for (auto& p : paths)
        addSearchPath(p);
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return {};
    std::error_code ec;
    if (isAbsolutePath(filename)) return fs::is_regular_file(filename, ec) ? filename : std::string();
    // A hit through a relative search path comes back absolute: callers read the full path again, and
    // read as a name it would be looked up under the search paths a second time.
    auto full = [&ec](const std::string& p) {
        const fs::path absolute = fs::absolute(p, ec);
        return ec ? p : absolute.string();
    };
    for (const auto& dir : _searchPaths) {
        // Plain joining works because stored paths end in a slash: "art/" and "fish.png" give
        // "art/fish.png".
        std::string p = dir + filename;
        if (fs::is_regular_file(p, ec)) return isAbsolutePath(p) ? p : full(p);
    }
    // The bare name is tried against the current directory only while no search path is set.
    if (_searchPaths.empty() && fs::is_regular_file(filename, ec)) return full(filename);
    return {};
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return !fullPathForFilename(filename).empty();
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    if (path.empty()) {
        log(Warn, "FileUtils", "file not found: %s", filename.c_str());
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log(Warn, "FileUtils", "cannot read %s", path.c_str());
        return {};
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& filename) const {
    std::string s = getStringFromFile(filename);
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string FileUtils::getWritablePath() {
    // Worked out once, then kept until setAppName clears it or setWritablePath replaces it.
    if (_writablePath.empty()) {
        std::string base;
        // A variable that is set but empty counts as unset.
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
            base = xdg;
        else if (const char* home = std::getenv("HOME"); home && *home)
            base = std::string(home) + "/.local/share";
        else
            base = "/tmp";
        _writablePath = withSlash(withSlash(base) + _appName);
        createDirectory(_writablePath);
    }
    return _writablePath;
}

void FileUtils::setWritablePath(const std::string& path) {
    _writablePath = withSlash(path);
    createDirectory(_writablePath);
}

bool FileUtils::createDirectory(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // An error does not matter if the directory is there anyway.
    if (ec && !fs::is_directory(path)) {
        log(Error, "FileUtils", "cannot create directory %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool FileUtils::writeFileAtomically(const std::string& path, const void* data, size_t size) {
    // The process id keeps two processes from writing the same temporary file. Staying in the
    // target's directory keeps the rename within one file system.
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        log(Error, "FileUtils", "cannot write %s: %s", tmp.c_str(), std::strerror(errno));
        return false;
    }
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    // write may take fewer bytes than asked: if 4096 of 10000 go out, the next round starts at
    // byte 4096 with 5904 left. Size 0 skips the loop and produces an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // A signal came before any byte was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            log(Error, "FileUtils", "write to %s failed: %s", tmp.c_str(), std::strerror(errno));
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The descriptor is closed whether or not the sync worked; the first failure is the one reported.
    const bool synced = ::fsync(fd) == 0;
    // Saved now because close may overwrite errno.
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        log(Error, "FileUtils", "cannot finish %s: %s", tmp.c_str(),
            std::strerror(synced ? errno : syncError));
        ::unlink(tmp.c_str());
        return false;
    }
    // Comes after the sync, so the name never switches to content that has not been flushed.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        log(Error, "FileUtils", "cannot rename %s: %s", tmp.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    written();
    return true;
}

bool FileUtils::removeFile(const std::string& path) {
    std::error_code ec;
    const bool removed = fs::remove(path, ec);
    // False covers both a missing file and a failed removal; the listener hears of neither.
    if (removed) written();
    return removed;
}

} // namespace eng
