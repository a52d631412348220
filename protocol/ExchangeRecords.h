// The records of the bean exchange: the same records on the login server (main 3, over the short
// login-server connection, while the room list is the lobby scene) and on a room's game server (main 7,
// inside a room), under different sub commands. The score query that refreshes the figures after a
// refused exchange is the room records' (ScoreQueryRequest / ScoreQueryReply).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/RecordTable.h"
#include "protocol/LoginRecords.h"
#include "protocol/RoomMains.h"

namespace exchangemsg {

// Login server, main 3.
constexpr uint16_t SUB_GP_EXCHANGE_PARAMETER = 320; // ExchangeParameterRequest, no payload
constexpr uint16_t SUB_GP_EXCHANGE_PARAMETER_RESULT = 321;
constexpr uint16_t SUB_GP_EXCHANGE_BEAN = 325;
constexpr uint16_t SUB_GP_EXCHANGE_RESULT = 326;
// Game server, main 7 (roommsg::MDM_GR_EXCHANGE).
constexpr uint16_t SUB_GR_EXCHANGE_PARAMETER = 400;
constexpr uint16_t SUB_GR_EXCHANGE_PARAMETER_RESULT = 401;
constexpr uint16_t SUB_GR_EXCHANGE_BEAN = 405;
constexpr uint16_t SUB_GR_EXCHANGE_RESULT = 406;

// The rate the offers are shown at and the servers exchange at.
constexpr int64_t kCoinsPerBean = 10000;

// Sub 321 / 401. The panel reads nothing of it; the reference servers tell the rate they use.
struct ExchangeParameterReply {
    int64_t coinsPerBean = kCoinsPerBean;
};
inline constexpr auto kExchangeParameterReply = wire::record<ExchangeParameterReply>(
    "ExchangeParameterReply", 8, wire::i64("coinsPerBean", &ExchangeParameterReply::coinsPerBean, 0));

// Sub 325 / 405: beans to turn into game coins. Nothing in it proves who sends it: on the game server
// the connection's room login does, on the login server only the user ID names the account.
struct ExchangeBeanRequest {
    uint32_t userId = 0;
    double beans = 0;
    std::string machineId;
};
inline constexpr auto kExchangeBeanRequest = wire::record<ExchangeBeanRequest>(
    "ExchangeBeanRequest", 78, wire::u32("userId", &ExchangeBeanRequest::userId, 0),
    wire::f64("beans", &ExchangeBeanRequest::beans, 4),
    wire::text("machineId", &ExchangeBeanRequest::machineId, 12, 33));

// Sub 326 / 406: the wealth after the exchange (when it succeeded), then a zero-terminated message.
struct ExchangeResultReply {
    uint8_t success = 0;
    int64_t score = 0; // game coins
    int64_t ingots = 0;
    double beans = 0;
    std::string message;
};
inline constexpr auto kExchangeResultReply = wire::record<ExchangeResultReply>(
    "ExchangeResultReply", 25, wire::u8("success", &ExchangeResultReply::success, 0),
    wire::i64("score", &ExchangeResultReply::score, 1), wire::i64("ingots", &ExchangeResultReply::ingots, 9),
    wire::f64("beans", &ExchangeResultReply::beans, 17),
    wire::textToEnd("message", &ExchangeResultReply::message, 25));

static_assert(kExchangeParameterReply.valid() && kExchangeBeanRequest.valid() &&
              kExchangeResultReply.valid());

// The commands on each connection.
inline constexpr auto kExchangeParameterGP =
    wire::record<wire::Empty>("ExchangeParameterRequest", 0)
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_EXCHANGE_PARAMETER));
inline constexpr auto kExchangeParameterGR =
    wire::record<wire::Empty>("ExchangeParameterRequest", 0)
        .request(wire::game(roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_PARAMETER));
inline constexpr auto kExchangeParameterResultGP = kExchangeParameterReply.reply(
    wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_EXCHANGE_PARAMETER_RESULT));
inline constexpr auto kExchangeParameterResultGR =
    kExchangeParameterReply.reply(wire::game(roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_PARAMETER_RESULT));
inline constexpr auto kExchangeBeanGP =
    kExchangeBeanRequest.request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_EXCHANGE_BEAN));
inline constexpr auto kExchangeBeanGR =
    kExchangeBeanRequest.request(wire::game(roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_BEAN));
inline constexpr auto kExchangeResultGP =
    kExchangeResultReply.reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_EXCHANGE_RESULT));
inline constexpr auto kExchangeResultGR =
    kExchangeResultReply.reply(wire::game(roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_RESULT));

// Every record above, replies first: for walks over all of them (the fuzz target, the tests).
template <class Visit> void forEachRecord(Visit&& visit) {
    visit(kExchangeParameterReply);
    visit(kExchangeResultReply);
    visit(kExchangeBeanRequest);
}
constexpr int kRecordCount = 3;

} // namespace exchangemsg
