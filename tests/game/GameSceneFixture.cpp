/*
 * Sets up a playable game scene without a real lobby or login, and lets tests feed it server
 * commands and look at the result. The setup fills the shared singletons with the player, the
 * scene record and the command dispatcher, then connects the client to a local packet server.
 * Incoming commands skip that connection: they are encoded to bytes and handed straight to the
 * dispatcher, while the packet server is where the client's own messages are looked up. The setup
 * builds no game layer, so a test runs the scene itself before sending commands that need one.
 */
#include "GameSceneFixture.h"

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "common/QVHelpers.h"
#include "game/CannonLayer.h"
#include "game/GameLayer.h"
#include "game/GameLodingLayer.h"
#include "game/GameMessage.h"
#include "support/ReceivedPackets.h"

namespace gametest {

void GameSceneTest::SetUp() {
    GameTest::SetUp();
    ASSERT_TRUE(game.start(0));
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_dwUserID = kOwnUser;
    s->ownWallet().report(kOwnCoins);
    addUser(kOwnUser, s->m_wTableID, s->m_wChairID, kOwnCoins);

    GameScene scene;
    scene.cbSceneIndex = 1;
    scene.nBulletSpeed = 16000;
    scene.nFireInterval = 300;
    scene.nMultiple = {1, 10, 100, 500, 1000, 5000};
    GameDataMgr* g = GameDataMgr::getInstance();
    g->setGameScene(scene);
    // Fish creation times are offsets from this moment, so it has to be set before any fish record
    // is made.
    g->setEnterTime(getsystemtomillisecond());
    g->initgameMessage();
    GameLodingLayer::addSheetFrames();
    GameLodingLayer::readFishAniam();
    NetworkMgr::getInstance()->doConnect("127.0.0.1", game.port(), Socket_Data);
}

void GameSceneTest::TearDown() {
    // The scene leaves first, so that it lets go of the game state and the users it shows.
    runScene(eng::Scene::create());
    step();
    HallDataMgr* s = HallDataMgr::getInstance();
    // Gives back the reference addUser took for the table; the entries must not be used between
    // here and the clear.
    for (auto& [id, user] : s->m_UserList)
        user->release();
    s->m_UserList.clear();
    GameTest::TearDown();
    game.stop();
}

GameLayer* GameSceneTest::runGame() {
    runScene(GameLayer::createScene());
    // The layer is looked up only after a frame has run; the result is null if none is found, so
    // callers check it.
    step();
    return gameLayer();
}

GameLayer* GameSceneTest::gameLayer() const {
    return dynamic_cast<GameLayer*>(findByTags({GameLayer::kLayerTag}));
}

void GameSceneTest::catches(const std::vector<CMD_S_CatchFish>& records) {
    std::vector<uint8_t> bytes;
    for (const CMD_S_CatchFish& c : records) {
        const auto one = wire::write(gamemsg::kCatchFish, c);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    command(gamemsg::SUB_S_CATCH_FISH, bytes);
}

std::vector<eng::Node*> GameSceneTest::flyingCoins() const {
    std::vector<eng::Node*> out;
    if (GameLayer* layer = gameLayer())
        for (eng::Node* child : layer->getCannonLayer()->getChildren())
            if (child->getTag() == GameLayer::kTagCoins) out.push_back(child);
    return out;
}

void GameSceneTest::command(uint16_t sub, const std::vector<uint8_t>& payload) {
    GameMessage* message = GameDataMgr::getInstance()->getGameMessage();
    // A failure here returns from this helper only, and the calling test goes on.
    ASSERT_NE(message, nullptr);
    std::vector<uint8_t> copy = payload;
    // The size is narrowed to 16 bits, so a payload must stay below 65536 bytes: 92 fish records
    // of 709 bytes make 65228 and fit, while 93 make 65937 and would be passed as 401.
    message->GameMessageResult(sub, copy.empty() ? nullptr : copy.data(), static_cast<uint16_t>(copy.size()));
}

CMD_S_FishCreate GameSceneTest::fishRecord(int32_t index, uint8_t type, eng::Vec2 from, eng::Vec2 to,
                                           uint32_t ms) {
    CMD_S_FishCreate f;
    f.nFishIndex = index;
    f.nFishType = type;
    f.nBezierCount = 1;
    tagBezierPoint& seg = f.TBezierPoint[0];
    // Both control points lie on the ends, which makes the path a straight line.
    seg.BeginPoint = {from.x, from.y};
    seg.KeyOne = {from.x, from.y};
    seg.KeyTwo = {to.x, to.y};
    seg.EndPoint = {to.x, to.y};
    seg.Time = ms;
    // Due at once: created at the game's present moment.
    f.unCreateTime =
        static_cast<uint32_t>(getsystemtomillisecond() - GameDataMgr::getInstance()->getEnterTime());
    return f;
}

void GameSceneTest::announce(const std::vector<CMD_S_FishCreate>& fish) {
    std::vector<uint8_t> bytes;
    for (const CMD_S_FishCreate& f : fish) {
        const std::vector<uint8_t> one = wire::write(gamemsg::kFishCreate, f);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    command(gamemsg::SUB_S_FISH_CREATE, bytes);
    // Has to follow the announcement, as it works on fish already waiting; an adjustment of 0
    // leaves the enter time where it is.
    command(gamemsg::SUB_S_TIME_ADJUST, wire::write(gamemsg::kTimeAdjust, CMD_S_TimeAdjust{0}));
}

std::vector<server::Packet> GameSceneTest::got(uint16_t main, uint16_t sub) const {
    return test::receivedWith(game, main, sub);
}

bool GameSceneTest::awaits(uint16_t main, uint16_t sub, size_t count) {
    return stepUntil([&] { return got(main, sub).size() >= count; });
}

UserData* GameSceneTest::addUser(uint32_t userID, uint16_t table, uint16_t chair, int64_t coins,
                                 uint8_t status) {
    UserData* user = UserData::create();
    user->m_head.dwUserID = userID;
    user->m_head.wTableID = table;
    user->m_head.wChairID = chair;
    user->m_head.cbUserStatus = status;
    user->m_head.lScore = coins;
    HallDataMgr::getInstance()->wallet(user->getUserID()).report(coins);
    user->m_nickname = "user" + std::to_string(userID);
    user->retain();
    HallDataMgr* s = HallDataMgr::getInstance();
    // A user already stored under this ID loses the table's reference before the entry is
    // overwritten.
    if (auto old = s->m_UserList.find(static_cast<int>(userID)); old != s->m_UserList.end())
        old->second->release();
    s->m_UserList[static_cast<int>(userID)] = user;
    return user;
}

} // namespace gametest
