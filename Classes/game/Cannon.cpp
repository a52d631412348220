/*
 * Shows one seat's cannon with its name, coins and bet, and turns touches, timers and server
 * records into shots. Own shots start from a touch or automatic fire, which run selfupdateshoot on
 * a timer; it checks the bet and the coins, and productbullet then launches a pair of bullets and
 * tells the server. Shots of a received fire record wait in a queue that updateshoot replays one
 * at a time, without sending anything. The cannon's type sets the pace and the bullets' kind, and
 * an armed or firing laser holds back own fire until laserOver resumes it. initwithUser has to run
 * after create, since it sets the user and builds the parts the other methods work on.
 */
#include "game/Cannon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DataMgrSrc/GameDataMgr.h"
#include "common/NodeParts.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "game/Bullet.h"
#include "game/Fish.h"
#include "game/SendGameRecord.h"

namespace {

constexpr float kRadians = 0.017453292f;
constexpr const char* kLaserWaitKey = "laserwait";
constexpr const char* kRestKey = "fastdeal";
constexpr float kRestSeconds = 5;
// Used both for removing the beam and for calling laserOver, so the picture and the mode end
// together.
constexpr float kBeamSeconds = 2.3f;
constexpr const char* kClockKey = "shotclock";

// The pattern must hold exactly one %lld, because the value is passed as a long long. A 64-bit
// number takes at most 20 characters, which leaves room for the short text around it; a longer
// result is cut, not overrun.
std::string format(const char* pattern, long long value) {
    char text[48];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

eng::Animation* animation(const std::string& name) {
    return eng::AnimationCache::getInstance()->getAnimation(name);
}

constexpr const char* kFigureFont = "Arial-BoldMT";
const eng::Color3B kCoinColour(255, 224, 102);

eng::Label* systemLabel(const std::string& text, float size, const eng::Size& box = eng::Size::ZERO,
                        const char* font = "Arial") {
    return eng::Label::createWithSystemFont(text, font, size, box, eng::TextHAlignment::CENTER,
                                            eng::TextVAlignment::CENTER);
}

void playEffect(const char* file) {
    eng::AudioEngine::getInstance()->playEffect(file);
}

eng::Vec2 centreOf(const eng::Node* node) {
    return {node->getContentSize().width / 2, node->getContentSize().height / 2};
}

} // namespace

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

// The listener is added only when there is none, so entering twice does not refresh the coins
// twice. It ignores the event's content: showScore reads this seat's wallet and compares.
void Cannon::onEnter() {
    Layout::onEnter();
    if (!m_pWalletListener)
        m_pWalletListener = eng::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            Wallet::kChangeEvent, [this](eng::EventCustom*) { showScore(); });
}

// The listener's function holds a bare pointer to this cannon, so it has to be removed when the
// cannon leaves the scene. Clearing the pointer lets onEnter register again.
void Cannon::onExit() {
    if (m_pWalletListener)
        eng::Director::getInstance()->getEventDispatcher()->removeEventListener(m_pWalletListener);
    m_pWalletListener = nullptr;
    Layout::onExit();
}

bool Cannon::isOwn() const {
    return m_dwUserID == HallDataMgr::getInstance()->m_dwUserID;
}

