#include "common/MachineId.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace {

constexpr size_t kIdBytes = 16;
constexpr size_t kIdLength = 2 * kIdBytes;

bool wellFormed(const std::string& id) {
    if (id.size() != kIdLength) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The stored identifier; empty when there is none or it is not one of ours.
std::string readId(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT)
            eng::log(eng::Warn, "MachineId", "%s cannot be opened: %s", path.c_str(), std::strerror(errno));
        return {};
    }
    char buf[kIdLength + 2];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    std::string id(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (!wellFormed(id)) {
        eng::log(eng::Warn, "MachineId", "%s is damaged, a new identifier replaces it", path.c_str());
        return {};
    }
    return id;
}

std::string makeId() {
    unsigned char bytes[kIdBytes];
    randombytes_buf(bytes, sizeof bytes);
    static const char hex[] = "0123456789ABCDEF";
    std::string id(kIdLength, '0');
    for (size_t i = 0; i < kIdBytes; ++i) {
        id[2 * i] = hex[bytes[i] >> 4];
        id[2 * i + 1] = hex[bytes[i] & 15];
    }
    sodium_memzero(bytes, sizeof bytes);
    return id;
}

// Writes `id` under a temporary name and links it into place: a reader never sees half of it, and of
// two programs starting at once one wins and the other takes its identifier. `replace`: a damaged file
// is there.
std::string storeId(const std::string& path, const std::string& id, bool replace) {
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        eng::log(eng::Error, "MachineId", "%s cannot be created: %s", path.c_str(), std::strerror(errno));
        return {};
    }
    const bool written =
        ::write(fd, id.data(), id.size()) == static_cast<ssize_t>(id.size()) && ::fsync(fd) == 0;
    ::close(fd);
    std::string out;
    if (written && replace && ::rename(tmp.c_str(), path.c_str()) == 0) return id;
    if (written && !replace) {
        if (::link(tmp.c_str(), path.c_str()) == 0)
            out = id;
        else if (errno == EEXIST)
            out = readId(path); // made by another start meanwhile
        else if ((errno == EPERM || errno == EMLINK || errno == ENOSYS || errno == EOPNOTSUPP) &&
                 ::access(path.c_str(), F_OK) != 0 && ::rename(tmp.c_str(), path.c_str()) == 0)
            return id; // a file system without hard links (a browser's): the narrower race of a rename
    }
    ::unlink(tmp.c_str());
    if (out.empty()) eng::log(eng::Error, "MachineId", "%s cannot be written", path.c_str());
    return out;
}

std::string& replayedId() {
    static std::string id;
    return id;
}

} // namespace

void QVReplayMachineId(const std::string& id) {
    replayedId() = id;
}

std::string QVMachineId() {
    if (!replayedId().empty()) return replayedId();
    if (sodium_init() < 0) {
        eng::log(eng::Error, "MachineId", "libsodium could not be initialised");
        return {};
    }
    const std::string path = eng::FileUtils::getInstance()->getWritablePath() + "machine.id";
    if (std::string id = readId(path); !id.empty()) return id;
    const bool damaged = ::access(path.c_str(), F_OK) == 0;
    return storeId(path, makeId(), damaged);
}
