// The sea of one table: the fish the server steers along their paths, on the table's own time base,
// and the shots of the six seats with what their nets may catch. It knows nothing of coins, users or
// packets: the room asks it and moves the coins and sends what it answers.
//
// Time base. The sea counts milliseconds from its start, which is when the first player of the table
// begins to play; every fish's create time is on that count. A client sets its enter time when the scene
// record arrives; the first player's is then the table's start (he gets SUB_S_RESET_TIME), a later
// player's is moved back by the sea's age with SUB_S_TIME_ADJUST, after the fish that still swim. The
// client schedules announced fish only when an adjustment arrives, so every batch of new fish is
// followed by an adjustment of 0. The base is never moved while the sea runs; it starts anew when the
// table has no player left.
//
// Catches. The server computes the same positions as the client (cubic Bézier segments, then the path
// rotation and offset). A client's fish lags a little behind the time base (its frame step drops the
// fraction of every millisecond), so a net is compared with the fish over a short window before its
// time as well as at it. A fish that had appeared by then (and by the server's own time) within its
// type's radius plus the net's is a candidate. A shot is decided once, over the fish under both its
// nets together: each candidate is caught with probability return ÷ (worth × candidates), where a bomb
// fish is worth its own multiple and those of its kind on screen that go with it, so that a shot pays,
// on average, the return share of its bet however its nets are placed.
//
// Flights. A net must lie on a flight its bullet could have flown: from the seat's cannon along the
// shot's aim, once off an edge of the sea, no farther than its speed allows since the shot and no later
// than the longest such flight. Where the client's cannon stands in server space depends on its screen
// (its visible size maps onto 1280 × 800 with a scale of its own along each axis, and the fort stands
// 75 points beside and 93 above the seat's edge point), so a net is taken when some screen explains it.
// A bullet locked onto a fish turns after it, so its flight is bounded by its length alone.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "protocol/GameCommands.h"
#include "server/game/GameClock.h"

namespace server {

struct SeaSettings {
    std::array<int32_t, gamemsg::kMultipleCount> bets{1, 2, 5, 10, 20, 50};
    int32_t fireInterval = 300;          // ms between shots
    int32_t bulletSpeed = 24000;         // thousandths of 25 points a second
    int fishCount = 24;                  // fish the sea keeps swimming
    int returnPercent = 90;              // what a shot pays back on average, percent of its bet
    std::chrono::seconds sceneTime{300}; // between scene changes; 0: never
    int supplyPercent = 0;               // of the single fish, supply boxes beyond their share by type
    int bombFishPercent = 2;             // of the ordinary fish, those carrying a bomb
};

struct SeaPoint {
    double x = 0, y = 0;
};

class Sea {
public:
    static constexpr size_t kSeats = gamemsg::kMaxChairs;
    // The radius of an open net in server space, and the slack beyond a fish's reach within which a
    // net that catches nothing is still an honest miss.
    static constexpr double kNetRadius = 100;
    static constexpr double kMissSlack = 120;
    // A strengthened cannon's nets open half as wide again as its ordinary ones. Where its net lands does
    // not change (next to the fish its bullet touched), so an honest miss is told from a made-up net by
    // the ordinary net's slack, which holds the wider net.
    static constexpr double kBigNetRadius = kNetRadius * 1.5;
    static_assert(kBigNetRadius <= kNetRadius + kMissSlack);
    // Shots a seat may fire at once beyond the interval's pace: network jitter, and a busy server
    // reading several packets of one connection at once, bunch them. The pace itself stays capped.
    static constexpr double kShotBurst = 10;
    // How long a shot's nets may come back, and how many shots a seat keeps in flight.
    static constexpr uint32_t kShotLifetime = 20000;
    static constexpr size_t kMaxShots = 64;
    // No fish appear for this long after a scene change: the fast move clears the sea.
    static constexpr uint32_t kSceneQuiet = 5000;
    // A packet holds this many fish records.
    static constexpr size_t kFishPerPacket = 23;
    // The sea's backgrounds, in turn.
    static constexpr uint8_t kScenes = 4;

    // What a fish is worth, in bets, and how far from its centre a net reaches it.
    static int32_t multiple(uint8_t type, bool king);
    static double radius(uint8_t type);
    // Where a fish is `ms` after it appeared, as the client computes it; nullopt before it appears and
    // once its path is over.
    static std::optional<SeaPoint> position(const CMD_S_FishCreate& fish, int64_t ms);
    // A chair's cannon in server space, as seen from a lower chair.
    static SeaPoint cannon(uint16_t chair);

