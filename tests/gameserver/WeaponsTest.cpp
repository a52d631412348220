// The supply box and what it holds, the laser, the bomb and the bomb fish, and the award tips, on a
// sea without fish of its own: each case places the fish it needs where it wants them, and every net
// over a fish catches it.
#include <algorithm>
#include <cmath>

#include "RoomFixture.h"
#include "protocol/GameCommands.h"

using namespace roommsg;
using namespace gametest;

namespace {

// The fish type whose catch opens a supply box. It pays ten bets itself, apart from what the box
// holds.
constexpr uint8_t kBox = 19;

// What a fish of the type pays, in bets.
int32_t worth(uint8_t type) {
    // The shots here cost one coin, so a multiple can be compared directly with a change in coins.
    return server::Sea::multiple(type, false);
}

// Drives a room through client packets and checks three things: what the watcher at chair 1
// receives, what the room logs, and what the store holds. A case calls open first, places fish,
// then shoots or fires the laser; net.take drains a connection, so each take shows only what came
// since the last one.
class WeaponsTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        // These have to be set before open makes the room. With no fish of the sea's own, each
        // index in a catch belongs to a fish the case placed, and the huge return percentage takes
        // chance out of the catch.
        settings.sceneTime = std::chrono::seconds(0);
        settings.seaFish = 0;
        settings.seaReturnPercent = 100000000;
    }
    // A room whose boxes hold `kind`, with a player at chair 0 and one watching at chair 1.
    void open(uint32_t kind = 0) {
        // Cases call this repeatedly in one test, so the log and the bullet numbers start afresh
        // for each room. The room counter keeps growing instead, which gives each room new
        // nicknames and a winner whose coins no earlier case has touched. Kind 0 leaves the
        // content to the draw.
        settings.seaSupplyKind = kind;
        makeRoom(2, 4, 0);
        log.clear();
        bullet = 0;
        ++rooms;
        nick = "赢家" + std::to_string(rooms);
        winner = account(nick);
        a = seat(winner, 0);
        // The zero point of the times the winner's packets carry; now() counts from here.
        start = clock.now();
        b = seat(account("旁观" + std::to_string(rooms)), 1);
    }
    server::ConnId seat(uint32_t userId, uint16_t chair) {
        const server::ConnId c = enter(userId);
        sitDown(c, 0, chair);
        send(c, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
        // Throws away the packets of entering and sitting down, so that they don't mix with those
        // a case checks.
        net.take(c);
        return c;
    }
    uint32_t now() const {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
    }
    void wait(int ms) {
        // Moves in steps of 100 ms with a tick after each, so the room sees time pass gradually. A
        // remainder is dropped: wait(250) advances 200 ms.
        for (int i = 0; i < ms / 100; ++i) {
            clock.advance(std::chrono::milliseconds(100));
            room->tick();
        }
    }
    int32_t place(uint8_t type, double x, double y, bool bomb = false) {
        // An index of 0 means the fish was not placed, and the rest of the case would prove
        // nothing.
        const int32_t index = room->placeFish(0, type, x, y, bomb);
        EXPECT_NE(index, 0);
        return index;
    }
    // One shot of the winner and its pair of nets at (x, y).
    void shoot(double x, double y) {
        CMD_C_UserFire f;
        f.unMagic = gamemsg::kUserFireMagic;
        // Each shot gets a new number, and both net claims below repeat it to name the shot they
        // belong to.
        f.unBulletIndex = ++bullet;
        f.nAimX = static_cast<int16_t>(x);
        f.nAimY = static_cast<int16_t>(y);
        send(a, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_USER_FIRE, wire::write(gamemsg::kUserFire, f));
        // Nets land at the aim point with no time passed since the shot. A missed shot therefore
        // costs one coin, and a hit costs one and pays the fish's multiple.
        const CMD_C_CatchFish n{bullet, static_cast<int16_t>(x), static_cast<int16_t>(y), now()};
        for (int i = 0; i < 2; ++i)
            send(a, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_CATCH_FISH,
                 wire::write(gamemsg::kCatchFishRequest, n));
    }
    void laser(server::SeaPoint from, server::SeaPoint through) {
        // Coordinates are cut to whole numbers here, so a beam's direction is slightly coarser
        // than the points passed in.
        const CMD_C_Laser l{static_cast<int16_t>(from.x), static_cast<int16_t>(from.y),
                            static_cast<int16_t>(through.x), static_cast<int16_t>(through.y), now()};
        send(a, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_LASER, wire::write(gamemsg::kLaserRequest, l));
    }
    void beginLaser() {
        send(a, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_BEGIN_LASER,
             wire::write(gamemsg::kBeginLaser, CMD_C_BeginLaser{250, 300}));
    }
    // Catches a laser box for the winner.
    void arm() {
        // Only arms the laser if the room was opened with kSupplyLaser. The box's packets are
        // drained from both seats, so later takes start with the beam.
        place(kBox, 640, 400);
        shoot(640, 400);
        net.take(a);
        net.take(b);
    }
    static std::vector<CMD_S_CatchFish> catches(const std::vector<Sent>& packets) {
        std::vector<CMD_S_CatchFish> out;
        for (const Sent& s : only(packets, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_CATCH_FISH)) {
            wire::Drop drop;
            // One packet can carry a run of several fish. They are flattened in the order
            // received, which lets a case check which fish comes first.
            for (const auto& c : wire::readRun(gamemsg::kCatchFish, s.payload.data(), s.payload.size(), drop))
                out.push_back(c);
        }
        return out;
    }
    static std::vector<int32_t> indexes(const std::vector<CMD_S_CatchFish>& caught) {
        std::vector<int32_t> out;
        for (const auto& c : caught)
            out.push_back(c.nFishIndex);
        // Sorted so that a comparison ignores the order of the catch. Expected lists are written
        // in the order of placing, which relies on placeFish giving rising indexes.
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<CMD_S_AwardTip> tips(const std::vector<Sent>& packets) {
        std::vector<CMD_S_AwardTip> out;
        for (const Sent& s : only(packets, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_AWARD_TIP))
            out.push_back(readAs(gamemsg::kAwardTip, s));
        return out;
    }
    // Read from the store and not from the room's packets, so it proves that winnings were really
    // booked.
    int64_t coins() { return store.findById(winner)->score; }

    uint32_t winner = 0;
    int rooms = 0;
    std::string nick;
    server::ConnId a = 0, b = 0;
    server::GameClock::time_point start{};
    uint32_t bullet = 0;
};

TEST_F(WeaponsTest, BoxOpensAfterItsCatchWithTipThenContentAndItsCoinsInTheStore) {
    struct Case {
        uint32_t kind;
        int64_t value; // 0: not fixed here
    };
    for (const Case& c : {Case{2, 10}, Case{3, 0}, Case{4, 15}, Case{5, 15}, Case{6, 0}, Case{8, 0}}) {
        SCOPED_TRACE(c.kind);
        open(c.kind);
        const int32_t box = place(kBox, 640, 400);
        shoot(640, 400);
        const auto seen = net.take(b);
        std::vector<uint16_t> subs;
        // Shots are left out, as only the order of what follows the catch matters. At least four
        // packets are needed: catch, supply tip, content and the award tip.
        for (const Sent& s : seen)
            if (s.main == gamemsg::MDM_GF_GAME && s.sub != gamemsg::SUB_S_FIRE) subs.push_back(s.sub);
        ASSERT_GE(subs.size(), 4u);
        EXPECT_EQ(std::vector<uint16_t>(subs.begin(), subs.begin() + 3),
                  (std::vector<uint16_t>{gamemsg::SUB_S_CATCH_FISH, gamemsg::SUB_S_SUPPLY_TIP,
                                         gamemsg::SUB_S_SUPPLY}));
        const auto caught = catches(seen);
        ASSERT_EQ(caught.size(), 1u);
        EXPECT_EQ(caught[0].nFishIndex, box);
        EXPECT_EQ(caught[0].lScore, 10) << "the box is worth ten bets";
        EXPECT_EQ(readAs(gamemsg::kSupplyTip, only(seen, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_SUPPLY_TIP)[0])
                      .wChairID,
                  0);
        const auto supply =
            readAs(gamemsg::kSupply, only(seen, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_SUPPLY)[0]);
        EXPECT_EQ(supply.wChairID, 0);
        EXPECT_EQ(supply.nSupplyType, c.kind);
        if (c.value) {
            EXPECT_EQ(supply.lValue, c.value);
        }
        const int64_t extra = c.kind == gamemsg::kSupplyCoins ? supply.lValue : 0;
        if (c.kind == gamemsg::kSupplyCoins) {
            EXPECT_GE(extra, 5);
        }
        // The starting 1000 less the shot's one coin plus the box's ten makes 1009; a coin box
        // adds its own value, at least 5, on top.
        EXPECT_EQ(coins(), 1000 - 1 + 10 + extra);
        const auto award = tips(seen);
        ASSERT_FALSE(award.empty()) << "the winner hears of his box";
        EXPECT_EQ(award[0].nFishType, kBox);
        EXPECT_EQ(award[0].nKind, gamemsg::kAwardFish);
        EXPECT_EQ(award[0].szNickName, nick);
    }
}

TEST_F(WeaponsTest, BoxesDrawnByWeightHoldEveryKind) {
    open();
    std::set<uint32_t> kinds;
    for (int i = 0; i < 60; ++i) {
        place(kBox, 640, 400);
        shoot(640, 400);
        for (const Sent& s : only(net.take(b), gamemsg::MDM_GF_GAME, gamemsg::SUB_S_SUPPLY))
            kinds.insert(readAs(gamemsg::kSupply, s).nSupplyType);
        // Lets the room tick between boxes before the next one is placed on the same spot.
        wait(300);
    }
    EXPECT_EQ(kinds, (std::set<uint32_t>{2, 3, 4, 5, 6, 8}));
}

TEST_F(WeaponsTest, LaserFiresOnceAlongTheBeamAndPays) {
    open(gamemsg::kSupplyLaser);
    arm();
    const int64_t before = coins();
    // The cannon, both fish and the point (640, 400) lie on one line. From the middle, 203 across
    // and 183 down leads to the far fish, the same slope as the 40.6 and 36.5 used for the shot.
    // The aim point is near the cannon, so the far fish is caught only if the beam runs on past
    // it.
    const server::SeaPoint cannon = server::Sea::cannon(0);
    const int32_t near = place(3, 437, 217); // halfway to (640, 400)
    const int32_t far = place(12, 843, 583); // beyond it, on the same line
    const int32_t aside = place(3, 1000, 100);
    const int32_t beam = worth(3) + worth(12);
    ASSERT_LT(beam, 50) << "a beam the award tip passes over";
    beginLaser();
    laser(cannon, {cannon.x + 40.6, cannon.y + 36.5});
    EXPECT_FALSE(logged("refused")) << "an armed laser";
    const auto seen = net.take(b);
    const auto relay = only(seen, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_LASER);
    ASSERT_EQ(relay.size(), 1u) << "the others see the beam";
    EXPECT_EQ(readAs(gamemsg::kLaser, relay[0]).wChairID, 0);
    // The shooter's own client gets no copy of the beam, while the watcher gets exactly one.
    EXPECT_TRUE(only(net.take(a), gamemsg::MDM_GF_GAME, gamemsg::SUB_S_LASER).empty()) << "not to its own";
    EXPECT_EQ(indexes(catches(seen)), (std::vector<int32_t>{near, far}));
    EXPECT_EQ(coins(), before + beam) << "a bet of 1 times each fish's multiple";
    const auto award = tips(seen);
    EXPECT_TRUE(award.empty()) << "fewer than 50 bets are not announced";
    (void)aside;

    // The beam is spent.
    place(3, 437, 217);
    // The new fish lies in the beam's path, so an unchanged balance shows that the laser was
    // refused and not that it missed.
    laser(cannon, {cannon.x + 40.6, cannon.y + 36.5});
    EXPECT_TRUE(logged("laser without an armed one"));
    EXPECT_TRUE(catches(net.take(b)).empty());
    EXPECT_EQ(coins(), before + beam);
}

TEST_F(WeaponsTest, ABoxWonWhileTheBeamOfTheOneBeforeFliesGivesOneMoreBeam) {
    // The second box's content reaches the client after it fired the first beam, so the client arms
    // again and starts and fires a second laser: both are the client's due.
    open(gamemsg::kSupplyLaser);
    // Both boxes are caught before any beam is fired, so the seat has to count the beams it is
    // owed; a plain armed flag would lose one.
    arm();
    arm();
    const server::SeaPoint cannon = server::Sea::cannon(0);
    place(3, 437, 217);
    beginLaser();
    laser(cannon, {cannon.x + 40.6, cannon.y + 36.5});
    wait(500);
    place(3, 437, 217);
    beginLaser();
    laser(cannon, {cannon.x + 40.6, cannon.y + 36.5});
    EXPECT_FALSE(logged("refused"));
    // Nothing was drained from the watcher since arm, so this one take covers both beams.
    EXPECT_EQ(catches(net.take(b)).size(), 2u) << "one fish for each beam";
    place(3, 437, 217);
    laser(cannon, {cannon.x + 40.6, cannon.y + 36.5});
    EXPECT_TRUE(logged("laser without an armed one")) << "two boxes, two beams";
}

TEST_F(WeaponsTest, LaserClaimsWithoutItsBoxAreRefused) {
    struct Case {
        const char* name;
        bool armed;
        int waitMs;
        server::SeaPoint from;
        const char* line;
    };
    const server::SeaPoint cannon = server::Sea::cannon(0);
    // Only the first case has no box. The next two have an armed laser but start it away from
    // chair 0's cannon, and the last waits 16 seconds, longer than the laser stays armed.
    for (const Case& c : {Case{"no box", false, 0, cannon, "laser without an armed one"},
                          Case{"from mid-sea", true, 0, {640, 400}, "far from the cannon"},
                          Case{"from another seat", true, 0, server::Sea::cannon(2), "far from the cannon"},
                          Case{"long after its box", true, 16000, cannon, "laser without an armed one"}}) {
        SCOPED_TRACE(c.name);
        open(gamemsg::kSupplyLaser);
        if (c.armed) arm();
        if (!c.armed) {
            beginLaser();
            EXPECT_TRUE(logged("laser start without a laser box"));
            wait(100); // the refusal's silence ends with the tick
        }
        wait(c.waitMs);
        place(3, 437, 217);
        const int64_t before = coins();
        // From the right cannon this direction leads to the fish at (437, 217), so a laser wrongly
        // accepted in the first or last case would show up as a catch.
        laser(c.from, {c.from.x + 40, c.from.y + 36});
        EXPECT_TRUE(logged(c.line));
        EXPECT_TRUE(catches(net.take(b)).empty());
        EXPECT_EQ(coins(), before);
    }
}

TEST_F(WeaponsTest, BombCatchesAroundTheSeatAndIsAnnouncedWhenBig) {
    open(gamemsg::kSupplyBomb);
    // Two fish near chair 0 and one far off have to be in the water before the box is shot,
    // because the bomb goes off with the box's catch. The nets at (640, 400) are too far away to
    // take any of them.
    const int32_t close = place(17, 300, 200);
    const int32_t closer = place(2, 200, 120);
    const int32_t away = place(2, 900, 600);
    place(kBox, 640, 400);
    shoot(640, 400);
    const auto seen = net.take(b);
    const auto caught = catches(seen);
    ASSERT_EQ(caught.size(), 3u);
    EXPECT_EQ(caught[0].lScore, worth(kBox)) << "the box first";
    // The box is skipped as the first entry, and the rest must be the two near fish; the one at
    // (900, 600) is outside the blast.
    EXPECT_EQ(indexes({caught.begin() + 1, caught.end()}), (std::vector<int32_t>{close, closer}));
    (void)away;
    const int32_t blast = worth(17) + worth(2);
    EXPECT_EQ(coins(), 1000 - 1 + worth(kBox) + blast);
    bool bombTip = false;
    // The box's own catch is announced too, so the bomb's tip is searched for by its kind. It
    // carries the blast's total without the ten bets of the box.
    for (const auto& t : tips(seen))
        if (t.nKind == gamemsg::kAwardSupplyBomb) {
            bombTip = true;
            EXPECT_EQ(t.nMultiple, blast);
            EXPECT_EQ(t.lScore, blast);
        }
    EXPECT_TRUE(bombTip);
}

TEST_F(WeaponsTest, BombFishTakesEveryFishOfItsKindInOneRun) {
    open();
    // The last argument makes this a bomb fish. The two others of type 12 lie far from the nets
    // and the type 11 fish is there to be left alone, so the chain must go by type and not by
    // distance.
    const int32_t bomb = place(12, 640, 400, true);
    const int32_t same1 = place(12, 200, 600);
    const int32_t same2 = place(12, 1100, 300);
    place(11, 900, 600);
    shoot(640, 400);
    const auto seen = net.take(b);
    const auto runs = only(seen, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_CATCH_FISH);
    // The chain has to arrive in a single packet, with the bomb fish first.
    ASSERT_EQ(runs.size(), 1u);
    const auto caught = catches(seen);
    ASSERT_EQ(caught.size(), 3u);
    EXPECT_EQ(caught[0].nFishIndex, bomb) << "the bomb fish leads its chain";
    EXPECT_EQ(indexes(caught), (std::vector<int32_t>{bomb, same1, same2}));
    EXPECT_EQ(coins(), 1000 - 1 + 3 * worth(12));
    const auto award = tips(seen);
    // One tip covers the whole chain with the sum of its three fish, instead of one tip for each.
    ASSERT_EQ(award.size(), 1u);
    EXPECT_EQ(award[0].nKind, gamemsg::kAwardBombFish);
    EXPECT_EQ(award[0].nMultiple, 3 * worth(12));
}

TEST_F(WeaponsTest, AwardTipsForFiftyBetsAndMore) {
    struct Case {
        uint8_t type;
        bool tip;
    };
    // The bomb pays 50 bets, the dolphin 40.
    for (const Case& c : {Case{17, true}, Case{18, true}, Case{12, false}, Case{5, false}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        open();
        place(c.type, 640, 400);
        shoot(640, 400);
        const auto seen = net.take(b);
        ASSERT_EQ(catches(seen).size(), 1u);
        const auto award = tips(seen);
        ASSERT_EQ(award.size(), c.tip ? 1u : 0u);
        if (c.tip) {
            EXPECT_EQ(award[0].nMultiple, worth(c.type));
            EXPECT_EQ(award[0].lScore, worth(c.type));
            EXPECT_EQ(award[0].nKind, gamemsg::kAwardFish);
            EXPECT_EQ(award[0].szNickName, nick);
        }
    }
}

TEST_F(WeaponsTest, SpeedUpLetsTheSeatFireTwiceAsFast) {
    struct Case {
        uint32_t kind;
        bool refusals;
    };
    for (const Case& c : {Case{gamemsg::kSupplySpeedUp, false}, Case{gamemsg::kSupplyNothing, true}}) {
        SCOPED_TRACE(c.kind);
        open(c.kind);
        place(kBox, 640, 400);
        shoot(640, 400);
        net.take(b);
        const int64_t before = coins();
        // Enough shots at 160 ms that the normal pace's allowance runs out.
        constexpr int kShots = 40;
        int taken = 0;
        // Forty shots take 6.4 seconds. They send no net claims, so nothing is won and the balance
        // can only fall by the shots.
        for (int i = 0; i < kShots; ++i) {
            clock.advance(std::chrono::milliseconds(160));
            room->tick();
            CMD_C_UserFire f;
            f.unMagic = gamemsg::kUserFireMagic;
            f.unBulletIndex = ++bullet;
            send(a, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_USER_FIRE, wire::write(gamemsg::kUserFire, f));
            // A shot that was accepted is relayed to the watcher, so counting the relays counts
            // the shots taken.
            taken += static_cast<int>(only(net.take(b), gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FIRE).size());
        }
        EXPECT_EQ(logged("shots faster than the fire interval"), c.refusals);
        // Without the speed-up some shots have to be refused, and a refused one must cost nothing:
        // the balance falls by the number taken and not by forty.
        EXPECT_EQ(taken == kShots, !c.refusals);
        EXPECT_EQ(coins(), before - taken) << "each shot taken paid for";
    }
}

TEST_F(WeaponsTest, StrengtheningWidensTheSeatsNetsForTheBoxsSeconds) {
    // A fish of radius 25: an ordinary net reaches it from 125, a strengthened one from 175, and a net
    // within 245 is an honest miss either way.
    struct Case {
        const char* name;
        uint32_t kind;
        int afterMs; // from the box to the shot
        double apart;
        bool caught;
        bool refused;
    };
    // Distances of 120, 160, 200 and 300 fall on either side of the reaches 125, 175 and 245. At
    // 160 only a wide net catches, at 200 both miss without being refused, and at 300 the claim
    // itself is refused. The waits of 14 and 17 seconds lie before and after the end of the
    // strengthening.
    for (const Case& c :
         {Case{"strengthened, inside the wide net", gamemsg::kSupplyStrengthen, 0, 160, true, false},
          Case{"strengthened, late in its seconds", gamemsg::kSupplyStrengthen, 14000, 160, true, false},
          Case{"strengthened, beyond the wide net", gamemsg::kSupplyStrengthen, 0, 200, false, false},
          Case{"strengthened, far from every fish", gamemsg::kSupplyStrengthen, 0, 300, false, true},
          Case{"after its seconds", gamemsg::kSupplyStrengthen, 17000, 160, false, false},
          Case{"an empty box", gamemsg::kSupplyNothing, 0, 160, false, false},
          Case{"an empty box, inside the ordinary net", gamemsg::kSupplyNothing, 0, 120, true, false},
          Case{"a speed-up", gamemsg::kSupplySpeedUp, 0, 160, false, false}}) {
        SCOPED_TRACE(c.name);
        open(c.kind);
        place(kBox, 640, 400);
        shoot(640, 400);
        net.take(b);
        wait(c.afterMs);
        // Away from the box, whose catch a net may still honestly meet.
        const int32_t fish = place(3, 300 + c.apart, 600);
        const int64_t before = coins();
        shoot(300, 600);
        const auto caught = catches(net.take(b));
        EXPECT_EQ(logged("refused"), c.refused);
        EXPECT_EQ(indexes(caught), c.caught ? std::vector<int32_t>{fish} : std::vector<int32_t>{});
        // A miss and a refused net claim both still cost the shot's one coin.
        EXPECT_EQ(coins(), before - 1 + (c.caught ? worth(3) : 0)) << "the shot paid for, the catch paid out";
    }
}

TEST_F(WeaponsTest, AStrengthenedShotKeepsItsWideNetsAfterTheSeconds) {
    // The client gives a bullet its cannon's nets when it fires; a long flight lands after the mode.
    open(gamemsg::kSupplyStrengthen);
    place(kBox, 640, 400);
    shoot(640, 400);
    net.take(b);
    wait(14000);
    // Sent by hand because shoot would land its nets at once. This bullet is fired at 14 seconds,
    // while strengthened, and lands at 17, when the mode is over.
    CMD_C_UserFire f;
    f.unMagic = gamemsg::kUserFireMagic;
    f.unBulletIndex = ++bullet;
    f.nAimX = 640;
    f.nAimY = 400;
    send(a, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_USER_FIRE, wire::write(gamemsg::kUserFire, f));
    wait(3000);
    // 160 from the landing point, so only a wide net can reach it.
    const int32_t fish = place(3, 800, 400);
    // Claims one net of the bullet already in flight, with the time of the call; it is called
    // twice for the pair of nets.
    const auto landed = [&] {
        const CMD_C_CatchFish n{bullet, 640, 400, now()};
        send(a, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_CATCH_FISH, wire::write(gamemsg::kCatchFishRequest, n));
    };
    landed();
    landed();
    EXPECT_FALSE(logged("refused"));
    EXPECT_EQ(indexes(catches(net.take(b))), std::vector<int32_t>{fish});

    // The same distance and the same moment as before, so the only difference is when the shot was
    // fired.
    place(3, 800, 400);
    shoot(640, 400);
    EXPECT_TRUE(catches(net.take(b)).empty()) << "a shot fired after the seconds opens ordinary nets";
}

// Checks the rules between a seat's modes directly on the seat, without a room or packets, with
// times in milliseconds passed in by hand.
TEST(SeatModesTest, OneTimedModeAtATimeAndNoStrengtheningOverTheLaser) {
    enum Step { kStrengthen, kSpeedUp, kLaser, kBeam, kLater };
    struct Case {
        const char* name;
        std::vector<Step> steps; // half a second apart; kLater waits five
        bool wide;               // the shot after them opens wide nets
    };
    // In the case with a second box, the first runs from 1000 to 17000. The second comes at 11500
    // and the shot at 17000, so it is wide only because the second box extended the time. In the
    // last case the shot comes at 21500, well after 17000.
    for (const Case& c :
         {Case{"strengthened", {kStrengthen}, true}, Case{"then a laser box", {kStrengthen, kLaser}, false},
          Case{"then a speed-up box", {kStrengthen, kSpeedUp}, false},
          Case{"after a speed-up box", {kSpeedUp, kStrengthen}, true},
          Case{"while the laser is armed", {kLaser, kStrengthen}, false},
          Case{"while the beam shows", {kLaser, kBeam, kStrengthen}, false},
          Case{"after the beam", {kLaser, kBeam, kLater, kStrengthen}, true},
          Case{"after the laser's time ran out", {kLaser, kLater, kLater, kLater, kStrengthen}, true},
          Case{"a second box while strengthened", {kStrengthen, kLater, kLater, kStrengthen, kLater}, true},
          Case{"its seconds over", {kStrengthen, kLater, kLater, kLater, kLater}, false}}) {
        SCOPED_TRACE(c.name);
        server::Sea sea;
        server::Sea::Seat seat;
        uint32_t t = 1000;
        for (Step step : c.steps) {
            switch (step) {
            case kStrengthen:
                seat.strengthen(t, 16000);
                break;
            case kSpeedUp:
                seat.speedUp(t, 15000);
                break;
            case kLaser:
                seat.armLaser(1, t, 15000);
                break;
            case kBeam:
                // The beam shows for 2300 ms. Fired at 1500, it still blocks a strengthening at
                // 2000, but no longer one at 7000 after a kLater step.
                seat.fireBeam(t, 2300);
                break;
            case kLater:
                // Together with the half second added after each step this makes the five seconds.
                t += 4500;
                break;
            }
            t += 500;
        }
        // The width of the nets is fixed on the shot when it is added, which is why the test reads
        // it from the shot and not from the seat's mode.
        sea.addShot(seat, 1, 1, t);
        EXPECT_EQ(seat.shots.at(1).bigNets, c.wide);
    }
}

} // namespace
