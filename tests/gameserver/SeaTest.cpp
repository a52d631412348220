// The sea of a table as the clients see it: the fish schedule and its time base, shots relayed, nets
// decided against the fish of their time with coins moving in the store, hostile claims refused without
// a coin moving, bots shooting, and balances that survive a dropped connection.
#include <cmath>
#include <functional>
#include <map>

#include "RoomFixture.h"
#include "protocol/GameCommands.h"

using namespace roommsg;
using namespace gametest;

namespace {

// The sea's width and height in the units of the fish paths; the bounds below are measured against
// them.
constexpr double kW = 1280, kH = 800;

// The client's own reckoning of a fish's place, written out again here.
std::optional<std::pair<double, double>> fishPlace(const CMD_S_FishCreate& f, int64_t sinceAppear) {
    // A fish that has not appeared yet has no place.
    if (sinceAppear < 0) return std::nullopt;
    int seg = 0;
    // Takes whole segments off the time until the rest falls into one. With segments of 1000 and
    // 500 ms, 1200 leaves 200 ms in the second, so t = 0.4. The comparison is strict, so 1500 is
    // still the end of the second (t = 1) and the path's last point has a place.
    while (seg < f.nBezierCount && sinceAppear > f.TBezierPoint[seg].Time)
        sinceAppear -= f.TBezierPoint[seg++].Time;
    if (seg >= f.nBezierCount) return std::nullopt;
    const tagBezierPoint& b = f.TBezierPoint[seg];
    const double t = static_cast<double>(sinceAppear) / b.Time;
    // A cubic Bezier curve through four points, worked out for x and y apart; at t = 0.5 the
    // weights are 1/8, 3/8, 3/8 and 1/8.
    auto at = [t](double p0, double p1, double p2, double p3) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    return std::pair{at(b.BeginPoint.x, b.KeyOne.x, b.KeyTwo.x, b.EndPoint.x) + f.nOffsetX,
                     at(b.BeginPoint.y, b.KeyOne.y, b.KeyTwo.y, b.EndPoint.y) + f.nOffsetY};
}

// Plays the client's part against a room's sea. play() and run() pass their packets to learn(),
// which collects the announced fish, and from these visible() and farSpot() reckon where a net
// will hit or miss. A test that takes packets with net.take() instead loses the fish announced in
// them. makeRoom() does not clear the collected fish, so a test that makes several rooms does so
// itself.
class SeaTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        settings.sceneTime = std::chrono::seconds(0);
        makeRoom(4, 4, 0);
    }

