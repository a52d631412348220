// A load given up, through the real scenes and services: a visitor sits down with quick start and
// stands up again while the game loads. The service's standing report brings him back to the table
// list with nothing of that game left behind; sitting down on the other side of the table then gives a
// game seen from there, the own cannon on the lower edge.
#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "LoginSceneFixture.h"
#include "game/Cannon.h"
#include "game/GameLayer.h"
#include "game/GameLodingLayer.h"
#include "game/GameMessage.h"
#include "lobby/DeskLayer.h"

using namespace logintest;

namespace {

class LoadGivenUpEndToEndTest : public LoginSceneTest {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        gameSettings.botsPerRoom = 0;
        startServers(1, /*gameServices=*/true);
    }
    static bool loadingShown() {
        eng::Scene* running = eng::Director::getInstance()->getRunningScene();
        if (!running) return false;
        for (eng::Node* child : running->getChildren())
            if (dynamic_cast<GameLodingLayer*>(child)) return true;
        return false;
    }
    GameLayer* gameLayer() const { return dynamic_cast<GameLayer*>(findByTags({GameLayer::kLayerTag})); }
};

} // namespace

TEST_F(LoadGivenUpEndToEndTest, StandingUpWhileTheGameLoadsLeadsBackToTheTablesAndTheNextSeatHasItsOwnView) {
    captureLog(eng::Debug, /*quiet=*/true);
    runLoginScene();
    tapNode(findByTags({LoginLayer::kLayerTag, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor}));
    ASSERT_NO_FATAL_FAILURE(quickStartInFirstRoom());
    ASSERT_TRUE(stepUntil(loadingShown, std::chrono::seconds(20)));
    HallDataMgr* s = HallDataMgr::getInstance();
    GameDataMgr* game = GameDataMgr::getInstance();
    const uint16_t table = s->m_wTableID, first = s->m_wChairID;
    ASSERT_LT(first, 6);

    // The service answers long before the sheets are in and the bar has run full.
    NetworkMgr::getInstance()->sendLeaveGame();
    bool sawGame = false;
    ASSERT_TRUE(stepUntil(
        [&] {
            sawGame = sawGame || gameLayer();
            return findByTags({DeskLayer::kLayerTag}) != nullptr;
        },
        std::chrono::seconds(20)))
        << "the player stood up, yet no table list";
    EXPECT_FALSE(sawGame) << "a game scene opened for a player standing";
    EXPECT_FALSE(s->m_bStartGame);
    EXPECT_EQ(game->getGameMessage(), nullptr);
    EXPECT_TRUE(game->m_waitFishes.empty());
    EXPECT_TRUE(game->m_fishList.empty());
    EXPECT_FALSE(game->m_bViewFlipped);

    // The other side of the table.
    const uint16_t other = first <= 2 ? 4 : 1;
    advance(0.5f);
    NetworkMgr::getInstance()->sendSitDown(table, other, "");
    ASSERT_TRUE(stepUntil(
        [&] {
            return gameLayer() && game->getGameMessage() && game->getGameMessage()->getLayer() == gameLayer();
        },
        std::chrono::seconds(30)))
        << "no game at chair " << other;
    EXPECT_EQ(s->m_wChairID, other);
    EXPECT_EQ(game->m_bViewFlipped, other <= 2);
    EXPECT_FLOAT_EQ(gameLayer()->getFishLayer()->getRotation(), other <= 2 ? 180 : 0);
    ASSERT_NE(gameLayer()->ownCannon(), nullptr);
    EXPECT_GE(gameLayer()->ownCannon()->getPos(), 3u) << "the own cannon on the lower edge";
}