    // The two nets of a shot open together, the pair's spacing apart, except where the pair meets a
    // corner: one bullet bounces off the top, its twin off the side, each net opens 20 points ahead of
    // its own bullet and the twin may still be a frame's flight behind. Some 140 points apart at the
    // table's speed, 190 at frames of 80 points; wider only after frames the client seldom has. A net
    // whose twin has not come within the pair's time is decided alone.
    static constexpr double kPairReach = 200;
    static constexpr uint32_t kPairTime = 500;
    // A net may be dated this much before the server took its shot: the client's clock runs behind the
    // server's by the time its time base took to reach it, and the shot took time to arrive.
    static constexpr uint32_t kNetBefore = 1500;
    // A client counts a speed-up from the moment the box's content reaches it: its fast bullets may be
    // fired this long after the server's count ends.
    static constexpr uint32_t kFastLate = 1000;

    struct NetAt {
        SeaPoint at;
        uint32_t t = 0; // on the time base, as its client dated it
    };
    struct Shot {
        int32_t bet = 0;
        uint32_t firedAt = 0; // on the time base
        SeaPoint aim;         // the point its client aimed at, in server space
        bool locked = false;  // its bullets turn after a fish
        bool fast = false;    // its bullets may fly at the speed-up's double speed
        int nets = 2;         // both bullets of a pair report their net
        bool bigNets = false; // fired while its seat was strengthened: its nets open wide wherever they land
        std::vector<NetAt> seen; // its nets so far, not yet decided
        uint32_t seenAt = 0;     // when its first net came, on the server's time
        bool decided = false;    // its first net was decided alone; its twin, late, takes nothing
    };
    struct BotShot {
        int32_t bet = 0;
        int32_t fish = 0;
        uint32_t hitAt = 0;
        bool bigNets = false;
    };
    struct Seat {
        uint32_t userId = 0; // who joined the seat's game; 0: nobody
        uint32_t multipleIndex = 0;
        uint32_t lastBullet = 0;
        double tokens = kShotBurst;
        uint32_t tokensAt = 0;
        bool distrusted = false; // a refused claim: nothing more from him until the next tick
        int64_t joinScore = 0;
        std::array<uint32_t, gamemsg::kFishTypes> tally{};
        std::map<uint32_t, Shot> shots; // by bullet index
        // Weapons from supply boxes, on the time base: each laser box won gives one beam (a box that
        // arrives while the client fires the beam of the one before arms it again there), the beam pays
        // the bet of the latest box's shot and the charges end unfired at laserUntil, and the beam shows
        // until beamUntil; a speed-up halves the fire interval until speedUntil; the shots fired before
        // strengthUntil open wide nets.
        int laserCharges = 0;
        int32_t laserBet = 0;
        uint32_t laserUntil = 0;
        uint32_t beamUntil = 0;
        uint32_t speedUntil = 0;
        uint32_t strengthUntil = 0;
        // What the boxes' weapons (SeaWeapons.cpp) do to the seat at t, for `ms`, as its client's cannon
        // takes them: one timed mode at a time, arming the laser ends it, and the client drops a
        // strengthening that reaches it while its laser is armed or shows its beam.
        void armLaser(int32_t bet, uint32_t t, uint32_t ms);
        void fireBeam(uint32_t t, uint32_t showMs);
        void speedUp(uint32_t t, uint32_t ms);
        void strengthen(uint32_t t, uint32_t ms);
        bool laserArmed(uint32_t t) const { return laserCharges > 0 && t <= laserUntil; }
        // Bots.
        uint32_t nextShot = 0;
        std::vector<BotShot> botShots;
    };
    struct Catch {
        int32_t fishIndex = 0;
        uint8_t type = 0;
        int32_t multiple = 0;
        bool bomb = false;    // a bomb fish: its kind on screen goes with it, in the entries after it
        bool chained = false; // taken along by the bomb fish before it
    };
    enum class Net {
        kNearFish, // over fish, caught or not
        kSpent,    // at the edge where a bullet ends its flight
        kFar,      // nowhere near a fish of its time: not a net the client could have opened
    };

    explicit Sea(uint32_t seed = 1) : _rng(seed) {}

    bool running() const { return _running; }
    void start(GameClock::time_point now, const SeaSettings& settings);
    void stop();
    // Milliseconds on the time base.
    uint32_t time(GameClock::time_point now) const;
    const SeaSettings& settings() const { return _settings; }
    uint8_t scene() const { return _scene; }
    // When the scene last changed (0: not yet): shots fired before it met a sea that fled.
    uint32_t sceneChangedAt() const { return _sceneAt; }

