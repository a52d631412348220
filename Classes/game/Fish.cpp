/*
 * Swims a fish along a chain of cubic curves by elapsed time, in server coordinates that are
 * converted to the screen at each frame. After creation dealproductime must fix the appearance
 * time, isCanAddtoScene tells when it has come, and initAnim starts the clock and the updates;
 * initphysicsBody needs the fish to have its parent already if it is to glow. The glow is a
 * sibling in the parent, not a child, so movement, turning and removal are applied to it
 * separately. A fish ends by pathOver, setFastMove or deadDeal, each of which stops the path
 * updates before its closing actions.
 */
#include "game/Fish.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "DataMgrSrc/GameDataMgr.h"
#include "common/QVHelpers.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/physics/PhysicsBody.h"

namespace {

std::string named(const char* pattern, int type) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, type);
    return text;
}

eng::Animation* animation(const std::string& name) {
    return eng::AnimationCache::getInstance()->getAnimation(name);
}

// The glow's two tints, one after the other for ever: towards yellow and back.
eng::Action* bombTint() {
    return eng::RepeatForever::create(
        eng::Sequence::create(eng::TintBy::create(2, 0, 255, 0), eng::TintBy::create(2, 0, 0, 0)));
}

// Returns null when the type has no light frame; the callers check for it.
eng::Sprite* glowSprite(int type) {
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName(named("fish_%d_yd_light_0.png", type));
    if (sprite) sprite->setBlendFunc(eng::BlendFunc::ADDITIVE);
    return sprite;
}

eng::Vec2 centreOf(const eng::Node* node) {
    return {node->getContentSize().width / 2, node->getContentSize().height / 2};
}

} // namespace

Fish* Fish::create(const CMD_S_FishCreate& record) {
    auto* fish = new Fish();
    if (!fish->initwithType(record)) {
        delete fish;
        return nullptr;
    }
    fish->autorelease();
    return fish;
}

Fish* Fish::create(int32_t index, int32_t type) {
    CMD_S_FishCreate record;
    record.nFishIndex = index;
    record.nFishType = static_cast<uint8_t>(type);
    return create(record);
}

Fish::~Fish() {
    // The fish layer may be going at the same time; the glow is only let go, never removed from here.
    if (m_pGlow) m_pGlow->release();
}

bool Fish::initwithType(const CMD_S_FishCreate& record) {
    if (!Sprite::init()) return false;
    m_fishData = record;
    // A record made in code may claim more segments than it holds; the path never reads past them.
    m_fishData.nBezierCount = std::clamp<int32_t>(record.nBezierCount, 0, gamemsg::kMaxBezier);
    // Zero marks a fish whose time has not been fixed yet; isCanAddtoScene refuses it.
    m_llAppearTime = 0;
    m_nBezierIndex = 0;
    setPosition(kHiddenAt, kHiddenAt);
    setTag(kTag);
    return true;
}

// All three parts are milliseconds on the clock of getsystemtomillisecond. Entered at 1000000,
// created at 5000 and delayed by 200, the fish is due at 1005200.
void Fish::dealproductime() {
    m_llAppearTime =
        GameDataMgr::getInstance()->getEnterTime() + m_fishData.unCreateTime + m_fishData.unAppearDelay;
}

bool Fish::isCanAddtoScene() const {
    return m_llAppearTime != 0 && getsystemtomillisecond() >= m_llAppearTime;
}

void Fish::initAnim() {
    const int type = getFishType();
    setSpriteFrame(named("fish_%d_yd_0.png", type));
    if (eng::Animation* swim = animation(named("fish_%d_yd", type))) {
        if (type == 17) {
            // The mermaid turns into her other form and back.
            std::vector<eng::FiniteTimeAction*> steps{eng::Repeat::create(eng::Animate::create(swim), 2)};
            if (eng::Animation* a = animation("fish_qtob")) steps.push_back(eng::Animate::create(a));
            if (eng::Animation* a = animation("fish_18_yd"))
                steps.push_back(eng::Repeat::create(eng::Animate::create(a), 2));
            if (eng::Animation* a = animation("fish_btoq")) steps.push_back(eng::Animate::create(a));
            runAction(eng::RepeatForever::create(eng::Sequence::create(steps)));
        } else {
            runAction(eng::RepeatForever::create(eng::Animate::create(swim)));
        }
    }
    setOpacity(0);
    runAction(eng::FadeTo::create(1, 255));
    // A fish added late starts as far into its path as it is late: 1500 ms overdue means the first
    // update begins from 1500 ms. Without dealproductime the whole clock reading would count as
    // elapsed and the path would be over at once.
    m_llElapsedTime = std::max<int64_t>(0, getsystemtomillisecond() - m_llAppearTime);
    m_fCarry = 0;
    m_bMoving = true;
    scheduleUpdate();
}