// `user` must not be null. Where a picture cannot be loaded, an empty sprite takes its place, so
// that positions and child labels still have a node to hang on; only the background is simply left
// out.
void Cannon::initwithUser(UserData* user) {
    setContentSize(eng::Size(kWidth, kHeight));
    setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    eng::Sprite* background = eng::Sprite::create("game_res/im_cannon_bg.png");
    if (background) {
        background->setPosition(background->getContentSize().width / 2, 53);
        addChild(background);
    }
    m_pFort = eng::Sprite::createWithSpriteFrameName("fort_0.png");
    if (!m_pFort) m_pFort = eng::Sprite::create();
    m_pFort->setPosition(44, 65);
    m_pFort->setAnchorPoint(eng::Vec2(0.5f, 0.44f));
    addChild(m_pFort, 1);

    eng::Sprite* plate = eng::Sprite::create("game_res/im_info_bg.png");
    if (!plate) plate = eng::Sprite::create();
    plate->setPosition(166, kHeight - 45);
    addChild(plate);
    // Has to be set before the code below: isOwn and the wallet lookup both go by this id.
    m_dwUserID = user->getUserID();
    const float plateHeight = plate->getContentSize().height;
    m_pNickName = systemLabel(user->m_nickname, 18, eng::Size(140, 22));
    m_pNickName->setEllipsis(true);
    m_pNickName->setPosition(86, plateHeight / 2);
    plate->addChild(m_pNickName);

    const int chair = user->m_head.wChairID;
    const bool flipped = GameDataMgr::getInstance()->m_bViewFlipped;
    // In a turned view the places are counted from the other end: chair 1 stands at place 4 and
    // chair 4 at place 1. The rest of the layout goes by this place, not by the chair.
    m_nPos = static_cast<uint32_t>(flipped ? 5 - chair : chair);
    if (isUpper()) {
        if (background) {
            // Half a turn plus a left-right flip amounts to a top-bottom mirror, so the background
            // hangs from the upper edge with its left and right sides kept.
            background->setRotation(180);
            background->setFlippedX(true);
        }
        m_pFort->setPositionY(kHeight - 65);
        m_pFort->setRotation(180);
    } else {
        plate->setPositionY(45);
    }
    // The pace of the own shots is kept on the frames' clock, which this counts.
    if (isOwn()) schedule([this](float dt) { m_fSinceShot += dt; }, 0, kClockKey);

    // Every seat, the own one too, shows its coins and bet; the own figures are the game bar's.
    m_pScore = systemLabel(
        format("%lld", static_cast<long long>(HallDataMgr::getInstance()->wallet(m_dwUserID).coins())), 20,
        eng::Size(140, 22), kFigureFont);
    m_pScore->setColor(kCoinColour);
    m_pScore->setPosition(86, 12);
    plate->addChild(m_pScore);
    if (isUpper()) {
        // The name takes the line nearer the cannon's outer edge and the coins the line nearer the
        // middle, so the two swap lines between upper and lower seats.
        m_pNickName->setPositionY(plateHeight - 12);
    } else {
        m_pNickName->setPositionY(12);
        m_pScore->setPositionY(plateHeight - 12);
    }
    eng::Sprite* multiple = eng::Sprite::create("game_res/im_multiple_bg.png");
    if (!multiple) multiple = eng::Sprite::create();
    multiple->setPosition(166, isUpper() ? kHeight - 76 : 76);
    addChild(multiple);
    // Another seat shows this text until its first fire record brings a real bet; the own cannon
    // replaces it at once through showOwnBet.
    m_pMultiple = systemLabel("100倍", 17, eng::Size::ZERO, kFigureFont);
    m_pMultiple->setColor(eng::Color3B::YELLOW);
    m_pMultiple->setPosition(centreOf(multiple));
    multiple->addChild(m_pMultiple);
    if (isOwn()) showOwnBet();
}

void Cannon::showOwnBet() {
    setMultiple(GameDataMgr::getInstance()->currentBet());
}

// Worked out at the first call and then kept, with the zero point meaning "not yet known". The
// cannon must already stand at its final place in the scene when this is first called, or shots
// will start from the wrong spot.
eng::Vec2 Cannon::getCannonPoint() {
    if (m_cannonPoint == eng::Vec2::ZERO && m_pFort)
        m_cannonPoint = convertToWorldSpace(m_pFort->getPosition());
    return m_cannonPoint;
}

void Cannon::showScore() {
    if (!m_pScore) return;
    const std::string text =
        format("%lld", static_cast<long long>(HallDataMgr::getInstance()->wallet(m_dwUserID).coins()));
    // Changes of other wallets arrive here too, so the label is touched only when its text really
    // differs.
    if (m_pScore->getString() != text) m_pScore->setString(text);
}

void Cannon::setMultiple(int32_t bet) {
    if (m_pMultiple) m_pMultiple->setString(format("%lld倍", bet));
}

// The interval is in milliseconds and the result in seconds, with the fast mode halving it: 300
// gives 0.3 s normally and 0.15 s in fast mode.
float Cannon::ownShotPeriod() const {
    const float interval = static_cast<float>(GameDataMgr::getInstance()->getGameScene().nFireInterval);
    return interval / (m_nType == kCannonFast ? 2000.0f : 1000.0f);
}

