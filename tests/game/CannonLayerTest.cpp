// The cannon layer: the own cannon at once, the table's users seated by view position on both sides
// of the table, one cannon per seat, leaving and changing seats, the score override, the user
// delegate while on screen, and touches on the sea.
#include "ActorFixture.h"
#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "engine/2d/Label.h"
#include "protocol/RoomRecords.h"

using gametest::ActorTest;

namespace {

// Puts a real CannonLayer on a running scene and feeds it user reports by calling OnUserEnter and
// OnUserStatus directly, so no server is involved. Users and scene data sit in shared managers;
// the own user has to be added before show(), because the layer looks for him when it comes on
// screen. What the layer did is then read from its child cannons, from its map by user ID and from
// the wallets in HallDataMgr.
class CannonLayerTest : public ActorTest {
protected:
    // The interval is in milliseconds: 300 gives a shot every 0.3 s. With the first bet of the
    // table each shot costs 100 coins, which the touch test relies on.
    void SetUp() override {
        ActorTest::SetUp();
        GameScene& scene = GameDataMgr::getInstance()->sceneData();
        scene.nFireInterval = 300;
        scene.nBulletSpeed = 10000;
        scene.nMultiple = {100, 200, 500, 1000, 5000, 9900};
    }
    // The scene is already running when this returns, so the own cannon and the delegate can be
    // checked at once. The scene owns the layer; a test that looks at it after a scene change must
    // retain it.
    CannonLayer* show() {
        eng::Scene* scene = eng::Scene::create();
        CannonLayer* layer = CannonLayer::create();
        scene->addChild(layer);
        runScene(scene);
        return layer;
    }
    // Cannons by view position; fails the test on two at one seat.
    static std::map<uint32_t, Cannon*> seats(CannonLayer* layer) {
        std::map<uint32_t, Cannon*> out;
        for (eng::Node* child : layer->getChildren())
            if (auto* c = dynamic_cast<Cannon*>(child)) {
                // Checked before the assignment, since a second cannon at the same seat would
                // silently replace the first in the map.
                EXPECT_EQ(out.count(c->getPos()), 0u) << "two cannons at view position " << c->getPos();
                out[c->getPos()] = c;
            }
        // The node tree and the layer's own map must agree: a cannon dropped from one but not from
        // the other shows up here.
        EXPECT_EQ(out.size(), layer->getCannons().size());
        return out;
    }
};

} // namespace

// The view position is the chair itself, or 5 minus the chair when the sea is turned round: chair
// 1 then sits at 4 and chair 3 at 2. Positions 0 to 2 are the upper edge, 3 to 5 the lower one.
TEST_F(CannonLayerTest, ChairsSitAtTheirViewPositionsOnBothSidesOfTheTable) {
    struct Case {
        uint16_t ownChair;
        bool flipped;
        uint16_t otherChair;
        uint32_t ownPos, otherPos;
        float otherY;
    } cases[] = {
        {4, false, 1, 4, 1, 800 - 35}, // upper edge
        {1, true, 4, 4, 1, 800 - 35},  // the sea turned round: still seen above
        {1, true, 1, 4, 4, 81},        // the own chair itself, never both
        {0, true, 3, 5, 2, 800 - 35},  {3, false, 5, 3, 5, 81}, {2, true, 0, 3, 5, 81},
    };
    for (const Case& c : cases) {
        // Users outlive the loop's scenes, so the previous case's players must go before the
        // chairs are dealt again.
        clearUsers();
        GameDataMgr::getInstance()->m_bViewFlipped = c.flipped;
        addUser(kOwnID, c.ownChair, 1000, "me");
        CannonLayer* layer = show();
        Cannon* own = layer->getOwnCannon();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->getPos(), c.ownPos);
        EXPECT_GE(own->getPos(), 3u) << "the own cannon is always below";
        // With both chairs equal there is no second user to seat, so the row's last two values are
        // not used.
        if (c.otherChair == c.ownChair) continue;
        layer->OnUserEnter(addUser(8002, c.otherChair, 500, "other"));
        // The lookup takes the chair, not the view position, despite its name: in the turned case
        // chair 4 is asked for and the cannon found stands at position 1.
        Cannon* other = layer->getCannonbypos(c.otherChair);
        ASSERT_NE(other, nullptr) << "chair " << c.otherChair;
        EXPECT_EQ(other->getUserID(), 8002u);
        EXPECT_EQ(other->getPos(), c.otherPos);
        EXPECT_FLOAT_EQ(other->getPositionY(), c.otherY);
        EXPECT_EQ(layer->getCannonbypos(c.ownChair), own);
        EXPECT_EQ(other->getLocalZOrder(), CannonLayer::kCannonZOrder);
    }
}