void Fish::initphysicsBody() {
    eng::PhysicsBody* body = GameDataMgr::getInstance()->getBodyByType(getFishType());
    if (!body) return;
    body->setCategoryBitmask(kCategory);
    body->setContactTestBitmask(kContactTest);
    // No collision mask: contacts are reported, but nothing pushes the fish off its path.
    body->setCollisionBitmask(0);
    eng::setPhysicsBody(this, body);
    if (!isKing() && !isBomb()) return;
    buildGlow();
}

void Fish::buildGlow() {
    const int type = getFishType();
    // A repeated call replaces the old glow instead of leaving it behind in the parent.
    removeGlow();
    if (getParent()) {
        m_pGlow = glowSprite(type);
        if (m_pGlow) {
            // The member pointer keeps its own reference, since the parent may drop the glow
            // first; removeGlow or the destructor gives it back.
            m_pGlow->retain();
            m_pGlow->setPosition(getPosition());
            m_pGlow->setScale(1.5f);
            if (eng::Animation* light = animation(named("fish_%d_yd_light", type)))
                m_pGlow->runAction(eng::RepeatForever::create(eng::Animate::create(light)));
            getParent()->addChild(m_pGlow, type);
        }
    }
    // The extra light sprites lie on the glow and brighten it by additive blending: kings get two
    // layers in yellow, bombs three in red. Being children of the glow, they follow it without
    // further work.
    eng::Sprite* inner = m_pGlow ? glowSprite(type) : nullptr;
    if (inner) {
        inner->setPosition(centreOf(m_pGlow));
        m_pGlow->addChild(inner);
    }
    if (isKing()) {
        m_pBadge = eng::Sprite::createWithSpriteFrameName(named("fish_%d_yd_crown.png", type));
        if (m_pGlow) m_pGlow->setColor(eng::Color3B::YELLOW);
        if (inner) inner->setColor(eng::Color3B::YELLOW);
    } else {
        m_pBadge = eng::Sprite::createWithSpriteFrameName(named("fish_%d_bomb_0.png", type));
        if (m_pBadge)
            if (eng::Animation* bomb = animation(named("fish_%d_bomb", type)))
                m_pBadge->runAction(eng::RepeatForever::create(eng::Animate::create(bomb)));
        if (m_pGlow) {
            m_pGlow->setColor(eng::Color3B::RED);
            m_pGlow->runAction(bombTint());
            if (eng::Sprite* third = glowSprite(type)) {
                third->setColor(eng::Color3B::RED);
                third->runAction(bombTint());
                third->setPosition(centreOf(m_pGlow));
                m_pGlow->addChild(third);
            }
        }
        if (inner) {
            inner->setColor(eng::Color3B::RED);
            inner->runAction(bombTint());
        }
    }
    if (m_pBadge) {
        m_pBadge->setPosition(centreOf(this));
        addChild(m_pBadge);
    }
}

eng::Vec2 Fish::PointOnCubicBezier(const tagBezierPoint& segment, float t) {
    auto at = [t](double p0, double p1, double p2, double p3) {
        const double c = 3 * (p1 - p0);
        const double b = 3 * (p2 - p1) - c;
        const double a = p3 - p0 - c - b;
        const double tt = t;
        return static_cast<float>(a * tt * tt * tt + b * tt * tt + c * tt + p0);
    };
    return {at(segment.BeginPoint.x, segment.KeyOne.x, segment.KeyTwo.x, segment.EndPoint.x),
            at(segment.BeginPoint.y, segment.KeyOne.y, segment.KeyTwo.y, segment.EndPoint.y)};
}

