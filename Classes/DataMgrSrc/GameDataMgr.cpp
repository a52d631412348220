/*
 * Keeps the state of a fishing game and answers questions about it: what the scene record holds
 * for bets, catches and scores, which fish wait or swim, and where a server point lies on screen.
 * beginGame empties the game state and hands out a number; endGame empties it again only while
 * that number is still current. The fish maps and the dispatcher pointer each hold one reference,
 * taken on entry and given back on removal. Outlines are parsed into a map by the constructor, and
 * each request for a body builds a new one from that map.
 */
#include "DataMgrSrc/GameDataMgr.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/platform/FileUtils.h"
#include "game/Fish.h"
#include "game/GameMessage.h"

namespace {

// Read in this order. A body name found in an earlier file wins, because readBodydata leaves a
// name that is already in the map alone.
const char* const kBodyFiles[] = {"game_res/fish_0.plist", "game_res/fish_1.plist", "game_res/fish_2.plist"};

// Accepts null, so a sibling walk that ran off the end can be passed in without a check of its
// own.
bool named(const tinyxml2::XMLElement* e, const char* name) {
    return e && std::string(e->Name()) == name;
}

} // namespace

GameDataMgr* GameDataMgr::getInstance() {
    // Built on the first call and kept on the heap, so no static destructor takes it down at
    // program exit.
    static GameDataMgr* instance = new GameDataMgr();
    return instance;
}

GameDataMgr::GameDataMgr() {
    // A file that is absent or unreadable costs a log line only; its bodies then come back as null
    // from getBodyByName.
    for (const char* file : kBodyFiles)
        readBodyPlist(file);
}

GameDataMgr::~GameDataMgr() {
    clearGameData();
}

void GameDataMgr::initgameMessage() {
    // The game layer attaches itself once, when it has entered: a new dispatcher would have no layer,
    // and every command that needs one would be dropped for the rest of the game.
    if (m_pGameMessage) {
        m_pGameMessage->sceneRecordArrived();
        return;
    }
    m_pGameMessage = GameMessage::create();
    // This is the reference that clearGameData gives back.
    m_pGameMessage->retain();
}

void GameDataMgr::clearGameData() {
    clearFishes(m_waitFishes);
    clearFishes(m_fishList);
    m_bAutoShoot = m_bAutoLock = m_bViewFlipped = false;
    m_nLockFishIndex = kNoFish;
    // The dispatcher unregisters main 200 when it goes.
    if (m_pGameMessage) m_pGameMessage->release();
    // With the pointer null, the next initgameMessage builds a new dispatcher instead of treating
    // the record as a repeat, and a second clear releases nothing twice.
    m_pGameMessage = nullptr;
}

uint32_t GameDataMgr::beginGame() {
    clearGameData();
    // Raised before it is returned, so the first game is number 1.
    return ++m_nGame;
}

void GameDataMgr::endGame(uint32_t number) {
    // If the scene of game 1 leaves after game 2 has begun, endGame(1) meets m_nGame 2 and does
    // nothing, so the fish of game 2 stay.
    if (number == m_nGame) clearGameData();
}

void GameDataMgr::putFish(std::map<int32_t, Fish*>& map, Fish* fish) {
    if (!fish) return;
    // Retained before the old entry is released: if the same fish is put in twice, releasing first
    // could destroy it while it is being stored. A new index gives a null slot, hence the test
    // before the release.
    fish->retain();
    Fish*& slot = map[fish->getFishIndex()];
    if (slot) slot->release();
    slot = fish;
}

void GameDataMgr::clearFishes(std::map<int32_t, Fish*>& map) {
    // The map is emptied by the swap before any fish is released, so code that runs when a fish
    // dies sees an empty map and cannot upset this loop.
    std::map<int32_t, Fish*> gone;
    gone.swap(map);
    for (auto& [index, fish] : gone)
        fish->release();
}

namespace {

// A value of the scene record outside what a table can use, held to the nearest end of that range.
int32_t held(int32_t value, int32_t least, int32_t most, const char* record, const char* field) {
    // Expects least <= most, as std::clamp does. For example, -5 with the range 1..100 becomes 1
    // and is logged, while 40 passes through silently.
    const int32_t kept = std::clamp(value, least, most);
    if (kept != value)
        eng::log(eng::Warn, "GameDataMgr", "%s: %s %d outside %d..%d; held to %d", record, field, value,
                 least, most, kept);
    return kept;
}

} // namespace

