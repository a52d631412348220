// The fishing game's shared state while the player sits at a table: the scene record the game server
// sent, the time base of the fish schedules, the fish waiting to appear and those on screen, the aiming
// modes, whether the view is turned round for a player on an upper chair, the net colour, and the
// collision outlines of fish and bullets. Also the conversions between the server's sea (1280 x 800,
// y down) and the screen (the visible area, y up), and the angle every rotating object uses.
//
// One process-wide instance, used on the main thread only. The net colour and the outlines survive
// from one game to the next; the rest is emptied when a game begins and when its scenes are left.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "protocol/GameRecords.h"

namespace eng {
class PhysicsBody;
class Scene;
} // namespace eng
namespace tinyxml2 {
class XMLElement;
}
class Fish;
class GameMessage;

class GameDataMgr : public eng::Ref {
public:
    // The server's sea.
    static constexpr float kServerWidth = 1280;
    static constexpr float kServerHeight = 800;
    // convertCoordinateSystem modes.
    static constexpr int kToServer = 0;
    static constexpr int kToScreen = 1;
    // The locked fish index that means no target.
    static constexpr int32_t kNoFish = 2147483647;

    using Polygon = std::vector<eng::Vec2>;

    static GameDataMgr* getInstance();
    ~GameDataMgr() override;

    virtual int64_t getEnterTime() const { return m_llEnterTime; }
    virtual void setEnterTime(int64_t ms) { m_llEnterTime = ms; }
    virtual int32_t getNetColorIndex() const { return m_nNetColorIndex; }
    virtual void setNetColorIndex(int32_t index) { m_nNetColorIndex = index; }

    // Creates the game-command dispatcher (which registers itself for main 200). A second scene record
    // of the same game keeps the one there, which the game layer has attached itself to.
    void initgameMessage();
    GameMessage* getGameMessage() const { return m_pGameMessage; }

    // The table list a game goes back to (the player stood up, or a load was given up), installed by
    // the program at start-up: the game's screens know no lobby screen. Null without one.
    using SceneFactory = std::function<eng::Scene*()>;
    void setTableSceneFactory(SceneFactory factory) { m_tableScene = std::move(factory); }
    eng::Scene* createTableScene() const { return m_tableScene ? m_tableScene() : nullptr; }
    // Empties both fish maps, clears the three flags and the lock target and drops the dispatcher.
    void clearGameData();
    // A game at the table begins (the loading scene): whatever an earlier one left goes. Its number.
    uint32_t beginGame();
    uint32_t currentGame() const { return m_nGame; }
    // The scenes of game `number` are gone: its state goes with them, unless a later game has begun
    // meanwhile (a scene leaves only when the transition away from it ends).
    void endGame(uint32_t number);

    // The record as received, its spent total started again at zero and any value no table can use
    // (bullet speed, fire interval, bets) held to the nearest that one can, with a log line.
    void setGameScene(const GameScene& scene);
    // Bets below the least are held to it, each with a log line naming `record`.
    static void holdBets(std::array<int32_t, gamemsg::kMultipleCount>& bets, const char* record);
    const GameScene& getGameScene() const { return m_sceneData; }
    GameScene& sceneData() { return m_sceneData; }

    // Guarded views of the scene record's arrays: an index outside them is logged and ignored.
    // The cost of one shot at multiple index `index`; 0 outside the bet table.
    int32_t betOf(uint32_t index) const;
    // The current multiple's bet.
    int32_t currentBet() const { return betOf(m_sceneData.nMultipleIndex); }
    // Counts a catch of a fish of `type` by `chair`.
    bool addCatch(int chair, int type);
    uint32_t catchCount(int chair, int type) const;
    // The score override of a chair (0: none, also outside 0..5); clearing it when the user leaves.
    int64_t scoreOverride(int chair) const;
    void clearScoreOverride(int chair);
    // The reference score of a chair, against which the settlement counts the winnings (0 outside 0..5).
    int64_t referenceScore(int chair) const;

    // Mode kToServer: screen point to server point; kToScreen: the other way; any other mode (0, 0).
    // With `flipped` the sea is turned by 180 degrees on the way.
    static eng::Vec2 convertCoordinateSystem(const eng::Vec2& p, int mode, bool flipped);
    // The clockwise rotation in degrees that turns a node drawn pointing up to point from b towards a.
    static float getAngleByTwoPoint(const eng::Vec2& a, const eng::Vec2& b);
    // The other way round: the unit vector a node drawn pointing up points along once turned by
    // `rotation` degrees.
    static eng::Vec2 heading(float rotation);
    eng::Color3B getNetColor() const;
    // The auto-lock target: the highest fish type on screen, nearest the centre among equals.
    int32_t selectMaxFish() const;

    // Body outlines.
    using BodyMap = std::map<std::string, std::vector<Polygon>>;
    void readBodyPlist(const std::string& path);
    // Reads the outlines from a property list already in memory; `source` names it in log lines.
    void readBodyPlistContent(const std::string& content, const std::string& source) {
        readBodyPlistContent(content, source, m_bodyMap);
    }
    static void readBodyPlistContent(const std::string& content, const std::string& source, BodyMap& into);
    void readBodydata(const tinyxml2::XMLElement* keyElement, const tinyxml2::XMLElement* valueElement) {
        readBodydata(keyElement, valueElement, m_bodyMap);
    }
    static void readBodydata(const tinyxml2::XMLElement* keyElement, const tinyxml2::XMLElement* valueElement,
                             BodyMap& into);
    // A new physics body of the named outline, or null (logged) when none was read.
    eng::PhysicsBody* getBodyByName(const std::string& name) const;
    eng::PhysicsBody* getBodyByType(int type) const;
    // A body of one polygon shape per polygon (those that make no polygon are left out), without gravity.
    static eng::PhysicsBody* makeBody(const std::vector<Polygon>& polygons);
    const BodyMap& bodies() const { return m_bodyMap; }

    std::map<int32_t, Fish*> m_waitFishes; // announced, not yet on screen; each retained
    std::map<int32_t, Fish*> m_fishList;   // on screen; each retained
    bool m_bAutoShoot = false;
    bool m_bAutoLock = false;
    bool m_bViewFlipped = false;
    int32_t m_nLockFishIndex = kNoFish;

    // Puts a fish into one of the maps, retaining it (and releasing one it replaces).
    static void putFish(std::map<int32_t, Fish*>& map, Fish* fish);
    static void clearFishes(std::map<int32_t, Fish*>& map);

private:
    GameDataMgr();

    int64_t m_llEnterTime = 0;
    int32_t m_nNetColorIndex = 0;
    uint32_t m_nGame = 0;
    GameMessage* m_pGameMessage = nullptr;
    SceneFactory m_tableScene;
    GameScene m_sceneData;
    BodyMap m_bodyMap;
};
