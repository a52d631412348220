// What the end-to-end games read off the running game scene: a fish to aim at, the bullets in flight,
// the coins the table was told a chair won.
#pragma once

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "DataMgrSrc/GameDataMgr.h"
#include "base/Log.h"
#include "engine/base/Director.h"
#include "game/Bullet.h"
#include "game/CannonLayer.h"
#include "game/Fish.h"
#include "game/GameLayer.h"

namespace logintest {

// A fish well above the cannons, where the player sees it; one that `wanted` takes.
inline const Fish* fishToAimAt(const std::function<bool(const Fish&)>& wanted = {}) {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    for (const auto& [index, fish] : GameDataMgr::getInstance()->m_fishList) {
        if (wanted && !wanted(*fish)) continue;
        const eng::Vec2 at = fish->getParent()->convertToWorldSpace(fish->getPosition());
        if (at.x > 100 && at.x < visible.width - 100 && at.y > 200 && at.y < visible.height - 60) return fish;
    }
    return nullptr;
}

inline int bulletsInFlight(GameLayer* layer) {
    int n = 0;
    if (layer)
        for (eng::Node* child : layer->getCannonLayer()->getChildren())
            n += child->getTag() == Bullet::kTag;
    return n;
}

// The coins of the catches the table was told about (the game layer's catch lines), for one chair.
inline int64_t coinsWonBy(const std::vector<eng::LogEntry>& log, uint16_t chair) {
    static const std::regex line("catch: fish -?[0-9]+, chair ([0-9]+), (-?[0-9]+) coins");
    int64_t sum = 0;
    for (const eng::LogEntry& e : log) {
        std::smatch m;
        if (e.system == "GameLayer" && std::regex_search(e.text, m, line) && std::stoi(m[1]) == chair)
            sum += std::stoll(m[2]);
    }
    return sum;
}

} // namespace logintest