// A sixth shorter than the own period, so a queue of replayed shots drains faster than steady fire
// can fill it: an interval of 300 gives 0.25 s here against 0.3 s, and 0.125 s in fast mode.
float Cannon::otherShotPeriod() const {
    const float interval = static_cast<float>(GameDataMgr::getInstance()->getGameScene().nFireInterval);
    return interval / (m_nType == kCannonFast ? 2400.0f : 1200.0f);
}

void Cannon::scheduleOwnShots() {
    schedule([this](float dt) { selfupdateshoot(dt); }, ownShotPeriod(), kAutoShootKey);
}

void Cannon::scheduleOtherShots() {
    schedule([this](float dt) { updateshoot(dt); }, otherShotPeriod(), kOtherShootKey);
}

// Gives the running timers the period of the current type, so the type must be set before the
// call. Only timers that have work are started: the own one while automatic fire is on or a finger
// is down, the other while shots are queued.
void Cannon::keepPace() {
    if (m_nType == kCannonLaser || m_nType == kCannonLaserOn) return;
    if (m_bAutoShoot || m_bHeld) scheduleOwnShots();
    if (!m_fireQueue.empty()) scheduleOtherShots();
}

void Cannon::shootNowIfDue() {
    // A tap soon after the last shot would fire faster than the table allows, and the service refuses
    // such shots: the schedule fires it a period on.
    if (m_fSinceShot >= ownShotPeriod()) selfupdateshoot(0);
    // Starts the timer in either case: after an immediate shot it brings the next one, otherwise
    // it brings the first.
    scheduleOwnShots();
}

void Cannon::shoot(const eng::Vec2& point, bool began) {
    if (!m_bCanShoot) {
        m_bHeld = began;
        return;
    }
    GameDataMgr* game = GameDataMgr::getInstance();
    const eng::Vec2 cannon = getCannonPoint();
    const float angle = GameDataMgr::getAngleByTwoPoint(point, cannon);
    eng::log(eng::Debug, "Cannon", "%f", angle);
    // A point below the cannon's horizon does not turn the fort.
    if (angle < 90 && !game->m_bAutoLock && m_pFort) m_pFort->setRotation(angle);
    if (m_nType == kCannonLaser || m_nType == kCannonLaserOn) {
        // Whether a finger is down outlives the laser: a touch that ended meanwhile must not leave the
        // cannon firing by itself once the beam has gone.
        m_bHeld = began;
        // A touch fires an armed laser without waiting for its countdown, in the direction the
        // fort has just been given. While the beam is already out, the touch starts nothing.
        if (m_nType == kCannonLaser) shootLaster();
        return;
    }
    // Under automatic fire the timer already shoots, so the touch has done its work by turning the
    // fort.
    if (m_bAutoShoot || game->m_bAutoLock) return;
    // Further reports of a finger that is already down only turn the fort. Going on would count
    // each of them as a new tap.
    if (m_bHeld && began) return;
    if (!m_bHeld && began) {
        m_bHeld = true;
        shootNowIfDue();
        return;
    }
    m_bHeld = false;
    unschedule(kAutoShootKey);
}

void Cannon::setAutoShoot(bool on) {
    m_bAutoShoot = on;
    getCannonPoint();
    // During a laser only the flag changes; laserOver reads it and restarts the timer if automatic
    // fire is still wanted.
    if (m_nType == kCannonLaser || m_nType == kCannonLaserOn) return;
    if (on)
        scheduleOwnShots();
    else
        unschedule(kAutoShootKey);
}

