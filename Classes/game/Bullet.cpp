#include "game/Bullet.h"

Bullet* Bullet::create(float angle) {
    auto* bullet = new Bullet();
    if (!bullet->initwithangle(angle)) {
        delete bullet;
        return nullptr;
    }
    bullet->autorelease();
    return bullet;
}

Bullet::~Bullet() = default;
bool Bullet::initwithangle(float angle) {
    if (!init()) return false;
    setRotation(angle);
    setTag(kTag);
    return true;
}
void Bullet::setType(int32_t kind) {
    m_nType = kind;
}
void Bullet::setFishIndex(uint32_t index) {
    m_nFishIndex = index;
}
void Bullet::setBbullet(Bullet* twin) {
    m_pBbullet = twin;
}
void Bullet::fallingnet() {}
void Bullet::nomalupdate(float) {}
void Bullet::followFish(float) {}
void Bullet::update(float) {}
CMD_C_CatchFish Bullet::catchRecord(uint32_t bulletIndex, const eng::Vec2&) {
    CMD_C_CatchFish record;
    record.unBulletIndex = bulletIndex;
    return record;
}
void Bullet::attachBody() {}
void Bullet::netsAndGone() {}
