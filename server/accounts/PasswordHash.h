// The stored forms of the secrets a login hands over. The client's password digest is as good as the
// password on this wire, so the database keeps only a slow salted hash of it (libsodium's
// crypto_pwhash_str, an Argon2id string); the per-login dynamic password is random and long, so a
// SHA-256 of it is enough and keeps the check cheap for the game servers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace server {

// Whether `text` is a password digest as the client sends it: 32 upper-case hexadecimal digits.
bool isDigestText(const std::string& text);

// How costly a new password hash is. kInteractive is the production cost; kMinimum only exists so
// that suites registering many accounts stay quick, and must never be used for a real database.
enum class PasswordHashCost { kInteractive, kMinimum };

// The stored form of `digest`; empty when libsodium cannot hash (e.g. out of memory).
std::string hashPasswordDigest(const std::string& digest, PasswordHashCost cost);

// Whether `stored` is a hash made by hashPasswordDigest (as opposed to a clear digest left by an
// earlier version of the server).
bool isPasswordHash(const std::string& stored);

enum class PasswordCheck {
    kWrong,
    kMatches,
    // Matches, but `stored` is the clear digest of an earlier version and should be rehashed.
    kMatchesClear,
};
// Under a PasswordGate that does not admit `stored`, kWrong without the check.
PasswordCheck checkPasswordDigest(const std::string& stored, const std::string& digest);

// Spends about the time of a check against a hash of `cost`, for a login naming no account, so that
// the answer time does not tell which account names exist.
void checkAgainstNoPassword(const std::string& digest, PasswordHashCost cost);

// The stored form of a dynamic password: the upper-case hex SHA-256 of its text; empty on failure.
std::string hashToken(const std::string& token);

// Equal texts, compared in a time that does not depend on where they first differ.
bool sameSecret(const std::string& a, const std::string& b);

// The guard against guessing, as the checks of stored credentials see it: each check asks it first and
// tells it of a wrong digest, naming the credential by its stored form (one key per account and
// password, without the service having to say which account a request names).
class PasswordGate {
public:
    virtual ~PasswordGate() = default;
    // False: the try waits, and is answered as wrong without its check.
    virtual bool admits(const std::string& stored) = 0;
    virtual void failed(const std::string& stored) = 0;
};

// What the slow password work of one thread came to while the scope lived.
struct PasswordTally {
    int slow = 0;    // hashes and checks, the ones naming no account included
    int wrong = 0;   // checks that found the digest wrong (a refused one counted too)
    int matched = 0; // checks that found it right
    int refused = 0; // tries the gate did not admit
};

// The calling thread's checks go through `gate` (null: none) and are tallied while the scope lives.
class PasswordScope {
public:
    explicit PasswordScope(PasswordGate* gate = nullptr);
    ~PasswordScope();
    PasswordScope(const PasswordScope&) = delete;
    PasswordScope& operator=(const PasswordScope&) = delete;
    const PasswordTally& tally() const { return _tally; }
    // The checks' own.
    PasswordTally& counts() { return _tally; }
    PasswordGate* gate() const { return _gate; }

private:
    PasswordTally _tally;
    PasswordGate* _gate;
    PasswordScope* _outer;
};

// Hashes and checks done by the whole process so far: what a burst of requests cost.
uint64_t slowPasswordWork();

} // namespace server
