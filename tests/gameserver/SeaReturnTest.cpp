// What the sea pays back to a client that places its nets as it likes, measured over thousands of
// seeded shots at still fish: an honest pair of nets gets the table's return, and no placement of a
// shot's nets, no date on them and no aim gets more. Nets that no bullet of the shot could have opened
// are refused and pay nothing.
#include <cmath>
#include <cstdio>
#include <map>

#include "RoomFixture.h"
#include "protocol/GameCommands.h"
#include "server/game/Sea.h"

using namespace roommsg;
using namespace gametest;

namespace {

constexpr int kReturn = 90;
constexpr uint16_t kChair = 3; // lower left: the cannon stands near (150, 685)

struct Still {
    uint8_t type = 0;
    server::SeaPoint at;
    bool bomb = false;
};
struct NetOf {
    server::SeaPoint at;
    int32_t ms = 150; // its time, from the moment the service took the shot
};
struct Case {
    const char* name;
    std::vector<Still> fish;
    server::SeaPoint aim;
    std::vector<NetOf> nets;
    int32_t after = 250;   // the nets arrive this long after the shot
    int32_t cadence = 300; // between shots
    int shots = 3000;
    enum Expect { kHonest, kAtMost, kRefused } expect = kHonest;
    int32_t most = 2;    // the most one shot can win, in bets: it sets the tolerance
    bool locked = false; // its bullets turn after a fish
};

class SeaReturnTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        settings.sceneTime = std::chrono::seconds(0);
        settings.seaFish = 0;
        settings.seaReturnPercent = kReturn;
    }
    // A fresh room with the player at his chair and the case's fish in place; each room's seas roll
    // their own numbers.
    void table(const Case& k) {
        settings.botSeed = ++rooms;
        makeRoom(1, 4, 0);
        conn = enter(player);
        sitDown(conn, 0, kChair);
        send(conn, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
        start = clock.now();
        net.take(conn);
        spots.clear();
        for (const Still& f : k.fish)
            spots[room->placeFish(0, f.type, f.at.x, f.at.y, f.bomb)] = f;
        advance(3000); // older than any net dated before its shot
    }
    uint32_t now() const {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
    }
    void advance(int32_t ms) {
        for (; ms > 0; ms -= 100) {
            clock.advance(std::chrono::milliseconds(std::min(ms, 100)));
            room->tick();
        }
    }
    // Every fish caught goes back to its place, so that each shot meets the same sea.
    void replace() {
        for (const Sent& s : only(net.take(conn), gamemsg::MDM_GF_GAME, gamemsg::SUB_S_CATCH_FISH)) {
            wire::Drop drop;
            for (const auto& c :
                 wire::readRun(gamemsg::kCatchFish, s.payload.data(), s.payload.size(), drop)) {
                const auto it = spots.find(c.nFishIndex);
                if (it == spots.end()) continue;
                const Still f = it->second;
                spots.erase(it);
                spots[room->placeFish(0, f.type, f.at.x, f.at.y, f.bomb)] = f;
            }
        }
    }
    // Paid ÷ bet over the case's shots, in percent.
    double measure(const Case& k) {
        const int32_t cadence = std::max(k.cadence, k.after + 100);
        const int perRoom = 400000 / cadence; // the placed fish stay ten minutes
        int64_t bet = 0, paid = 0;
        refusals = 0;
        player = account("量回报的" + std::to_string(++players), 100000000);
        for (int shot = 0; shot < k.shots; ++shot) {
            if (shot % perRoom == 0) {
                if (shot) paid += store.findById(player)->score - balance;
                table(k);
                balance = store.findById(player)->score;
                bullet = 0;
            }
            const uint32_t firedAt = now();
            CMD_C_UserFire f;
            f.unNetColor = 0xFFFF0000;
            f.unMagic = gamemsg::kUserFireMagic;
            f.unLockFishIndex = k.locked ? static_cast<uint32_t>(spots.begin()->first) : gamemsg::kNoFish;
            f.unBulletIndex = ++bullet;
            f.nAimX = static_cast<int16_t>(k.aim.x);
            f.nAimY = static_cast<int16_t>(k.aim.y);
            send(conn, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_USER_FIRE, wire::write(gamemsg::kUserFire, f));
            bet += 1;
            advance(k.after);
            for (const NetOf& n : k.nets) {
                const CMD_C_CatchFish c{bullet, static_cast<int16_t>(n.at.x), static_cast<int16_t>(n.at.y),
                                        static_cast<uint32_t>(static_cast<int64_t>(firedAt) + n.ms)};
                send(conn, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_CATCH_FISH,
                     wire::write(gamemsg::kCatchFishRequest, c));
            }
            if (logged("refused")) {
                ++refusals;
                log.clear();
            }
            replace();
            advance(cadence - k.after);
            replace();
        }
        advance(1000); // a lone net is decided at a tick
        paid += store.findById(player)->score - balance;
        return 100.0 * static_cast<double>(paid + bet) / static_cast<double>(bet);
    }

    server::ConnId conn = 0;
    uint32_t player = 0;
    int players = 0;
    uint32_t rooms = 0;
    int64_t balance = 0;
    uint32_t bullet = 0;
    int refusals = 0;
    server::GameClock::time_point start{};
    std::map<int32_t, Still> spots;
};

