// The client's network manager in a room of the reference game service: what the service sends is
// what the client's readers take (sizes, tables, the nickname blocks), and the requests the client
// builds are what the service accepts.
#include "LoginSceneFixture.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/RoomMessages.h"
#include "DataMgrSrc/UserData.h"
#include "engine/2d/Label.h"
#include "engine/renderer/TextureCache.h"
#include "game/GameLodingLayer.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "protocol/RoomRecords.h"

namespace {

class GameServiceClientTest : public logintest::LoginSceneTest {
protected:
    // A stored account with this dynamic password, logged into room 0 as the room list would.
    server::AccountRecord enterRoom(const std::string& account, const std::string& nickname, int64_t score,
                                    const std::string& token) {
        server::AccountRecord a;
        a.account = account;
        a.nickname = nickname;
        a.score = score;
        EXPECT_EQ(store.create(a), server::AccountStore::Result::kOk);
        EXPECT_TRUE(store.setDynamicPassword(a.userId, token, "MACHINE-" + account));
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_dwUserID = a.userId;
        s->m_pAccountData.m_MachineID = "MACHINE-" + account;
        s->m_pAccountData.m_Dynamicpass = token;
        s->m_cbStatus = 0;
        s->m_bStartGame = false;
        s->clearTableStatus();
        NetworkMgr* net = NetworkMgr::getInstance();
        int finished = 0;
        net->registerroomfunction(roommsg::MDM_GR_LOGON, [&](uint16_t sub, void*, uint16_t) {
            if (sub == roommsg::SUB_GR_LOGON_FINISH) ++finished;
        });
        net->doConnect("127.0.0.1", games->service(0).port(), Socket_Data);
        const auto logon = roommsg::buildRoomLogonRequest("");
        net->sendData(roommsg::MDM_GR_LOGON, roommsg::SUB_GR_LOGON_USERID, logon.data(),
                      static_cast<uint16_t>(logon.size()));
        EXPECT_TRUE(stepUntil([&] { return finished == 1; }));
        net->unregisterroomfunction(roommsg::MDM_GR_LOGON);
        return a;
    }
    void TearDown() override {
        NetworkMgr::getInstance()->unregisterroomfunction(roommsg::MDM_GR_LOGON);
        NetworkMgr::getInstance()->unregisterroomfunction(roommsg::MDM_GR_EXCHANGE);
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
        step();
        LoginSceneTest::TearDown();
    }
};

TEST_F(GameServiceClientTest, SessionFollowsTheRoomAndTheServiceTakesTheClientsRequests) {
    gameSettings.botsPerRoom = 4;
    gameSettings.botSeed = 11;
    startServers(2, /*gameServices=*/true);
    const server::AccountRecord a =
        enterRoom("roomclient", "进房的人", 4321, "00112233445566778899AABBCCDDEEFF");
    ASSERT_FALSE(HasFailure());
    HallDataMgr* s = HallDataMgr::getInstance();
    NetworkMgr* net = NetworkMgr::getInstance();

    EXPECT_EQ(s->m_dwTableCount, 12u);
    EXPECT_EQ(s->m_dwChairCount, 6u);
    EXPECT_EQ(s->m_cbStatus, server::GameRoom::kStanding);
    ASSERT_TRUE(s->m_UserList.count(static_cast<int>(a.userId)));
    EXPECT_EQ(s->m_UserList[static_cast<int>(a.userId)]->m_nickname, "进房的人");
    int botsSeated = 0;
    for (uint32_t id : games->room(0).bots()) {
        ASSERT_TRUE(s->m_UserList.count(static_cast<int>(id))) << "every bot is in the session's user table";
        const UserData* u = s->m_UserList[static_cast<int>(id)];
        EXPECT_FALSE(u->m_nickname.empty());
        botsSeated += u->m_head.cbUserStatus >= roommsg::kUserSeated &&
                      s->seatExists(u->m_head.wTableID, u->m_head.wChairID);
    }
    EXPECT_EQ(botsSeated, 4);

    // Quick start: the client hears itself seated and asks for the game.
    net->sendSitDown(roommsg::kNoTable, roommsg::kNoChair, "");
    ASSERT_TRUE(stepUntil([&] { return s->m_cbStatus == server::GameRoom::kPlaying; }));
    EXPECT_TRUE(s->seatExists(s->m_wTableID, s->m_wChairID));
    EXPECT_TRUE(s->m_bStartGame);
    const auto me = games->room(0).user(a.userId);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->table, s->m_wTableID);
    EXPECT_EQ(me->chair, s->m_wChairID);
    // The service's game status brings the loading scene; the rest of the test goes on without it.
    EXPECT_TRUE(stepUntil([] {
        eng::Director* d = eng::Director::getInstance();
        eng::Scene* scene = d->getNextScene() ? d->getNextScene() : d->getRunningScene();
        if (auto* fade = dynamic_cast<eng::TransitionScene*>(scene)) scene = fade->getInScene();
        return scene && !scene->getChildren().empty() &&
               dynamic_cast<GameLodingLayer*>(scene->getChildren().front()) != nullptr;
    }));
    runScene();
    // Its sheets are still being decoded: the loader's thread stops here, not while the process ends.
    eng::TextureCache::destroyInstance();

