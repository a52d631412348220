// Screens that own their network handlers: registered once the entering transition has finished,
// exactly their keys removed when they leave.
#include "DataMgrSrc/NetScreen.h"
#include "NetFixture.h"
#include "engine/Engine.h"
#include "net/CTCPSocket.h"
#include "protocol/RoomRecords.h"

using namespace nettest;

namespace {

// Listens to login main 100 and 101, game-server main 200 and account service 120, and records what
// reaches it.
class ProbeScreen : public NetScreen<> {
public:
    static ProbeScreen* create() { return eng::createRef<ProbeScreen>(); }
    // The listen calls only note keys and handlers. They reach NetworkMgr when the screen has
    // fully entered, which is why registered() can be false after a successful init.
    bool init() override {
        if (!NetScreen::init()) return false;
        for (int main : {100, 101})
            listenLogin(main, [this, main](uint16_t sub, void*, uint16_t) {
                seen.push_back({main, sub, {}});
            });
        listenRoom(200, [this](uint16_t sub, void*, uint16_t) { seen.push_back({200, sub, {}}); });
        // User service handlers get no main command. The entry is recorded under main 3, the one
        // sendAll uses for these packets.
        listenUserService(120, [this](void*, uint16_t) { seen.push_back({3, 120, {}}); });
        return true;
    }
    bool registered() const { return handlersRegistered(); }
    // Adds a key after init; the leaving test calls it while the screen is off the scene and
    // expects the key to be registered on its return.
    void listenLater(int main) {
        listenLogin(main, [this, main](uint16_t sub, void*, uint16_t) { seen.push_back({main, sub, {}}); });
    }
    std::vector<Seen> seen;
};

// Listens to the score reply of both servers, read through its tables, and records the coins.
class ScoreScreen : public NetScreen<> {
public:
    static ScoreScreen* create() { return eng::createRef<ScoreScreen>(); }
    // Both replies have the same record type and push into one list, so the order of the coins
    // shows the order of delivery.
    bool init() override {
        if (!NetScreen::init()) return false;
        listen(roommsg::kScoreQueryResultGP,
               [this](const roommsg::ScoreQueryReply& r) { coins.push_back(r.score); });
        listen(roommsg::kScoreQueryResultGR,
               [this](const roommsg::ScoreQueryReply& r) { coins.push_back(r.score); });
        return true;
    }
    std::vector<int64_t> coins;
};

eng::Scene* sceneWith(ProbeScreen* probe) {
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(probe);
    return scene;
}

class NetScreenTest : public NetFixture {
protected:
    void TearDown() override {
        // Removes the keys a screen might still hold when a test stops early, before the base
        // class closes the channels and ends the engine.
        for (int m : {100, 101, 150})
            NetworkMgr::getInstance()->unregisterloadfunction(m);
        NetworkMgr::getInstance()->unregisterroomfunction(200);
        for (int s : {120, 121})
            NetworkMgr::getInstance()->unregisteruserfunction(s);
        NetFixture::TearDown();
    }
    // A handler of another screen for login main `main`, recording into seen().
    void otherScreenListens(int main) { recordLoad(main); }
    void otherServiceListens(int sub) {
        NetworkMgr::getInstance()->registeruserfunction(sub, [this, sub](void*, uint16_t) {
            seen.push_back({3, sub, {}});
        });
    }
    // Sends one packet of each command the tests use and delivers them.
    void sendAll(CTCPSocket* once, CTCPSocket* data) {
        // Index 0 is taken as the login connection and index 1 as the game connection, so tests
        // must call connectOnce before connectData.
        const auto conns = srv.connections();
        ASSERT_EQ(conns.size(), 2u);
        for (int main : {100, 101, 150})
            srv.send(conns[0], static_cast<uint16_t>(main), 1);
        srv.send(conns[0], 3, 120);
        srv.send(conns[0], 3, 121);
        srv.send(conns[1], 200, 7);
        // One frame delivers both channels' packets.
        ASSERT_TRUE(waitFor([&] { return once->pendingCount() >= 5 && data->pendingCount() >= 1; }));
        step();
    }
    static std::vector<int> mains(const std::vector<Seen>& s) {
        std::vector<int> out;
        // Packs both commands into one number: main 200 sub 7 becomes 200007, main 3 sub 120
        // becomes 3120.
        for (const Seen& x : s)
            out.push_back(x.main * 1000 + x.sub);
        return out;
    }
};

TEST_F(NetScreenTest, HandlersAreRegisteredOnlyWhenTheEnteringTransitionHasFinished) {
    otherScreenListens(100); // the screen on before
    CTCPSocket* once = connectOnce();
    CTCPSocket* data = connectData();
    ProbeScreen* probe = ProbeScreen::create();
    // The 30 s fade is far longer than the few frames stepped below, so the packets arrive in the
    // middle of the transition.
    eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(30.0f, sceneWith(probe)));
    step();
    ASSERT_TRUE(probe->isRunning());
    EXPECT_FALSE(probe->registered());
    sendAll(once, data);
    EXPECT_TRUE(probe->seen.empty()) << "nothing before the transition has finished";
    // The earlier screen still holds main 100. The other commands have no handler yet and leave no
    // trace.
    EXPECT_EQ(mains(seen), std::vector<int>{100001});