// Runs on each tick of the own timer and once directly for a tap that is due. All checks come
// before productbullet, because that call already sends the shot to the server; the coins are
// taken only after it succeeds.
void Cannon::selfupdateshoot(float dt) {
    (void)dt;
    if (!m_bCanShoot || m_nType == kCannonLaser) return;
    GameDataMgr* game = GameDataMgr::getInstance();
    HallDataMgr* session = HallDataMgr::getInstance();
    UserData* user = session->getUserData(m_dwUserID);
    if (!user) {
        eng::log(eng::Warn, "Cannon", "user %u of this cannon is not in the room; no shot", m_dwUserID);
        return;
    }
    const uint32_t index = game->getGameScene().nMultipleIndex;
    // The index comes from the scene record and must be checked before its bet is used as a price.
    if (index >= gamemsg::kMultipleCount) {
        game->betOf(index); // logs the index
        return;
    }
    const int64_t cost = game->betOf(index);
    Wallet& wallet = session->wallet(m_dwUserID);
    // A bet equal to the coins still fires: 100 coins at a bet of 100 leave 0.
    if (cost > wallet.coins()) {
        // The timer stops first, or the message would come back with every period. The flags of
        // the cannon and of the game are cleared before the event goes out, so its listeners
        // already find automatic fire and lock switched off.
        unschedule(kAutoShootKey);
        m_bAutoShoot = false;
        session->AddpopLayer("系统提示", "金币不足，请充值", MODE_ENSURE);
        game->m_bAutoLock = false;
        game->m_bAutoShoot = false;
        eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("qvNd_Auto_Change");
        return;
    }
    const eng::Color3B colour = game->getNetColor();
    if (m_bAutoShoot && game->m_bAutoLock) {
        const int32_t locked = game->m_nLockFishIndex;
        auto it = game->m_fishList.find(locked);
        // Without a target nothing is fired or charged, but the timer keeps running, so fire
        // resumes by itself once a fish is locked.
        if (locked == GameDataMgr::kNoFish || it == game->m_fishList.end()) return;
        eng::Vec2 target = it->second->getPosition();
        if (game->m_bViewFlipped) {
            const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
            // Half a turn mirrors both axes: on a screen of 1280 by 720, a fish at (200, 100) in
            // its layer is seen at (1080, 620).
            target = eng::Vec2(visible.width - target.x, visible.height - target.y);
        }
        if (m_pFort) m_pFort->setRotation(GameDataMgr::getAngleByTwoPoint(target, getCannonPoint()));
        if (!productbullet(true, static_cast<uint32_t>(locked), colour)) return;
    } else if (!productbullet(true, gamemsg::kNoFish, colour)) {
        return;
    }
    // Reached only when the pair was really made. A failed shot costs nothing and does not restart
    // the pace.
    m_fSinceShot = 0;
    wallet.fire(cost);
    game->sceneData().lSpent = Wallet::sum(game->sceneData().lSpent, cost);
}

// Launches one shot as two bullets side by side, for own and replayed shots alike. It returns
// false, with nothing sent, when a bullet cannot be made.
bool Cannon::productbullet(bool own, uint32_t lockIndex, const eng::Color3B& colour) {
    // Both bullets carry this number, and so does the fire record. The catch report a bullet sends
    // later repeats it, which ties the net to its shot.
    ++m_nShotCount;
    if (eng::Animation* fire = animation("fort"); fire && m_pFort)
        m_pFort->runAction(eng::Animate::create(fire));
    const float r = m_pFort ? m_pFort->getRotation() : 0;
    const eng::Vec2 cannon = getCannonPoint();
    const float c = (90 - r) * kRadians;
    const eng::Vec2 forward = GameDataMgr::heading(r) * 25;
    // Together with the signs in the offsets below, this gives a line square to the barrel. At
    // rotation 0 the bullets start 10 points left and right of it, 20 apart and 25 ahead of the
    // cannon; at 90 they start 10 above and 10 below.
    const eng::Vec2 side(std::sin(c) * 20, std::cos(c) * 20);
    Bullet* first = Bullet::create(r);
    Bullet* second = Bullet::create(r);
    if (!first || !second) return false;
    const eng::Vec2 offsets[] = {{side.x / 2, -side.y / 2}, {-side.x / 2, side.y / 2}};
    Bullet* pair[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        Bullet* bullet = pair[i];
        bullet->setType(m_nType);
        bullet->setIndex(static_cast<uint32_t>(m_nShotCount));
        bullet->setPos(m_nPos);
        bullet->setBbullet(pair[1 - i]);
        bullet->setIsSelf(own);
        // Must come after setType, which gives the bullet a physics body: a locked bullet has to
        // lose that body again so that it passes through other fish.
        bullet->setFishIndex(lockIndex);
        bullet->setNetColor(colour);
        bullet->setPosition(cannon + forward + offsets[i]);
        if (getParent()) getParent()->addChild(bullet);
    }
    if (!own) return true;
    // The aim sent is a point 625 points along the barrel, turned into the server's coordinates.
    // It carries the direction of the shot, not the spot that was touched.
    const eng::Vec2 aim =
        GameDataMgr::convertCoordinateSystem(cannon + GameDataMgr::heading(r) * 625, GameDataMgr::kToServer,
                                             GameDataMgr::getInstance()->m_bViewFlipped);
    CMD_C_UserFire fire;
    // The server reads the colour of a shot as red, whatever net the player chose.
    fire.unNetColor = 0xFFFF0000u;
    fire.unMagic = gamemsg::kUserFireMagic;
    fire.unLockFishIndex = first->getFishIndex();
    fire.unBulletIndex = static_cast<uint32_t>(m_nShotCount);
    fire.nAimX = toWireCoordinate(aim.x);
    fire.nAimY = toWireCoordinate(aim.y);
    NetworkMgr::getInstance()->send(gamemsg::kUserFire, fire);
    playEffect("sound_res/SHELL_8.ogg");
    return true;
}