public: // the cases of a table call these through a reference
    // Enters, sits down and asks for the game, as the client does; the packets that brought.
    server::ConnId play(uint32_t userId, uint16_t table, uint16_t chair, std::vector<Sent>* got = nullptr) {
        const server::ConnId c = enter(userId);
        sitDown(c, table, chair);
        send(c, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
        auto packets = net.take(c);
        learn(packets);
        if (got) *got = packets;
        return c;
    }
    // Moves the room's clock in ticks; the packets to `conn` meanwhile.
    std::vector<Sent> run(server::ConnId conn, int ms) {
        std::vector<Sent> all;
        for (int i = 0; i < ms / 100; ++i) {
            clock.advance(std::chrono::milliseconds(100));
            room->tick();
            auto got = net.take(conn);
            all.insert(all.end(), got.begin(), got.end());
        }
        learn(all);
        return all;
    }
    void learn(const std::vector<Sent>& packets) {
        for (const Sent& s : only(packets, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FISH_CREATE)) {
            wire::Drop drop;
            for (const auto& f :
                 wire::readRun(gamemsg::kFishCreate, s.payload.data(), s.payload.size(), drop))
                fish[f.nFishIndex] = f;
            EXPECT_EQ(drop.why, wire::Drop::Why::None) << drop.line();
        }
    }
    // A fish in plain sight at time t, away from the edges, with its place.
    std::optional<std::pair<CMD_S_FishCreate, std::pair<double, double>>> visible(uint32_t t) {
        for (const auto& [id, f] : fish) {
            if (caughtFish.count(id)) continue;
            const auto p = fishPlace(f, static_cast<int64_t>(t) - f.unCreateTime - f.unAppearDelay);
            if (p && p->first > 150 && p->first < kW - 150 && p->second > 150 && p->second < kH - 150)
                return std::pair{f, *p};
        }
        return std::nullopt;
    }
    // The place farthest from every fish around time t: inside the sea, or on its edge where a bullet
    // that flew off opens its nets.
    std::pair<double, double> farSpot(uint32_t t, bool edge = false) {
        std::vector<std::pair<double, double>> spots;
        for (double x = 100; x <= kW - 100; x += 40)
            for (double y = 100; y <= kH - 100; y += 40)
                if (!edge) spots.emplace_back(x, y);
        for (double x = 0; x <= kW && edge; x += 40)
            spots.insert(spots.end(), {{x, 10}, {x, kH - 10}});
        for (double y = 0; y <= kH && edge; y += 40)
            spots.insert(spots.end(), {{10, y}, {kW - 10, y}});
        std::pair<double, double> best{};
        double bestGap = -1;
        for (const auto& [x, y] : spots) {
            double gap = 1e9;
            for (const auto& [id, f] : fish)
                for (int64_t ms = -1500; ms <= 500; ms += 100)
                    if (const auto p = fishPlace(f, t + ms - f.unCreateTime - f.unAppearDelay))
                        gap = std::min(gap, std::hypot(p->first - x, p->second - y));
            if (gap > bestGap) bestGap = gap, best = {x, y};
        }
        EXPECT_GT(bestGap, 450) << "room for a net that can have opened over nothing";
        return best;
    }
    void fire(server::ConnId c, uint32_t bullet, std::pair<double, double> aim = {640, 400},
              uint32_t magic = gamemsg::kUserFireMagic) {
        CMD_C_UserFire f;
        f.unNetColor = 0xFFFF0000;
        f.unMagic = magic;
        f.unLockFishIndex = gamemsg::kNoFish;
        f.unBulletIndex = bullet;
        f.nAimX = static_cast<int16_t>(aim.first);
        f.nAimY = static_cast<int16_t>(aim.second);
        send(c, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_USER_FIRE, wire::write(gamemsg::kUserFire, f));
    }
    void netAt(server::ConnId c, uint32_t bullet, double x, double y, uint32_t t) {
        const CMD_C_CatchFish n{bullet, static_cast<int16_t>(x), static_cast<int16_t>(y), t};
        send(c, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_CATCH_FISH, wire::write(gamemsg::kCatchFishRequest, n));
    }
    // A shot at (x, y) whose two nets open there at t, as a client's pair does on a fish.
    void shoot(server::ConnId c, uint32_t bullet, std::pair<double, double> at, uint32_t t) {
        fire(c, bullet, at);
        netAt(c, bullet, at.first - 5, at.second, t);
        netAt(c, bullet, at.first + 5, at.second, t);
    }
    void bet(server::ConnId c, uint32_t index) {
        std::vector<uint8_t> b(4);
        b[0] = static_cast<uint8_t>(index);
        send(c, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_CHANGE_MULTIPLE, b);
    }
    static std::vector<CMD_S_CatchFish> catches(const std::vector<Sent>& packets) {
        std::vector<CMD_S_CatchFish> out;
        for (const Sent& s : only(packets, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_CATCH_FISH)) {
            EXPECT_EQ(s.payload.size() % 18, 0u);
            wire::Drop drop;
            for (const auto& c : wire::readRun(gamemsg::kCatchFish, s.payload.data(), s.payload.size(), drop))
                out.push_back(c);
        }
        return out;
    }
    int64_t coins(uint32_t id) { return store.findById(id)->score; }
    // A sea where a net over one small fish always catches it, the shooter at chair 3 of table 0 and
    // another player watching from chair 1, three seconds on; the watcher has heard nothing yet.
    std::pair<server::ConnId, server::ConnId> shooterAndWatcher(uint32_t shooter) {
        settings.seaReturnPercent = 1000;
        makeRoom(4, 4, 0);
        const server::ConnId c = play(shooter, 0, 3);
        const server::ConnId w = play(account("旁观的"), 0, 1);
        run(c, 3000);
        net.take(w);
        return {c, w};
    }

    std::map<int32_t, CMD_S_FishCreate> fish;
    std::set<int32_t> caughtFish;
};

