// The exchange and rewards panels against the real services, reached by taps as a player would: an
// account logs in, takes the relief and checks in on the login service, exchanges beans there and then
// inside a room of the game service; every balance is checked in the store.
#include "LoginSceneFixture.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/ui/Button.h"
#include "lobby/DeskLayer.h"
#include "lobby/ExchangeLayer.h"
#include "lobby/LobbyPanels.h"
#include "lobby/RewardLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/RoomLayer.h"

using namespace logintest;
using Bar = RoomBottomLayer;

namespace {

class ExchangeRewardEndToEndTest : public LoginSceneTest {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        registerLobbyPanels();
        gameSettings.botsPerRoom = 0;
        startServers(1, /*gameServices=*/true);
        server::AccountRecord a;
        a.account = "player01";
        a.nickname = "玩家一号";
        a.passwordMd5 = MD5Encrypt("secret1");
        a.score = 500;
        a.beans = 40;
        ASSERT_EQ(store.create(a), server::AccountStore::Result::kOk);
        me = a.userId;
    }
    void TearDown() override {
        Bar::setPanelMaker(Bar::kPanelExchange, nullptr);
        Bar::setPanelMaker(Bar::kPanelRewards, nullptr);
        LoginSceneTest::TearDown();
    }
    Bar* bar() const { return HallDataMgr::getInstance()->m_pRoomBottom; }
    template <class Panel> Panel* panel(int tag) const {
        return bar() ? dynamic_cast<Panel*>(bar()->getChildByTag(tag)) : nullptr;
    }
    server::AccountRecord stored() { return store.findById(me).value_or(server::AccountRecord{}); }
    bool waitForPopup(const std::string& text) {
        return stepUntil([&] { return popupType() == MODE_ENSURE && popupShows(text); });
    }
    void logIn() {
        ASSERT_NO_FATAL_FAILURE(loginWithPanel("player01", "secret1"));
        ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
        advance(0.5f); // the fade into the room list
        // The room list's level request is answered and its connection closed.
        ASSERT_TRUE(stepUntil([&] { return NetworkMgr::getInstance()->getSocketOnce() == nullptr; }));
    }
    // Opens a panel with a bar button and lets it come down.
    void openWith(int button) {
        tapNode(bar()->getButton(button));
        advance(0.5f);
    }
    void ensure() {
        closePopup();
        step();
    }
    uint32_t me = 0;
};

TEST_F(ExchangeRewardEndToEndTest, ReliefCheckInAndExchangesOnBothServices) {
    logIn();
    ASSERT_NE(bar(), nullptr);

    // Rewards: the relief first, while the coins are below its threshold of 1000.
    openWith(Bar::kTagRewards);
    RewardLayer* rewards = panel<RewardLayer>(Bar::kPanelRewards);
    ASSERT_NE(rewards, nullptr);
    ASSERT_TRUE(stepUntil([&] { return rewards->checkinButton()->isTouchEnabled(); })) << "today is open";
    tapNode(rewards->tab(RewardLayer::kTagReliefTab));
    ASSERT_TRUE(stepUntil([&] { return rewards->threshold() == 1000; }));
    ASSERT_TRUE(rewards->takeButton()->isTouchEnabled());
    tapNode(rewards->takeButton());
    ASSERT_TRUE(stepUntil([&] { return HallDataMgr::getInstance()->ownCoins() == 2500; }));
    EXPECT_EQ(stored().score, 2500);
    EXPECT_EQ(bar()->getCoinsLabel()->getString(), "2500");
    EXPECT_TRUE(waitForPopup("领取成功，获得2000游戏币"));
    EXPECT_FALSE(rewards->takeButton()->isTouchEnabled()) << "taken";
    ensure();

    // The check-in pays the track's first day and marks it.
    tapNode(rewards->tab(RewardLayer::kTagCheckinTab));
    tapNode(rewards->checkinButton());
    ASSERT_TRUE(stepUntil([&] { return HallDataMgr::getInstance()->ownCoins() == 3500; }));
    EXPECT_TRUE(waitForPopup("签到成功，获得1000游戏币"));
    ensure();
    EXPECT_EQ(stored().score, 3500);
    EXPECT_FALSE(rewards->checkinButton()->isTouchEnabled());
    rewards->close();
    advance(0.5f);
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);

    // Exchange on the login service: 10 of the 40 beans.
    openWith(Bar::kTagCoinsAdd);
    ExchangeLayer* exchange = panel<ExchangeLayer>(Bar::kPanelExchange);
    ASSERT_NE(exchange, nullptr);
    tapNode(exchange->beanView()->getChildByTag(10));
    ASSERT_TRUE(waitForPopup("兑换成功，获得100000游戏币"));
    EXPECT_EQ(stored().score, 103500);
    EXPECT_EQ(stored().beans, 30);
    EXPECT_EQ(exchange->coinsLabel()->getString(), "103500");
    EXPECT_EQ(exchange->beansLabel()->getString(), "30.00");
    ensure();
    // 50 beans are more than are left: refused, and the figures come again from the store.
    ASSERT_TRUE(store.setWealth(me, 103501, 0, 0, 30));
    tapNode(exchange->beanView()->getChildByTag(50));
    ASSERT_TRUE(waitForPopup("您的豆子不足，兑换失败"));
    ASSERT_TRUE(stepUntil([&] { return exchange->coinsLabel()->getString() == "103501"; }));
    EXPECT_EQ(stored().beans, 30);
    ensure();
    exchange->close();
    advance(0.5f);
    EXPECT_EQ(bar()->getCoinsLabel()->getString(), "103501");

    // Inside the room: the game service exchanges the player's own beans.
    tapNode(dynamic_cast<RoomLayer*>(findByTags({RoomLayer::kLayerTag}))->getRoomButton(0));
    ASSERT_TRUE(stepUntil([&] { return findByTags({DeskLayer::kLayerTag}) != nullptr; }));
    advance(0.5f);
    if (auto* desk = dynamic_cast<DeskLayer*>(findByTags({DeskLayer::kLayerTag})))
        desk->removeChildByTag(DeskLayer::kTagRequestPopup);
    step();
    ASSERT_EQ(HallDataMgr::getInstance()->m_RoomType, Data_Room);
    openWith(Bar::kTagCoinsAdd);
    exchange = panel<ExchangeLayer>(Bar::kPanelExchange);
    ASSERT_NE(exchange, nullptr);
    EXPECT_EQ(exchange->mode(), Data_Room);
    tapNode(exchange->beanView()->getChildByTag(30));
    ASSERT_TRUE(waitForPopup("兑换成功，获得300000游戏币"));
    EXPECT_EQ(stored().score, 403501);
    EXPECT_EQ(stored().beans, 0);
    EXPECT_EQ(games->room(0).user(me)->score, 403501) << "the room holds the new balance";
    EXPECT_NE(NetworkMgr::getInstance()->getSocketData(), nullptr);
}

} // namespace