    // The score query of the game service.
    int answered = 0;
    net->registerroomfunction(roommsg::MDM_GR_EXCHANGE, [&](uint16_t sub, void* data, uint16_t size) {
        wire::Drop drop;
        const auto r = wire::read(roommsg::kScoreQueryReply, data, size, drop);
        if (sub == roommsg::SUB_GR_QUERY_SCORE_RESULT && size == 25 && r && r->valid && r->score == 4321)
            ++answered;
    });
    const auto query = roommsg::buildScoreQueryRequest();
    net->sendData(roommsg::MDM_GR_EXCHANGE, roommsg::SUB_GR_QUERY_SCORE, query.data(),
                  static_cast<uint16_t>(query.size()));
    EXPECT_TRUE(stepUntil([&] { return answered == 1; }));

    // Leaving the game: the client's stand-up for its own seat.
    net->sendLeaveGame();
    EXPECT_TRUE(stepUntil([&] { return s->m_cbStatus == server::GameRoom::kStanding; }));
    EXPECT_FALSE(s->m_bStartGame);
}

// The table list's bottom bar in a room of the game service: its score query goes to the game server
// (main 7) and the answer redraws the figures and ends the wait, while the room connection stays.
TEST_F(GameServiceClientTest, TheTableListsBarQueriesTheScoreOfTheGameService) {
    startServers(1, /*gameServices=*/true);
    enterRoom("barclient", "看金币的人", 8765, "FFEEDDCCBBAA99887766554433221100");
    ASSERT_FALSE(HasFailure());
    HallDataMgr* s = HallDataMgr::getInstance();
    NetworkMgr* net = NetworkMgr::getInstance();

    runScene(DeskLayer::createScene());
    step();
    auto* desk = dynamic_cast<DeskLayer*>(findByTags({DeskLayer::kLayerTag}));
    ASSERT_NE(desk, nullptr);
    desk->removeChildByTag(DeskLayer::kTagRequestPopup);
    RoomBottomLayer* bar = s->m_pRoomBottom;
    ASSERT_NE(bar, nullptr);
    s->ownWallet().report(0);
    bar->scorechange();
    eng::ui::Widget* plus = bar->getButton(RoomBottomLayer::kTagBeansAdd);
    ASSERT_NE(plus, nullptr);
    // At a sanitizer's pace the answer can arrive within the tap's own frames, so the query is known
    // by its answer: the coins were zeroed above and only the reply brings them back.
    tapNode(plus);
    ASSERT_TRUE(stepUntil([&] { return !bar->isQueryInProgress() && s->ownCoins() == 8765; }));
    EXPECT_EQ(bar->getCoinsLabel()->getString(), "8765");
    EXPECT_EQ(popupType(), -1);
    EXPECT_NE(net->getSocketData(), nullptr);
}

} // namespace