TEST_F(SeaTest, SittingDownBringsTheSceneAndTheTimeBase) {
    std::vector<Sent> first, second;
    const server::ConnId a = play(account("先来的"), 0, 0, &first);
    const auto scenes = only(first, MDM_GF_FRAME, SUB_GF_GAME_SCENE);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].payload.size(), 2027u);
    const GameScene scene = readAs(gamemsg::kGameScene, scenes[0]);
    EXPECT_EQ(scene.nFireInterval, 300);
    EXPECT_EQ(scene.nBulletSpeed, 24000);
    EXPECT_EQ(scene.nMultiple, (std::array<int32_t, 6>{1, 2, 5, 10, 20, 50}));
    EXPECT_EQ(scene.lScoreOverride[0], 1000) << "the store's coins";
    EXPECT_EQ(
        readAs(gamemsg::kGameConfig, only(first, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_GAME_CONFIG).at(0))
            .nMultiple,
        scene.nMultiple);
    EXPECT_EQ(only(first, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_RESET_TIME).size(), 1u) << "a fresh sea";
    EXPECT_TRUE(only(first, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_TIME_ADJUST).empty());
    run(a, 5000);
    ASSERT_FALSE(fish.empty());

    // A later player gets the fish that still swim, then the sea's age, in that order.
    const auto seen = fish;
    // Emptied so that what stands in it afterwards came with the second player's entry alone, to
    // be compared with what the first one had.
    fish.clear();
    play(account("后来的"), 0, 2, &second);
    EXPECT_TRUE(only(second, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_RESET_TIME).empty());
    ASSERT_EQ(second.back().sub, gamemsg::SUB_S_TIME_ADJUST);
    // run() made 50 ticks of 100 ms since the first player started the sea.
    EXPECT_EQ(readAs(gamemsg::kTimeAdjust, second.back()).unTime, 5000u);
    EXPECT_FALSE(fish.empty());
    for (const auto& [id, f] : fish)
        EXPECT_TRUE(seen.count(id)) << "fish " << id << " is the one the first player has";
}

TEST_F(SeaTest, TheSceneChangesWithAFastMoveAndAQuietSea) {
    settings.sceneTime = std::chrono::seconds(10);
    makeRoom(4, 4, 0);
    const server::ConnId a = play(account("换景的"), 0, 0);
    // Stops one tick short of the 10 seconds, so the next tick alone must bring the change.
    auto got = run(a, 9900);
    EXPECT_TRUE(only(got, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_EXCHANGE_SCENE).empty());
    got = run(a, 100);
    const auto change = only(got, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_EXCHANGE_SCENE);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(readAs(gamemsg::kExchangeScene, change[0]).cbSceneIndex, 1);
    // The tick of the change sends exactly these two packets, the new scene first and the fast
    // move after it, and no new fish.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].sub, gamemsg::SUB_S_FAST_MOVE);
    // No fish for 4.8 seconds after the change, and then some within the second that follows.
    EXPECT_TRUE(only(run(a, 4800), gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FISH_CREATE).empty())
        << "the sea clears";
    EXPECT_FALSE(only(run(a, 1000), gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FISH_CREATE).empty());
    // A player who comes now gets the new scene.
    std::vector<Sent> entry;
    play(account("后到的"), 0, 1, &entry);
    EXPECT_EQ(readAs(gamemsg::kGameScene, only(entry, MDM_GF_FRAME, SUB_GF_GAME_SCENE).at(0)).cbSceneIndex,
              1);
}

