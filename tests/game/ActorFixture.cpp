/*
 * Sets up shared singletons, a hand-stepped scene and a loopback packet server for the actor
 * tests, and builds the fish records they feed in. User and table data live in HallDataMgr,
 * outside the fixture object, so users are cleared both before and after a test. Packets are
 * looked up by sub command, and their payload bytes are then read as little-endian integers.
 */
#include "ActorFixture.h"

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/audio/NullAudio.h"
#include "engine/physics/PhysicsScene.h"
#include "game/GameLodingLayer.h"
#include "support/ReceivedPackets.h"

namespace gametest {

void ActorTest::SetUp() {
    GameTest::SetUp();
    setViewSize(1280, 800);
    audio = eng::NullAudio::install();
    clearUsers();
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_dwUserID = kOwnID;
    s->m_wTableID = kTable;
}

void ActorTest::TearDown() {
    GameTest::TearDown();
    clearUsers();
    game.stop();
}

void ActorTest::loadSheets() {
    for (const char* sheet : {"bullet", "fish_yd_0", "fish_yd_1", "fish_tharnu_0", "fish_tharnu_1",
                              "fish_die_0", "fish_die_1", "fish_light"})
        eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(std::string("game_res/") + sheet +
                                                                      ".plist");
    GameLodingLayer::readFishAniam();
}

// The physics world doesn't advance with the frames; a test that wants contacts steps the world
// itself.
eng::Node* ActorTest::sea() {
    eng::PhysicsScene* scene = eng::PhysicsScene::create();
    scene->setAutoStep(false);
    eng::Layer* layer = eng::Layer::create();
    scene->addChild(layer);
    runScene(scene);
    return layer;
}

UserData* ActorTest::addUser(uint32_t userID, uint16_t chair, int64_t coins, const std::string& nickname,
                             uint8_t status, uint16_t table) {
    UserData* user = HallDataMgr::getInstance()->getOrAddUserData(userID);
    user->m_head.wTableID = table;
    user->m_head.wChairID = chair;
    user->m_head.cbUserStatus = status;
    user->m_head.lScore = coins;
    // The coins go to the wallet as well as to the user's head record, so both start from the same
    // amount.
    HallDataMgr::getInstance()->wallet(user->getUserID()).report(coins);
    user->m_nickname = nickname;
    if (userID == kOwnID) HallDataMgr::getInstance()->m_wChairID = chair;
    return user;
}

// Control points at one and two thirds make the cubic curve run at even speed: from x 300 to 1100
// they lie near 567 and 833, and half the time gives 700.
tagBezierPoint ActorTest::line(eng::Vec2 from, eng::Vec2 to, uint32_t ms) {
    tagBezierPoint s;
    s.BeginPoint = {from.x, from.y};
    s.EndPoint = {to.x, to.y};
    s.KeyOne = {from.x + (to.x - from.x) / 3, from.y + (to.y - from.y) / 3};
    s.KeyTwo = {from.x + 2 * (to.x - from.x) / 3, from.y + 2 * (to.y - from.y) / 3};
    s.Time = ms;
    return s;
}

CMD_S_FishCreate ActorTest::fishRecord(int32_t index, uint8_t type, std::vector<tagBezierPoint> path) {
    CMD_S_FishCreate r;
    r.nFishIndex = index;
    r.nFishType = type;
    r.nBezierCount = static_cast<int32_t>(path.size());
    for (size_t i = 0; i < path.size() && i < r.TBezierPoint.size(); ++i)
        r.TBezierPoint[i] = path[i];
    return r;
}

void ActorTest::connectGameServer() {
    ASSERT_TRUE(game.start(0));
    // Port 0 lets the system pick a free port, so the real one is read back after the start.
    NetworkMgr::getInstance()->doConnect("127.0.0.1", game.port(), Socket_Data);
    ASSERT_TRUE(stepUntil([&] { return game.connectionCount() == 1; }));
}

std::vector<server::Packet> ActorTest::sent(uint16_t sub) const {
    return test::receivedWith(game, gamemsg::MDM_GF_GAME, sub);
}

bool ActorTest::awaitSent(uint16_t sub, size_t count) {
    // More packets than `count` also pass; a test for an exact number must check the size
    // afterwards.
    return stepUntil([&] { return sent(sub).size() >= count; });
}

// Low byte first: 0x9C, 0x04 gives 1180. A read past the end gives 0, so check the payload's size
// where 0 matters.
int16_t i16At(const std::vector<uint8_t>& p, size_t at) {
    return at + 2 <= p.size() ? static_cast<int16_t>(p[at] | p[at + 1] << 8) : 0;
}

uint32_t u32At(const std::vector<uint8_t>& p, size_t at) {
    if (at + 4 > p.size()) return 0;
    // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the sign
    // bit of an int.
    return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
           static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

} // namespace gametest