// Side seats stand 360 points from the centre at a width of 1136, so seat 3 is at 568 - 360 = 208.
// Only this distance is scaled; the margins of 81 and 35 points stay fixed.
TEST_F(CannonLayerTest, TheSeatTableScalesWithTheScreensWidth) {
    setViewSize(1136, 640);
    EXPECT_FLOAT_EQ(CannonLayer::seatPosition(3).x, 208);
    EXPECT_FLOAT_EQ(CannonLayer::seatPosition(3).y, 81);
    EXPECT_FLOAT_EQ(CannonLayer::seatPosition(0).y, 640 - 35);
    setViewSize(1280, 800);
    // 360 * 1280 / 1136 is about 405.6, which puts the seat near x = 1045.6. The middle seat has
    // no offset and stays at half the width.
    EXPECT_FLOAT_EQ(CannonLayer::seatPosition(5).x, 640 + 360 * 1280 / 1136.0f);
    EXPECT_FLOAT_EQ(CannonLayer::seatPosition(1).x, 640);
}

TEST_F(CannonLayerTest, AUserOnAnOccupiedSeatReplacesItsCannon) {
    addUser(kOwnID, 4, 1000);
    CannonLayer* layer = show();
    layer->OnUserEnter(addUser(8002, 1, 500));
    // 8002 is gone without a word; 8003 takes chair 1.
    layer->OnUserEnter(addUser(8003, 1, 700));
    auto s = seats(layer);
    ASSERT_EQ(s.count(1), 1u);
    EXPECT_EQ(s[1]->getUserID(), 8003u);
    // The map is keyed by user, so the replaced user's entry has to go along with his cannon.
    EXPECT_EQ(layer->getCannons().count(8002), 0u);
    // A user who changes seats leaves no cannon behind.
    layer->OnUserStatus(addUser(8003, 2, 700));
    s = seats(layer);
    EXPECT_EQ(s.count(1), 0u);
    ASSERT_EQ(s.count(2), 1u);
    EXPECT_EQ(s[2]->getUserID(), 8003u);
}

TEST_F(CannonLayerTest, AReportAboutAUserWithACannonShowsTheCoins) {
    addUser(kOwnID, 4, 1000);
    CannonLayer* layer = show();
    layer->OnUserEnter(addUser(8002, 1, 500));
    Cannon* cannon = layer->getCannonbypos(1);
    layer->OnUserEnter(addUser(8002, 1, 900));
    // The same pointer as before: a report about a seated user updates his label and does not
    // build a new cannon.
    EXPECT_EQ(layer->getCannonbypos(1), cannon);
    EXPECT_EQ(cannon->getScore()->getString(), "900");
    layer->OnUserStatus(addUser(8002, 1, 950, "", 3));
    EXPECT_EQ(layer->getCannonbypos(1), cannon);
    EXPECT_EQ(cannon->getScore()->getString(), "950");
    // Status 0 changes nothing.
    layer->OnUserStatus(addUser(8002, 1, 950, "", 0));
    EXPECT_EQ(cannon->getScore()->getString(), "950");
}