void GameDataMgr::setGameScene(const GameScene& scene) {
    // The record is copied whole; after that only the spent total, the bullet speed, the fire
    // interval and the bets are changed. Scores and catch tallies stay as received.
    m_sceneData = scene;
    m_sceneData.lSpent = 0;
    // A bullet that never moves piles up on the layer; an interval of nothing fires a shot every frame.
    m_sceneData.nBulletSpeed = held(scene.nBulletSpeed, gamemsg::kMinBulletSpeed, gamemsg::kMaxBulletSpeed,
                                    "GameScene", "bullet speed");
    m_sceneData.nFireInterval = held(scene.nFireInterval, gamemsg::kMinFireInterval,
                                     gamemsg::kMaxFireInterval, "GameScene", "fire interval");
    holdBets(m_sceneData.nMultiple, "GameScene");
}

// Works in place. The upper end is the largest int32_t, so a bet can only be raised to the least,
// never lowered.
void GameDataMgr::holdBets(std::array<int32_t, gamemsg::kMultipleCount>& bets, const char* record) {
    // A shot must cost something: a bet of nothing or less would hand out coins with every shot.
    for (int32_t& bet : bets)
        bet = held(bet, gamemsg::kMinBet, std::numeric_limits<int32_t>::max(), record, "bet");
}

// --- guarded views of the scene record ---

int32_t GameDataMgr::betOf(uint32_t index) const {
    // The index is unsigned, so a negative number converted on the way in arrives as a huge one
    // and fails this same test.
    if (index >= gamemsg::kMultipleCount) {
        eng::log(eng::Warn, "GameDataMgr",
                 "GameScene: multiple index %u outside the bet table of %zu; ignored", index,
                 gamemsg::kMultipleCount);
        return 0;
    }
    return m_sceneData.nMultiple[index];
}

bool GameDataMgr::addCatch(int chair, int type) {
    // Both ends are tested while the numbers are still signed; a chair of -1 cast to size_t would
    // otherwise become an enormous array index.
    if (chair < 0 || chair >= static_cast<int>(gamemsg::kMaxChairs) || type < 0 ||
        type >= static_cast<int>(gamemsg::kFishTypes)) {
        eng::log(eng::Warn, "GameDataMgr",
                 "GameScene: a catch of fish type %d by chair %d lies outside the tallies; ignored", type,
                 chair);
        return false;
    }
    ++m_sceneData.dwCatchCount[static_cast<size_t>(chair)][static_cast<size_t>(type)];
    return true;
}

uint32_t GameDataMgr::catchCount(int chair, int type) const {
    // The same limits as in addCatch, but without a log line: 0 means either no catch yet or a
    // chair or type outside the tallies.
    if (chair < 0 || chair >= static_cast<int>(gamemsg::kMaxChairs) || type < 0 ||
        type >= static_cast<int>(gamemsg::kFishTypes))
        return 0;
    return m_sceneData.dwCatchCount[static_cast<size_t>(chair)][static_cast<size_t>(type)];
}

int64_t GameDataMgr::scoreOverride(int chair) const {
    if (chair < 0 || chair >= static_cast<int>(gamemsg::kMaxChairs)) {
        eng::log(eng::Warn, "GameDataMgr", "GameScene: chair %d has no score override; ignored", chair);
        return 0;
    }
    return m_sceneData.lScoreOverride[static_cast<size_t>(chair)];
}

int64_t GameDataMgr::referenceScore(int chair) const {
    if (chair < 0 || chair >= static_cast<int>(gamemsg::kMaxChairs)) {
        eng::log(eng::Warn, "GameDataMgr", "GameScene: chair %d has no reference score; ignored", chair);
        return 0;
    }
    return m_sceneData.lReferenceScore[static_cast<size_t>(chair)];
}

void GameDataMgr::clearScoreOverride(int chair) {
    if (chair < 0 || chair >= static_cast<int>(gamemsg::kMaxChairs)) {
        eng::log(eng::Warn, "GameDataMgr", "GameScene: chair %d has no score override; ignored", chair);
        return;
    }
    // Zero is what scoreOverride reports for a chair without an override.
    m_sceneData.lScoreOverride[static_cast<size_t>(chair)] = 0;
}

// --- coordinates ---