    advance(31.0f);
    ASSERT_TRUE(probe->registered());
    seen.clear();
    sendAll(once, data);
    // The login channel's packets come first, in the order they were sent, then the game
    // channel's. Main 150 and service 121 are missing because the probe does not listen to them.
    EXPECT_EQ(mains(probe->seen), (std::vector<int>{100001, 101001, 3120, 200007}));
    EXPECT_TRUE(seen.empty()) << "the probe's registration took main 100";
}

TEST_F(NetScreenTest, LeavingRemovesExactlyTheKeysTheScreenRegistered) {
    ProbeScreen* probe = ProbeScreen::create();
    // Without a transition the screen has fully entered at once, so its handlers are registered
    // straight away.
    runScene(sceneWith(probe));
    ASSERT_TRUE(probe->registered());
    otherScreenListens(150);
    otherServiceListens(121);
    CTCPSocket* once = connectOnce();
    CTCPSocket* data = connectData();

    // The scene held the probe; this extra reference keeps it alive between its removal and its
    // return. It is given back once the new parent holds it.
    probe->retain();
    probe->removeFromParent();
    EXPECT_FALSE(probe->registered());
    sendAll(once, data);
    EXPECT_TRUE(probe->seen.empty());
    EXPECT_EQ(mains(seen), (std::vector<int>{150001, 3121})) << "keys of others stay";

    // Back on a running scene it registers again, a key listened to later included; no transition to
    // wait for.
    probe->listenLater(150);
    eng::Director::getInstance()->getRunningScene()->addChild(probe);
    probe->release();
    EXPECT_TRUE(probe->registered());
    seen.clear();
    sendAll(once, data);
    EXPECT_EQ(mains(probe->seen), (std::vector<int>{100001, 101001, 150001, 3120, 200007}));
    // The probe's registration for 150 replaced the fixture's handler, so just service 121 is
    // still recorded here.
    EXPECT_EQ(mains(seen), std::vector<int>{3121});
}

TEST_F(NetScreenTest, AScreenReplacedDuringItsTransitionRemovesNothing) {
    otherScreenListens(100);
    eng::RefPtr<ProbeScreen> probe(ProbeScreen::create()); // outlives its scene
    eng::Director* director = eng::Director::getInstance();
    director->replaceScene(eng::TransitionFade::create(30.0f, sceneWith(probe.get())));
    step();
    ASSERT_TRUE(probe->isRunning());
    // The fade is cut short, so the probe leaves without having registered. Were it to unregister
    // its keys all the same, it would take away the other screen's handler for main 100.
    director->replaceScene(eng::Scene::create());
    step();
    EXPECT_FALSE(probe->isRunning());
    EXPECT_FALSE(probe->registered());
    CTCPSocket* once = connectOnce();
    connectData();
    srv.send(srv.connections().at(0), 100, 1);
    deliver(once, 1);
    EXPECT_EQ(mains(seen), std::vector<int>{100001}) << "the other screen's handler is still there";
}

// Two screens listen to the same replies. Unlike the raw main handlers above, where a later
// registration takes over, these listeners add up, and a leaving screen takes out just its own.
TEST_F(NetScreenTest, AReplyReachesEveryScreenThatListensToItAndNoneThatHasLeft) {
    ScoreScreen* bar = ScoreScreen::create();
    ScoreScreen* panel = ScoreScreen::create();
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(bar);
    scene->addChild(panel);
    runScene(scene);
    CTCPSocket* once = connectOnce();
    CTCPSocket* data = connectData();
    const auto conns = srv.connections();
    ASSERT_EQ(conns.size(), 2u);
    // Sends a score reply on each connection, main 3 on the login one and main 7 on the game one,
    // and delivers both in one frame. The second field of the record is the score the screens
    // read.
    auto answer = [&](int64_t onLogin, int64_t inRoom) {
        const auto a = wire::write(roommsg::kScoreQueryReply, {1, onLogin, 0, 0});
        const auto b = wire::write(roommsg::kScoreQueryReply, {1, inRoom, 0, 0});
        srv.send(conns[0], 3, roommsg::SUB_GP_QUERY_SCORE_RESULT, a.data(), a.size());
        srv.send(conns[1], 7, roommsg::SUB_GR_QUERY_SCORE_RESULT, b.data(), b.size());
        ASSERT_TRUE(waitFor([&] { return once->pendingCount() >= 1 && data->pendingCount() >= 1; }));
        step();
    };
    answer(11, 22);
    EXPECT_EQ(bar->coins, (std::vector<int64_t>{11, 22}));
    EXPECT_EQ(panel->coins, (std::vector<int64_t>{11, 22})) << "the later listener did not take the reply";

    // Retained so that the coin list can still be read after the screen has left. The second round
    // must reach the bar alone.
    panel->retain();
    panel->removeFromParent();
    answer(33, 44);
    EXPECT_EQ(bar->coins, (std::vector<int64_t>{11, 22, 33, 44}));
    EXPECT_EQ(panel->coins, (std::vector<int64_t>{11, 22})) << "a screen that left hears nothing";
    panel->release();
}

} // namespace