TEST_F(SeaTest, ScheduleRecordsAreReadableAndPathsStayInBounds) {
    const server::ConnId a = play(account("看鱼的"), 1, 3);
    const auto got = run(a, 40000);
    std::map<int, int> types;
    bool adjustedAfterEach = true;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i].sub != gamemsg::SUB_S_FISH_CREATE) continue;
        EXPECT_EQ(got[i].payload.size() % 709, 0u);
        EXPECT_LE(got[i].payload.size(), 16384u - 8u) << "one packet";
        // Several packets of fish may follow one another, so the search skips to the end of the
        // run. Create, create, adjust passes; a run ended by anything else, or by the end of the
        // list, fails.
        size_t j = i + 1;
        while (j < got.size() && got[j].sub == gamemsg::SUB_S_FISH_CREATE)
            ++j;
        adjustedAfterEach &= j < got.size() && got[j].sub == gamemsg::SUB_S_TIME_ADJUST;
    }
    EXPECT_TRUE(adjustedAfterEach) << "the client schedules announced fish when the time base is adjusted";
    ASSERT_GT(fish.size(), 30u);
    for (const auto& [id, f] : fish) {
        ++types[f.nFishType];
        ASSERT_GE(f.nBezierCount, 1);
        ASSERT_LE(f.nBezierCount, 3);
        int64_t total = 0;
        for (int s = 0; s < f.nBezierCount; ++s) {
            EXPECT_GT(f.TBezierPoint[s].Time, 0u);
            total += f.TBezierPoint[s].Time;
        }
        // Samples the whole path every 250 ms, with 200 units allowed beyond each side for
        // swimming in and out.
        for (int64_t ms = 0; ms < total; ms += 250) {
            const auto p = fishPlace(f, ms);
            ASSERT_TRUE(p);
            EXPECT_TRUE(p->first >= -200 && p->first <= kW + 200 && p->second >= -200 &&
                        p->second <= kH + 200)
                << "fish " << id << " at " << p->first << ", " << p->second;
        }
        // It swims in from outside and out again.
        const auto begin = fishPlace(f, 0), end = fishPlace(f, total);
        auto outside = [](std::pair<double, double> p) {
            return p.first < 0 || p.first > kW || p.second < 0 || p.second > kH;
        };
        // The start and the end are both checked with the offset added, as fishPlace() includes
        // it.
        EXPECT_TRUE(outside(*begin) && outside(*end)) << "fish " << id;
    }
    // Types 6 to 11 count as neither small nor big.
    int small = 0, big = 0;
    for (const auto& [type, n] : types) {
        if (type <= 5) small += n;
        if (type >= 12) big += n;
    }
    EXPECT_GT(small, 2 * big) << "mostly small fish";
}

TEST_F(SeaTest, CatchesPayBetTimesMultipleAndTheStoreFollows) {
    const uint32_t id = account("打鱼的", 100000);
    const auto [c, w] = shooterAndWatcher(id);
    bet(c, 2); // 5 coins a shot
    int64_t spent = 0, won = 0;
    uint32_t bullet = 0, t = 3000;
    std::vector<CMD_S_CatchFish> all;
    for (int round = 0; round < 40 && all.size() < 6; ++round) {
        const auto target = visible(t);
        if (target) {
            shoot(c, ++bullet, target->second, t);
            spent += 5;
        }
        const auto got = net.take(c);
        const auto seenByOther = net.take(w);
        EXPECT_EQ(only(seenByOther, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FIRE).size(), target ? 1u : 0u);
        for (const auto& k : catches(got)) {
            EXPECT_EQ(k.wChairID, 3);
            const CMD_S_FishCreate& f = fish.at(k.nFishIndex);
            EXPECT_EQ(k.lScore, 5 * server::Sea::multiple(f.nFishType, f.bKing));
            won += k.lScore;
            caughtFish.insert(k.nFishIndex);
            all.push_back(k);
        }
        EXPECT_EQ(catches(seenByOther).size(), catches(got).size()) << "the table sees every catch";
        if (!catches(got).empty()) {
            const auto reports = only(got, MDM_GR_USER, SUB_GR_USER_SCORE);
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(readAs(kUserScore, reports.back()).score, coins(id));
        }
        EXPECT_EQ(coins(id), 100000 - spent + won);
        run(c, 500);
        t += 500;
    }
    EXPECT_GE(all.size(), 6u);
    EXPECT_EQ(room->user(id)->score, coins(id));
}