// Queues a shot for replay. The bet is announced to the wallet now and landed when the bullets
// appear, so each entry keeps what announce returned. It is widened to 64 bits before the sign
// changes, so the negation cannot wrap.
void Cannon::shoot(const CMD_S_Fire& record) {
    m_fireQueue.push_back(
        {record, HallDataMgr::getInstance()->wallet(m_dwUserID).announce(-int64_t{record.nBet})});
    setMultiple(record.nBet);
    scheduleOtherShots();
}

void Cannon::updateshoot(float dt) {
    (void)dt;
    if (!m_fireQueue.empty()) {
        // A copy, not a reference: the entry is destroyed by the pop on the next line while its
        // values are still needed below.
        const auto [record, bet] = m_fireQueue.front();
        m_fireQueue.pop_front();
        GameDataMgr* game = GameDataMgr::getInstance();
        const eng::Vec2 aim = GameDataMgr::convertCoordinateSystem(
            eng::Vec2(record.nAimX, record.nAimY), GameDataMgr::kToScreen, game->m_bViewFlipped);
        if (m_pFort) m_pFort->setRotation(GameDataMgr::getAngleByTwoPoint(aim, getCannonPoint()));
        productbullet(false, record.unLockFishIndex,
                      eng::Color3B(record.cbNetRed, record.cbNetGreen, record.cbNetBlue));
        HallDataMgr::getInstance()->wallet(m_dwUserID).land(bet);
    }
    // The tick that empties the queue also stops the timer; the next fire record starts it again.
    if (m_fireQueue.empty()) {
        unschedule(kOtherShootKey);
        m_bHeld = false;
    }
}

// Gives up the waiting shots without showing them. Their announced bets are still landed, since a
// cleared entry could never be settled afterwards.
void Cannon::dropShots() {
    Wallet& wallet = HallDataMgr::getInstance()->wallet(m_dwUserID);
    for (const QueuedShot& shot : m_fireQueue)
        wallet.land(shot.bet);
    m_fireQueue.clear();
    unschedule(kOtherShootKey);
}

void Cannon::setCannonType(int32_t type, int32_t value) {
    switch (type) {
    case kCannonNormal:
        m_nType = kCannonNormal;
        removeChildByTag(kTagModeIcon);
        // The fast mode's half period must not outlive it.
        keepPace();
        break;
    case kCannonBigNet:
    case kCannonFast:
        // The armed or firing laser keeps the cannon: a timed mode would leave its glow without a shot.
        if (m_nType == kCannonLaser || m_nType == kCannonLaserOn) {
            eng::log(eng::Info, "Cannon", "mode %d while the laser is on: ignored", type);
            break;
        }
        // Set before keepPace, which takes the new period from it.
        m_nType = type;
        keepPace();
        // A second box restarts the countdown instead of adding to it: with 5 seconds left, a box
        // of 20 gives 20.
        m_fTypeTime = static_cast<float>(value);
        schedule([this](float dt) { typeTimeUpdate(dt); }, 1, kTypeTimeKey);
        showModeIcon(type, value);
        break;
    case kCannonLaser:
        armLaser(value);
        break;
    default:
        break;
    }
}

