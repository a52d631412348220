// The game commands of main 200: each size-checked before it is read, the time base and the announced
// fish kept by the game state alone, the configuration replacing the scene record's copies, the
// commands that need the game scene dropped until it has entered, and a second scene record that does
// not cut the scene off.
#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "GameSceneFixture.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "game/Fish.h"
#include "game/GameLayer.h"
#include "game/GameMessage.h"

using gametest::GameSceneTest;
using namespace gamemsg;

namespace {

class GameMessageTest : public GameSceneTest {
protected:
    static std::vector<uint8_t> fishBytes(int count) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            const auto one = wire::write(kFishCreate, fishRecord(10 + i, 2, {100, 100}, {200, 200}));
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        return bytes;
    }
    static std::vector<uint8_t> catchBytes(int count) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            const auto one = wire::write(kCatchFish, CMD_S_CatchFish{10 + i, 4, 300, {}});
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        return bytes;
    }
    static std::vector<uint8_t> resized(std::vector<uint8_t> bytes, int by) {
        bytes.resize(static_cast<size_t>(static_cast<int>(bytes.size()) + by));
        return bytes;
    }
};

} // namespace

TEST_F(GameMessageTest, FishAnnouncementsOfAnyOtherSizeThanWholeRecordsAreDroppedWhole) {
    GameDataMgr* game = GameDataMgr::getInstance();
    const struct {
        std::vector<uint8_t> payload;
        size_t pending;
        bool complaint;
    } cases[] = {
        {resized(fishBytes(1), -1), 0, true},
        {resized(fishBytes(1), +1), 0, true},
        {resized(fishBytes(2), -1), 0, true},
        {{}, 0, false},
        {fishBytes(1), 1, false},
        {fishBytes(3), 3, false},
    };
    for (const auto& c : cases) {
        GameDataMgr::clearFishes(game->m_waitFishes);
        clearLog();
        command(SUB_S_FISH_CREATE, c.payload);
        EXPECT_EQ(game->m_waitFishes.size(), c.pending) << c.payload.size();
        EXPECT_EQ(logged(eng::Warn, "GameMessage", "创建鱼游戏消息数据不匹配"), c.complaint)
            << c.payload.size();
    }
    // A record naming a type the client does not hold is left out; the others of the command stay.
    std::vector<uint8_t> mixed = fishBytes(2);
    mixed[709 + 14] = 20;
    GameDataMgr::clearFishes(game->m_waitFishes);
    command(SUB_S_FISH_CREATE, mixed);
    EXPECT_EQ(game->m_waitFishes.size(), 1u);
    EXPECT_TRUE(logContains("nFishType"));
    // An index announced again replaces the waiting fish.
    Fish* first = game->m_waitFishes.at(10);
    command(SUB_S_FISH_CREATE, fishBytes(1));
    EXPECT_NE(game->m_waitFishes.at(10), first);
}

TEST_F(GameMessageTest, TheTimeBaseIsResetAndMovedBackAndTheWaitingFishFollow) {
    GameDataMgr* game = GameDataMgr::getInstance();
    game->setEnterTime(1000);
    const int64_t before = getsystemtomillisecond();
    command(SUB_S_RESET_TIME, {});
    EXPECT_GE(game->getEnterTime(), before);

    command(SUB_S_FISH_CREATE, fishBytes(1));
    Fish* fish = game->m_waitFishes.at(10);
    EXPECT_EQ(fish->getAppearTime(), 0);
    const int64_t enter = game->getEnterTime();
    command(SUB_S_TIME_ADJUST, wire::write(kTimeAdjust, CMD_S_TimeAdjust{0}));
    EXPECT_EQ(game->getEnterTime(), enter);
    const int64_t appear = fish->getAppearTime();
    EXPECT_NE(appear, 0);
    command(SUB_S_TIME_ADJUST, wire::write(kTimeAdjust, CMD_S_TimeAdjust{250}));
    EXPECT_EQ(game->getEnterTime(), enter - 250);
    EXPECT_EQ(fish->getAppearTime(), appear - 250);
    // Too short to hold the milliseconds: nothing moves.
    command(SUB_S_TIME_ADJUST, {1, 2, 3});
    EXPECT_EQ(game->getEnterTime(), enter - 250);
}

