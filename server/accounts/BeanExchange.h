// Shared by the login service (main 3) and the rooms (main 7), so that both answer an exchange alike.
#pragma once

#include <cstdint>
#include <string>

#include "server/accounts/AccountStore.h"

namespace server {

// Turns whole beans of `userId` into game coins at
// exchangemsg::kCoinsPerBean, and the reply that tells the player (kOk: the figures after it).
struct BeanExchangeOutcome {
    bool ok = false;
    int64_t score = 0;
    int64_t ingots = 0;
    double beans = 0;
    std::string message;
};
BeanExchangeOutcome exchangeBeans(AccountStore& store, uint32_t userId, double beans);

} // namespace server
