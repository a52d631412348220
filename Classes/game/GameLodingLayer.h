// The scene between sitting down and playing: the game's nine sprite sheets load in the background
// while a bar fills with a light riding on its front; then every frame animation of the game is built
// into the animation cache and the game scene follows. Entering it decides whether the sea is turned
// round for the player's chair. It begins a game: what an earlier one left in the game state goes, and
// a load given up (the player stood up, the connection went) takes its own with it. Standing up while
// it loads leads back to the table list.
#pragma once

#include <cstdint>
#include <string>

#include "engine/2d/Scene.h"

namespace eng {
class EventListenerCustom;
class ProgressTimer;
class Texture2D;
} // namespace eng

class GameLodingLayer : public eng::Layer {
public:
    static constexpr int kTagLight = 10;
    static constexpr int kSheetCount = 9;
    static constexpr float kBarY = 200;
    // The highest fish type that can come crowned or with a bomb: its glow and bomb are animated.
    static constexpr int kLastDecoratedType = 12;

    static eng::Scene* createScene();
    // Makes this the scene the room's game status leads to (the program does it at start-up).
    static void installAsLoadingScene();
    static GameLodingLayer* create();
    bool init() override;
    ~GameLodingLayer() override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void update(float dt) override;

    // One picture requested in init has arrived (null: it could not be read; the bar moves on all the
    // same, so that a broken picture never holds the player here).
    void loadingCallback(eng::Texture2D* texture);

    // Frames framePattern(type, i) for i below count, stored as namePattern(type).
    static void readFishAnimation(const char* framePattern, const char* namePattern, int type, int count,
                                  float delay);
    // Frames framePattern(i) for i below count, stored as name.
    static void readAnimation(const char* framePattern, const std::string& name, int count, float delay);
    // Frames cut from one picture, row by row, stored as name.
    static void readAnimationbyfilename(const std::string& picture, float width, float height, int rows,
                                        int columns, const std::string& name, float delay);
    // Every animation of the game.
    static void readFishAniam();
    // The nine sheet descriptions into the sprite-frame cache (their pictures load with them when the
    // texture cache does not hold them yet).
    static void addSheetFrames();

    int getLoadedCount() const { return m_nLoadedCount; }
    eng::ProgressTimer* getProgressBar() const { return m_pProgress; }
    // The player stands again: no game scene follows, the table list does.
    void leaveToTables();

private:
    void unbindPictures();
    void openGame();
    void goToTables();

    int m_nLoadedCount = 0;
    eng::ProgressTimer* m_pProgress = nullptr;
    bool m_bRequested = false;
    // The game this scene loads (GameDataMgr::beginGame); whether its game scene has been asked for.
    uint32_t m_nGame = 0;
    bool m_bHandedOver = false;
    bool m_bEntered = false;
    bool m_bLeaving = false;
    eng::EventListenerCustom* m_pLeaveListener = nullptr;
};
