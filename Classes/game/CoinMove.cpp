/*
 * Throws a coin along a precomputed curve instead of integrating a velocity: each scheduled step
 * derives its displacement from a counter that starts at 10 or -10 and runs through zero to the
 * other side. The coin removes itself at the end point's height or when the curve would rise
 * again. Gravity must be positive; with 0 the coin would drift sideways without falling.
 */
#include "game/CoinMove.h"

#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"

namespace {

constexpr int32_t kFirstStep = 10;

} // namespace

CoinMove* CoinMove::create(const eng::Vec2& start, const eng::Vec2& end, float speed, float gravity,
                           bool toLeft) {
    auto* coin = new CoinMove();
    if (!coin->initwith(start, end, speed, gravity, toLeft)) {
        delete coin;
        return nullptr;
    }
    coin->autorelease();
    return coin;
}

bool CoinMove::initwith(const eng::Vec2& start, const eng::Vec2& end, float speed, float gravity,
                        bool toLeft) {
    if (!initWithSpriteFrameName("gold_coin_0.png")) return false;
    setPosition(start);
    m_startPoint = start;
    m_endPoint = end;
    m_fSpeed = speed;
    m_fGravity = gravity;
    m_bToLeft = toLeft;
    m_nStep = toLeft ? kFirstStep : -kFirstStep;
    m_bMoving = true;
    schedule([this](float dt) { step(dt); }, kStepSeconds, kStepKey);
    if (eng::Animation* spin = eng::AnimationCache::getInstance()->getAnimation("gold"))
        runAction(eng::RepeatForever::create(eng::Animate::create(spin)));
    return true;
}

void CoinMove::step(float) {
    if (!m_bMoving) return;
    const float t = static_cast<float>(m_nStep);
    const float t0 = static_cast<float>(m_bToLeft ? kFirstStep : -kFirstStep);
    const float dx = (t - t0) * m_fSpeed;
    // Thrown left with gravity 1, the counter runs 10, 9, 8 and dy is 0, -19, -36, down to -100 at
    // zero. At -11 it would be +21, which ends the flight.
    const float dy = m_fGravity * t * t - m_fGravity * t0 * t0;
    // Past the mirror of its first step the fall would turn into a climb that never comes down to
    // the end point: the coin has fallen as far as it ever will and goes.
    if (dy > 0) {
        // Set before the removal, which may destroy the coin.
        m_bMoving = false;
        removeFromParent();
        return;
    }
    m_nStep += m_bToLeft ? -1 : 1;
    setPosition(getPosition() + eng::Vec2(dx, dy));
    if (m_endPoint.y >= getPositionY()) {
        m_bMoving = false;
        removeFromParent();
    }
}
