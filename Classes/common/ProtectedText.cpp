/*
 * Seals short texts for storage and opens them again. The stored form is a prefix and the base64
 * of nonce, authentication tag and ciphertext; the prefix also decides whether a value needs
 * opening at all. Both directions initialise libsodium first and fetch the key through loadKey,
 * but only protecting may create one, since a fresh key could not open an existing value. Failures
 * are logged and reported as an empty string or false.
 */
#include "common/ProtectedText.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace {

constexpr char kPrefix[] = "sbx1:";
// Leaves out the terminating zero: the array has 6 bytes, the prefix 5.
constexpr size_t kPrefixLen = sizeof(kPrefix) - 1;
constexpr int kB64 = sodium_base64_VARIANT_ORIGINAL;

bool sodiumReady() {
    // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure. The
    // static keeps the first outcome for the whole run, a failure included.
    static const bool ready = sodium_init() >= 0;
    if (!ready) eng::log(eng::Error, "ProtectedText", "libsodium could not be initialised");
    return ready;
}

// A read may deliver fewer bytes than asked, so it loops until `n` are there. An end of file
// before that fails, as does a byte left over afterwards.
bool readAll(int fd, unsigned char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    // The file must hold exactly one key.
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;
}

bool writeAll(int fd, const unsigned char* buf, size_t n) {
    size_t put = 0;
    while (put < n) {
        const ssize_t w = ::write(fd, buf + put, n - put);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        put += static_cast<size_t>(w);
    }
    return true;
}

// The key of this installation; created when `create` is set and there is none yet.
bool loadKey(unsigned char key[crypto_secretbox_KEYBYTES], bool create) {
    const std::string path = QVProtectionKeyPath();
    // O_NOFOLLOW refuses a symbolic link in the key's place; that error is not ENOENT, so no new
    // key is made then.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat st;
        const bool ok =
            ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAll(fd, key, crypto_secretbox_KEYBYTES);
        if (ok && (st.st_mode & 077) != 0) ::fchmod(fd, 0600); // tighten a copied or restored file
        ::close(fd);
        if (!ok)
            eng::log(eng::Warn, "ProtectedText", "protection key %s is unreadable or damaged", path.c_str());
        // A damaged key is reported and left as it is, even with `create` set: replacing it would
        // make every value sealed under it unreadable for good.
        return ok;
    }
    // Only ENOENT means that there is no key yet. After another error one may still exist, so none
    // is generated.
    if (errno != ENOENT) {
        eng::log(eng::Warn, "ProtectedText", "protection key %s cannot be opened: %s", path.c_str(),
                 std::strerror(errno));
        return false;
    }
    if (!create) return false;
    crypto_secretbox_keygen(key);
    // Written under a temporary name and linked into place, so a reader never sees half a key and two
    // writers cannot both win.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        eng::log(eng::Error, "ProtectedText", "protection key %s cannot be created: %s", path.c_str(),
                 std::strerror(errno));
        return false;
    }
    // The umask can take bits away from the mode given to open, so it is set again explicitly. The
    // data is synced before the link, so the final name does not appear ahead of the key's bytes.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, key, crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
    ::close(fd);
    // link fails when the name already exists, where rename would replace another writer's key.
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        if (errno == EEXIST) {
            ::unlink(tmp.c_str());
            // Overwrites the key generated above with the one that won. With `create` false the
            // call cannot come back here, so the recursion is one level deep.
            return loadKey(key, false); // someone else made it first
        }
    }
    ::unlink(tmp.c_str());
    if (!ok) eng::log(eng::Error, "ProtectedText", "protection key %s cannot be written", path.c_str());
    return ok;
}

} // namespace

std::string QVProtectionKeyPath() {
    return eng::FileUtils::getInstance()->getWritablePath() + "secret.key";
}

// compare takes no more than the text holds, so an empty or short value is simply not equal.
bool QVIsProtectedText(const std::string& stored) {
    return stored.compare(0, kPrefixLen, kPrefix) == 0;
}

// A new random nonce each time makes equal texts give different results. Ten bytes of text become
// 24 + 16 + 10 = 50 bytes, 68 base64 characters and 73 with the prefix. Even an empty text gives a
// prefixed value, so an empty result means failure.
std::string QVProtectText(const std::string& plain) {
    if (!sodiumReady()) return {};
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, true)) return {};
    std::vector<unsigned char> blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = blob.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    std::string out(kPrefix);
    std::vector<char> b64(sodium_base64_ENCODED_LEN(blob.size(), kB64));
    sodium_bin2base64(b64.data(), b64.size(), blob.data(), blob.size(), kB64);
    out += b64.data();
    return out;
}

// `stored` and `plain` must be different strings, since `plain` is emptied before `stored` is
// read.
bool QVUnprotectText(const std::string& stored, std::string& plain) {
    plain.clear();
    if (!QVIsProtectedText(stored)) {
        plain = stored;
        return true;
    }
    if (!sodiumReady()) return false;
    const std::string b64 = stored.substr(kPrefixLen);
    std::vector<unsigned char> blob(b64.size());
    size_t len = 0;
    // With no end pointer passed, a character that is not base64 fails the whole decoding. The
    // minimum of 40 bytes keeps the subtractions below from wrapping; exactly 40 gives an empty
    // text.
    if (sodium_base642bin(blob.data(), blob.size(), b64.data(), b64.size(), nullptr, &len, nullptr, kB64) !=
            0 ||
        len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        eng::log(eng::Warn, "ProtectedText", "protected value is malformed");
        return false;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, false)) {
        eng::log(eng::Warn, "ProtectedText",
                 "protected value cannot be opened: this installation has no key");
        return false;
    }
    const unsigned char* nonce = blob.data();
    const size_t boxLen = len - crypto_secretbox_NONCEBYTES;
    std::string out(boxLen - crypto_secretbox_MACBYTES, '\0');
    // Checks the authentication tag before decrypting, so a changed value or another key fails
    // here and `plain` stays empty.
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                              nonce + crypto_secretbox_NONCEBYTES, boxLen, nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        eng::log(eng::Warn, "ProtectedText", "protected value does not open under this installation's key");
        return false;
    }
    plain = std::move(out);
    return true;
}