// A client pays for a shot when it fires it, so the coins the service reports after a catch do not
// hold a shot that was on its way then: the shooter, and only he, hears his coins again after every
// shot, and the last report he gets is what the store holds.
TEST_F(SeaTest, TheShooterHearsHisCoinsAfterEveryShot) {
    const uint32_t id = account("连射的", 100000);
    const auto [c, w] = shooterAndWatcher(id);
    uint32_t bullet = 0, t = 3000;
    bool caught = false;
    for (int round = 0; round < 40 && !caught; ++round, t += 500) {
        const auto target = visible(t);
        if (!target) {
            run(c, 500);
            continue;
        }
        // A net that catches, and the next shot right behind it.
        shoot(c, ++bullet, target->second, t);
        fire(c, ++bullet);
        const auto got = net.take(c);
        caught = !catches(got).empty();
        const auto reports = only(got, MDM_GR_USER, SUB_GR_USER_SCORE);
        ASSERT_GE(reports.size(), caught ? 3u : 2u);
        EXPECT_EQ(readAs(kUserScore, reports.back()).userId, id);
        EXPECT_EQ(readAs(kUserScore, reports.back()).score, coins(id)) << "round " << round;
        EXPECT_EQ(got.back().sub, SUB_GR_USER_SCORE) << "the last word is the coins after the last shot";
        const auto seen = net.take(w);
        EXPECT_EQ(only(seen, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FIRE).size(), 2u);
        EXPECT_EQ(only(seen, MDM_GR_USER, SUB_GR_USER_SCORE).size(), caught ? 1u : 0u)
            << "the others hear the catch, not the shots";
        run(c, 500);
    }
    EXPECT_TRUE(caught);
}

// Play earns level experience by the coins bet: the thousandths a shot leaves over count towards the
// next, so the experience is what all the shots bet, times the setting, in whole points.
TEST_F(SeaTest, ShotsEarnLevelExperienceByTheirBets) {
    config.firstFigure = 3; // bets 3, 6, 15, 30, 75, 150
    for (const uint32_t perThousand : {0u, 3u, 1000u}) {
        settings.experiencePer1000Coins = perThousand;
        makeRoom(4, 4, 0);
        const uint32_t id = account("练级的" + std::to_string(perThousand), 100000);
        const server::ConnId c = play(id, 0, 0);
        bet(c, 5);
        for (uint32_t bullet = 1; bullet <= 9; ++bullet) {
            fire(c, bullet);
            run(c, 500);
        }
        const int64_t spent = 100000 - coins(id);
        EXPECT_EQ(spent, 9 * 150) << "every shot at the largest bet, no net opened";
        const auto level = store.settleLevel(id);
        ASSERT_TRUE(level);
        EXPECT_EQ(level->experience, static_cast<uint32_t>(spent * perThousand / 1000)) << perThousand;
    }
}

