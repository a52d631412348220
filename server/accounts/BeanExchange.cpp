/*
 * Asks the account store to turn beans into coins and builds the player's reply from the result: a
 * success flag, the balances and a message chosen by the outcome. An outcome without a case of its
 * own gets the general "try again later" text, and a refusal is also logged.
 */
#include "server/accounts/BeanExchange.h"

#include <cinttypes>
#include <cstdio>

#include "base/Log.h"
#include "protocol/ExchangeRecords.h"

namespace server {

using Outcome = WealthChange::Outcome;

BeanExchangeOutcome exchangeBeans(AccountStore& store, uint32_t userId, double beans) {
    const WealthChange c = store.exchangeBeans(userId, beans, exchangemsg::kCoinsPerBean);
    BeanExchangeOutcome out;
    // Copied before the outcome is looked at, so a refusal hands back the store's figures too.
    out.score = c.score;
    out.ingots = c.ingots;
    out.beans = c.beans;
    switch (c.outcome) {
    case Outcome::kOk: {
        out.ok = true;
        char text[96];
        std::snprintf(text, sizeof text, "兑换成功，获得%" PRId64 "游戏币", c.paid);
        out.message = text;
        break;
    }
    case Outcome::kNotEnough:
        out.message = "您的豆子不足，兑换失败";
        break;
    case Outcome::kUnknownUser:
        out.message = "用户信息有误，兑换失败";
        break;
    case Outcome::kOverflow:
        out.message = "兑换数量有误，兑换失败";
        break;
    default:
        out.message = "兑换失败，请稍后再试";
        break;
    }
    if (!out.ok)
        eng::log(eng::Warn, "login", "bean exchange of %g for user %u refused: %s", beans, userId,
                 out.message.c_str());
    return out;
}

} // namespace server