// What happens depends on the laser's state. While a beam is out, the new wait is only noted,
// raised to at least 0 because a negative note means that none is waiting. When already armed, the
// own cannon's wait starts over; in other cases the cannon changes to the armed look and mode.
void Cannon::armLaser(int32_t value) {
    if (m_nType == kCannonLaserOn) {
        // The beam's end would put the cannon back to normal under this box: it arms once the beam is gone.
        m_nLaserAgain = std::max(value, 0);
        return;
    }
    if (m_nType == kCannonLaser) {
        // A second laser box only restarts the wait.
        if (isOwn()) {
            m_fTypeTime = static_cast<float>(value);
            waitForLaser(value);
        }
        return;
    }
    playEffect("sound_res/SMALL_BEGIN.ogg");
    m_nType = kCannonLaser;
    // Only the timer goes. The flags for automatic fire and for a finger held down stay, and
    // laserOver resumes from them.
    unschedule(kAutoShootKey);
    // The laser replaces a timed mode; its countdown would otherwise end the laser unfired.
    unschedule(kTypeTimeKey);
    removeChildByTag(kTagModeIcon);
    if (m_pFort) m_pFort->setSpriteFrame("fort_light_0.png");
    removeChildByTag(kTagLight);
    if (eng::Sprite* glow = eng::Sprite::createWithSpriteFrameName("light_0.png")) {
        glow->setPosition(m_pFort ? m_pFort->getPosition() : eng::Vec2::ZERO);
        glow->setTag(kTagLight);
        glow->setBlendFunc(eng::BlendFunc::ADDITIVE);
        if (eng::Animation* light = animation("light")) {
            eng::Animate* there = eng::Animate::create(light);
            // Playing the frames forwards and then backwards lets the glow pulse without a jump
            // where the loop starts again.
            glow->runAction(eng::RepeatForever::create(eng::Sequence::create(there, there->reverse())));
        }
        addChild(glow, 2);
    }
    // Only the own laser goes off by itself after the wait; another seat's stays armed until its
    // shootLaster is called.
    if (isOwn()) {
        m_fTypeTime = static_cast<float>(value);
        waitForLaser(value);
    }
}

// The earlier wait is cancelled first, so the time counts from the latest box. The type is checked
// again when the wait ends, so a laser that is no longer armed does not fire.
void Cannon::waitForLaser(int32_t seconds) {
    unschedule(kLaserWaitKey);
    scheduleOnce(
        [this](float) {
            if (m_nType == kCannonLaser) shootLaster();
        },
        static_cast<float>(seconds), kLaserWaitKey);
}

void Cannon::showModeIcon(int32_t type, int32_t value) {
    removeChildByTag(kTagModeIcon);
    eng::Sprite* icon =
        eng::Sprite::create(type == kCannonBigNet ? "game_res/im_icon_1.png" : "game_res/im_icon_0.png");
    if (!icon) icon = eng::Sprite::create();
    icon->setPosition(-16, isUpper() ? kHeight - 30 : 40);
    addChild(icon, 0, kTagModeIcon);
    eng::Label* count = systemLabel(format("%lld", value), 18);
    count->setColor(eng::Color3B::YELLOW);
    count->setPosition(icon->getContentSize().width / 2, 12);
    // The label has the same tag as its icon, one level deeper. typeTimeUpdate finds it by looking
    // the tag up twice, and removing the icon takes the label along.
    icon->addChild(count, 0, kTagModeIcon);
}

void Cannon::typeTimeUpdate(float dt) {
    m_fTypeTime -= dt;
    if (eng::Node* icon = getChildByTag(kTagModeIcon))
        if (auto* count = dynamic_cast<eng::Label*>(icon->getChildByTag(kTagModeIcon)))
            count->setString(format("%lld", static_cast<long long>(m_fTypeTime)));
    if (m_fTypeTime <= 0) {
        // Stopped before the type changes, so that no further tick can end a later mode early.
        unschedule(kTypeTimeKey);
        setCannonType(kCannonNormal, 0);
    }
}

// Holds own fire back for the rest period; calling it again starts the period over. A running
// timer is left alone and merely skips its shots, so fire goes on by itself afterwards.
void Cannon::fastDeal() {
    m_bCanShoot = false;
    unschedule(kRestKey);
    scheduleOnce([this](float) { m_bCanShoot = true; }, kRestSeconds, kRestKey);
}