    // New fish due now, to be announced; fish that still swim or are about to, for a player who joins.
    std::vector<CMD_S_FishCreate> spawn(uint32_t t);
    std::vector<CMD_S_FishCreate> swimming(uint32_t t) const;
    // Forgets fish long gone and shots that will not come back.
    void tidy(uint32_t t);
    // True when the scene is to change now; the fish then leave (the fast move) and the next scene is
    // scene().
    bool changeScene(uint32_t t);

    Seat& seat(uint16_t chair) { return _seats.at(chair); }
    // A seat's game starts afresh for `userId`.
    void join(uint16_t chair, uint32_t userId, int64_t score, uint32_t t);
    // Takes one shot from the seat's allowance; false when it fires faster than the interval allows.
    bool allowShot(Seat& seat, uint32_t t) const;
    // A shot fired at t towards `aim` (locked onto a fish or not); its nets are as wide as the seat's at
    // that moment, and its bullets as fast.
    void addShot(Seat& seat, uint32_t bullet, int32_t bet, uint32_t t, SeaPoint aim = {},
                 bool locked = false);
    static double netRadius(bool bigNets) { return bigNets ? kBigNetRadius : kNetRadius; }
    // Whether a bullet of `shot` from `chair` could have opened a net at `at` at time t, its bullets
    // flying `speed` points a second on the client's screen.
    static bool inFlight(const Shot& shot, uint16_t chair, SeaPoint at, uint32_t t, double speed);

    // Where a net at `at` at time t is against the fish of its time. How far from every fish it may be
    // and still be an honest miss is the ordinary net's.
    Net look(SeaPoint at, uint32_t t) const;
    // What the nets of `netRadius` of one shot catch, decided once over the fish under any of them that
    // had appeared by the net's time and by `now`; those fish are gone from then on.
    std::vector<Catch> decide(const std::vector<NetAt>& nets, double netRadius, uint32_t now);
    // A live fish on screen for a bot to aim at, with its position at t.
    std::optional<std::pair<int32_t, SeaPoint>> target(uint32_t t);
    // The position of a live fish at t, if it is on screen then.
    std::optional<SeaPoint> fishAt(int32_t fishIndex, uint32_t t) const;
    bool knows(int32_t fishIndex) const;

    // The weapons (SeaWeapons.cpp). Each catches for certain what it reaches among the live fish on
    // screen at t, supply boxes aside (a box's content comes only from a net), and the fish are gone
    // from then on.
    // Half the width of a laser's beam beyond a fish's radius, and a bomb's reach from its seat.
    static constexpr double kBeamReach = 40;
    static constexpr double kBombRadius = 300;
    // Beams a seat may hold from boxes won in a row.
    static constexpr int kMaxLaserCharges = 4;
    // The beam runs from the cannon through `through` across the sea.
    std::vector<Catch> beam(SeaPoint from, SeaPoint through, uint32_t t);
    std::vector<Catch> around(SeaPoint centre, double reach, uint32_t t);
    // A fish that stays at one point from t for `ms`; for tests and the console.
    int32_t place(uint32_t t, uint8_t type, SeaPoint at, bool bomb = false, uint32_t ms = 600000);

    std::mt19937& rng() { return _rng; }

private:
    struct Fish {
        CMD_S_FishCreate rec;
        uint32_t appearAt = 0;
        uint32_t endAt = 0;
        bool gone = false;
        uint32_t goneAt = 0;
    };
    void addFish(uint32_t t, uint8_t type, const std::vector<tagBezierPoint>& path, int16_t dx, int16_t dy,
                 uint32_t delay, bool king, bool bomb);
    std::vector<tagBezierPoint> makePath(uint8_t type);
    // The nearest the fish came to (x, y) over the window a client's view of time t may show.
    double nearest(const Fish& f, double x, double y, uint32_t t) const;
    // Live fish on screen at t that `reaches` takes, supply boxes aside; takeAll makes them gone.
    template <class Reaches> std::vector<Fish*> reachable(uint32_t t, int32_t except, Reaches reaches);
    template <class Reaches> std::vector<Catch> takeAll(uint32_t t, int32_t except, Reaches reaches);
    // The other fish of a bomb fish's type on screen at t, which go with it when it is caught.
    std::vector<Fish*> chainOf(const Fish& bomb, uint32_t t);
    static void take(Fish& f, uint32_t t) {
        f.gone = true;
        f.goneAt = t;
    }

    bool _running = false;
    GameClock::time_point _base{};
    SeaSettings _settings;
    uint8_t _scene = 0;
    uint32_t _nextScene = 0;
    uint32_t _sceneAt = 0;
    uint32_t _quietUntil = 0;
    int32_t _nextFish = 1;
    std::vector<Fish> _fish; // in order of creation
    std::array<Seat, kSeats> _seats{};
    std::mt19937 _rng;
};

} // namespace server