TEST_F(SeaTest, HostileClaimsAreRefusedAndNoCoinMoves) {
    settings.seaFish = 1;
    struct Case {
        const char* name;
        int64_t coins;
        std::function<void(SeaTest&, server::ConnId, uint32_t t)> claim;
        const char* logged;
    };
    const Case cases[] = {
        {"bet outside the table", 1000, [](SeaTest& s, server::ConnId c, uint32_t) { s.bet(c, 6); },
         "nMultipleIndex"},
        {"shots faster than the interval", 1000,
         [](SeaTest& s, server::ConnId c, uint32_t) {
             for (uint32_t b = 1; b <= 12; ++b)
                 s.fire(c, b);
         },
         "faster than the fire interval"},
        {"a bullet fired twice", 1000,
         [](SeaTest& s, server::ConnId c, uint32_t) {
             s.fire(c, 7);
             s.fire(c, 7);
         },
         "bullet 7 after 7"},
        {"a shot of an unknown kind", 1000,
         [](SeaTest& s, server::ConnId c, uint32_t) {
             s.fire(c, 1, {640, 400}, 9);
         },
         "shot of kind 9"},
        {"a shot without the coins", 0, [](SeaTest& s, server::ConnId c, uint32_t) { s.fire(c, 1); },
         "without the coins"},
        {"a net of a bullet never fired", 1000,
         [](SeaTest& s, server::ConnId c, uint32_t t) { s.netAt(c, 99, 640, 400, t); }, "not in flight"},
        {"a third net of one shot", 1000,
         [](SeaTest& s, server::ConnId c, uint32_t t) {
             const auto [x, y] = s.farSpot(t, true);
             s.fire(c, 1, {x, y});
             for (int i = 0; i < 3; ++i)
                 s.netAt(c, 1, x, y, t);
         },
         "not in flight"},
        {"a second net far from the first", 1000,
         [](SeaTest& s, server::ConnId c, uint32_t t) {
             const auto [x, y] = s.farSpot(t, true);
             s.fire(c, 1, {x, y});
             s.netAt(c, 1, x, y, t);
             s.netAt(c, 1, 640, 400, t);
         },
         "from the first"},
        {"a net from the future", 1000,
         [](SeaTest& s, server::ConnId c, uint32_t t) {
             s.fire(c, 1);
             s.netAt(c, 1, 640, 400, t + 5000);
         },
         "ms of a shot at"},
        {"a net far from every fish", 1000,
         [](SeaTest& s, server::ConnId c, uint32_t t) {
             const auto [x, y] = s.farSpot(t);
             s.fire(c, 1, {x, y});
             s.netAt(c, 1, x, y, t);
         },
         "far from every fish"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        makeRoom(4, 4, 0);
        fish.clear();
        const uint32_t id = account(std::string("坏人") + k.name, k.coins);
        const uint32_t other = account(std::string("看着") + k.name, 1000);
        const server::ConnId c = play(id, 0, 0);
        const server::ConnId w = play(other, 0, 1);
        run(c, 3000);
        net.take(w);
        const int64_t before = coins(id), otherBefore = coins(other);
        const size_t lines = logCount();
        k.claim(*this, c, 3000);
        EXPECT_TRUE(logged(k.logged));
        EXPECT_GT(logCount(), lines);
        const int64_t spent = before - coins(id);
        EXPECT_EQ(coins(other), otherBefore);
        EXPECT_TRUE(catches(net.take(c)).empty());
        const size_t relayed = only(net.take(w), gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FIRE).size();
        EXPECT_EQ(spent, static_cast<int64_t>(relayed)) << "only the shots relayed cost a coin";
        // Not trusted for the rest of the frame; heard again after the next tick.
        fire(c, 50);
        EXPECT_EQ(coins(id), before - spent);
        EXPECT_TRUE(only(net.take(w), gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FIRE).empty());
        if (k.coins == 0) continue;
        run(c, 1000);
        net.take(w);
        fire(c, 51);
        EXPECT_EQ(coins(id), before - spent - 1);
        EXPECT_EQ(only(net.take(w), gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FIRE).size(), 1u);
    }
}

// A net is decided with its twin; one whose twin does not come is decided alone at a tick, and a twin
// that comes after that takes nothing and is no claim to refuse.
TEST_F(SeaTest, ALoneNetIsDecidedAtATickAndItsLateTwinTakesNothing) {
    const uint32_t id = account("单网的", 100000);
    const auto [c, w] = shooterAndWatcher(id);
    uint32_t t = 3000, bullet = 0;
    int64_t won = 0;
    for (int round = 0; round < 40 && won == 0; ++round, t += 700) {
        const auto target = visible(t);
        if (!target) {
            run(c, 700);
            continue;
        }
        fire(c, ++bullet, target->second);
        netAt(c, bullet, target->second.first, target->second.second, t);
        EXPECT_TRUE(catches(net.take(c)).empty()) << "its twin may still come";
        for (const auto& k : catches(run(c, 600)))
            won += k.lScore;
        netAt(c, bullet, target->second.first + 5, target->second.second, t);
        EXPECT_TRUE(catches(net.take(c)).empty());
        run(c, 100);
    }
    EXPECT_GT(won, 0);
    EXPECT_FALSE(logged("refused"));
    EXPECT_EQ(coins(id), 100000 - static_cast<int64_t>(bullet) + won);
}

// A client sees a fish once it has appeared on its clock, which runs behind the server's: a net dated
// ahead, over a fish that is yet to appear, finds nothing there.
TEST_F(SeaTest, ANetOverAFishYetToAppearTakesNothing) {
    const uint32_t id = account("抢先的", 100000);
    const auto [c, w] = shooterAndWatcher(id);
    uint32_t now = 3000;
    std::optional<std::pair<CMD_S_FishCreate, std::pair<double, double>>> coming;
    for (int i = 0; i < 300 && !coming; ++i, now += 100) {
        run(c, 100);
        for (const auto& [index, f] : fish) {
            const uint32_t appears = f.unCreateTime + f.unAppearDelay;
            const auto p = fishPlace(f, 100);
            // Fish swim in from beyond the edge, where a net may still reach them.
            if (f.nFishType <= 4 && appears > now + 100 && appears + 100 < now + 1000 && p &&
                p->first > -130 && p->first < kW + 130 && p->second > -130 && p->second < kH + 130)
                coming = std::pair{f, *p};
        }
    }
    ASSERT_TRUE(coming) << "a fish announced ahead of its appearance";
    const uint32_t at = coming->first.unCreateTime + coming->first.unAppearDelay + 100;
    shoot(c, 1, coming->second, at);
    for (const auto& k : catches(net.take(c)))
        EXPECT_NE(k.nFishIndex, coming->first.nFishIndex);
    EXPECT_FALSE(logged("refused")) << "an honest miss";
}

TEST_F(SeaTest, ShotsOutsideAGameAreRefused) {
    const uint32_t id = account("没开局的");
    const server::ConnId c = enter(id);
    fire(c, 1);
    // First without a chair, then below with a chair but no game: neither is enough to shoot.
    EXPECT_TRUE(logged("shot outside a game"));
    sitDown(c, 0, 0); // seated, but his client has not asked for the game
    fire(c, 2);
    netAt(c, 2, 640, 400, 0);
    EXPECT_TRUE(logged("net outside a game"));
    EXPECT_EQ(coins(id), 1000);
}

TEST_F(SeaTest, BotsAtAPlayersTableShootAndCatch) {
    settings.seaReturnPercent = 1000;
    settings.botInterval = std::chrono::milliseconds(1000);
    makeRoom(2, 4, 3);
    const uint32_t id = account("有伴的");
    const server::ConnId c = play(id, kNoTable, kNoChair); // quick start joins the bots
    // The room chose the table, so it has to be asked which one he got.
    const uint16_t table = room->user(id)->table;
    std::map<uint32_t, int64_t> start;
    // Balances before the minute of play, to compare with afterwards.
    for (uint32_t b : room->bots())
        start[b] = coins(b);
    const auto got = run(c, 60000);
    std::set<uint16_t> shooters, catchers;
    for (const Sent& s : only(got, gamemsg::MDM_GF_GAME, gamemsg::SUB_S_FIRE))
        shooters.insert(readAs(gamemsg::kFire, s).wChairID);
    for (const auto& k : catches(got))
        catchers.insert(k.wChairID);
    const auto chairs = room->table(table)->chairs;
    size_t botsHere = 0;
    for (uint16_t ch = 0; ch < chairs.size(); ++ch) {
        // A chair holding 0 is empty and is not looked up.
        const auto u = chairs[ch] ? room->user(chairs[ch]) : std::nullopt;
        if (!u || !u->bot) continue;
        ++botsHere;
        EXPECT_TRUE(shooters.count(ch)) << "the bot on chair " << ch << " shoots";
        EXPECT_NE(coins(u->userId), start[u->userId]) << "its shots and catches move its coins";
        EXPECT_EQ(u->score, coins(u->userId));
    }
    EXPECT_GE(botsHere, 1u) << "bots stay with the player";
    EXPECT_FALSE(catchers.empty());
    EXPECT_FALSE(shooters.count(room->user(id)->chair)) << "the player did not shoot";
}

TEST_F(SeaTest, ALeavingOrDroppedPlayerKeepsWhatHeWon) {
    settings.seaReturnPercent = 1000;
    struct Case {
        const char* name;
        bool drop; // the connection drops; otherwise he stands up and leaves
    } cases[] = {{"dropped", true}, {"left", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        makeRoom(4, 4, 0);
        fish.clear();
        caughtFish.clear();
        const uint32_t id = account(std::string("赢了就走") + k.name, 1000);
        const server::ConnId c = play(id, 0, 0);
        run(c, 3000);
        uint32_t t = 3000, bullet = 0;
        int64_t won = 0;
        for (int i = 0; i < 30 && won == 0; ++i) {
            if (const auto f = visible(t)) {
                shoot(c, ++bullet, f->second, t);
                for (const auto& ca : catches(net.take(c)))
                    won += ca.lScore;
            }
            run(c, 300);
            t += 300;
        }
        ASSERT_GT(won, 0);
        const int64_t expected = 1000 - static_cast<int64_t>(bullet) + won;
        EXPECT_EQ(coins(id), expected);
        if (k.drop) {
            room->onDisconnect(c);
        } else {
            standUp(c, 0, 0);
            room->onDisconnect(c);
        }
        run(c, 1000);
        EXPECT_EQ(coins(id), expected) << "nothing kept in the room's memory alone";
        const server::ConnId back = enter(id);
        EXPECT_EQ(room->user(id)->score, expected);
        net.take(back);
    }
}

} // namespace

// The share of bomb fish among the single ordinary fish is a setting (the play command raises it to
// show a chain); crowned fish keep their own share and never carry a bomb.
TEST(SeaBombFish, TheirShareFollowsTheSetting) {
    for (const int percent : {0, 2, 60}) {
        server::Sea sea(7);
        server::SeaSettings s;
        s.fishCount = 200;
        s.bombFishPercent = percent;
        sea.start(server::GameClock::time_point{}, s);
        int ordinary = 0, bombs = 0, kings = 0;
        // Steps through at most an hour of sea time, 100 ms each, and stops once 3000 ordinary
        // fish are counted.
        for (uint32_t t = 0; t < 3600000 && ordinary < 3000; t += 100) {
            // A school (several fish in one call) is neither crowned nor armed.
            const auto fish = sea.spawn(t);
            if (fish.size() != 1) continue;
            for (const CMD_S_FishCreate& f : fish) {
                // Types above 12 are not ordinary fish and would spoil the share.
                if (f.nFishType > 12) continue;
                ++ordinary;
                bombs += f.bBomb != 0;
                kings += f.bKing != 0;
                EXPECT_FALSE(f.bBomb && f.bKing);
            }
            sea.tidy(t);
        }
        ASSERT_GT(ordinary, 1000) << percent;
        // The allowance grows with the share: 1 point at 0, 1.5 at 2 and 16 at 60.
        EXPECT_NEAR(100.0 * bombs / ordinary, percent, percent / 4.0 + 1.0) << percent;
        // The crowned fish stay below a tenth under every setting, so raising the bombs does not
        // raise them.
        EXPECT_LT(kings, ordinary / 10) << percent;
    }
}
