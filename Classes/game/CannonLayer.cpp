#include "game/CannonLayer.h"

#include "game/Cannon.h"

CannonLayer* CannonLayer::create() {
    auto* layer = new CannonLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}
bool CannonLayer::init() {
    return Layer::init();
}
CannonLayer::~CannonLayer() = default;
void CannonLayer::onEnter() {
    Layer::onEnter();
}
void CannonLayer::onExit() {
    Layer::onExit();
}
Cannon* CannonLayer::getCannonbypos(int) const {
    return nullptr;
}
Cannon* CannonLayer::getOwnCannon() const {
    return nullptr;
}
eng::Vec2 CannonLayer::seatPosition(uint32_t) {
    return {};
}
int CannonLayer::viewPosition(int chair) {
    return chair;
}
void CannonLayer::OnUserEnter(UserData*) {}
void CannonLayer::OnUserStatus(UserData*) {}
bool CannonLayer::onTouchBegan(eng::Touch*, eng::Event*) {
    return true;
}
void CannonLayer::onTouchMoved(eng::Touch*, eng::Event*) {}
void CannonLayer::onTouchEnded(eng::Touch*, eng::Event*) {}
void CannonLayer::onTouchCancelled(eng::Touch*, eng::Event*) {}
Cannon* CannonLayer::placeCannon(UserData*) {
    return nullptr;
}
void CannonLayer::removeCannon(uint32_t) {}
void CannonLayer::clearCannons() {}