TEST_F(CannonLayerTest, TheScoreOverrideOfAChairSetsTheEnteringUsersCoinsUntilHeLeaves) {
    GameDataMgr* game = GameDataMgr::getInstance();
    // The override is indexed by chair. A value other than zero takes the place of the user's own
    // 500 coins, in the wallet as well as on the label.
    game->sceneData().lScoreOverride[1] = 4242;
    addUser(kOwnID, 4, 1000);
    CannonLayer* layer = show();
    UserData* other = addUser(8002, 1, 500);
    layer->OnUserEnter(other);
    EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(other->getUserID()), 4242);
    EXPECT_EQ(layer->getCannonbypos(1)->getScore()->getString(), "4242");
    // The leaving report no longer names a chair, so the one whose override is cleared must come
    // from the cannon that is being removed.
    layer->OnUserStatus(addUser(8002, roommsg::kNoChair, 4242, "", 1, roommsg::kNoTable));
    EXPECT_EQ(layer->getCannonbypos(1), nullptr);
    EXPECT_EQ(layer->getCannons().count(8002), 0u);
    EXPECT_EQ(game->getGameScene().lScoreOverride[1], 0);
}

// Chair 4 is seen at position 1 here. Clearing by view position would reset entry 1 and leave the
// 99 waiting for the next user of chair 4.
TEST_F(CannonLayerTest, LeavingClearsTheOverrideOfTheSeatSeenFromTheOtherSide) {
    GameDataMgr* game = GameDataMgr::getInstance();
    game->m_bViewFlipped = true;
    game->sceneData().lScoreOverride[4] = 99;
    addUser(kOwnID, 1, 1000);
    CannonLayer* layer = show();
    layer->OnUserEnter(addUser(8002, 4, 500));
    ASSERT_EQ(layer->getCannonbypos(4)->getPos(), 1u);
    layer->OnUserStatus(addUser(8002, roommsg::kNoChair, 500, "", 1, roommsg::kNoTable));
    EXPECT_EQ(game->getGameScene().lScoreOverride[4], 0);
}

TEST_F(CannonLayerTest, LeavingWithoutACannonChangesNothing) {
    addUser(kOwnID, 4, 1000);
    CannonLayer* layer = show();
    GameDataMgr::getInstance()->sceneData().lScoreOverride[2] = 5;
    // The report names chair 2, but this user never had a cannon, so the override there must
    // survive for whoever sits down next.
    layer->OnUserStatus(addUser(8009, 2, 500, "", 1));
    EXPECT_EQ(layer->getCannons().size(), 1u);
    EXPECT_EQ(GameDataMgr::getInstance()->getGameScene().lScoreOverride[2], 5);
}

TEST_F(CannonLayerTest, UsersOfOtherTablesAndChairsThatCannotBeAreIgnored) {
    addUser(kOwnID, 4, 1000);
    CannonLayer* layer = show();
    layer->OnUserEnter(addUser(8002, 1, 500, "", 2, kTable + 1));
    layer->OnUserStatus(addUser(8003, 2, 500, "", 2, kTable + 1));
    EXPECT_EQ(layer->getCannons().size(), 1u);
    // Chairs run from 0 to 5, so 6 is the first one outside; the special no-chair value and 200
    // must be turned away too, before they index a seat.
    layer->OnUserEnter(addUser(8004, 6, 500));
    layer->OnUserEnter(addUser(8005, roommsg::kNoChair, 500));
    layer->OnUserStatus(addUser(8006, 200, 500));
    EXPECT_EQ(layer->getCannons().size(), 1u);
    EXPECT_TRUE(logged(eng::Warn, "CannonLayer", "chair 6"));
    EXPECT_EQ(layer->getCannonbypos(-1), nullptr);
    EXPECT_EQ(layer->getCannonbypos(6), nullptr);
    // A user of this sea who sits down at another table leaves it.
    layer->OnUserEnter(addUser(8007, 0, 500));
    ASSERT_NE(layer->getCannonbypos(0), nullptr);
    // The chair number is still 0 and only the table differs, so the table has to be compared as
    // well for the cannon to go.
    layer->OnUserStatus(addUser(8007, 0, 500, "", 2, kTable + 1));
    EXPECT_EQ(layer->getCannonbypos(0), nullptr);
}

