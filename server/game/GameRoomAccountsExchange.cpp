// The bean exchange inside a room (main 7). The player is the connection's: a request naming another
// user, or without the machine ID of his login, is refused, and the room hears the new balance like
// any other change of coins.
#include "protocol/ExchangeRecords.h"
#include "server/game/GameRoom.h"

namespace server {

void GameRoom::exchangeParameter(User& u, const std::optional<wire::Empty>&, const wire::Drop&) {
    queue(u.conn, exchangemsg::kExchangeParameterResultGR, exchangemsg::ExchangeParameterReply{});
}

void GameRoom::exchangeBean(User& u, const std::optional<exchangemsg::ExchangeBeanRequest>& req,
                            const wire::Drop& drop) {
    exchangemsg::ExchangeResultReply reply;
    if (!req) {
        malformed(u.conn, drop.line());
        reply.message = "请求数据错误";
    } else if (req->userId != u.userId) {
        log(eng::Warn,
            "user " + std::to_string(u.userId) + ": bean exchange for user " + std::to_string(req->userId));
        reply.message = "用户信息有误，兑换失败";
    } else if (!sameMachine(u, req->machineId, "bean exchange")) {
        reply.message = "帐号或密码错误";
    } else {
        const BeanExchangeOutcome out = exchangeBeans(_store, u.userId, req->beans);
        reply = {static_cast<uint8_t>(out.ok ? 1 : 0), out.score, out.ingots, out.beans, out.message};
        if (out.ok) {
            u.ingots = out.ingots;
            u.beans = out.beans;
            u.score = out.score;
            reportScore(u);
        }
    }
    queue(u.conn, exchangemsg::kExchangeResultGR, reply);
}

} // namespace server
