#include "game/Cannon.h"

Cannon* Cannon::create() {
    auto* cannon = new Cannon();
    if (!cannon->init()) {
        delete cannon;
        return nullptr;
    }
    cannon->autorelease();
    return cannon;
}
bool Cannon::init() {
    return Layout::init();
}
Cannon::~Cannon() = default;
void Cannon::initwithUser(UserData*) {}
bool Cannon::isOwn() const {
    return false;
}
eng::Vec2 Cannon::getCannonPoint() {
    return m_cannonPoint;
}
void Cannon::setScore(int64_t) {}
void Cannon::setMultiple(int32_t) {}
void Cannon::shoot(const eng::Vec2&, bool) {}
void Cannon::setAutoShoot(bool on) {
    m_bAutoShoot = on;
}
void Cannon::selfupdateshoot(float) {}
void Cannon::productbullet(bool, uint32_t, const eng::Color3B&) {}
void Cannon::shoot(const CMD_S_Fire&) {}
void Cannon::updateshoot(float) {}
void Cannon::setCannonType(int32_t, int32_t) {}
void Cannon::typeTimeUpdate(float) {}
void Cannon::fastDeal() {}
void Cannon::shootLaster() {}
void Cannon::showSupply(const CMD_S_Supply&) {}
void Cannon::showAwardTip(const CMD_S_AwardTip&) {}
float Cannon::ownShotPeriod() const {
    return 0;
}
float Cannon::otherShotPeriod() const {
    return 0;
}
void Cannon::showModeIcon(int32_t, int32_t) {}
void Cannon::scheduleOwnShots() {}
void Cannon::scheduleOtherShots() {}
