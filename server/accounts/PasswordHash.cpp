/*
 * Hashes and checks login secrets: slow salted hashes for password digests, a plain SHA-256 for
 * tokens. A check runs through the calling thread's current scope, if there is one: its gate may
 * refuse the try beforehand and hears of a wrong digest afterwards, and its tally counts the
 * result. The scope is a thread-local pointer, so checks on other threads neither see the gate nor
 * add to the tally, while the count of slow work is shared by the whole process.
 */
#include "server/accounts/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <atomic>
#include <cstdio>

#include "base/Log.h"

namespace server {
namespace {

// The static runs sodium_init() at the first call and keeps the answer, so a failed start stays
// failed for the life of the process.
bool sodiumReady() {
    // sodium_init() is safe to call from several threads and returns 1 once it already ran.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string randomText() {
    // The fixed text is harmless here: hashPasswordDigest() makes the same test and then returns
    // an empty hash.
    if (!sodiumReady()) return "unused";
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::atomic<uint64_t> slowWork{0};
thread_local PasswordScope* scope = nullptr;

void countSlow() {
    slowWork.fetch_add(1, std::memory_order_relaxed);
    // The tally belongs to this thread's scope and needs no lock; the process-wide count above is
    // atomic because several threads may add to it.
    if (scope) ++scope->counts().slow;
}

PasswordCheck verify(const std::string& stored, const std::string& digest) {
    // An account without a stored password matches nothing, not even an empty digest.
    if (stored.empty() || digest.empty()) return PasswordCheck::kWrong;
    if (isPasswordHash(stored)) {
        // crypto_pwhash_str_verify needs a terminated string no longer than its buffer; the column
        // could hold anything, so a too-long value is simply no match.
        if (!sodiumReady() || stored.size() >= crypto_pwhash_STRBYTES) return PasswordCheck::kWrong;
        countSlow();
        return crypto_pwhash_str_verify(stored.c_str(), digest.data(), digest.size()) == 0
                   ? PasswordCheck::kMatches
                   : PasswordCheck::kWrong;
    }
    // A row written by an earlier version holds the digest itself; anything else is no password.
    if (isDigestText(stored) && sameSecret(stored, digest)) return PasswordCheck::kMatchesClear;
    return PasswordCheck::kWrong;
}

} // namespace

// Lower-case digits are refused: "AB" repeated 16 times passes, "ab" repeated 16 times does not.
bool isDigestText(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Scopes nest: the new one remembers the scope it covers and the destructor puts that back. They
// must therefore end in reverse order, on the thread that made them.
PasswordScope::PasswordScope(PasswordGate* gate) : _gate(gate), _outer(scope) {
    scope = this;
}

PasswordScope::~PasswordScope() {
    scope = _outer;
}

uint64_t slowPasswordWork() {
    return slowWork.load(std::memory_order_relaxed);
}

bool sameSecret(const std::string& a, const std::string& b) {
    // Texts of different length return at once, so the length is not hidden, only the place where
    // equal-length texts differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashPasswordDigest(const std::string& digest, PasswordHashCost cost) {
    if (!sodiumReady()) return {};
    countSlow();
    const bool min = cost == PasswordHashCost::kMinimum;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, digest.data(), digest.size(),
                          min ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          min ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        eng::log(eng::Error, "login", "password hashing failed");
        return {};
    }
    return std::string(out);
}

bool isPasswordHash(const std::string& stored) {
    return stored.rfind("$argon2", 0) == 0;
}

PasswordCheck checkPasswordDigest(const std::string& stored, const std::string& digest) {
    PasswordTally* tally = scope ? &scope->counts() : nullptr;
    PasswordGate* gate = scope ? scope->gate() : nullptr;
    // A refused try never reaches verify(), so it costs no slow work; it is tallied as refused and
    // as wrong. The tally cannot be null here, since a gate comes only from a scope.
    if (gate && !gate->admits(stored)) {
        ++tally->refused;
        ++tally->wrong;
        return PasswordCheck::kWrong;
    }
    const PasswordCheck check = verify(stored, digest);
    if (tally) ++(check == PasswordCheck::kWrong ? tally->wrong : tally->matched);
    // The gate knows a credential by its stored form, so an empty one gives it nothing to count
    // against.
    if (gate && check == PasswordCheck::kWrong && !stored.empty()) gate->failed(stored);
    return check;
}

void checkAgainstNoPassword(const std::string& digest, PasswordHashCost cost) {
    // Hashes of a random text nobody knows, made once per cost.
    auto made = [](PasswordHashCost c) -> const std::string& {
        if (c == PasswordHashCost::kMinimum) {
            // The static is filled by the first call for this cost, which pays for a hash as well
            // as the check.
            static const std::string minimum = hashPasswordDigest(randomText(), c);
            return minimum;
        }
        static const std::string interactive = hashPasswordDigest(randomText(), c);
        return interactive;
    };
    // Past the gate: the text is nobody's credential, and a refusal would answer faster than a check.
    const std::string& stored = made(cost);
    // verify() returns at once on an empty digest, so 32 zeros stand in for it to make the slow
    // check run all the same.
    if (!stored.empty()) (void)verify(stored, digest.empty() ? std::string(32, '0') : digest);
    if (scope) ++scope->counts().wrong;
}

std::string hashToken(const std::string& token) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    if (!SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), md)) return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string s(2 * sizeof md, '0');
    for (size_t i = 0; i < sizeof md; ++i) {
        // High half first: the byte 0xA7 becomes 'A' then '7', so 32 bytes give 64 digits.
        s[2 * i] = hex[md[i] >> 4];
        s[2 * i + 1] = hex[md[i] & 15];
    }
    return s;
}

} // namespace server