eng::Vec2 GameDataMgr::convertCoordinateSystem(const eng::Vec2& p, int mode, bool flipped) {
    // Each axis is scaled on its own and y is mirrored. With a visible area of 1920 x 1200 the
    // scale is 1.5, so server point (320, 200) becomes screen point (480, 900), or (1440, 300)
    // when flipped. The flip is done in the target's units; as a half turn undoes itself, the same
    // flag brings (1440, 300) back to (320, 200).
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const float w = visible.width, h = visible.height;
    eng::Vec2 out;
    if (mode == kToServer) {
        out = eng::Vec2(p.x / (w / kServerWidth), kServerHeight - p.y / (h / kServerHeight));
        if (flipped) out = eng::Vec2(kServerWidth - out.x, kServerHeight - out.y);
    } else if (mode == kToScreen) {
        out = eng::Vec2(p.x * (w / kServerWidth), h - p.y * (h / kServerHeight));
        if (flipped) out = eng::Vec2(w - out.x, h - out.y);
    }
    return out;
}

float GameDataMgr::getAngleByTwoPoint(const eng::Vec2& a, const eng::Vec2& b) {
    const eng::Vec2 d(a.x - b.x, a.y - b.y);
    // atan2 counts anticlockwise from the right, while rotation counts clockwise from up, hence 90
    // minus the angle. With a straight above b the result is 0, to its right 90, below it 180 and
    // to its left -90. Two equal points give 90.
    return 90.0f - static_cast<float>(std::atan2(d.y, d.x)) * 57.29578f;
}

eng::Vec2 GameDataMgr::heading(float rotation) {
    // Undoes getAngleByTwoPoint: rotation 90 gives an angle of 0 and so (1, 0), rotation 0 gives
    // (0, 1) within rounding. The factor turns degrees into radians.
    const float c = (90 - rotation) * 0.017453292f;
    return {std::cos(c), std::sin(c)};
}

eng::Color3B GameDataMgr::getNetColor() const {
    switch (m_nNetColorIndex) {
    case 0:
        return eng::Color3B(0, 0, 255);
    case 1:
        return eng::Color3B(0, 255, 0);
    case 2:
        return eng::Color3B(255, 0, 255);
    case 3:
        return eng::Color3B(255, 0, 0);
    case 4:
        return eng::Color3B(255, 255, 0);
    // White for an index outside 0..4; setNetColorIndex stores what it is given without checking
    // it.
    default:
        return eng::Color3B(255, 255, 255);
    }
}

int32_t GameDataMgr::selectMaxFish() const {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Rect area(0, 0, visible.width, visible.height);
    // Starts at 0, so fish of type 0 are collected by the equality branch below.
    int32_t bestType = 0;
    std::vector<const Fish*> candidates;
    for (const auto& [index, fish] : m_fishList) {
        if (!area.containsPoint(fish->getPosition())) continue;
        if (fish->getFishType() > bestType) {
            bestType = fish->getFishType();
            // A higher type throws out the candidates so far. Types 3, 5, 5, 2 leave the list as
            // one 3, then one 5, then two 5s, and the 2 is passed over.
            candidates.assign(1, fish);
        } else if (fish->getFishType() == bestType) {
            candidates.push_back(fish);
        }
    }
    const eng::Vec2 centre(visible.width / 2, visible.height / 2);
    // A candidate must lie closer than this to be chosen. In a visible area of 1280 x 800 a corner
    // is about 755 from the centre.
    float nearest = 1000;
    int32_t chosen = kNoFish;
    for (const Fish* fish : candidates) {
        const eng::Vec2 p = fish->getPosition();
        const float distance = std::hypot(p.x - centre.x, p.y - centre.y);
        // Strictly less, so of two fish equally far away the one met first stays, which is the
        // lower index because the map runs in index order.
        if (distance < nearest) {
            nearest = distance;
            chosen = fish->getFishIndex();
        }
    }
    return chosen;
}

// --- body outlines ---

void GameDataMgr::readBodyPlist(const std::string& path) {
    eng::FileUtils* files = eng::FileUtils::getInstance();
    if (!files->isFileExist(path)) {
        eng::log(eng::Warn, "GameDataMgr", "%s: no body outline file", path.c_str());
        return;
    }
    readBodyPlistContent(files->getStringFromFile(path), path);
}

