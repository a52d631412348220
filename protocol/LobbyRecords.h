// The records of the lobby's account services on the login server (main 3): the player's level and the
// upgrade notice, which a room's game server also answers on its connection (main 7). The requests that
// lead to them (level info, score query) and the score reply live with the room records. The client
// reads these replies; the reference services write them, both through the tables below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/RecordTable.h"
#include "protocol/LoginRecords.h"
#include "protocol/RoomMains.h"

namespace lobbymsg {

// The highest level: from here on there is no next level and no reward.
constexpr uint16_t kTopLevel = 60;

// The game server offers the level exchange on the room connection too, main 7 (roommsg::MDM_GR_EXCHANGE),
// with the same records and sub numbers as the login server's main 3: the request, the level record and
// the upgrade notice.
constexpr uint16_t SUB_GR_USER_LEVEL_INFO = 300; // roommsg::LevelInfoRequest
constexpr uint16_t SUB_GR_LEVEL_INFO = 301;
constexpr uint16_t SUB_GR_LEVEL_UPGRADE = 302;

// Sub 301, the level record (26 bytes); the session keeps it exactly as it came.
struct LevelInfoReply {
    uint16_t level = 0;
    uint32_t experience = 0;
    uint32_t experienceNeeded = 1; // for the next level
    int64_t nextReward = 0;        // game coins paid at the next level
    std::array<uint8_t, 8> reserved{};
};
constexpr size_t kLevelRecordSize = 26;
inline constexpr auto kLevelInfoReply = wire::record<LevelInfoReply>(
    "LevelInfoReply", kLevelRecordSize, wire::u16("level", &LevelInfoReply::level, 0),
    wire::u32("experience", &LevelInfoReply::experience, 2),
    wire::u32("experienceNeeded", &LevelInfoReply::experienceNeeded, 6),
    wire::i64("nextReward", &LevelInfoReply::nextReward, 10),
    wire::raw("reserved", &LevelInfoReply::reserved, 18));

// Sub 302: the wealth after the upgrade's reward, then a zero-terminated message for the player.
struct LevelUpgradeNotice {
    int64_t score = 0; // game coins
    int64_t ingots = 0;
    std::string message;
};
inline constexpr auto kLevelUpgradeNotice = wire::record<LevelUpgradeNotice>(
    "LevelUpgradeNotice", 16, wire::i64("score", &LevelUpgradeNotice::score, 0),
    wire::i64("ingots", &LevelUpgradeNotice::ingots, 8),
    wire::textToEnd("message", &LevelUpgradeNotice::message, 16));

static_assert(kLevelInfoReply.valid() && kLevelUpgradeNotice.valid());

inline constexpr auto kLevelInfoGP =
    kLevelInfoReply.reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GR_LEVEL_INFO));
inline constexpr auto kLevelInfoGR =
    kLevelInfoReply.reply(wire::game(roommsg::MDM_GR_EXCHANGE, SUB_GR_LEVEL_INFO));
inline constexpr auto kLevelUpgradeGP =
    kLevelUpgradeNotice.reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GR_LEVEL_UPGRADE));
inline constexpr auto kLevelUpgradeGR =
    kLevelUpgradeNotice.reply(wire::game(roommsg::MDM_GR_EXCHANGE, SUB_GR_LEVEL_UPGRADE));

// Every record above: for walks over all of them (the fuzz target, the tests).
template <class Visit> void forEachRecord(Visit&& visit) {
    visit(kLevelInfoReply);
    visit(kLevelUpgradeNotice);
}
constexpr int kRecordCount = 2;

} // namespace lobbymsg