// Fires the beam for any seat. The pending wait is cancelled first, so that a laser set off by
// touch is not fired again by its timer, and only the own cannon reports the shot to the server.
void Cannon::shootLaster() {
    playEffect("sound_res/PROP_ARMOUR_PIERCING.ogg");
    unschedule(kLaserWaitKey);
    m_nType = kCannonLaserOn;
    if (m_pFort)
        if (eng::Animation* fire = animation("fort_0")) m_pFort->runAction(eng::Animate::create(fire));
    removeChildByTag(kTagLight);
    const float rotation = m_pFort ? m_pFort->getRotation() : 0;
    const eng::Vec2 cannon = getCannonPoint();
    eng::Node* beam = eng::Node::create();
    beam->setContentSize(eng::Size(10, 10));
    beam->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    beam->setPosition(cannon + GameDataMgr::heading(rotation) * 50);
    beam->setRotation(rotation);
    if (eng::Sprite* light = eng::Sprite::createWithSpriteFrameName("light.png")) {
        light->setPosition(5, 0);
        light->setScale(0.5f, 1);
        light->runAction(eng::Sequence::create(eng::ScaleTo::create(1, 1, 1),
                                               eng::ScaleTo::create(1, 0.5f, 1), eng::RemoveSelf::create()));
        beam->addChild(light);
    }
    for (int i = 0; i < 4; ++i) {
        eng::Sprite* part = eng::Sprite::createWithSpriteFrameName(format("fortlight_%lld.png", i));
        if (!part) continue;
        const float h = part->getContentSize().height;
        // Stretched by 1.2, a part is 1.2 times its height tall, so these centres would stack the
        // four edge to edge; the 5 points taken off per part make neighbours overlap. With a
        // height of 100 the centres lie at 60, 175, 290 and 405.
        part->setPosition(5, h * 0.6f + static_cast<float>(i) * h * 1.2f - 5.0f * static_cast<float>(i));
        part->setScale(0.1f, 1.2f);
        part->runAction(
            eng::Sequence::create(eng::ScaleTo::create(0.5f, 1, 1.2f), eng::ScaleTo::create(2, 0, 1.2f)));
        beam->addChild(part);
    }
    beam->runAction(eng::Sequence::create(eng::DelayTime::create(kBeamSeconds), eng::RemoveSelf::create()));
    // The beam's position is worked out from the cannon's world point, so it belongs to the
    // parent, whose coordinates must match the world's, and not to the cannon itself. Bullets are
    // added in the same way.
    if (getParent()) getParent()->addChild(beam);
    // The end of the laser runs on the cannon, not on the beam, so the mode is left even when no
    // beam could be shown.
    runAction(eng::Sequence::create(eng::DelayTime::create(kBeamSeconds),
                                    eng::CallFunc::create([this] { laserOver(); })));

    if (!isOwn()) return;
    const bool flipped = GameDataMgr::getInstance()->m_bViewFlipped;
    const eng::Vec2 from = GameDataMgr::convertCoordinateSystem(cannon, GameDataMgr::kToServer, flipped);
    const eng::Vec2 to =
        GameDataMgr::convertCoordinateSystem(beam->getPosition(), GameDataMgr::kToServer, flipped);
    CMD_C_Laser laser;
    laser.nCannonX = toWireCoordinate(from.x);
    laser.nCannonY = toWireCoordinate(from.y);
    laser.nBeamX = toWireCoordinate(to.x);
    laser.nBeamY = toWireCoordinate(to.y);
    // The report carries the milliseconds since the table was entered, a difference of two clock
    // readings, which fits 32 bits for about 49 days.
    laser.unTime =
        static_cast<uint32_t>(getsystemtomillisecond() - GameDataMgr::getInstance()->getEnterTime());
    NetworkMgr::getInstance()->send(gamemsg::kLaserRequest, laser);
}

void Cannon::laserOver() {
    // Has to come first: armLaser would otherwise only note the waiting box again, and the shot
    // period and the timers below go by the type.
    m_nType = kCannonNormal;
    if (m_pFort) m_pFort->setSpriteFrame("fort_0.png");
    if (m_nLaserAgain >= 0) {
        const int32_t seconds = m_nLaserAgain;
        // Cleared before arming, so that one waiting box gives one more laser and not another
        // after every beam.
        m_nLaserAgain = -1;
        armLaser(seconds);
        return;
    }
    if (m_bAutoShoot || m_bHeld) {
        shootNowIfDue();
    } else if (!m_fireQueue.empty()) {
        scheduleOtherShots();
    }
}