int32_t worth(uint8_t type) {
    return server::Sea::multiple(type, false);
}

// The shots of a case win m bets or nothing, with a mean of the return: within three and a half of
// their standard deviations of it.
double tolerance(const Case& k) {
    return 100.0 * 3.5 * std::sqrt(kReturn / 100.0 * k.most / k.shots);
}

TEST_F(SeaReturnTest, NoPlacementOfAShotsNetsPaysMoreThanTheTablesReturn) {
    const Still small{0, {640, 400}};
    // Fish placed anew after a catch are older than any net dated before its shot.
    constexpr int32_t kOlder = 3000;
    // Two small fish 240 apart, and a pair of nets between them of which each reaches only one.
    const std::vector<Still> apart{{0, {500, 400}}, {0, {740, 400}}};
    const std::vector<NetOf> split{{{610, 400}}, {{630, 400}}};
    const Case cases[] = {
        {"an honest pair on one fish", {small}, {640, 400}, {{{635, 400}}, {{645, 400}}}},
        {"an honest pair over a school",
         {{0, {620, 400}}, {0, {660, 400}}, {1, {640, 430}}},
         {640, 410},
         {{{635, 410}}, {{645, 410}}},
         250,
         300,
         3000,
         Case::kHonest,
         worth(1)},
        // Decided at a tick after the pair's time, before the next shot.
        {"a lone net", {small}, {640, 400}, {{{640, 400}}}, 250, 800},
        {"a pair split over two fish far apart", apart, {620, 400}, split, 250, 300, 3000, Case::kAtMost},
        // Today's 449 % came from a bomb fish with four of its kind on screen.
        {"a bomb fish with four of its kind",
         {{3, {640, 400}, true}, {3, {300, 200}}, {3, {900, 200}}, {3, {1000, 600}}, {3, {400, 600}}},
         {640, 400},
         {{{635, 400}}, {{645, 400}}},
         250,
         300,
         12000,
         Case::kHonest,
         5 * worth(3)},
        {"a split pair dated 2.9 s before its shot",
         apart,
         {620, 400},
         {{{610, 400}, -2900}, {{630, 400}, -2900}},
         250,
         kOlder,
         300,
         Case::kRefused},
        {"a split pair 15 s after its shot",
         apart,
         {620, 400},
         {{{610, 400}, 14900}, {{630, 400}, 14900}},
         15000,
         300,
         100,
         Case::kRefused},
        {"a split pair off the aim", apart, {150, 100}, split, 250, 300, 300, Case::kRefused},
        // A locked bullet turns after its fish, but flies no faster for it.
        {"a locked split pair across the sea, dated before its shot",
         {{0, {1000, 150}}, {0, {1240, 150}}},
         {1120, 150},
         {{{1110, 150}, -1400}, {{1130, 150}, -1400}},
         250,
         kOlder,
         300,
         Case::kRefused,
         2,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const double measured = measure(k);
        std::printf("sea return, %s: %.1f %% over %d shots, %d refused\n", k.name, measured, k.shots,
                    refusals);
        switch (k.expect) {
        case Case::kHonest:
            EXPECT_NEAR(measured, kReturn, tolerance(k));
            EXPECT_EQ(refusals, 0);
            break;
        case Case::kAtMost:
            EXPECT_LE(measured, kReturn + tolerance(k));
            EXPECT_EQ(refusals, 0) << "nets an honest pair may open";
            break;
        case Case::kRefused:
            EXPECT_EQ(measured, 0);
            EXPECT_EQ(refusals, k.shots);
            break;
        }
    }
}

} // namespace
