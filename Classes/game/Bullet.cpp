#include "game/Bullet.h"

#include <algorithm>
#include <cmath>

#include "DataMgrSrc/GameDataMgr.h"
#include "common/QVHelpers.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/physics/PhysicsBody.h"
#include "game/Fish.h"
#include "game/SendGameRecord.h"

namespace {

constexpr uint32_t kFree = gamemsg::kNoFish;
// A long frame is flown in pieces no longer than this (points), so that a bullet bounces where it
// meets an edge and a spent one opens its nets just past the edge, where the server looks for them,
// not thousands of points beyond it. Ordinary frames are one piece.
constexpr float kPiece = 40;
// Beyond this many pieces in one frame (minutes of flight) only a bullet that bounces for ever is
// still flying; where on its zigzag it is after so long matters to nobody, and the rest is dropped.
constexpr int kMaxPieces = 4096;

eng::Rect visibleArea() {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    return eng::Rect(0, 0, visible.width, visible.height);
}

} // namespace

Bullet* Bullet::create(float angle) {
    auto* bullet = new Bullet();
    if (!bullet->initwithangle(angle)) {
        delete bullet;
        return nullptr;
    }
    bullet->autorelease();
    return bullet;
}

Bullet::~Bullet() {
    // The twin keeps flying alone rather than pointing at a bullet that is gone.
    if (m_pBbullet && m_pBbullet->m_pBbullet == this) m_pBbullet->m_pBbullet = nullptr;
}

bool Bullet::initwithangle(float angle) {
    if (!initWithSpriteFrameName("bullet_0.png") && !Sprite::init()) return false;
    setRotation(angle);
    m_nFishIndex = kFree;
    m_nType = kNormal;
    m_bIsTurn = false;
    m_netColor = eng::Color3B(255, 0, 0);
    setTag(kTag);
    m_fSpeed = static_cast<float>(GameDataMgr::getInstance()->getGameScene().nBulletSpeed) / 1000.0f * 25.0f;
    m_moveDir = GameDataMgr::heading(angle);
    setBlendFunc(eng::BlendFunc::ADDITIVE);
    // After the fish have moved: a locked bullet flies at where its fish is this frame, which after a
    // long frame is far from where it was.
    scheduleUpdateWithPriority(kUpdatePriority);
    if (eng::Animation* fly = eng::AnimationCache::getInstance()->getAnimation("bullet"))
        runAction(eng::RepeatForever::create(eng::Animate::create(fly)));
    return true;
}

void Bullet::setType(int32_t kind) {
    m_nType = kind;
    // Another seat's queued shots go on replaying while its laser is armed or firing (kinds 3 and 4):
    // ordinary shots, they must show and hit like one.
    if (kind < kNormal || kind > kLaserOn) return;
    if (eng::Sprite* look =
            eng::Sprite::create(kind == kFast ? "game_res/im_bullet_red.png" : "game_res/im_bullet.png")) {
        look->setPosition(getContentSize().width / 2, getContentSize().height / 2);
        addChild(look);
    }
    if (kind == kFast) m_fSpeed *= 2;
    attachBody();
}

void Bullet::attachBody() {
    eng::PhysicsBody* body = GameDataMgr::getInstance()->getBodyByName("im_bullet");
    if (!body) return;
    body->setCategoryBitmask(kCategory);
    body->setContactTestBitmask(kContactTest);
    body->setCollisionBitmask(0);
    eng::setPhysicsBody(this, body);
}

void Bullet::setFishIndex(uint32_t index) {
    m_nFishIndex = index;
    if (index != kFree) eng::setPhysicsBody(this, nullptr);
}

void Bullet::setBbullet(Bullet* twin) {
    m_pBbullet = twin;
}

void Bullet::update(float dt) {
    if (m_nFishIndex != kFree)
        followFish(dt);
    else
        nomalupdate(dt);
}

void Bullet::nomalupdate(float dt) {
    const eng::Rect area = visibleArea();
    const bool unlimited = GameDataMgr::getInstance()->getGameScene().cbUnlimitedBounce != 0;
    eng::Vec2 p = getPosition();
    float rotation = getRotation();
    float left = dt * m_fSpeed;
    for (int pieces = 1;; ++pieces) {
        const float piece = std::min(left, kPiece);
        left -= piece;
        p = p + m_moveDir * piece;
        if (!area.containsPoint(p)) {
            if (m_bIsTurn && !unlimited) {
                setPosition(p);
                netsAndGone();
                return;
            }
            m_bIsTurn = true;
            rotation = p.x < 0 || p.x > area.size.width ? -rotation : 180 - rotation;
            m_moveDir = GameDataMgr::heading(rotation);
            p = p + m_moveDir * piece;
        }
        if (!(left > 0) || pieces == kMaxPieces) break;
    }
    setRotation(rotation);
    setPosition(p);
}

