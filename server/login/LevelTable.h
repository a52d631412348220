// The player levels of the reference services: the experience a level starts at and the game coins paid
// on reaching it. Level 0 starts at no experience; level L at 100 x L x L; reaching level L pays
// 1000 x L coins; lobbymsg::kTopLevel is the last level.
#pragma once

#include <cstdint>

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

static_assert(levelOf(0) == 0 && levelOf(99) == 0 && levelOf(100) == 1 && levelOf(startOf(kTop)) == kTop &&
              levelOf(UINT32_MAX) == kTop);

} // namespace server::levels