void Cannon::showSupply(const CMD_S_Supply& record) {
    eng::Sprite* box = eng::Sprite::createWithSpriteFrameName("fish_19_die_0.png");
    if (!box) box = eng::Sprite::create();
    eng::Vec2 at = isUpper() ? eng::Vec2(-40, -30) : eng::Vec2(-40, kHeight - 30);
    if (m_nPos == 1 || m_nPos == 3) at.x = 170;
    box->setPosition(at);
    addChild(box, 1);
    const uint32_t kind = record.nSupplyType;
    std::vector<eng::FiniteTimeAction*> steps;
    if (eng::Animation* open = animation("fish_19_die")) steps.push_back(eng::Animate::create(open));
    // The bare pointer to the box holds because this step runs as an action of the box itself. An
    // empty box just opens, with no pictures added.
    steps.push_back(eng::CallFunc::create([box, kind] {
        if (kind == gamemsg::kSupplyNothing) return;
        addPicture(box, "game_res/im_box_gold.png", centreOf(box));
        addPicture(box, format("game_res/im_supply_%lld.png", kind),
                   eng::Vec2(box->getContentSize().width / 2, 150));
    }));
    steps.push_back(eng::DelayTime::create(4));
    steps.push_back(eng::RemoveSelf::create());
    box->runAction(eng::Sequence::create(steps));

    const auto seconds = static_cast<int32_t>(record.lValue);
    // A laser box arms only the own cannon here, while the two timed modes apply to any seat,
    // since they also change the pace and look of replayed shots.
    if (kind == gamemsg::kSupplyLaser && isOwn()) {
        setCannonType(kCannonLaser, seconds);
        // Two numbers of the stated form; the server does not read them.
        CMD_C_BeginLaser begin;
        // Gives 200 to 399, which fits the 16-bit field.
        begin.nX = static_cast<int16_t>(200 + lrand48() % 200);
        begin.nY = static_cast<int16_t>(200 + lrand48() % 200);
        NetworkMgr::getInstance()->send(gamemsg::kBeginLaser, begin);
    } else if (kind == gamemsg::kSupplySpeedUp) {
        setCannonType(kCannonFast, seconds);
    } else if (kind == gamemsg::kSupplyStrengthen) {
        setCannonType(kCannonBigNet, seconds);
    }
}

void Cannon::showAwardTip(const CMD_S_AwardTip& record) {
    // A new award replaces the one still showing, so that two never lie on top of each other.
    removeChildByTag(kTagAward);
    eng::Sprite* plate = eng::Sprite::create("game_res/im_award_0.png");
    if (!plate) return;
    plate->setPosition(isUpper() ? eng::Vec2(44, -50) : eng::Vec2(44, kHeight + 90));
    addChild(plate, 1, kTagAward);
    plate->setScale(0.1f);
    plate->runAction(eng::Sequence::create(eng::ScaleTo::create(0.3f, 1), eng::DelayTime::create(4),
                                           eng::ScaleTo::create(0.3f, 0.1f), eng::RemoveSelf::create()));
    if (eng::Sprite* shine = addPicture(plate, "game_res/im_award_1.png", centreOf(plate)))
        shine->runAction(eng::RepeatForever::create(eng::RotateBy::create(1, 30)));
    eng::Sprite* banner =
        addPicture(plate, "game_res/im_award_2.png",
                   eng::Vec2(plate->getContentSize().width / 2, plate->getContentSize().height / 2 - 40));
    if (!banner) return;
    eng::Label* score = eng::Label::createWithCharMap("game_res/num_award.png", 21, 21, '0');
    score->setString(format("%lld", static_cast<long long>(record.lScore)));
    score->setPosition(banner->getContentSize().width / 2, 40);
    banner->addChild(score);
    // Measured after the text is set, because the label's width depends on its digits. The two
    // edges are where the side pictures are to touch the number.
    const float left = score->getPositionX() - score->getContentSize().width / 2;
    const float right = score->getPositionX() + score->getContentSize().width / 2;
    // The picture's width is known only once it is loaded, so it is placed at the edge first and
    // then moved out by half its width: with the edge at 50 and a width of 30, its centre ends at
    // 35.
    if (eng::Sprite* a = addPicture(banner, "game_res/im_award_3.png", eng::Vec2(left, 40)))
        a->setPositionX(left - a->getContentSize().width / 2);
    if (eng::Sprite* b = addPicture(banner, "game_res/im_award_4.png", eng::Vec2(right, 40)))
        b->setPositionX(right + b->getContentSize().width / 2);
}
