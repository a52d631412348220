// The fishing game's scene: the sea (background and water), the fish layer, the cannon layer and the
// bottom bar with the player's coins, the bet, the multiple button, the aiming switches and the menu.
// Each frame it brings at most ten announced fish on screen, keeps the auto-lock target (marked on the
// fish) and shows the coins the server's score reports set; physics contacts between bullets and fish
// open the nets; the game commands reach it through GameMessage once its entering transition has
// finished. The in-game panels open over it through makeGamePanel, and it returns to the table list when
// the server reports that the player stands again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DataMgrSrc/Wallet.h"
#include "engine/2d/Scene.h"
#include "engine/ui/Widget.h"
#include "protocol/GameCommands.h"

namespace eng {
class EventListenerCustom;
class EventListenerKeyboard;
class EventListenerPhysicsContact;
class Label;
class PhysicsContact;
class Sprite;
namespace ui {
class Button;
}
} // namespace eng
class CannonLayer;
class Cannon;

// Whose coins are flying to his cannon, and his wallet's ticket for them.
struct CoinFlight {
    uint32_t userID = 0;
    Wallet::Ticket ticket = 0;
};

class GameLayer : public eng::Layer {
public:
    // The layer's tag in its scene.
    static constexpr int kLayerTag = 30;
    // Children of the game layer.
    static constexpr int kTagBackground = 0; // the one fading out meanwhile has kTagOldBackground
    static constexpr int kTagOldBackground = -1;
    static constexpr int kTagWater = 2;
    static constexpr int kTagFishLayer = 3;
    static constexpr int kTagCannonLayer = 4;
    static constexpr int kTagMenuPanel = 7;
    static constexpr int kTagUILayer = 8;
    // The bottom bar on the UI layer, and its items.
    static constexpr int kTagBar = 1;
    static constexpr int kTagScore = 9;
    static constexpr int kTagBet = 10;
    static constexpr int kTagMultiple = 11;
    static constexpr int kTagAutoShoot = 13;
    static constexpr int kTagAutoLock = 14;
    static constexpr int kTagMenu = 15;
    // The menu panel's buttons.
    static constexpr int kTagMenuBank = 16;
    static constexpr int kTagMenuSetting = 17;
    static constexpr int kTagMenuHelp = 18;
    static constexpr int kTagMenuLeave = 19;
    // Panel states; an open panel is the game layer's child with its state as tag.
    static constexpr int kPanelNone = 20;
    static constexpr int kPanelBank = 21;
    static constexpr int kPanelHelp = 22;
    static constexpr int kPanelSetting = 23;
    static constexpr int kPanelLeave = 24;
    // Local orders on the game layer.
    static constexpr int kZWater = 1;
    static constexpr int kZFish = 3;
    static constexpr int kZCannon = 4;
    static constexpr int kZMenu = 7;
    static constexpr int kZUI = 8;
    static constexpr int kZPanel = 9;
    // The auto-lock's mark, a child of the locked fish at its centre (above the fish's own badge).
    static constexpr const char* kLockMarkerPicture = "game_res/im_lock_target.png";
    static constexpr int kTagLockMarker = 61;
    static constexpr int kZLockMarker = 5;
    // Fish brought on screen per frame at most.
    static constexpr size_t kFishPerFrame = 10;
    static constexpr float kMenuSlide = 0.17f;
    static constexpr float kMenuHeight = 380;

    // A scene with a physics world, this layer its child (kLayerTag).
    static eng::Scene* createScene();
    static GameLayer* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void update(float dt) override;

    // The sea was touched: a menu panel that is open closes.
    void cannonlayerCallback();

    // The game commands (GameMessage hands them over once the scene has entered).
    void messageFire(const CMD_S_Fire& fire);
    void messageFastMove();
    void messageExchangeScene(int scene);
    // A new scene record during the game: the bar shows its bet.
    void messageGameScene();
    void messageCatchFish(const std::vector<CMD_S_CatchFish>& catches);
    void messageLaster(const CMD_S_Laser& laser);
    void messageSupplyTip(uint16_t chair);
    void messageSupply(const CMD_S_Supply& supply);
    void messageAwardTip(const CMD_S_AwardTip& award);

