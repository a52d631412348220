// One seat at the table: the barrel (the fort) that turns and fires, the seat's name plate with its
// player's game coins, and the current bet multiple. The player's own cannon fires locally,
// from touches or automatically at the scene record's fire interval, checks and spends the coins and
// tells the server about each shot (CMD_C_UserFire). Another player's cannon replays the shots the
// server reports for its seat (CMD_S_Fire) one after another from a queue, slightly faster than the
// shooter fires so that the queue drains. A cannon also carries a timed mode: big nets, fast shots, or
// the laser.
#pragma once

#include <cstdint>
#include <deque>

#include "DataMgrSrc/Wallet.h"
#include "engine/ui/Layout.h"
#include "protocol/GameCommands.h"

namespace eng {
class EventListenerCustom;
class Label;
class Sprite;
} // namespace eng
class UserData;

// The cannon's mode.
enum CannonType : int32_t {
    kCannonNormal = 0,
    kCannonBigNet = 1,  // bullets open the big net; timed
    kCannonFast = 2,    // red bullets at double speed, half the fire interval; timed
    kCannonLaser = 3,   // laser armed
    kCannonLaserOn = 4, // laser firing
};

class Cannon : public eng::ui::Layout {
public:
    // Children by tag.
    static constexpr int kTagAward = 2;
    static constexpr int kTagLight = 20;
    static constexpr int kTagModeIcon = 30; // the mode icon, and the countdown label on it
    // The seat's size.
    static constexpr float kWidth = 238;
    static constexpr float kHeight = 106;
    // Schedule keys.
    static constexpr const char* kAutoShootKey = "autoshoot";
    static constexpr const char* kOtherShootKey = "othershoot";
    static constexpr const char* kTypeTimeKey = "typetime";

    static Cannon* create();
    bool init() override;
    ~Cannon() override;
    void onEnter() override;
    void onExit() override;
    // Builds the seat for a user of the room.
    void initwithUser(UserData* user);

    virtual uint32_t getUserID() const { return m_dwUserID; }
    virtual void setUserID(uint32_t userID) { m_dwUserID = userID; }
    virtual eng::Sprite* getFort() const { return m_pFort; }
    virtual void setFort(eng::Sprite* fort) { m_pFort = fort; }
    // The view position 0 to 5: 0 to 2 the upper edge, 3 to 5 the lower.
    virtual uint32_t getPos() const { return m_nPos; }
    virtual void setPos(uint32_t pos) { m_nPos = pos; }
    virtual eng::Label* getNickName() const { return m_pNickName; }
    virtual void setNickName(eng::Label* label) { m_pNickName = label; }
    // The score label.
    virtual eng::Label* getScore() const { return m_pScore; }
    virtual int32_t getType() const { return m_nType; }
    virtual bool getAutoShoot() const { return m_bAutoShoot; }

    bool isOwn() const;
    bool isUpper() const { return m_nPos <= 2; }
    // The fort's position in world space, worked out once the cannon stands in its place.
    eng::Vec2 getCannonPoint();
    eng::Label* getMultiple() const { return m_pMultiple; }
    int32_t getShotCount() const { return m_nShotCount; }
    bool isHeld() const { return m_bHeld; }
    bool isCanShoot() const { return m_bCanShoot; }
    size_t getFireQueueSize() const { return m_fireQueue.size(); }

    // The seat's user's coins, as his wallet has them, on the score label (other seats).
    void showScore();
    void setMultiple(int32_t bet);
    // The own seat's bet: the table's current multiple.
    void showOwnBet();

    // Touch aiming and firing of the own cannon: `began` for a touch that begins or moves, false when
    // it ends.
    void shoot(const eng::Vec2& point, bool began);
    void setAutoShoot(bool on);
    // One own shot, when the coins allow it.
    void selfupdateshoot(float dt);
    // The bullet pair of one shot; an own shot is reported to the server. False when no pair was made.
    bool productbullet(bool own, uint32_t lockIndex, const eng::Color3B& colour);

    // Queues another player's shot of this seat.
    void shoot(const CMD_S_Fire& record);
    // Replays the oldest queued shot; its bet leaves the seat's coins now.
    void updateshoot(float dt);
    // The queued shots will not be shown (the seat goes): their bets leave the coins at once.
    void dropShots();

    // Enters a mode for `value` seconds (laser: armed until it fires).
    void setCannonType(int32_t type, int32_t value);
    void typeTimeUpdate(float dt);
    // After a fast move the own cannon rests for 5 s.
    void fastDeal();
    void shootLaster();
    void showSupply(const CMD_S_Supply& record);
    void showAwardTip(const CMD_S_AwardTip& record);

    // The schedule period of one own shot, and of one replayed shot, in seconds.
    float ownShotPeriod() const;
    float otherShotPeriod() const;

private:
    Cannon() = default;
    void showModeIcon(int32_t type, int32_t value);
    void scheduleOwnShots();
    void scheduleOtherShots();
    // The mode changed the pace: the running schedules take the new one.
    void keepPace();
    // The own cannon's first shot of a touch, unless the last one was less than a period ago.
    void shootNowIfDue();
    void armLaser(int32_t seconds);
    // The own armed laser fires by itself after this wait.
    void waitForLaser(int32_t seconds);
    // The beam has gone: back to normal shots.
    void laserOver();

    uint32_t m_dwUserID = 0;
    eng::Sprite* m_pFort = nullptr;
    uint32_t m_nPos = 0;
    eng::Label* m_pNickName = nullptr;
    eng::Label* m_pScore = nullptr;
    int32_t m_nType = kCannonNormal;
    bool m_bAutoShoot = false;
    eng::Vec2 m_cannonPoint;
    bool m_bHeld = false;
    int32_t m_nShotCount = 0;
    // Another seat's shot waiting to be shown, with its bet announced to the shooter's wallet: the
    // server took it before relaying the shot.
    struct QueuedShot {
        CMD_S_Fire record;
        Wallet::Ticket bet = 0;
    };
    std::deque<QueuedShot> m_fireQueue;
    bool m_bCanShoot = true;
    float m_fTypeTime = 0;
    eng::Label* m_pMultiple = nullptr;
    // Seconds since the own cannon's last shot (counted from its first frame).
    float m_fSinceShot = 1e9f;
    // The score label follows the wallets' change signal while the seat is shown.
    eng::EventListenerCustom* m_pWalletListener = nullptr;
    // A laser box won while the beam was firing: its seconds, armed when the beam has gone.
    int32_t m_nLaserAgain = -1;
};
