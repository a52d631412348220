// A gold coin thrown out of a big fish: it leaves the fish with a sideways push, falls faster and
// faster and goes when it reaches its end point's height. It moves by itself, one step every
// 0.064 s, and plays the gold coin's spin meanwhile.
#pragma once

#include <cstdint>

#include "engine/2d/Sprite.h"

class CoinMove : public eng::Sprite {
public:
    // The schedule key of the steps.
    static constexpr const char* kStepKey = "test";
    static constexpr float kStepSeconds = 0.064f;

    // A new autoreleased coin at `start`, or null when its frame is missing.
    static CoinMove* create(const eng::Vec2& start, const eng::Vec2& end, float speed, float gravity,
                            bool toLeft);
    bool initwith(const eng::Vec2& start, const eng::Vec2& end, float speed, float gravity, bool toLeft);

    // One step; the coin leaves the scene once it has reached the end point's height.
    void step(float dt);

    bool isMoving() const { return m_bMoving; }
    int32_t getStepCount() const { return m_nStep; }

private:
    CoinMove() = default;

    int32_t m_nStep = 0;
    float m_fSpeed = 0;
    float m_fGravity = 0;
    bool m_bToLeft = false;
    bool m_bMoving = false;
    eng::Vec2 m_endPoint;
    eng::Vec2 m_startPoint;
};
