/*
 * Keeps one cannon per seated user in a map keyed by user ID, each cannon being also a child of
 * the layer. A chair number is first turned into a view position, which then gives the place on
 * screen and identifies the seat's cannon in later lookups. User reports and touches arrive
 * between onEnter and onExit, and both look the cannon up afresh each time, since a report may
 * have removed or replaced it. Whichever way a cannon leaves the map, its queued shots are dropped
 * before the map's reference is released.
 */
#include "game/CannonLayer.h"

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "game/Cannon.h"
#include "protocol/RoomRecords.h"

namespace {

// Design points from the bottom centre of the screen, by view position.
constexpr eng::Vec2 kSeats[gamemsg::kMaxChairs] = {{-360, 35}, {0, 35}, {360, 35},
                                                   {-360, 81}, {0, 81}, {360, 81}};

bool atOwnTable(const UserData* user) {
    return user->m_head.wTableID == HallDataMgr::getInstance()->m_wTableID;
}

} // namespace

CannonLayer* CannonLayer::create() {
    auto* layer = new CannonLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// A missing own user doesn't fail the layer: a later user report for this table places the own
// cannon like the others.
bool CannonLayer::init() {
    if (!Layer::init()) return false;
    HallDataMgr* session = HallDataMgr::getInstance();
    if (UserData* own = session->getUserData(session->m_dwUserID))
        placeCannon(own);
    else
        eng::log(eng::Warn, "CannonLayer", "the player %u is not in the room's users; no own cannon",
                 session->m_dwUserID);
    return true;
}

CannonLayer::~CannonLayer() {
    if (NetworkMgr::getInstance()->getUserItemDelegate() == this)
        NetworkMgr::getInstance()->setUserItemDelegate(nullptr);
    clearCannons();
}

void CannonLayer::onEnter() {
    Layer::onEnter();
    NetworkMgr::getInstance()->setUserItemDelegate(this);
    if (!m_pTouchListener) {
        m_pTouchListener = eng::EventListenerTouchOneByOne::create();
        // Unswallowed, a touch on the sea still reaches the listeners after this one.
        m_pTouchListener->setSwallowTouches(false);
        m_pTouchListener->onTouchBegan = [this](eng::Touch* t, eng::Event* e) { return onTouchBegan(t, e); };
        m_pTouchListener->onTouchMoved = [this](eng::Touch* t, eng::Event* e) { onTouchMoved(t, e); };
        m_pTouchListener->onTouchEnded = [this](eng::Touch* t, eng::Event* e) { onTouchEnded(t, e); };
        m_pTouchListener->onTouchCancelled = [this](eng::Touch* t, eng::Event* e) { onTouchCancelled(t, e); };
        eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
            m_pTouchListener, this);
    }
}

void CannonLayer::onExit() {
    // The table list that follows may already have taken the user reports.
    if (NetworkMgr::getInstance()->getUserItemDelegate() == this)
        NetworkMgr::getInstance()->setUserItemDelegate(nullptr);
    if (m_pTouchListener)
        eng::Director::getInstance()->getEventDispatcher()->removeEventListener(m_pTouchListener);
    // onEnter makes a listener only when this is null, so clearing it lets the layer be entered
    // again.
    m_pTouchListener = nullptr;
    clearCannons();
    Layer::onExit();
}

int CannonLayer::viewPosition(int chair) {
    if (chair < 0 || chair >= static_cast<int>(gamemsg::kMaxChairs)) {
        eng::log(eng::Warn, "CannonLayer", "chair %d is no seat of the sea; ignored", chair);
        return -1;
    }
    // The flip is its own inverse: chair 1 shows at position 4, and 5 - 4 gives chair 1 back.
    return GameDataMgr::getInstance()->m_bViewFlipped ? 5 - chair : chair;
}

// Only x stretches with the screen; the distance from the edge stays fixed. On a visible area of
// 1280 x 720, position 0 has x = 640 - 360 * 1280 / 1136, about 234, and y = 720 - 35 = 685.
eng::Vec2 CannonLayer::seatPosition(uint32_t pos) {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    if (pos >= gamemsg::kMaxChairs) return {};
    const eng::Vec2 seat = kSeats[pos];
    eng::Vec2 at(visible.width / 2 + seat.x * visible.width / kDesignWidth, seat.y);
    if (pos <= 2) at.y = visible.height - seat.y;
    return at;
}

// Cannons store view positions, not chairs, so the chair is converted before the scan.
Cannon* CannonLayer::getCannonbypos(int chair) const {
    const int pos = viewPosition(chair);
    if (pos < 0) return nullptr;
    for (const auto& [userID, cannon] : m_cannons)
        if (cannon->getPos() == static_cast<uint32_t>(pos)) return cannon;
    return nullptr;
}

Cannon* CannonLayer::getOwnCannon() const {
    auto it = m_cannons.find(HallDataMgr::getInstance()->m_dwUserID);
    return it == m_cannons.end() ? nullptr : it->second;
}