TEST_F(GameMessageTest, TheConfigurationReplacesTheBetsTheBlockAndTheBounceFlagWhenWhole) {
    GameDataMgr* game = GameDataMgr::getInstance();
    CMD_S_GameConfig config;
    config.nMultiple = {2, 20, 200, 2000, 20000, 200000};
    config.cbConfig[0] = 0x11;
    config.cbConfig[159] = 0x99;
    config.cbUnlimitedBounce = 1;
    const std::vector<uint8_t> bytes = wire::write(kGameConfig, config);
    ASSERT_EQ(bytes.size(), 185u);

    command(SUB_S_GAME_CONFIG, resized(bytes, -1));
    EXPECT_EQ(game->betOf(1), 10);
    EXPECT_EQ(game->getGameScene().cbUnlimitedBounce, 0);
    EXPECT_TRUE(logContains("CMD_S_GameConfig"));

    command(SUB_S_GAME_CONFIG, bytes);
    EXPECT_EQ(game->betOf(5), 200000);
    EXPECT_EQ(game->getGameScene().cbConfig[0], 0x11);
    EXPECT_EQ(game->getGameScene().cbConfig[159], 0x99);
    EXPECT_EQ(game->getGameScene().cbUnlimitedBounce, 1);
    // The rest of the record is its own.
    EXPECT_EQ(game->getGameScene().nFireInterval, 300);

    // A shot must cost something.
    config.nMultiple = {0, -20, 200, 2000, 20000, 200000};
    clearLog();
    command(SUB_S_GAME_CONFIG, wire::write(kGameConfig, config));
    EXPECT_EQ(game->betOf(0), 1);
    EXPECT_EQ(game->betOf(1), 1);
    EXPECT_EQ(game->betOf(2), 200);
    EXPECT_EQ(loggedCount(eng::Warn, "GameDataMgr", "CMD_S_GameConfig: bet"), 2);
}

TEST_F(GameMessageTest, ASecondSceneRecordDuringTheGameKeepsItsCommandsComingAndTheBarShowsItsBet) {
    GameLayer* layer = runGame();
    ASSERT_NE(layer, nullptr);
    GameDataMgr* game = GameDataMgr::getInstance();
    announce({fishRecord(40, 2, {300, 300}, {900, 500})});
    step(1.0f / 60, 2);
    ASSERT_EQ(game->m_fishList.count(40), 1u);
    game->sceneData().nMultipleIndex = 3;
    game->sceneData().lSpent = 5000;

    GameScene again;
    again.nBulletSpeed = 16000;
    again.nFireInterval = 300;
    again.nMultiple = {2, 20, 200, 2000, 20000, 200000};
    again.nMultipleIndex = 1;
    again.lSpent = 777;
    std::vector<uint8_t> bytes = wire::write(kGameScene, again);
    NetworkMgr::getInstance()->networkGRFrame(roommsg::SUB_GF_GAME_SCENE, bytes.data(),
                                              static_cast<uint16_t>(bytes.size()));
    ASSERT_NE(game->getGameMessage(), nullptr);
    EXPECT_EQ(game->getGameMessage()->getLayer(), layer);
    // The record is the server's: its bet is the one a shot costs there, its spent total starts again.
    EXPECT_EQ(game->currentBet(), 20);
    EXPECT_EQ(game->getGameScene().lSpent, 0);
    EXPECT_EQ(layer->getBetLabel()->getString(), "20:");

    // The game goes on: a catch after it kills the fish.
    captureLog(eng::Debug);
    command(SUB_S_CATCH_FISH, wire::write(kCatchFish, CMD_S_CatchFish{40, 4, 300, {}}));
    EXPECT_EQ(loggedCount(eng::Debug, "GameLayer", "catch:"), 1);
    EXPECT_EQ(game->m_fishList.count(40), 0u);
}

TEST_F(GameMessageTest, CatchListsOfBrokenSizeAndCommandsBeforeTheSceneAreDropped) {
    captureLog(eng::Debug);
    // No scene yet: the commands that need it are dropped.
    command(SUB_S_CATCH_FISH, catchBytes(1));
    EXPECT_FALSE(logged(eng::Debug, "GameLayer", "catch"));
    EXPECT_TRUE(logged(eng::Debug, "GameMessage", "before the game layer"));

    ASSERT_NE(runGame(), nullptr);
    const struct {
        std::vector<uint8_t> payload;
        int catches; // -1: dropped with a line
    } cases[] = {
        {resized(catchBytes(1), -1), -1},
        {resized(catchBytes(1), +1), -1},
        {resized(catchBytes(2), +5), -1},
        {catchBytes(1), 1},
        {catchBytes(3), 3},
    };
    for (const auto& c : cases) {
        clearLog();
        command(SUB_S_CATCH_FISH, c.payload);
        EXPECT_EQ(loggedCount(eng::Debug, "GameLayer", "catch:"), std::max(c.catches, 0)) << c.payload.size();
        EXPECT_EQ(logged(eng::Warn, "protocol", "CMD_S_CatchFish"), c.catches < 0) << c.payload.size();
    }
    // The other layer commands are read through their tables: a short one is dropped with its line.
    const struct {
        uint16_t sub;
        size_t size;
        const char* record;
    } shortOnes[] = {
        {SUB_S_FIRE, 26, "CMD_S_Fire"},           {SUB_S_LASER, 5, "CMD_S_Laser"},
        {SUB_S_SUPPLY_TIP, 1, "CMD_S_SupplyTip"}, {SUB_S_SUPPLY, 13, "CMD_S_Supply"},
        {SUB_S_AWARD_TIP, 84, "CMD_S_AwardTip"},  {SUB_S_EXCHANGE_SCENE, 0, "CMD_S_ExchangeScene"}};
    for (const auto& s : shortOnes) {
        clearLog();
        command(s.sub, std::vector<uint8_t>(s.size, 0));
        EXPECT_TRUE(logged(eng::Warn, "protocol", s.record)) << s.sub;
    }
}
