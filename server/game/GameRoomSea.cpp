// The fishing game of main 200: the sea of each table (server/game/Sea.h), the players' shots and nets,
// the bots' shooting, and the coins of both. Every claim of a client is checked before a coin moves:
// the seat and game he claims, the pace of his shots, each bullet fired once and its two nets reported
// once each and together, each net on a flight its bullet could have flown, the time and place of a net
// against the fish of that time, and his coins for every shot. A shot is decided once, over both its
// nets. A claim that fails is refused and logged, and nothing more from that player is taken until the
// room's next tick.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "protocol/GameCommands.h"
#include "protocol/RoomRecords.h"
#include "server/game/GameRoom.h"

namespace server {

using namespace roommsg;

namespace {

constexpr std::array<int32_t, gamemsg::kMultipleCount> kBetSteps{1, 2, 5, 10, 20, 50};
// A net or a beam may report a time this far ahead of the server's (clocks and frames differ a little),
// and a beam this far before the server's (its packet waited behind others).
constexpr uint32_t kNetAhead = 1000;
constexpr uint32_t kBeamBefore = 3000;
// Bots fire every one to four intervals, and lock onto their fish now and then.
constexpr int kBotPaceMost = 4;
constexpr double kBotLockShare = 0.3;
// The net colour a bot's shots show, red as the client sends its own.
constexpr uint32_t kBotNetColor = 0xFFFF0000;
// Wins of this many bets or more are announced to the table.
constexpr int32_t kAwardMultiple = 50;
// What supply boxes hold, and how often.
constexpr std::array<uint32_t, 6> kSupplyKinds{gamemsg::kSupplyLaser,   gamemsg::kSupplyBomb,
                                               gamemsg::kSupplySpeedUp, gamemsg::kSupplyStrengthen,
                                               gamemsg::kSupplyCoins,   gamemsg::kSupplyNothing};
constexpr std::array<double, 6> kSupplyWeights{20, 15, 20, 20, 15, 10};
// The laser fires by itself after its seconds; its beam may reach us a little later. Speed-up and
// strengthening last as long.
// An award's sum over many catches: it stops at the type's end rather than wrap into a loss.
template <class T> T saturated(T a, T b) {
    T out{};
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

constexpr int64_t kLaserSeconds = 10;
constexpr uint32_t kLaserMargin = 5000;
constexpr int64_t kModeSeconds = 15;
// A client counts a timed mode from the moment the box's content reaches it, and the shots it fires
// then come back as late: the server's count ends this much after its own.
constexpr uint32_t kModeMargin = 1000;
// How long a client's cannon shows its beam; a timed box that reaches it meanwhile is dropped there.
constexpr uint32_t kBeamShow = 2300;
// How far from its seat's cannon a client's beam may start.
constexpr double kCannonSlack = 200;

template <class Table, class T>
void appendRecord(std::vector<uint8_t>& out, const Table& table, const T& rec) {
    const std::vector<uint8_t> bytes = wire::write(table, rec);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

SeaSettings GameRoom::seaSettings() const {
    SeaSettings s;
    const int64_t base = std::clamp<int64_t>(_room.firstFigure, 1, 1000000);
    for (size_t i = 0; i < kBetSteps.size(); ++i)
        s.bets[i] = static_cast<int32_t>(base * kBetSteps[i]);
    s.fireInterval = static_cast<int32_t>(_settings.fireInterval.count());
    s.bulletSpeed = _settings.bulletSpeed;
    s.fishCount = _settings.seaFish;
    s.returnPercent = _settings.seaReturnPercent;
    s.sceneTime = _settings.sceneTime;
    s.supplyPercent = _settings.seaSupplyPercent;
    s.bombFishPercent = _settings.seaBombFishPercent;
    return s;
}

Sea::Seat* GameRoom::seaSeat(const User& u) {
    if (u.table >= _tables.size() || u.chair >= _tables[u.table].chairs.size() || u.status != kPlaying)
        return nullptr;
    Sea& sea = _tables[u.table].sea;
    Sea::Seat& seat = sea.seat(u.chair);
    return sea.running() && seat.userId == u.userId ? &seat : nullptr;
}

void GameRoom::toTable(uint16_t table, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload,
                       ConnId except) {
    for (uint32_t id : _tables[table].chairs)
        if (const User* o = id ? findUser(id) : nullptr; o && o->conn && o->conn != except && seaSeat(*o))
            queue(o->conn, main, sub, payload);
}

void GameRoom::announceFish(uint16_t table, const std::vector<CMD_S_FishCreate>& fish, ConnId only) {
    for (size_t at = 0; at < fish.size(); at += Sea::kFishPerPacket) {
        std::vector<uint8_t> packet;
        for (size_t i = at; i < std::min(fish.size(), at + Sea::kFishPerPacket); ++i)
            appendRecord(packet, gamemsg::kFishCreate, fish[i]);
        if (only)
            queueWritten(only, gamemsg::kFishCreate, std::move(packet));
        else
            toTableWritten(table, gamemsg::kFishCreate, packet);
    }
}

void GameRoom::refuse(const User& u, Sea::Seat* seat, const std::string& why) {
    log(eng::Warn, "user " + std::to_string(u.userId) + ": " + why + ", refused");
    if (seat) seat->distrusted = true;
}

// --- a player's entry ---

void GameRoom::seaJoin(User& u) {
    Sea& sea = _tables[u.table].sea;
    const GameClock::time_point now = _clock.now();
    const bool fresh = !sea.running();
    if (fresh) sea.start(now, seaSettings());
    const uint32_t t = sea.time(now);
    sea.join(u.chair, u.userId, u.score, t);

    const SeaSettings& s = sea.settings();
    GameScene scene;
    scene.cbSceneIndex = sea.scene();
    const auto& chairs = _tables[u.table].chairs;
    for (size_t c = 0; c < chairs.size() && c < gamemsg::kMaxChairs; ++c) {
        const User* o = chairs[c] ? findUser(chairs[c]) : nullptr;
        if (!o) continue;
        // Whatever his client last heard, these are the coins the store holds.
        scene.lScoreOverride[c] = o->score;
        const Sea::Seat& seat = sea.seat(static_cast<uint16_t>(c));
        scene.lReferenceScore[c] = seat.userId == o->userId ? seat.joinScore : o->score;
        scene.dwCatchCount[c] = seat.tally;
    }
    scene.nBulletSpeed = s.bulletSpeed;
    scene.nFireInterval = s.fireInterval;
    scene.nMultiple = s.bets;
    scene.nMultipleIndex = 0;
    queue(u.conn, gamemsg::kGameScene, scene);
    CMD_S_GameConfig config;
    config.nMultiple = s.bets;
    queue(u.conn, gamemsg::kGameConfig, config);
    if (fresh) {
        queue(u.conn, gamemsg::kResetTime, wire::Empty{});
    } else {
        // His enter time is now; the table's time base began t ms ago.
        announceFish(u.table, sea.swimming(t), u.conn);
        queue(u.conn, gamemsg::kTimeAdjust, CMD_S_TimeAdjust{t});
    }
    log(eng::Info, "user " + std::to_string(u.userId) + " plays at table " + std::to_string(u.table) +
                       (fresh ? ", a fresh sea" : ", sea at " + std::to_string(t) + " ms"));
}

// --- requests ---

void GameRoom::userFire(User& u, const std::optional<CMD_C_UserFire>& req, const wire::Drop& drop) {
    if (!req) return malformed(u.conn, drop.line());
    Sea::Seat* seat = seaSeat(u);
    if (!seat) return refuse(u, nullptr, "shot outside a game");
    if (seat->distrusted) return;
    if (req->unMagic != gamemsg::kUserFireMagic)
        return refuse(u, seat, "shot of kind " + std::to_string(req->unMagic));
    Sea& sea = _tables[u.table].sea;
    const uint32_t t = sea.time(_clock.now());
    if (req->unBulletIndex <= seat->lastBullet)
        return refuse(u, seat,
                      "bullet " + std::to_string(req->unBulletIndex) + " after " +
                          std::to_string(seat->lastBullet));
    if (!sea.allowShot(*seat, t)) return refuse(u, seat, "shots faster than the fire interval");
    const int32_t bet = sea.settings().bets[seat->multipleIndex];
    // Play earns level experience: the thousandths are carried over from shot to shot.
    const uint64_t earned = u.experienceCarry + static_cast<uint64_t>(bet) * _settings.experiencePer1000Coins;
    const auto experience = static_cast<uint32_t>(std::min<uint64_t>(earned / 1000, UINT32_MAX));
    std::string storeError;
    const std::optional<int64_t> balance =
        _store.changeScore(u.userId, -static_cast<int64_t>(bet), LedgerKind::kShot,
                           "bullet " + std::to_string(req->unBulletIndex), &storeError, experience);
    // A store that failed is no fault of the player's: his shot is not taken, his seat still trusted.
    if (!balance && !storeError.empty())
        return log(eng::Error, "user " + std::to_string(u.userId) + ": a shot of " + std::to_string(bet) +
                                   " not stored: " + storeError);
    if (!balance) return refuse(u, seat, "a shot of " + std::to_string(bet) + " without the coins");
    u.score = *balance;
    u.experienceCarry = earned % 1000;
    seat->lastBullet = req->unBulletIndex;
    sea.addShot(*seat, req->unBulletIndex, bet, t,
                SeaPoint{static_cast<double>(req->nAimX), static_cast<double>(req->nAimY)},
                req->unLockFishIndex != gamemsg::kNoFish);

    CMD_S_Fire fire;
    fire.nBet = bet;
    // A lock on a fish the sea does not hold would only confuse the other clients.
    const bool lockKnown =
        req->unLockFishIndex <= INT32_MAX && sea.knows(static_cast<int32_t>(req->unLockFishIndex));
    fire.unLockFishIndex = lockKnown ? req->unLockFishIndex : gamemsg::kNoFish;
    fire.cbNetBlue = static_cast<uint8_t>(req->unNetColor);
    fire.cbNetGreen = static_cast<uint8_t>(req->unNetColor >> 8);
    fire.cbNetRed = static_cast<uint8_t>(req->unNetColor >> 16);
    fire.wChairID = u.chair;
    fire.nAimX = req->nAimX;
    fire.nAimY = req->nAimY;
    toTable(u.table, gamemsg::kFire, fire, u.conn);
    // The shooter paid for this shot when he fired it, and a report of a catch that left here before the
    // shot arrived does not hold it: his client takes each report as his coins, so the last one it hears
    // must come after his last shot.
    queue(u.conn, kUserScore, UserScore{u.userId, u.score});
}

void GameRoom::catchFish(User& u, const std::optional<CMD_C_CatchFish>& req, const wire::Drop& drop) {
    if (!req) return malformed(u.conn, drop.line());
    Sea::Seat* seat = seaSeat(u);
    if (!seat) return refuse(u, nullptr, "net outside a game");
    if (seat->distrusted) return;
    const auto shot = seat->shots.find(req->unBulletIndex);
    if (shot == seat->shots.end())
        return refuse(u, seat,
                      "net of bullet " + std::to_string(req->unBulletIndex) + ", which is not in flight");
    Sea& sea = _tables[u.table].sea;
    Sea::Shot& sh = shot->second;
    const uint32_t now = sea.time(_clock.now());
    const uint32_t at = req->unTime, firedAt = sh.firedAt;
    const SeaPoint where{static_cast<double>(req->nNetX), static_cast<double>(req->nNetY)};
    const auto refuseShot = [&](const std::string& why) {
        seat->shots.erase(shot);
        refuse(u, seat, why);
    };
    if (at > now + kNetAhead)
        return refuseShot("net at " + std::to_string(at) + " ms of a shot at " + std::to_string(firedAt) +
                          " ms, now " + std::to_string(now));
    if (!sh.seen.empty()) {
        const Sea::NetAt& first = sh.seen.front();
        const double apart = std::hypot(first.at.x - where.x, first.at.y - where.y);
        const uint32_t gap = at > first.t ? at - first.t : first.t - at;
        if (apart > Sea::kPairReach || gap > Sea::kPairTime)
            return refuseShot("second net of bullet " + std::to_string(req->unBulletIndex) + " " +
                              std::to_string(static_cast<int>(apart)) + " points and " + std::to_string(gap) +
                              " ms from the first");
    }
    const double speed = sea.settings().bulletSpeed / 1000.0 * 25;
    if (!Sea::inFlight(sh, u.chair, where, at, speed))
        return refuseShot("net at (" + std::to_string(req->nNetX) + ", " + std::to_string(req->nNetY) +
                          ") at " + std::to_string(at) + " ms off every flight of bullet " +
                          std::to_string(req->unBulletIndex) + " fired at " + std::to_string(firedAt) +
                          " ms towards (" + std::to_string(static_cast<int>(sh.aim.x)) + ", " +
                          std::to_string(static_cast<int>(sh.aim.y)) + ")");
    // A shot from before a scene change met fish that fled the sea: its nets find nothing, honestly.
    if (sea.look(where, at) == Sea::Net::kFar && firedAt >= sea.sceneChangedAt())
        return refuseShot("net at (" + std::to_string(req->nNetX) + ", " + std::to_string(req->nNetY) +
                          ") far from every fish at " + std::to_string(at) + " ms");
    sh.seen.push_back({where, at});
    if (sh.seen.size() == 1) sh.seenAt = now;
    if (--sh.nets > 0 && !sh.decided) return; // its twin comes next, or the tick decides it alone
    const bool decided = sh.decided;
    const std::vector<Sea::NetAt> nets = std::move(sh.seen);
    const int32_t bet = sh.bet;
    const double radius = Sea::netRadius(sh.bigNets);
    seat->shots.erase(shot);
    if (decided) return;
    const std::vector<Sea::Catch> caught = sea.decide(nets, radius, now);
    if (!caught.empty()) payCatches(u, caught, bet);
}

void GameRoom::changeMultiple(User& u, const std::optional<CMD_C_ChangeMultiple>& req,
                              const wire::Drop& drop) {
    Sea::Seat* seat = seaSeat(u);
    if (!req) {
        // A bet outside the table, or no bet at all: refused like any claim that fails.
        if (seat) seat->distrusted = true;
        return malformed(u.conn, drop.line());
    }
    if (!seat) return refuse(u, nullptr, "bet change outside a game");
    if (seat->distrusted) return;
    seat->multipleIndex = req->nMultipleIndex;
}

// --- coins ---

void GameRoom::payCatches(User& u, std::vector<Sea::Catch> caught, int32_t bet, int32_t kind) {
    Sea& sea = _tables[u.table].sea;
    Sea::Seat& seat = sea.seat(u.chair);
    // A bomb fish's kind on screen came along with it, in the same run, after itself.
    std::vector<int> chainOf(caught.size(), -1); // the bomb fish a catch came with
    for (size_t i = 0, head = 0; i < caught.size(); ++i) {
        if (caught[i].bomb) head = i;
        if (caught[i].chained) chainOf[i] = static_cast<int>(head);
    }
    std::vector<uint8_t> run;
    std::vector<std::vector<uint8_t>> boxes;
    struct Win {
        uint8_t type = 0;
        int32_t multiple = 0;
        int64_t score = 0;
        int32_t kind = gamemsg::kAwardFish;
    };
    std::vector<Win> wins;          // one per award tip that may be due, in order
    std::map<int, size_t> chainWin; // bomb fish → its entry in wins
    Win total{caught.empty() ? uint8_t{0} : caught.front().type, 0, 0, kind};
    for (size_t i = 0; i < caught.size(); ++i) {
        const Sea::Catch& c = caught[i];
        const int64_t win = static_cast<int64_t>(bet) * c.multiple;
        std::string storeError;
        const std::optional<int64_t> balance = _store.changeScore(
            u.userId, win, LedgerKind::kCatch, "fish " + std::to_string(c.fishIndex), &storeError);
        if (!balance) {
            log(eng::Error, "user " + std::to_string(u.userId) + ": a win of " + std::to_string(win) +
                                " the store did not take: " + storeError);
            continue;
        }
        u.score = *balance;
        ++seat.tally[c.type];
        CMD_S_CatchFish rec;
        rec.nFishIndex = c.fishIndex;
        rec.wChairID = u.chair;
        rec.lScore = win;
        const bool box = c.type == gamemsg::kFishTypes - 1;
        // A client stops reading a catch run at a supply box: each box goes in a packet of its own.
        if (box)
            appendRecord(boxes.emplace_back(), gamemsg::kCatchFish, rec);
        else
            appendRecord(run, gamemsg::kCatchFish, rec);
        // What a weapon catches is announced as one win; a bomb fish's chain likewise.
        if (kind != gamemsg::kAwardFish) {
            total.multiple = saturated(total.multiple, c.multiple);
            total.score = saturated(total.score, win);
        } else if (c.bomb || chainOf[i] >= 0) {
            const int head = c.bomb ? static_cast<int>(i) : chainOf[i];
            auto [at, fresh] = chainWin.try_emplace(head, wins.size());
            if (fresh) wins.push_back({c.type, 0, 0, gamemsg::kAwardBombFish});
            wins[at->second].multiple = saturated(wins[at->second].multiple, c.multiple);
            wins[at->second].score = saturated(wins[at->second].score, win);
        } else {
            wins.push_back({c.type, c.multiple, win, gamemsg::kAwardFish});
        }
    }
    if (kind != gamemsg::kAwardFish) wins.push_back(total);
    if (!run.empty()) toTableWritten(u.table, gamemsg::kCatchFish, run);
    for (const auto& box : boxes) {
        toTableWritten(u.table, gamemsg::kCatchFish, box);
        toTable(u.table, gamemsg::kSupplyTip, CMD_S_SupplyTip{u.chair});
        openBox(u, bet);
    }
    for (const Win& w : wins)
        // A box's own win is small, but its winner is told of it.
        if (w.multiple >= kAwardMultiple ||
            (w.type == gamemsg::kFishTypes - 1 && w.kind == gamemsg::kAwardFish))
            awardTip(u, w.type, w.multiple, w.score, w.kind);
    reportScore(u);
}

void GameRoom::openBox(User& u, int32_t bet) {
    Sea& sea = _tables[u.table].sea;
    Sea::Seat& seat = sea.seat(u.chair);
    const uint32_t t = sea.time(_clock.now());
    uint32_t kind = _settings.seaSupplyKind;
    if (std::find(kSupplyKinds.begin(), kSupplyKinds.end(), kind) == kSupplyKinds.end()) {
        std::discrete_distribution<size_t> pick(kSupplyWeights.begin(), kSupplyWeights.end());
        kind = kSupplyKinds[pick(_rng)];
    }
    CMD_S_Supply supply;
    supply.wChairID = u.chair;
    switch (kind) {
    case gamemsg::kSupplyLaser:
        supply.lValue = kLaserSeconds;
        seat.armLaser(bet, t, static_cast<uint32_t>(kLaserSeconds * 1000) + kLaserMargin);
        break;
    case gamemsg::kSupplySpeedUp:
        supply.lValue = kModeSeconds;
        seat.speedUp(t, static_cast<uint32_t>(kModeSeconds * 1000));
        break;
    case gamemsg::kSupplyStrengthen:
        supply.lValue = kModeSeconds;
        seat.strengthen(t, static_cast<uint32_t>(kModeSeconds * 1000) + kModeMargin);
        break;
    case gamemsg::kSupplyCoins: {
        const int64_t coins = static_cast<int64_t>(bet) * std::uniform_int_distribution<int>(5, 30)(_rng);
        std::string storeError;
        if (const std::optional<int64_t> balance =
                _store.changeScore(u.userId, coins, LedgerKind::kBox, {}, &storeError)) {
            u.score = *balance;
            supply.lValue = coins;
        } else {
            // Coins the store did not take are not shown either.
            log(eng::Error, "user " + std::to_string(u.userId) + ": a box of " + std::to_string(coins) +
                                " coins the store did not take: " + storeError);
            kind = gamemsg::kSupplyNothing;
        }
        break;
    }
    default:
        break;
    }
    supply.nSupplyType = kind;
    toTable(u.table, gamemsg::kSupply, supply);
    if (kind == gamemsg::kSupplyBomb)
        payCatches(u, sea.around(Sea::cannon(u.chair), Sea::kBombRadius, t), bet, gamemsg::kAwardSupplyBomb);
}

void GameRoom::awardTip(const User& u, uint8_t type, int32_t multiple, int64_t score, int32_t kind) {
    CMD_S_AwardTip tip;
    tip.wTableID = u.table;
    tip.wChairID = u.chair;
    tip.szNickName = u.nickname;
    tip.nFishType = type;
    tip.nMultiple = multiple;
    tip.lScore = score;
    tip.nKind = kind;
    toTable(u.table, gamemsg::kAwardTip, tip);
}

// --- the laser ---

void GameRoom::beginLaser(User& u, const std::optional<CMD_C_BeginLaser>& req, const wire::Drop& drop) {
    if (!req) return malformed(u.conn, drop.line());
    Sea::Seat* seat = seaSeat(u);
    if (!seat) return refuse(u, nullptr, "laser outside a game");
    if (seat->distrusted) return;
    const uint32_t t = _tables[u.table].sea.time(_clock.now());
    if (seat->laserCharges == 0 || t > seat->laserUntil)
        return refuse(u, seat, "laser start without a laser box");
}

void GameRoom::fireLaser(User& u, const std::optional<CMD_C_Laser>& req, const wire::Drop& drop) {
    if (!req) return malformed(u.conn, drop.line());
    Sea::Seat* seat = seaSeat(u);
    if (!seat) return refuse(u, nullptr, "laser outside a game");
    if (seat->distrusted) return;
    Sea& sea = _tables[u.table].sea;
    const uint32_t now = sea.time(_clock.now());
    if (seat->laserCharges == 0 || now > seat->laserUntil) {
        seat->laserCharges = 0;
        return refuse(u, seat, "laser without an armed one");
    }
    const SeaPoint from{static_cast<double>(req->nCannonX), static_cast<double>(req->nCannonY)};
    const SeaPoint through{static_cast<double>(req->nBeamX), static_cast<double>(req->nBeamY)};
    const SeaPoint cannon = Sea::cannon(u.chair);
    if (std::hypot(from.x - cannon.x, from.y - cannon.y) > kCannonSlack)
        return refuse(u, seat,
                      "laser from (" + std::to_string(req->nCannonX) + ", " + std::to_string(req->nCannonY) +
                          "), far from the cannon of chair " + std::to_string(u.chair));
    if (std::hypot(through.x - from.x, through.y - from.y) < 1)
        return refuse(u, seat, "laser without a direction");
    const uint32_t at = req->unTime;
    if (at > now + kNetAhead || at + kBeamBefore < now)
        return refuse(u, seat, "laser at " + std::to_string(at) + " ms, now " + std::to_string(now));
    seat->fireBeam(now, kBeamShow);
    toTable(u.table, gamemsg::kLaser, CMD_S_Laser{u.chair, req->nBeamX, req->nBeamY}, u.conn);
    payCatches(u, sea.beam(from, through, std::min(at, now)), seat->laserBet, gamemsg::kAwardLaser);
}

int32_t GameRoom::placeFish(uint16_t table, uint8_t type, double x, double y, bool bomb) {
    Lock lock(_mutex);
    if (table >= _tables.size() || !_tables[table].sea.running()) return 0;
    Sea& sea = _tables[table].sea;
    return sea.place(sea.time(_clock.now()), type, {x, y}, bomb);
}

// --- the seas' step ---

void GameRoom::botStep(User& bot, uint16_t table, uint32_t t) {
    Sea& sea = _tables[table].sea;
    Sea::Seat& seat = sea.seat(bot.chair);
    // Shots that reached their fish: the net opens where the fish is then.
    for (auto it = seat.botShots.begin(); it != seat.botShots.end();) {
        if (it->hitAt > t) {
            ++it;
            continue;
        }
        if (const auto where = sea.fishAt(it->fish, it->hitAt)) {
            const std::vector<Sea::Catch> caught =
                sea.decide({{*where, it->hitAt}}, Sea::netRadius(it->bigNets), t);
            if (!caught.empty()) payCatches(bot, caught, it->bet);
        }
        it = seat.botShots.erase(it);
    }
    if (t < seat.nextShot) return;
    const int32_t interval = sea.settings().fireInterval;
    seat.nextShot =
        t + static_cast<uint32_t>(interval * std::uniform_int_distribution<int>(1, kBotPaceMost)(_rng));
    const auto aim = sea.target(t);
    if (!aim) return;
    // A bot short of coins drops to the smallest bet, and rests when even that is too much.
    if (bot.score < sea.settings().bets[seat.multipleIndex]) seat.multipleIndex = 0;
    const int32_t bet = sea.settings().bets[seat.multipleIndex];
    const std::optional<int64_t> balance =
        _store.changeScore(bot.userId, -static_cast<int64_t>(bet), LedgerKind::kShot, "bot");
    if (!balance) return;
    bot.score = *balance;
    const bool lock = std::uniform_real_distribution<double>(0, 1)(_rng) < kBotLockShare;
    CMD_S_Fire fire;
    fire.nBet = bet;
    fire.unLockFishIndex = lock ? static_cast<uint32_t>(aim->first) : gamemsg::kNoFish;
    fire.cbNetBlue = static_cast<uint8_t>(kBotNetColor);
    fire.cbNetGreen = static_cast<uint8_t>(kBotNetColor >> 8);
    fire.cbNetRed = static_cast<uint8_t>(kBotNetColor >> 16);
    fire.wChairID = bot.chair;
    fire.nAimX = static_cast<int16_t>(aim->second.x);
    fire.nAimY = static_cast<int16_t>(aim->second.y);
    toTable(table, gamemsg::kFire, fire);
    const SeaPoint from = Sea::cannon(bot.chair);
    const double pointsPerMs = std::max(1, sea.settings().bulletSpeed) / 1000.0 * 25 / 1000;
    const double flight = std::hypot(aim->second.x - from.x, aim->second.y - from.y) / pointsPerMs;
    seat.botShots.push_back({bet, aim->first, t + static_cast<uint32_t>(flight), t < seat.strengthUntil});
}

void GameRoom::seaTick(GameClock::time_point now) {
    for (uint16_t i = 0; i < _tables.size(); ++i) {
        Table& table = _tables[i];
        Sea& sea = table.sea;
        if (!sea.running()) continue;
        bool players = false;
        for (uint32_t id : table.chairs)
            if (const User* o = id ? findUser(id) : nullptr; o && o->conn && seaSeat(*o)) players = true;
        if (!players) {
            // Nobody sees it: the sea rests, and starts afresh for the next player.
            sea.stop();
            continue;
        }
        const uint32_t t = sea.time(now);
        for (uint16_t c = 0; c < table.chairs.size(); ++c) {
            Sea::Seat& seat = sea.seat(c);
            seat.distrusted = false;
            // A net whose twin has not come is decided alone; the twin, if it still comes, takes nothing.
            User* u = seat.userId ? findUser(seat.userId) : nullptr;
            if (!u || seaSeat(*u) != &seat) continue;
            for (auto& [bullet, sh] : seat.shots) {
                if (sh.decided || sh.seen.empty() || sh.seenAt + Sea::kPairTime > t) continue;
                sh.decided = true;
                const std::vector<Sea::Catch> caught =
                    sea.decide(std::exchange(sh.seen, {}), Sea::netRadius(sh.bigNets), t);
                if (!caught.empty()) payCatches(*u, caught, sh.bet);
            }
        }
        if (sea.changeScene(t)) {
            toTable(i, gamemsg::kExchangeScene, CMD_S_ExchangeScene{sea.scene()});
            toTable(i, gamemsg::kFastMove, wire::Empty{});
        }
        const std::vector<CMD_S_FishCreate> fresh = sea.spawn(t);
        if (!fresh.empty()) {
            announceFish(i, fresh);
            // Clients schedule announced fish when the time base is adjusted; by nothing, here.
            toTable(i, gamemsg::kTimeAdjust, CMD_S_TimeAdjust{0});
        }
        for (uint16_t c = 0; c < table.chairs.size(); ++c) {
            User* bot = table.chairs[c] ? findUser(table.chairs[c]) : nullptr;
            if (!bot || !bot->bot) continue;
            Sea::Seat& seat = sea.seat(c);
            if (seat.userId != bot->userId) {
                sea.join(c, bot->userId, bot->score, t);
                seat.multipleIndex = std::uniform_int_distribution<uint32_t>(0, 2)(_rng);
                seat.nextShot = t + std::uniform_int_distribution<uint32_t>(0, 2000)(_rng);
            }
            botStep(*bot, i, t);
        }
        sea.tidy(t);
    }
}

} // namespace server
