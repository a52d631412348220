#include "game/Fish.h"

Fish* Fish::create(int32_t index, int32_t type) {
    auto* fish = new Fish();
    if (!fish->init()) {
        delete fish;
        return nullptr;
    }
    fish->m_nFishIndex = index;
    fish->m_nFishType = type;
    fish->autorelease();
    return fish;
}
