// A fish of the sea, known to the game state by the index the server gave it and by its type (0 to
// 19). Its position is where it swims on screen. The path, animation and body come with the fish's
// own creation record.
#pragma once

#include <cstdint>

#include "engine/2d/Sprite.h"

class Fish : public eng::Sprite {
public:
    static Fish* create(int32_t index, int32_t type);

    int32_t getFishIndex() const { return m_nFishIndex; }
    int32_t getFishType() const { return m_nFishType; }

private:
    int32_t m_nFishIndex = 0;
    int32_t m_nFishType = 0;
};
