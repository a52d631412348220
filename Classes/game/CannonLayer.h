// The game scene's layer of the six seats. It builds the player's own cannon at once and the other
// users' cannons as the game server reports them: while on screen it is the network manager's user
// delegate. It maps chairs to seats for the rest of the game (getCannonbypos) and turns touches on the
// sea into aiming and firing of the own cannon.
//
// A player on an upper chair sees the sea turned round, so a chair's view position is the chair, or
// 5 - chair when the view is flipped; the own cannon is therefore always on the lower edge.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "DataMgrSrc/UserItemDelegate.h"
#include "engine/2d/Scene.h"

namespace eng {
class EventListenerTouchOneByOne;
class Event;
class Touch;
} // namespace eng
class Cannon;

class CannonLayer : public eng::Layer, public UserItemDelegate {
public:
    static constexpr int kCannonZOrder = 2;
    // The seat table's design width (not the server's 1280).
    static constexpr float kDesignWidth = 1136;

    static CannonLayer* create();
    bool init() override;
    ~CannonLayer() override;

    void onEnter() override;
    void onExit() override;

    // The cannon of a chair, or null.
    Cannon* getCannonbypos(int chair) const;
    // The player's own cannon, or null.
    Cannon* getOwnCannon() const;
    const std::map<uint32_t, Cannon*>& getCannons() const { return m_cannons; }
    // Where a cannon at view position `pos` stands on the visible area.
    static eng::Vec2 seatPosition(uint32_t pos);
    // The view position of a chair; -1 (logged) for a chair that cannot exist.
    static int viewPosition(int chair);

    void OnUserEnter(UserData* user) override;
    void OnUserStatus(UserData* user) override;

    bool onTouchBegan(eng::Touch* touch, eng::Event* event);
    void onTouchMoved(eng::Touch* touch, eng::Event* event);
    void onTouchEnded(eng::Touch* touch, eng::Event* event);
    void onTouchCancelled(eng::Touch* touch, eng::Event* event);

    // Told when the sea is touched (the game scene closes its menu panel).
    void setSeaTouchedCallback(std::function<void()> callback) { m_seaTouched = std::move(callback); }

private:
    CannonLayer() = default;
    // A new cannon for the user at its seat, replacing the one there; null for a chair that cannot be.
    Cannon* placeCannon(UserData* user);
    void removeCannon(uint32_t userID);
    void clearCannons();

    std::map<uint32_t, Cannon*> m_cannons; // each retained
    eng::EventListenerTouchOneByOne* m_pTouchListener = nullptr;
    std::function<void()> m_seaTouched;
};
