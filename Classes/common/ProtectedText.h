// Protection of small secrets kept in the settings store (the table password): libsodium's secretbox
// under a key of this installation, kept in a file that only the user may read (mode 0600) in the
// writable directory. Protected values carry a prefix, so a value saved in the clear by an earlier
// installation is still told apart and read as it is.
#pragma once

#include <string>

// The stored form of `plain`: the prefix followed by base64 of nonce and box. Empty (with a log line
// that never shows the secret) when the key cannot be had.
std::string QVProtectText(const std::string& plain);

// Undoes QVProtectText. A value without the prefix is an unprotected value of an earlier installation
// and comes back unchanged. False (with a log line, `plain` emptied) when a protected value does not
// open under this installation's key.
bool QVUnprotectText(const std::string& stored, std::string& plain);

// True when `stored` carries the protection prefix.
bool QVIsProtectedText(const std::string& stored);

// Where the key lives: <writable dir>/secret.key.
std::string QVProtectionKeyPath();
