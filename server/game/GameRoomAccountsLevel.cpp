// The player's level inside a room: the same exchange as the login service's, on the room connection.
// The room login has already proved who is asking, so the request's user ID must be that user's; the
// password digest the record carries is not looked at again.
#include "protocol/LobbyRecords.h"
#include "protocol/RoomRecords.h"
#include "server/game/GameRoom.h"
#include "server/accounts/LevelTable.h"

namespace server {

void GameRoom::levelInfo(User& u, const std::optional<roommsg::LevelInfoRequest>& req,
                         const wire::Drop& drop) {
    if (!req) {
        malformed(u.conn, drop.line());
        failure(u.conn, "请求数据错误");
        return;
    }
    if (req->userId != u.userId) {
        log(eng::Warn,
            "user " + std::to_string(u.userId) + ": level info for user " + std::to_string(req->userId));
        failure(u.conn, "帐号或密码错误");
        return;
    }
    // A level climbed pays coins.
    if (!sameMachine(u, req->machineId, "level info")) {
        failure(u.conn, "帐号或密码错误");
        return;
    }
    const auto state = _store.settleLevel(u.userId);
    if (!state) {
        failure(u.conn, "等级查询失败");
        return;
    }
    if (state->rewarded > 0) {
        // The reward went into the store: the room, which shows everyone's coins, follows it.
        u.ingots = state->ingots;
        if (state->score != u.score) {
            u.score = state->score;
            reportScore(u);
        }
        queue(u.conn, lobbymsg::kLevelUpgradeGR,
              lobbymsg::LevelUpgradeNotice{state->score, state->ingots,
                                           levels::upgradeMessage(state->level, state->rewarded)});
    }
    queue(u.conn, lobbymsg::kLevelInfoGR, levels::levelRecord(state->level, state->experience));
}

} // namespace server
