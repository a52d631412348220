/*
 * Holds one replaceable callback, so saveAccount reaches whichever saver was installed last and
 * merely logs when there is none.
 */
#include "DataMgrSrc/SavedAccounts.h"

#include <utility>

#include "engine/base/Log.h"

namespace {
AccountSaver& accountSaver() {
    // Created on first use, so installing a saver does not depend on static initialisation order.
    static AccountSaver saver;
    return saver;
}
} // namespace

void setAccountSaver(AccountSaver saver) {
    accountSaver() = std::move(saver);
}

void saveAccount(const std::string& account, const std::string& digest) {
    if (!accountSaver()) {
        eng::log(eng::Warn, "SavedAccounts", "no account list to keep %s in", account.c_str());
        return;
    }
    accountSaver()(account, digest);
}