// The angle is in radians. A quarter turn of (200, 100) about (100, 100) gives (100, 200).
eng::Vec2 Fish::RotatePoint(const eng::Vec2& center, float angle, const eng::Vec2& point) {
    const double dx = static_cast<double>(point.x) - center.x;
    const double dy = static_cast<double>(point.y) - center.y;
    const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
    return {static_cast<float>(dx * c - dy * s + center.x), static_cast<float>(dx * s + dy * c + center.y)};
}

void Fish::setconvertpoint(const eng::Vec2& serverPoint) {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // The axes scale independently and y is turned over: the server's y of 0 lands on the top edge
    // of the visible area, kServerHeight on the bottom.
    const eng::Vec2 screen(serverPoint.x * visible.width / GameDataMgr::kServerWidth,
                           (GameDataMgr::kServerHeight - serverPoint.y) * visible.height /
                               GameDataMgr::kServerHeight);
    setPosition(screen);
    if (m_pGlow) m_pGlow->setPosition(screen);
}

void Fish::update(float dt) {
    // Whole milliseconds count; the fractions are carried so the path keeps pace with the clock.
    const float step = dt * 1000 + m_fCarry;
    const auto whole = static_cast<int64_t>(step);
    m_fCarry = step - static_cast<float>(whole);
    m_llElapsedTime += whole;

    const int32_t count = m_fishData.nBezierCount;
    // One long frame may cross several segments, and the time left over moves on to the next. With
    // durations 1000 and 2000, 1500 ms elapsed becomes segment 1 at 500 ms, so t = 0.25. Time
    // equal to the duration stays in the segment and shows its end point. Once the path is over,
    // the remainder is the time since its end, which pathOver uses.
    while (m_nBezierIndex < count && m_llElapsedTime > m_fishData.TBezierPoint[m_nBezierIndex].Time) {
        m_llElapsedTime -= m_fishData.TBezierPoint[m_nBezierIndex].Time;
        ++m_nBezierIndex;
    }
    if (m_nBezierIndex >= count) {
        pathOver();
        return;
    }

    const tagBezierPoint& segment = m_fishData.TBezierPoint[m_nBezierIndex];
    // A segment of no duration is over at once: its end point.
    const float t =
        segment.Time ? static_cast<float>(m_llElapsedTime) / static_cast<float>(segment.Time) : 1.0f;
    m_previousPosition = getPosition();
    setconvertpoint(pathPoint(segment, t));
    const eng::Vec2& now = getPosition();
    // Taken from screen positions after the conversion, because y runs the other way in server
    // coordinates.
    const float angle = GameDataMgr::getAngleByTwoPoint(now, m_previousPosition);
    setRotation(angle);
    if (m_pGlow) m_pGlow->setRotation(angle);

    const bool viewFlipped = GameDataMgr::getInstance()->m_bViewFlipped;
    // In the normal view a fish moving right is mirrored and one moving left is not; a flipped
    // view swaps the two. A fish with no sideways movement is mirrored in both views.
    bool flipped = true;
    if (now.x < m_previousPosition.x)
        flipped = viewFlipped;
    else if (now.x > m_previousPosition.x)
        flipped = !viewFlipped;
    setFlippedX(flipped);
    if (m_pBadge) m_pBadge->setFlippedX(flipped);
    if (m_pGlow) m_pGlow->setFlippedX(flipped);
}

eng::Vec2 Fish::pathPoint(const tagBezierPoint& segment, float t) const {
    eng::Vec2 p = PointOnCubicBezier(segment, t);
    if (m_fishData.fRotation != 0) {
        // The turn is about the start of the first segment, whichever segment is current; a centre
        // per segment would tear the joints of the path apart. The offset is added afterwards and
        // so is not turned itself.
        const DoublePoint& begin = m_fishData.TBezierPoint[0].BeginPoint;
        p = RotatePoint(eng::Vec2(static_cast<float>(begin.x), static_cast<float>(begin.y)),
                        m_fishData.fRotation, p);
    }
    return p + eng::Vec2(m_fishData.nOffsetX, m_fishData.nOffsetY);
}

