// The accounts saved on this device live with the login screen (login/CFramList). A screen after the
// login that changes what a saved account logs in with hands it on through here; the login screen
// installs the saver, so the lobby knows nothing of the login's files.
#pragma once

#include <functional>
#include <string>

using AccountSaver = std::function<void(const std::string& account, const std::string& digest)>;
void setAccountSaver(AccountSaver saver);

// Makes `account` with its password digest the most recent saved account. Without a saver installed
// nothing is kept (one log line).
void saveAccount(const std::string& account, const std::string& digest);