Cannon* CannonLayer::placeCannon(UserData* user) {
    const int pos = viewPosition(user->m_head.wChairID);
    if (pos < 0) return nullptr;
    // Both removals come before the new cannon is stored, as the map holds one entry per user and
    // a seat shows one cannon. When the occupant is this same user, the second removal finds
    // nothing.
    if (Cannon* there = getCannonbypos(user->m_head.wChairID)) removeCannon(there->getUserID());
    // A user who changed seats leaves no cannon behind at the old one.
    removeCannon(user->getUserID());
    Cannon* cannon = Cannon::create();
    if (!cannon) return nullptr;
    cannon->initwithUser(user);
    cannon->setPosition(seatPosition(static_cast<uint32_t>(pos)));
    addChild(cannon, kCannonZOrder);
    // The map's own reference, besides the parent's; removeCannon and clearCannons give it back.
    cannon->retain();
    m_cannons[user->getUserID()] = cannon;
    return cannon;
}

void CannonLayer::removeCannon(uint32_t userID) {
    auto it = m_cannons.find(userID);
    if (it == m_cannons.end()) return;
    Cannon* cannon = it->second;
    // Out of the map first, so no lookup can return a cannon being taken down. The map's reference
    // keeps it alive through dropShots and removeFromParent.
    m_cannons.erase(it);
    cannon->dropShots();
    cannon->removeFromParent();
    cannon->release();
}

void CannonLayer::clearCannons() {
    std::map<uint32_t, Cannon*> gone;
    // Emptying the member first means lookups made while shots are dropped find no cannon. The
    // cannons remain children of the layer; only the map's references go.
    gone.swap(m_cannons);
    for (auto& [userID, cannon] : gone) {
        cannon->dropShots();
        cannon->release();
    }
}

void CannonLayer::OnUserEnter(UserData* user) {
    if (!user) return;
    // The room reports the users of every table; only this table's share the sea.
    if (!atOwnTable(user)) return;
    const int chair = user->m_head.wChairID;
    // The chair is checked before it is used to ask for a score. A score of 0 counts as no
    // override and leaves the wallet alone.
    if (viewPosition(chair) < 0) return;
    // The scene record's figure is the store's at the sitting down, whatever the user head says.
    if (const int64_t score = GameDataMgr::getInstance()->scoreOverride(chair))
        HallDataMgr::getInstance()->wallet(user->getUserID()).report(score);
    // An existing cannon stays as it is; a change of seat is handled in OnUserStatus.
    if (m_cannons.find(user->getUserID()) == m_cannons.end()) placeCannon(user);
    eng::log(eng::Debug, "CannonLayer", "%s", "用户进入");
}

void CannonLayer::OnUserStatus(UserData* user) {
    if (!user) return;
    const uint8_t status = user->m_head.cbUserStatus;
    eng::log(eng::Debug, "CannonLayer", "%s _%d", "用户状态", status);
    auto it = m_cannons.find(user->getUserID());
    Cannon* cannon = it == m_cannons.end() ? nullptr : it->second;
    if (status == roommsg::kUserStanding) {
        if (!cannon) return;
        // The chair comes from where the cannon stands, not from the user head. In a flipped view,
        // position 4 clears the override of chair 1.
        const int pos = static_cast<int>(cannon->getPos());
        GameDataMgr::getInstance()->clearScoreOverride(GameDataMgr::getInstance()->m_bViewFlipped ? 5 - pos
                                                                                                  : pos);
        removeCannon(user->getUserID());
        return;
    }
    // Other statuses below seated leave the cannon in place.
    if (status < roommsg::kUserSeated) return;
    if (!atOwnTable(user)) {
        // Sat down at another table: no longer on this sea.
        if (cannon) removeCannon(user->getUserID());
        return;
    }
    const int pos = viewPosition(user->m_head.wChairID);
    if (pos < 0) return;
    // Repeated reports for an unchanged seat keep the cannon, and with it its queue and mode.
    if (!cannon || cannon->getPos() != static_cast<uint32_t>(pos)) placeCannon(user);
}

bool CannonLayer::onTouchBegan(eng::Touch* touch, eng::Event* event) {
    (void)event;
    Cannon* own = getOwnCannon();
    // Refusing the touch means its moves and end are not delivered here.
    if (!own) return false;
    own->shoot(touch->getLocation(), true);
    if (m_seaTouched) m_seaTouched();
    return true;
}

void CannonLayer::onTouchMoved(eng::Touch* touch, eng::Event* event) {
    (void)event;
    if (Cannon* own = getOwnCannon()) own->shoot(touch->getLocation(), true);
}

void CannonLayer::onTouchEnded(eng::Touch* touch, eng::Event* event) {
    (void)event;
    if (Cannon* own = getOwnCannon()) own->shoot(touch->getLocation(), false);
}

void CannonLayer::onTouchCancelled(eng::Touch* touch, eng::Event* event) {
    (void)touch;
    (void)event;
}