    // Supply box, laser and bomb (GameLayerSupply.cpp).
    static constexpr int kTagBomb = 50;      // an explosion of a supply bomb
    static constexpr int kTagBombBall = 51;  // a ball of the bomb-fish chain
    static constexpr int kTagBombLight = 52; // a beam of the bomb-fish chain
    static constexpr int kZBomb = 3;
    static constexpr int kZBombChain = 4;
    // Arms another chair's laser, so that its beam shows when it fires.
    void messageBeginLaster(uint16_t chair);
    // Explosions rain around the seat.
    void showBomb(Cannon* cannon);
    // A caught bomb fish links every other fish of its type on screen with lightning.
    void showLight(int32_t type, int32_t index);
    void showBall(const eng::Vec2& point);
    void showLight(const eng::Vec2& from, const eng::Vec2& to);
    // The tip a supply box shows, empty for none: `winner` on the winner's own client, `nickname` empty
    // when the winner is not in the user table.
    static std::string supplyTipText(uint32_t kind, bool winner, const std::string& nickname);

    // --- catches, coins and tips ---
    static constexpr int kZCoins = 1;         // flying coins, on the cannon layer
    static constexpr int kTagCoins = 40;      // their containers there
    static constexpr int kTagCoinFigure = 41; // a container's figure, while it shows
    static constexpr int kZFountain = 2;      // coin fountains and falling coins of big fish
    static constexpr int kZBurst = 3;         // the bursts of king fish
    static constexpr int kZTip = 8;
    static constexpr size_t kMaxTips = 3;
    // The coins that fly for a catch: their kind (animation and first frame) and how many.
    struct CoinKind {
        const char* animation;
        const char* frame;
        int count;
    };
    static CoinKind coinKind(int64_t score, int type);
    // The coins of a catch fly from `point` to the winner's cannon and land in his wallet on arrival;
    // without a flight the winner is who sits at the chair now, and the coins are announced now.
    void showCoin(int64_t score, int chair, const eng::Vec2& point, int type, CoinFlight flight = {});
    // Coins of a catch (or another seat's shots) are still to be shown.
    bool hasCoinsUnderWay() const;
    // The user who sits at a chair of the own table (with a cannon, or reported seated there), or 0.
    uint32_t winnerAt(int chair) const;
    // Tip boxes under the top of the screen, at most kMaxTips, the newest lowest.
    void showTips(const CMD_S_AwardTip& award);
    void showTips(const std::string& text);
    void showTips(eng::Node* tip);
    const std::vector<eng::Node*>& getTips() const { return m_tips; }

    // Redraw a switch from the game state's flag; the argument is not used.
    void setAutoShoot(bool on);
    void setAutoLock(bool on);

    // The custom events.
    void eventLeaveGame();
    void eventScoreChange();
    void eventAutoChange();

    // The bar's buttons and the menu's, acting when a touch ends on them.
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void menutouchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    // The back key: opens the leave panel when none is open, else closes the open one.
    void onBackKey();
    // Opens the panel of a state (kPanelBank ... kPanelLeave) at kZPanel; the menu panel goes.
    void openPanel(int panel);

    // The coins as the bar shows them: longer than 11 characters, the first 9 and "::".
    static std::string scoreText(int64_t coins);

    // The auto-lock's mark, on the locked fish while auto-lock is on; null before it was first shown.
    eng::Node* getLockMarker() const;
    eng::Layer* getFishLayer() const { return m_pFishLayer; }
    CannonLayer* getCannonLayer() const { return m_pCannonLayer; }
    eng::Node* getMenuPanel() const { return m_pMenuPanel; }
    int getPanelState() const { return m_nPanelState; }
    eng::Label* getScoreLabel() const;
    eng::Label* getBetLabel() const;
    // The player's own cannon, or null.
    Cannon* ownCannon() const;

private:
    void buildBottomBar();
    void menuinit();
    void closeMenu();
    void showBet();
    void redrawSwitch(int tag, bool on);
    void bringFishOn();
    void keepLockTarget();
    void showLockMarker();
    bool onContactBegin(eng::PhysicsContact& contact);
    void playSceneMusic(int number);
    // Moves a catch's coins just placed so that they cover no other catch's figure and coins.
    void placeApart(eng::Node* coins);

    eng::Layer* m_pFishLayer = nullptr;
    eng::Layer* m_pUILayer = nullptr;
    CannonLayer* m_pCannonLayer = nullptr;
    eng::Node* m_pMenuPanel = nullptr;
    eng::EventListenerPhysicsContact* m_pContactListener = nullptr;
    std::vector<eng::Node*> m_tips;       // each retained
    eng::Sprite* m_pLockMarker = nullptr; // retained: it moves from fish to fish, which die under it
    int m_nPanelState = kPanelNone;

    eng::ui::Button* m_pBar = nullptr;
    std::vector<eng::EventListenerCustom*> m_customListeners;
    eng::EventListenerKeyboard* m_pKeyListener = nullptr;
    bool m_bEntered = false;
    bool m_bLeaving = false;
    // The game this scene shows (GameDataMgr::beginGame).
    uint32_t m_nGame = 0;
};
