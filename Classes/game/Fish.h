// A fish of the sea. The game server announces it in advance with its whole path (CMD_S_FishCreate):
// up to ten cubic Bézier segments in the server's sea, each with its own duration. The fish moves
// along that path by itself, frame by frame, from the game's time base; no positions arrive later.
// While on screen it carries a physics body from its outline so that bullets can hit it. It ends
// caught (its death animation), sent off by a fast move, or faded out when its path runs out; in each
// case it leaves the game state's live fish at once and the scene when its last action ends.
//
// King and bomb fish wear a glow beside them in the fish layer and a badge (crown or bomb) on them.
#pragma once

#include <cstdint>

#include "engine/2d/Sprite.h"
#include "protocol/GameCommands.h"

class Fish : public eng::Sprite {
public:
    // Node tags that tell fish from bullets in a physics contact.
    static constexpr int kTag = 10;
    // Physics masks of a fish body.
    static constexpr uint32_t kCategory = 1;
    static constexpr uint32_t kContactTest = 2;
    // Where a fish waits until it is shown.
    static constexpr float kHiddenAt = -500;

    // A fish from its announcement; null when the sprite cannot be made.
    static Fish* create(const CMD_S_FishCreate& record);
    // A fish of this index and type without a path.
    static Fish* create(int32_t index, int32_t type);
    bool initwithType(const CMD_S_FishCreate& record);
    ~Fish() override;

    int32_t getFishIndex() const { return m_fishData.nFishIndex; }
    int32_t getFishType() const { return m_fishData.nFishType; }
    const CMD_S_FishCreate& getFishData() const { return m_fishData; }
    bool isKing() const { return m_fishData.bKing != 0; }
    bool isBomb() const { return m_fishData.bBomb != 0; }

    // appear time := the game's enter time + create time + appear delay.
    void dealproductime();
    // Due: the appear time is known and the millisecond clock has reached it.
    bool isCanAddtoScene() const;
    // Starts the swim animation and the movement; a fish shown late starts where it should already be.
    void initAnim();
    // The body from the type's outline, then the glow and badge of king and bomb fish. Called once the
    // fish is in the fish layer.
    void initphysicsBody();

    // The point at t (0..1) on one segment, computed in double precision.
    static eng::Vec2 PointOnCubicBezier(const tagBezierPoint& segment, float t);
    // `point` turned by `angle` radians about `center`, in double precision (server space).
    static eng::Vec2 RotatePoint(const eng::Vec2& center, float angle, const eng::Vec2& point);
    // Places the fish (and its glow) at the screen point of a server point.
    void setconvertpoint(const eng::Vec2& serverPoint);

    // Leaves the sea quickly towards the nearest corner, or just fades when off screen.
    void setFastMove();
    // Caught: stops, loses its body and leaves the live fish; plays its death when it has one.
    void deadDeal();

    // The per-frame step along the path.
    void update(float dt) override;

    int64_t getAppearTime() const { return m_llAppearTime; }
    int64_t getElapsedTime() const { return m_llElapsedTime; }
    int32_t getSegmentIndex() const { return m_nBezierIndex; }
    const eng::Vec2& getPreviousPosition() const { return m_previousPosition; }
    eng::Sprite* getGlow() const { return m_pGlow; }
    eng::Sprite* getBadge() const { return m_pBadge; }
    bool isMoving() const { return m_bMoving; }

private:
    Fish() = default;
    // Takes the fish out of the game state's live fish, keeping it alive until the frame ends.
    void leaveLiveFish();
    // The server point at t on one segment: turned and moved as the record says.
    eng::Vec2 pathPoint(const tagBezierPoint& segment, float t) const;
    // The path has run out: the fish fades and goes.
    void pathOver();
    void removeGlow();
    void buildGlow();

    int64_t m_llAppearTime = 0;
    int64_t m_llElapsedTime = 0;
    float m_fCarry = 0; // the part of a millisecond not yet counted
    int32_t m_nBezierIndex = 0;
    eng::Vec2 m_previousPosition;
    CMD_S_FishCreate m_fishData;
    eng::Sprite* m_pGlow = nullptr;  // retained; a sibling in the fish layer
    eng::Sprite* m_pBadge = nullptr; // a child
    bool m_bMoving = false;
};