TEST_F(CannonLayerTest, TheLayerHearsTheRoomsUsersWhileOnScreen) {
    addUser(kOwnID, 4, 1000);
    CannonLayer* layer = show();
    EXPECT_EQ(NetworkMgr::getInstance()->getUserItemDelegate(), layer);
    // The extra reference keeps the layer readable after its scene has been replaced; it is given
    // back at the end.
    layer->retain();
    runScene(eng::Scene::create());
    step();
    EXPECT_EQ(NetworkMgr::getInstance()->getUserItemDelegate(), nullptr);
    EXPECT_TRUE(layer->getCannons().empty());
    layer->release();
}

// On leaving, the layer may clear the delegate only while it is still the registered one;
// otherwise it would cut off the scene that has just taken over.
TEST_F(CannonLayerTest, LeavingTheSceneKeepsADelegateThatCameAfter) {
    addUser(kOwnID, 4, 1000);
    CannonLayer* layer = show();
    UserItemDelegate next;
    NetworkMgr::getInstance()->setUserItemDelegate(&next);
    runScene(eng::Scene::create());
    step();
    EXPECT_EQ(NetworkMgr::getInstance()->getUserItemDelegate(), &next);
    (void)layer;
    // The delegate is a local object, so the manager must forget it before it goes out of scope.
    NetworkMgr::getInstance()->setUserItemDelegate(nullptr);
}

TEST_F(CannonLayerTest, TouchesOnTheSeaAimAndFireTheOwnCannon) {
    UserData* me = addUser(kOwnID, 4, 1000);
    CannonLayer* layer = show();
    int seaTouched = 0;
    layer->setSeaTouchedCallback([&] { ++seaTouched; });
    Cannon* own = layer->getOwnCannon();
    const eng::Vec2 at = own->getCannonPoint();
    touchDown(at + eng::Vec2(100, 100));
    EXPECT_EQ(seaTouched, 1);
    EXPECT_EQ(own->getShotCount(), 1);
    // Rotation counts clockwise from straight up: equal offsets to the right and upwards give 45
    // degrees, and the mirrored point gives -45.
    EXPECT_NEAR(own->getFort()->getRotation(), 45, 1e-3);
    touchMove(at + eng::Vec2(-100, 100));
    EXPECT_NEAR(own->getFort()->getRotation(), -45, 1e-3);
    // Just over one interval of 0.3 s, so the held touch adds exactly one shot. The move before it
    // added none.
    advance(0.35f);
    EXPECT_EQ(own->getShotCount(), 2);
    touchUp(at + eng::Vec2(-100, 100));
    advance(1);
    EXPECT_EQ(own->getShotCount(), 2);
    // Two shots at 100 coins each from 1000.
    EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(me->getUserID()), 800);
}

TEST_F(CannonLayerTest, ATouchWithoutTheOwnUserDoesNothing) {
    addUser(kOwnID, 4, 1000);
    CannonLayer* layer = show();
    Cannon* own = layer->getOwnCannon();
    // The cannon stays on screen while its user's record is gone, so firing has to look the user
    // up again and give up when there is none.
    clearUsers();
    touchDown(own->getCannonPoint() + eng::Vec2(0, 100));
    advance(1);
    touchUp(own->getCannonPoint() + eng::Vec2(0, 100));
    EXPECT_EQ(own->getShotCount(), 0);

    // Nor without the own cannon.
    CannonLayer* empty = show();
    EXPECT_EQ(empty->getOwnCannon(), nullptr);
    touchDown({640, 400});
    touchUp({640, 400});
    EXPECT_TRUE(logged(eng::Warn, "CannonLayer", "no own cannon"));
}