void Fish::pathOver() {
    unscheduleUpdate();
    m_bMoving = false;
    // Without its body the fading fish takes part in no more contacts.
    eng::setPhysicsBody(this, nullptr);
    leaveLiveFish();
    // The path may have ended some time ago (a long frame): the fish is where its path ended and as
    // far into its fading as that time says; one that has faded already goes at once.
    const int32_t count = m_fishData.nBezierCount;
    if (count > 0) setconvertpoint(pathPoint(m_fishData.TBezierPoint[count - 1], 1.0f));
    // At 250 ms past the end the factor is 0.75: full opacity starts at 191 and fades out over
    // 0.75 s. From 1000 ms on both are 0.
    const float fade = std::clamp(1.0f - static_cast<float>(m_llElapsedTime) / 1000.0f, 0.0f, 1.0f);
    setOpacity(static_cast<uint8_t>(static_cast<float>(getOpacity()) * fade));
    runAction(eng::Sequence::create(eng::FadeTo::create(fade, 0), eng::CallFunc::create([this] {
                                        removeGlow();
                                        removeFromParent();
                                    })));
}

void Fish::leaveLiveFish() {
    // The live fish may hold the last reference while this fish is still at work this frame.
    retain();
    autorelease();
    auto& live = GameDataMgr::getInstance()->m_fishList;
    auto it = live.find(getFishIndex());
    // The index may belong to another fish by now, so the entry is dropped only if it is this one.
    // The release gives back the reference the list held.
    if (it != live.end() && it->second == this) {
        live.erase(it);
        release();
    }
}

// Does nothing without a glow, so each way out can call it. The pointer is cleared so that the
// destructor does not release it a second time.
void Fish::removeGlow() {
    if (!m_pGlow) return;
    m_pGlow->removeFromParent();
    m_pGlow->release();
    m_pGlow = nullptr;
}

void Fish::setFastMove() {
    unscheduleUpdate();
    m_bMoving = false;
    // The actions below move the fish alone, so the glow would stay behind.
    removeGlow();
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const float w = visible.width, h = visible.height;
    const eng::Vec2 at = getPosition();
    if (eng::Rect(0, 0, w, h).containsPoint(at)) {
        // Flees to the corner of its own quarter, 200 beyond both edges. On 1136 by 640 a fish at
        // (300, 500) heads for (-200, 840). The upper right corner is the default when none of the
        // three tests match.
        eng::Vec2 exit(w + 200, h + 200);
        if (eng::Rect(0, 0, w / 2, h / 2).containsPoint(at))
            exit = eng::Vec2(-200, -200);
        else if (eng::Rect(w / 2, 0, w / 2, h / 2).containsPoint(at))
            exit = eng::Vec2(w + 200, -200);
        else if (eng::Rect(0, h / 2, w / 2, h / 2).containsPoint(at))
            exit = eng::Vec2(-200, h + 200);
        setRotation(GameDataMgr::getAngleByTwoPoint(exit, at));
        runAction(eng::Sequence::create(eng::MoveTo::create(2, exit), eng::FadeTo::create(0.5f, 0),
                                        eng::RemoveSelf::create()));
    } else {
        runAction(eng::Sequence::create(eng::FadeTo::create(0.5f, 0), eng::RemoveSelf::create()));
    }
}

void Fish::deadDeal() {
    // Comes first, or the endless swim would keep changing the frames under the death animation
    // and an earlier fade could remove the fish midway.
    stopAllActions();
    unscheduleUpdate();
    m_bMoving = false;
    eng::setPhysicsBody(this, nullptr);
    // Must stay ahead of the closing actions: it keeps the fish alive for this frame even if the
    // list held the last reference.
    leaveLiveFish();
    if (eng::Animation* die = animation(named("fish_%d_die", getFishType()))) {
        runAction(eng::Sequence::create(eng::Repeat::create(eng::Animate::create(die), 2),
                                        eng::RemoveSelf::create()));
    } else {
        // Without a death of its own the caught fish fades, so that it never stays frozen on the sea.
        runAction(eng::Sequence::create(eng::FadeTo::create(0.5f, 0), eng::RemoveSelf::create()));
    }
    // A glowing fish loses its badge and glow at once; the death plays without them.
    if (m_pGlow) {
        if (m_pBadge) m_pBadge->removeFromParent();
        m_pBadge = nullptr;
        removeGlow();
    }
}
