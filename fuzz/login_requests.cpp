// The login service fed whatever a client may send: a run of packets, each a main and a sub command, a
// length and that many bytes, mostly the commands the service answers. The store holds one account
// with a bank; no request may crash the service, read past its payload or leave a balance below zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "server/accounts/AccountStore.h"
#include "server/login/LoginService.h"
#include "support/QuietLog.h"
#include "support/RequestRun.h"

namespace {

struct Setup {
    server::AccountStore store;
    uint32_t userId = 0;
    Setup() {
        quietLog();
        if (!store.open(":memory:")) std::abort();
        // Every password check hashes: at the least cost, so that the fuzzer gets through many.
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
        server::AccountRecord a;
        a.account = "fuzzer";
        a.nickname = "fuzzer";
        a.passwordMd5 = "E10ADC3949BA59ABBE56E057F20F883E";
        a.score = 1000;
        if (store.create(a) != server::AccountStore::Result::kOk) std::abort();
        userId = a.userId;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    setup.store.setWealth(setup.userId, 100000, 0, 50000, 10.0);
    server::LoginService service(setup.store, server::LoginServiceConfig{});
    // Login (main 100: account, register, method, visitor) and the user services of main 3.
    static const uint16_t kCommands[][2] = {{100, 2}, {100, 3}, {100, 4}, {100, 5}, {3, 123}, {3, 300},
                                            {3, 327}, {3, 152}, {3, 101}, {3, 102}, {3, 160}, {3, 161},
                                            {3, 162}, {3, 163}, {3, 165}, {3, 168}, {3, 320}, {3, 325},
                                            {3, 220}, {3, 222}, {3, 260}, {3, 261}};
    forEachRequest(data, size, kCommands,
                   [&](uint8_t flags, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
                       // Now and then the client is gone by the time the slow check is done.
                       const bool stays = !(flags & 1);
                       service.handle(main, sub, payload.empty() ? nullptr : payload.data(), payload.size(),
                                      [stays] { return stays; });
                   });
    const auto a = setup.store.findById(setup.userId);
    if (!a || a->score < 0 || a->insure < 0) std::abort();
    return 0;
}