void Bullet::followFish(float dt) {
    GameDataMgr* game = GameDataMgr::getInstance();
    auto it = game->m_fishList.find(static_cast<int32_t>(m_nFishIndex));
    const eng::Rect area = visibleArea();
    if (it == game->m_fishList.end() || !area.containsPoint(it->second->getPosition())) {
        // The fish is caught or gone: fly on as a free bullet that any fish can stop.
        m_nFishIndex = kFree;
        attachBody();
        return;
    }
    eng::Vec2 target = it->second->getPosition();
    // The fish layer is turned round for the upper chairs; this layer is not.
    if (game->m_bViewFlipped) target = eng::Vec2(area.size.width - target.x, area.size.height - target.y);
    const float angle = GameDataMgr::getAngleByTwoPoint(target, getPosition());
    setRotation(angle);
    m_moveDir = GameDataMgr::heading(angle);
    const float step = dt * m_fSpeed;
    setPosition(getPosition() + m_moveDir * step);
    if (target.distance(getPosition()) <= step) {
        setPosition(target);
        if (m_pBbullet) m_pBbullet->setPosition(target + eng::Vec2(5, 2));
        netsAndGone();
    }
}

void Bullet::netsAndGone() {
    Bullet* twin = m_pBbullet;
    // The parent may hold the last references; both must outlive this frame's work on them.
    retain();
    autorelease();
    if (twin) {
        twin->retain();
        twin->autorelease();
    }
    fallingnet();
    if (twin) twin->fallingnet();
    if (twin) twin->removeFromParent();
    removeFromParent();
}

CMD_C_CatchFish Bullet::catchRecord(uint32_t bulletIndex, const eng::Vec2& screenPoint) {
    GameDataMgr* game = GameDataMgr::getInstance();
    const eng::Vec2 server =
        GameDataMgr::convertCoordinateSystem(screenPoint, GameDataMgr::kToServer, game->m_bViewFlipped);
    CMD_C_CatchFish record;
    record.unBulletIndex = bulletIndex;
    record.nNetX = toWireCoordinate(server.x);
    record.nNetY = toWireCoordinate(server.y);
    record.unTime = static_cast<uint32_t>(getsystemtomillisecond() - game->getEnterTime());
    return record;
}

void Bullet::fallingnet() {
    unscheduleUpdate();
    // One net per bullet, however many fish it touched in the same step.
    if (!getParent() || m_bNetOpened) return;
    m_bNetOpened = true;
    const bool big = m_nType == kBigNet;
    eng::Sprite* net = eng::Sprite::create(big ? "game_res/im_net_big.png" : "game_res/im_net.png");
    const eng::Vec2 at = getPosition() + m_moveDir * 20;
    if (net) {
        const float width = net->getContentSize().width;
        float scale = width > 0 ? kNetWidth / width : 1;
        if (big) scale *= 1.5f;
        net->setScale(scale);
        if (eng::Sprite* dot = eng::Sprite::create("game_res/im_net_dot.png")) {
            dot->setColor(m_netColor);
            dot->setPosition(net->getContentSize().width / 2, net->getContentSize().height / 2);
            net->addChild(dot);
        }
        net->setCascadeOpacityEnabled(true);
        net->setPosition(at);
        auto* pulse = eng::Sequence::create(eng::ScaleTo::create(0.08f, scale * 1.16f),
                                            eng::ScaleTo::create(0.08f, scale),
                                            eng::ScaleTo::create(0.08f, scale * 1.16f));
        auto* fade = eng::Sequence::create(eng::DelayTime::create(0.16f), eng::FadeTo::create(0.05f, 0));
        net->runAction(eng::Sequence::create(eng::Spawn::create(pulse, fade), eng::RemoveSelf::create()));
        getParent()->addChild(net, 1);
    }
    if (m_bIsSelf) NetworkMgr::getInstance()->send(gamemsg::kCatchFishRequest, catchRecord(m_nIndex, at));
}
