// One shot in flight. Every shot of a cannon makes a pair of bullets that fly side by side, each
// knowing the other as its twin. A free bullet flies straight and bounces off the screen's edges (once,
// or for ever when the scene record allows it); a locked bullet steers towards its fish and turns free
// when that fish is gone. When a bullet touches a fish, reaches its target or runs out of bounces, both
// bullets of the pair open their nets and go; a net of the player's own shot tells the game server
// where it opened (CMD_C_CatchFish), and the server decides what it caught.
#pragma once

#include <cstdint>

#include "engine/2d/Sprite.h"
#include "protocol/GameCommands.h"

class Bullet : public eng::Sprite {
public:
    static constexpr int kTag = 11;
    // Physics masks of a free bullet's body.
    static constexpr uint32_t kCategory = 2;
    static constexpr uint32_t kContactTest = 1;
    // Cannon types a bullet can carry.
    static constexpr int32_t kNormal = 0;
    static constexpr int32_t kBigNet = 1;
    static constexpr int32_t kFast = 2;
    static constexpr int32_t kLaser = 3;   // laser armed
    static constexpr int32_t kLaserOn = 4; // laser firing
    // The net's picture is scaled to this width.
    static constexpr float kNetWidth = 205;
    // Bullets move after the fish (whose per-frame step has the default priority 0).
    static constexpr int kUpdatePriority = 1;

    // A bullet turned by `angle` degrees (clockwise from up); null when the sprite cannot be made.
    static Bullet* create(float angle);
    bool initwithangle(float angle);
    ~Bullet() override;

    virtual int32_t getType() const { return m_nType; }
    // Kinds 0 to 4: the bullet's picture, double speed for kind 2, and the body of a free bullet; the
    // laser kinds 3 and 4 fly as kind 0.
    void setType(int32_t kind);
    virtual uint32_t getFishIndex() const { return m_nFishIndex; }
    // Any index but "none" makes a locked bullet: it loses its body and passes through other fish.
    void setFishIndex(uint32_t index);
    virtual uint32_t getIndex() const { return m_nIndex; }
    virtual void setIndex(uint32_t index) { m_nIndex = index; }
    virtual uint32_t getPos() const { return m_nPos; }
    virtual void setPos(uint32_t pos) { m_nPos = pos; }
    // The other bullet of the pair; not owned, forgotten by either when the other goes.
    virtual Bullet* getBbullet() const { return m_pBbullet; }
    virtual void setBbullet(Bullet* twin);
    virtual bool getIsTurn() const { return m_bIsTurn; }
    virtual void setIsTurn(bool turned) { m_bIsTurn = turned; }
    virtual bool getIsSelf() const { return m_bIsSelf; }
    virtual void setIsSelf(bool own) { m_bIsSelf = own; }
    virtual eng::Vec2 getMoveDir() const { return m_moveDir; }
    virtual void setMoveDir(const eng::Vec2& dir) { m_moveDir = dir; }
    virtual eng::Color3B getNetColor() const { return m_netColor; }
    virtual void setNetColor(const eng::Color3B& color) { m_netColor = color; }
    float getSpeed() const { return m_fSpeed; }

    // Opens the net where the bullet is and, for an own shot, reports it to the server.
    void fallingnet();
    // Free flight with its bounces.
    void nomalupdate(float dt);
    // Locked flight towards the bullet's fish.
    void followFish(float dt);
    void update(float dt) override;

    // The net record of an own bullet whose net opens at `screenPoint`.
    static CMD_C_CatchFish catchRecord(uint32_t bulletIndex, const eng::Vec2& screenPoint);

private:
    Bullet() = default;
    void attachBody();
    // Opens the nets of this bullet and its twin and removes both.
    void netsAndGone();

    int32_t m_nType = kNormal;
    uint32_t m_nFishIndex = 2147483647;
    uint32_t m_nIndex = 0;
    uint32_t m_nPos = 0;
    Bullet* m_pBbullet = nullptr;
    bool m_bIsTurn = false;
    bool m_bIsSelf = false;
    eng::Vec2 m_moveDir;
    eng::Color3B m_netColor{255, 0, 0};
    float m_fSpeed = 0;
    bool m_bNetOpened = false;
};
