// The stored forms of the secrets a login hands over. The client's password digest is as good as the
// password on this wire, so the database keeps only a slow salted hash of it (libsodium's
// crypto_pwhash_str, an Argon2id string); the per-login dynamic password is random and long, so a
// SHA-256 of it is enough and keeps the check cheap for the game servers.
#pragma once

#include <optional>
#include <string>

namespace server {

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
PasswordCheck checkPasswordDigest(const std::string& stored, const std::string& digest);

// Spends about the time of a check against a hash of `cost`, for a login naming no account, so that
// the answer time does not tell which account names exist.
void checkAgainstNoPassword(const std::string& digest, PasswordHashCost cost);

// The stored form of a dynamic password: the upper-case hex SHA-256 of its text; empty on failure.
std::string hashToken(const std::string& token);

// Equal texts, compared in a time that does not depend on where they first differ.
bool sameSecret(const std::string& a, const std::string& b);

} // namespace server