void GameDataMgr::readBodyPlistContent(const std::string& content, const std::string& source, BodyMap& into) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS) {
        eng::log(eng::Warn, "GameDataMgr", "%s: not a body outline file (%s)", source.c_str(),
                 doc.ErrorName());
        return;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    const tinyxml2::XMLElement* top = root ? root->FirstChildElement("dict") : nullptr;
    const tinyxml2::XMLElement* key = top ? top->FirstChildElement("key") : nullptr;
    if (!key) {
        eng::log(eng::Warn, "GameDataMgr", "%s: no outlines in it", source.c_str());
        return;
    }
    // A key without text gives a null pointer, which must not reach %s.
    eng::log(eng::Info, "GameDataMgr", "%s", key->GetText() ? key->GetText() : "");
    // The first key's value, the second key, then the second key's value: the bodies.
    const tinyxml2::XMLElement* bodies = key;
    // The walk goes by position and does not look at key names. If the dict is too short it stops
    // at null, which the check below refuses.
    for (int i = 0; i < 3 && bodies; ++i)
        bodies = bodies->NextSiblingElement();
    if (!named(bodies, "dict")) {
        eng::log(eng::Warn, "GameDataMgr", "%s: no dict of bodies", source.c_str());
        return;
    }
    for (const tinyxml2::XMLElement* k = bodies->FirstChildElement("key"); k;
         k = k->NextSiblingElement("key")) {
        // A value is whatever element directly follows its key. A key followed by something other
        // than a dict is skipped and the loop goes on with the next key.
        const tinyxml2::XMLElement* value = k->NextSiblingElement();
        if (!named(value, "dict")) continue;
        readBodydata(k, value, into);
    }
}

void GameDataMgr::readBodydata(const tinyxml2::XMLElement* keyElement,
                               const tinyxml2::XMLElement* valueElement, BodyMap& into) {
    if (!keyElement || !valueElement || !keyElement->GetText()) return;
    const std::string name = keyElement->GetText();
    // The first outline read under a name is kept; later ones are dropped without a log line.
    if (into.count(name)) return;
    // Only the first fixture of a body counts.
    const tinyxml2::XMLElement* fixtures = valueElement->FirstChildElement("array");
    const tinyxml2::XMLElement* fixture = fixtures ? fixtures->FirstChildElement("dict") : nullptr;
    const tinyxml2::XMLElement* polygons = fixture ? fixture->FirstChildElement("array") : nullptr;
    // Such a body gets no entry, so a file read later can still supply the name.
    if (!polygons) {
        eng::log(eng::Warn, "GameDataMgr", "%s: body without polygons", name.c_str());
        return;
    }
    std::vector<Polygon> list;
    for (const tinyxml2::XMLElement* poly = polygons->FirstChildElement("array"); poly;
         poly = poly->NextSiblingElement("array")) {
        Polygon points;
        for (const tinyxml2::XMLElement* s = poly->FirstChildElement("string"); s;
             s = s->NextSiblingElement("string")) {
            float x = 0, y = 0;
            // Blanks around the braces are optional, so both "{ 12.5,-3 }" and "{12.5,-3}" give
            // (12.5, -3). The comma must follow the first number directly. The closing brace is
            // not verified, as both numbers are already counted by then.
            if (s->GetText() && std::sscanf(s->GetText(), "{ %f,%f }", &x, &y) == 2)
                points.emplace_back(x, y);
            else
                eng::log(eng::Warn, "GameDataMgr", "%s: a point that is not \"{ x,y }\"; left out",
                         name.c_str());
        }
        // Added even when none of its points could be read; makeBody has to cope with an empty
        // polygon.
        list.push_back(std::move(points));
    }
    into.emplace(name, std::move(list));
}

eng::PhysicsBody* GameDataMgr::getBodyByName(const std::string& name) const {
    auto it = m_bodyMap.find(name);
    if (it == m_bodyMap.end()) {
        // The Chinese text says that there is no data for this object.
        eng::log(eng::Warn, "GameDataMgr", "%s%s", name.c_str(), "没有该物体数据");
        return nullptr;
    }
    return makeBody(it->second);
}

eng::PhysicsBody* GameDataMgr::makeBody(const std::vector<Polygon>& polygons) {
    // A new body on each call, so two fish with the same outline do not share one.
    eng::PhysicsBody* body = eng::PhysicsBody::create();
    for (const Polygon& polygon : polygons)
        body->addPolygon(polygon);
    body->setGravityEnable(false);
    return body;
}

eng::PhysicsBody* GameDataMgr::getBodyByType(int type) const {
    char name[32];
    // Type 3 asks for "fish_3_yd_0". Even the longest int needs only 22 bytes with the terminator,
    // so the name is never cut.
    std::snprintf(name, sizeof name, "fish_%d_yd_0", type);
    return getBodyByName(name);
}
