// The player levels of the reference services: the experience a level starts at and the game coins paid
// on reaching it. Level 0 starts at no experience; level L at 100 x L x L; reaching level L pays
// 1000 x L coins; lobbymsg::kTopLevel is the last level.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "protocol/LobbyRecords.h"

namespace server::levels {

constexpr uint16_t kTop = lobbymsg::kTopLevel;

constexpr uint64_t startOf(uint16_t level) {
    return 100ull * level * level;
}
constexpr int64_t rewardOf(uint16_t level) {
    return level == 0 || level > kTop ? 0 : 1000ll * level;
}
// The level `experience` has reached.
constexpr uint16_t levelOf(uint64_t experience) {
    uint16_t level = 0;
    while (level < kTop && startOf(static_cast<uint16_t>(level + 1)) <= experience)
        ++level;
    return level;
}
// The coins paid for climbing from `from` to `to`.
constexpr int64_t rewardsBetween(uint16_t from, uint16_t to) {
    int64_t sum = 0;
    for (uint16_t l = static_cast<uint16_t>(from + 1); l <= to; ++l)
        sum += rewardOf(l);
    return sum;
}

// The level record a service answers for a level and experience: what the next level needs and pays
// (nothing beyond the top level).
inline lobbymsg::LevelInfoReply levelRecord(uint16_t level, uint32_t experience) {
    lobbymsg::LevelInfoReply record;
    record.level = level;
    record.experience = experience;
    const uint16_t next = level < kTop ? static_cast<uint16_t>(level + 1) : kTop;
    const uint64_t needed = startOf(next);
    record.experienceNeeded = static_cast<uint32_t>(needed > UINT32_MAX ? UINT32_MAX : needed);
    record.nextReward = level < kTop ? rewardOf(next) : 0;
    return record;
}

// The player's message of an upgrade notice.
inline std::string upgradeMessage(uint16_t level, int64_t rewarded) {
    char text[96];
    std::snprintf(text, sizeof text, "恭喜您升到%d级，获得%lld金币奖励", level,
                  static_cast<long long>(rewarded));
    return text;
}

static_assert(levelOf(0) == 0 && levelOf(99) == 0 && levelOf(100) == 1 && levelOf(startOf(kTop)) == kTop &&
              levelOf(UINT32_MAX) == kTop);

} // namespace server::levels
