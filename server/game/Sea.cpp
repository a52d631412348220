#include "server/game/Sea.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace server {

namespace {

using gamemsg::kServerHeight;
using gamemsg::kServerWidth;

// Small fish are common, the big ones rare; the bomb (18) and the supply box (19) rarest.
constexpr double kTypeWeights[gamemsg::kFishTypes] = {20, 18, 16, 14, 12, 10, 9, 8, 7, 6,
                                                      5,  4,  3,  3,  2,  2,  1, 1, 1, 0.3};
// What a catch pays, in bets: for types 0 to 17 what the game's help promises the players. Where the
// help shows a range (10~45, 200~1000) the fish pays its low end: the catch chance is return ÷ worth
// with the worth known before the roll, and the laser and the bombs pay the same figure, so the low end
// keeps every way of catching at the table's return; a value drawn within the range would have to be
// carried from the roll to every payer, and a draw up to 1000 would swing a table's return far more.
// The bomb (18) and the supply box (19) are not on the help.
constexpr int32_t kMultiples[gamemsg::kFishTypes] = {2,  3,  4,  5,  6,   8,   10,  15,  20, 10,
                                                     25, 30, 40, 50, 100, 200, 300, 200, 50, 10};
constexpr double kRadii[gamemsg::kFishTypes] = {20, 20, 22, 25, 28, 30,  32,  38,  45, 40,
                                                55, 60, 65, 70, 90, 100, 110, 110, 50, 45};
constexpr int32_t kKingFactor = 3;
// Paths begin and end this far outside the sea, so that fish swim in and out of sight.
constexpr double kMargin = 120;
// Fish of one school share a path, shifted by up to this much and following each other.
constexpr int kSchoolSpread = 40;
constexpr uint32_t kSchoolGap = 300;
// How long a fish that is gone still counts for the nets that were on their way.
constexpr uint32_t kAfterlife = 3000;
// A client's fish lags behind by up to this share of its age, plus a frame or two: its frame step
// drops the fraction of a millisecond of every frame, 4 % of the time at 60 frames a second and
// some 14 % at 144.
constexpr int64_t kLagShare = 6;
constexpr int64_t kLagBase = 250;
// The search in nearest() also looks this far ahead of the server's own position.
constexpr int64_t kLead = 150;
constexpr int kWindowSamples = 12;

// The client's own cannon: its fort stands this many points beside and above its seat's point on the
// lower edge of the screen, and the seats stand 360 design points of 1136 beside the middle.
constexpr double kFortBeside = 75, kFortAbove = 93;
constexpr double kSeatAcross = 360.0 * kServerWidth / 1136;
// The scales from a client's screen points to server space that its visible size may give along each
// axis, tried in twentieths: widths of 640 to 2560 points (from a square screen to one of 32:9), heights
// of 615 to 1600 (a desktop window taller than wide).
constexpr int kScaleLow = 10, kScaleXHigh = 40, kScaleYHigh = 26;
// How far from its flight a net may open: the pair's spacing, the screens between those tried and the
// aim's whole points before a bounce; after it also the client's bounce itself, which moves the bullet
// on by a step of up to 40 points from beyond the edge.
constexpr double kRayReach = 80, kBounceReach = 170;
// How much farther along its flight than its speed allows: the bullets start 25 points ahead of the
// fort, a net opens 20 points ahead of its bullet, a bounce puts the bullet a step ahead.
constexpr double kAlongSlack = 300;
// How much later than the longest flight: the frame that opened it, however long the client took.
constexpr int64_t kFlightSlack = 1500;
// The fastest fish, in server units a second, that a locked bullet may chase.
constexpr double kFishSpeed = 120;

double distance(SeaPoint a, SeaPoint b);

// A straight piece of a bullet's flight.
struct Leg {
    SeaPoint from;
    double dx = 0, dy = 0, len = 0;
};

// From p along (dx, dy) to the edge of the sea; whether it leaves through a side edge.
double toEdge(SeaPoint p, double dx, double dy, bool& side) {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    const double tx = dx > 0 ? (kServerWidth - p.x) / dx : dx < 0 ? -p.x / dx : kNever;
    const double ty = dy > 0 ? (kServerHeight - p.y) / dy : dy < 0 ? -p.y / dy : kNever;
    side = tx <= ty;
    return std::max(0.0, std::min(tx, ty));
}

// How far p is from a leg, and how far along it the nearest point lies.
std::pair<double, double> offLeg(const Leg& l, SeaPoint p) {
    const double along = std::clamp((p.x - l.from.x) * l.dx + (p.y - l.from.y) * l.dy, 0.0, l.len);
    return {std::hypot(p.x - (l.from.x + l.dx * along), p.y - (l.from.y + l.dy * along)), along};
}

double distance(SeaPoint a, SeaPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool onScreen(SeaPoint p) {
    return p.x >= 0 && p.x <= kServerWidth && p.y >= 0 && p.y <= kServerHeight;
}

// Where a bullet that flew off the sea opens its nets: just around the edge.
bool atEdge(double x, double y) {
    constexpr double kInside = 40, kOutside = 200;
    // Near an edge means less than 40 units inside it or anywhere beyond it; the second test then
    // limits how far beyond.
    const bool nearEdge =
        x < kInside || x > kServerWidth - kInside || y < kInside || y > kServerHeight - kInside;
    const bool notFar =
        x > -kOutside && x < kServerWidth + kOutside && y > -kOutside && y < kServerHeight + kOutside;
    return nearEdge && notFar;
}

} // namespace

int32_t Sea::multiple(uint8_t type, bool king) {
    // A type past the end of the table takes the last entry instead of reading outside it. A type
    // 4 fish counts 5, or 15 when it is a king.
    const int32_t m = kMultiples[std::min<size_t>(type, gamemsg::kFishTypes - 1)];
    return king ? m * kKingFactor : m;
}

double Sea::radius(uint8_t type) {
    return kRadii[std::min<size_t>(type, gamemsg::kFishTypes - 1)];
}

SeaPoint Sea::cannon(uint16_t chair) {
    constexpr double kAcross[3] = {0.183, 0.5, 0.817};
    // Chairs 0 to 2 sit along y = 35 and the others along the opposite side, with chair % 3
    // choosing the column: chair 4 is in the middle of the far side.
    return {kAcross[chair % 3] * kServerWidth, chair < 3 ? 35.0 : kServerHeight - 35.0};
}

// Takes the time since the fish appeared and returns nothing before its start or after its path
// ends. With segments of 2000 and 3000 ms, 2500 ms falls 500 ms into the second, at t = 0.167.
std::optional<SeaPoint> Sea::position(const CMD_S_FishCreate& fish, int64_t ms) {
    if (ms < 0) return std::nullopt;
    // The count is limited to the size of the array, whatever the record says.
    const int32_t count = std::clamp<int32_t>(fish.nBezierCount, 0, gamemsg::kMaxBezier);
    int32_t seg = 0;
    int64_t elapsed = ms;
    while (seg < count && elapsed > fish.TBezierPoint[seg].Time) {
        elapsed -= fish.TBezierPoint[seg].Time;
        ++seg;
    }
    if (seg >= count) return std::nullopt;
    const tagBezierPoint& b = fish.TBezierPoint[seg];
    // A segment of no duration counts as finished, which avoids a division by zero.
    const double t = b.Time ? static_cast<double>(elapsed) / b.Time : 1.0;
    auto axis = [t](double p0, double p1, double p2, double p3) {
        // The cubic Bézier curve in polynomial form: t = 0 gives p0, and t = 1 gives p3 because
        // the four coefficients add up to it.
        const double c = 3 * (p1 - p0), bb = 3 * (p2 - p1) - c, a = p3 - p0 - c - bb;
        // The client keeps the point as float.
        return static_cast<double>(static_cast<float>(((a * t + bb) * t + c) * t + p0));
    };
    SeaPoint p{axis(b.BeginPoint.x, b.KeyOne.x, b.KeyTwo.x, b.EndPoint.x),
               axis(b.BeginPoint.y, b.KeyOne.y, b.KeyTwo.y, b.EndPoint.y)};
    // The rotation turns about the start of the first segment, whichever segment the fish is on,
    // so the path turns as a whole. The offset is added afterwards and is not turned.
    if (fish.fRotation != 0) {
        const DoublePoint& c = fish.TBezierPoint[0].BeginPoint;
        const double dx = p.x - c.x, dy = p.y - c.y, r = fish.fRotation;
        p = {dx * std::cos(r) - dy * std::sin(r) + c.x, dx * std::sin(r) + dy * std::cos(r) + c.y};
    }
    return SeaPoint{p.x + fish.nOffsetX, p.y + fish.nOffsetY};
}

// Makes `now` the zero of all later times and empties the seats, so players have to join() again.
// The fish numbering and the scene carry on from before.
void Sea::start(GameClock::time_point now, const SeaSettings& settings) {
    _running = true;
    _base = now;
    _settings = settings;
    _fish.clear();
    _seats = {};
    _quietUntil = 0;
    _sceneAt = 0;
    _nextScene = static_cast<uint32_t>(std::chrono::milliseconds(settings.sceneTime).count());
}

void Sea::stop() {
    _running = false;
    _fish.clear();
    _seats = {};
}

uint32_t Sea::time(GameClock::time_point now) const {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - _base).count());
}

std::vector<tagBezierPoint> Sea::makePath(uint8_t type) {
    auto uniform = [this](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(_rng);
    };
    auto edgePoint = [&](int edge) -> SeaPoint {
        switch (edge) {
        case 0:
            return {-kMargin, uniform(80, kServerHeight - 80)};
        case 1:
            return {kServerWidth + kMargin, uniform(80, kServerHeight - 80)};
        case 2:
            return {uniform(80, kServerWidth - 80), -kMargin};
        default:
            return {uniform(80, kServerWidth - 80), kServerHeight + kMargin};
        }
    };
    // Edges 0 and 1 face each other, as do 2 and 3, so flipping the lowest bit gives the opposite
    // edge.
    const int entry = std::uniform_int_distribution<int>(0, 3)(_rng);
    // Mostly across to the opposite side, otherwise out by a neighbouring one.
    const int opposite = entry ^ 1;
    int exit = opposite;
    if (uniform(0, 1) > 0.6) exit = (entry < 2 ? 2 : 0) + std::uniform_int_distribution<int>(0, 1)(_rng);
    const int segments = std::uniform_int_distribution<int>(1, 3)(_rng);
    std::vector<SeaPoint> stops{edgePoint(entry)};
    // One to three segments need none to two stops inside the sea between the two edge points.
    for (int i = 1; i < segments; ++i)
        stops.push_back({uniform(150, kServerWidth - 150), uniform(120, kServerHeight - 120)});
    stops.push_back(edgePoint(exit));

    // Big fish swim slowly.
    const double speed = 120.0 - 3.5 * type; // server units a second
    auto clampX = [](double x) { return std::clamp(x, -kMargin, kServerWidth + kMargin); };
    auto clampY = [](double y) { return std::clamp(y, -kMargin, kServerHeight + kMargin); };
    std::vector<tagBezierPoint> path;
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        const SeaPoint a = stops[i], b = stops[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // A unit vector at right angles to the segment, along which the key points are pushed to
        // bend the curve. Two equal stops give zero instead of a division by zero.
        const double nx = len > 0 ? -dy / len : 0, ny = len > 0 ? dx / len : 0;
        auto key = [&](double share) {
            const double bend = uniform(-150, 150);
            return DoublePoint{clampX(a.x + dx * share + nx * bend), clampY(a.y + dy * share + ny * bend)};
        };
        tagBezierPoint seg;
        seg.BeginPoint = {a.x, a.y};
        seg.EndPoint = {b.x, b.y};
        seg.KeyOne = key(1.0 / 3);
        seg.KeyTwo = key(2.0 / 3);
        // The curve is no shorter than the straight line and no longer than the polygon through
        // its key points, so the mean of the two stands in for its length.
        const double polygon = distance(a, {seg.KeyOne.x, seg.KeyOne.y}) +
                               distance({seg.KeyOne.x, seg.KeyOne.y}, {seg.KeyTwo.x, seg.KeyTwo.y}) +
                               distance({seg.KeyTwo.x, seg.KeyTwo.y}, b);
        // A polygon of 1300 and a line of 1100 give 1200 units, which at speed 120 take 10001 ms.
        // The added 1 keeps the time above zero.
        seg.Time = static_cast<uint32_t>((polygon + len) / 2 / speed * 1000) + 1;
        path.push_back(seg);
    }
    return path;
}

// The path must fit the record's fixed array, as it is copied without a check; makePath() yields
// three segments at most.
void Sea::addFish(uint32_t t, uint8_t type, const std::vector<tagBezierPoint>& path, int16_t dx, int16_t dy,
                  uint32_t delay, bool king, bool bomb) {
    Fish f;
    f.rec.nFishIndex = _nextFish++;
    if (_nextFish == std::numeric_limits<int32_t>::max()) _nextFish = 1; // kNoFish stays free
    f.rec.unCreateTime = t;
    f.rec.unAppearDelay = delay;
    f.rec.nFishType = type;
    f.rec.bKing = king;
    f.rec.bBomb = bomb;
    f.rec.nOffsetX = dx;
    f.rec.nOffsetY = dy;
    f.rec.nBezierCount = static_cast<int32_t>(path.size());
    uint32_t total = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        f.rec.TBezierPoint[i] = path[i];
        total += path[i].Time;
    }
    f.appearAt = t + delay;
    f.endAt = f.appearAt + total;
    _fish.push_back(f);
}

// Adds one fish or one school per call and returns just the new records, so a sea fills up over
// several calls. Nothing comes while the sea is stopped or quiet after a scene change.
std::vector<CMD_S_FishCreate> Sea::spawn(uint32_t t) {
    std::vector<CMD_S_FishCreate> out;
    if (!_running || t < _quietUntil) return out;
    // Fish still waiting to appear count too, otherwise their delay would let too many in.
    const auto swimmingNow =
        std::count_if(_fish.begin(), _fish.end(), [t](const Fish& f) { return !f.gone && f.endAt > t; });
    // The limit is checked before a school is drawn, so 23 fish of 24 can become 28.
    if (swimmingNow >= _settings.fishCount) return out;
    const size_t first = _fish.size();
    std::uniform_int_distribution<uint32_t> delay(0, 800);
    if (std::uniform_real_distribution<double>(0, 1)(_rng) < 0.25) {
        // A school of small fish on one path.
        const uint8_t type = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 5)(_rng));
        const auto path = makePath(type);
        const int count = std::uniform_int_distribution<int>(3, 5)(_rng);
        std::uniform_int_distribution<int> spread(-kSchoolSpread, kSchoolSpread);
        const uint32_t lead = delay(_rng);
        // The fish follow one another at fixed gaps: with a lead of 200 ms they appear after 200,
        // 500 and 800 ms, each with its own sideways shift.
        for (int i = 0; i < count; ++i)
            addFish(t, type, path, static_cast<int16_t>(spread(_rng)), static_cast<int16_t>(spread(_rng)),
                    lead + static_cast<uint32_t>(i) * kSchoolGap, false, false);
    } else {
        std::discrete_distribution<int> pick(std::begin(kTypeWeights), std::end(kTypeWeights));
        const bool box = _settings.supplyPercent > 0 &&
                         std::uniform_int_distribution<int>(0, 99)(_rng) < _settings.supplyPercent;
        const uint8_t type =
            box ? static_cast<uint8_t>(gamemsg::kFishTypes - 1) : static_cast<uint8_t>(pick(_rng));
        // One roll serves both traits, so a fish never has both. With 2 percent bomb fish, below
        // 0.03 is a king and from there to 0.05 a bomb.
        const double roll = std::uniform_real_distribution<double>(0, 1)(_rng);
        // Crowned and bomb-carrying fish come from the ordinary ones.
        const bool king = type <= 12 && roll < 0.03;
        const bool bomb = type <= 12 && !king && roll < 0.03 + _settings.bombFishPercent / 100.0;
        addFish(t, type, makePath(type), 0, 0, delay(_rng), king, bomb);
    }
    for (size_t i = first; i < _fish.size(); ++i)
        out.push_back(_fish[i].rec);
    return out;
}

// Includes fish that are yet to appear. The records keep their original creation time, from which
// their present place follows.
std::vector<CMD_S_FishCreate> Sea::swimming(uint32_t t) const {
    std::vector<CMD_S_FishCreate> out;
    for (const Fish& f : _fish)
        if (!f.gone && f.endAt > t) out.push_back(f.rec);
    return out;
}

void Sea::tidy(uint32_t t) {
    // A fish caught at 10000 is kept up to 13000, so that net() can still find it near. The
    // earlier of catch and path end counts.
    std::erase_if(_fish, [t](const Fish& f) {
        return (f.gone ? std::min(f.goneAt, f.endAt) : f.endAt) + kAfterlife < t;
    });
    for (Seat& s : _seats)
        std::erase_if(s.shots, [t](const auto& kv) { return kv.second.firedAt + kShotLifetime < t; });
}

bool Sea::changeScene(uint32_t t) {
    if (!_running || _settings.sceneTime.count() == 0 || t < _nextScene) return false;
    _scene = static_cast<uint8_t>((_scene + 1) % kScenes);
    // Marked gone and not erased, so nets already on their way are still judged near a fish.
    for (Fish& f : _fish)
        if (!f.gone) {
            f.gone = true;
            f.goneAt = t;
        }
    for (Seat& s : _seats)
        s.botShots.clear();
    _sceneAt = t;
    _quietUntil = t + kSceneQuiet;
    // Counted from the actual change, so a late call moves the later changes back as well.
    _nextScene = t + static_cast<uint32_t>(std::chrono::milliseconds(_settings.sceneTime).count());
    return true;
}

void Sea::join(uint16_t chair, uint32_t userId, int64_t score, uint32_t t) {
    // at() throws for a chair that does not exist. The whole seat is replaced, so no shots or
    // boosts pass from the previous player to the next.
    Seat& s = _seats.at(chair);
    s = Seat{};
    s.userId = userId;
    s.joinScore = score;
    s.tokensAt = t;
}

// A token allowance: time earns shots, up to kShotBurst, and each shot costs one. At an interval
// of 300 the pace is 270, so 540 ms earn two; while the speed boost lasts, 135 ms earn one.
bool Sea::allowShot(Seat& seat, uint32_t t) const {
    // A tenth of slack on the pace: the client's scheduler does not fire on the millisecond.
    const double interval = t < seat.speedUntil ? _settings.fireInterval / 2.0 : _settings.fireInterval;
    const double pace = std::max(1.0, interval * 0.9);
    // The check keeps the unsigned difference from wrapping when t is not later than the last
    // call.
    if (t > seat.tokensAt) seat.tokens = std::min(kShotBurst, seat.tokens + (t - seat.tokensAt) / pace);
    // The mark never moves back, so no stretch of time is credited twice.
    seat.tokensAt = std::max(seat.tokensAt, t);
    if (seat.tokens < 1) return false;
    seat.tokens -= 1;
    return true;
}

void Sea::addShot(Seat& seat, uint32_t bullet, int32_t bet, uint32_t t, SeaPoint aim, bool locked) {
    if (seat.shots.size() >= kMaxShots) seat.shots.erase(seat.shots.begin()); // the oldest
    Shot& s = seat.shots[bullet];
    s.bet = bet;
    s.firedAt = t;
    s.aim = aim;
    s.locked = locked;
    s.fast = t < seat.speedUntil + kFastLate;
    s.bigNets = t < seat.strengthUntil;
}

bool Sea::inFlight(const Shot& shot, uint16_t chair, SeaPoint at, uint32_t t, double speed) {
    const int64_t flown = static_cast<int64_t>(t) - shot.firedAt;
    if (flown + kNetBefore < 0) return false;
    // The longest the bullet may have flown: the client fired it before the server took it.
    const double most = static_cast<double>(flown + kNetBefore) / 1000;
    const double fast = shot.fast ? 2 : 1;
    const bool upper = chair < 3;
    const double seatX = kServerWidth / 2.0 + (chair % 3 - 1.0) * kSeatAcross;
    for (int ix = kScaleLow; ix <= kScaleXHigh; ++ix)
        for (int iy = kScaleLow; iy <= kScaleYHigh; ++iy) {
            const double sx = ix / 20.0, sy = iy / 20.0;
            const SeaPoint c = upper ? SeaPoint{seatX + kFortBeside * sx, kFortAbove * sy}
                                     : SeaPoint{seatX - kFortBeside * sx, kServerHeight - kFortAbove * sy};
            if (shot.locked) {
                const double quickest = speed * std::max(sx, sy) * fast, slowest = speed * std::min(sx, sy);
                const double diagonal = std::hypot(kServerWidth, kServerHeight);
                // The chase of a fish across the sea, then a free flight off one edge.
                const double longest =
                    (diagonal / std::max(1.0, slowest - kFishSpeed) + 2 * diagonal / slowest) * 1000;
                if (flown <= static_cast<int64_t>(longest) + kFlightSlack &&
                    distance(at, c) <= kAlongSlack + quickest * most)
                    return true;
                continue;
            }
            const double ax = shot.aim.x - c.x, ay = shot.aim.y - c.y, len = std::hypot(ax, ay);
            if (len < 1) continue;
            // Server units a second along the aim, which the client's points a second become here.
            const double v = speed * len / std::hypot(ax / sx, ay / sy);
            bool side = false;
            Leg first{c, ax / len, ay / len};
            first.len = toEdge(c, first.dx, first.dy, side);
            Leg second{{c.x + first.dx * first.len, c.y + first.dy * first.len},
                       side ? -first.dx : first.dx,
                       side ? first.dy : -first.dy};
            second.len = toEdge(second.from, second.dx, second.dy, side);
            if (flown > static_cast<int64_t>((first.len + second.len) / v * 1000) + kFlightSlack) continue;
            const auto [off1, along1] = offLeg(first, at);
            const auto [off2, along2] = offLeg(second, at);
            const double along = off1 <= kRayReach      ? along1
                                 : off2 <= kBounceReach ? first.len + along2
                                                        : std::numeric_limits<double>::infinity();
            if (along <= kAlongSlack + v * fast * most) return true;
        }
    return false;
}

// The client may show a fish behind the server's position, so this takes the smallest distance
// over a window of the path. At age 6000 the lag is 1250, and 13 samples run from 4750 to 6150.
double Sea::nearest(const Fish& f, double x, double y, uint32_t t) const {
    const int64_t age = static_cast<int64_t>(t) - f.appearAt;
    const int64_t lag = kLagBase + std::max<int64_t>(age, 0) / kLagShare;
    // Stays infinite when no sample lies on the path, so every range test on it fails.
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= kWindowSamples; ++i) {
        const int64_t at = age - lag + (lag + kLead) * i / kWindowSamples;
        if (auto p = position(f.rec, at)) best = std::min(best, distance(*p, {x, y}));
    }
    return best;
}

Sea::Net Sea::look(SeaPoint at, uint32_t t) const {
    for (const Fish& f : _fish) {
        if ((f.gone && f.goneAt + kAfterlife < t) || f.appearAt > t + kLead) continue;
        if (nearest(f, at.x, at.y, t) <= radius(f.rec.nFishType) + kNetRadius + kMissSlack)
            return Net::kNearFish;
    }
    return atEdge(at.x, at.y) ? Net::kSpent : Net::kFar;
}

std::vector<Sea::Catch> Sea::decide(const std::vector<NetAt>& nets, double netRadius, uint32_t now) {
    struct Candidate {
        Fish* fish;
        uint32_t t; // of the first net over it
    };
    std::vector<Candidate> candidates;
    for (Fish& f : _fish) {
        if (f.gone) continue;
        const double reach = radius(f.rec.nFishType) + netRadius;
        for (const NetAt& n : nets)
            if (f.appearAt <= std::min(n.t, now) && nearest(f, n.at.x, n.at.y, n.t) <= reach) {
                candidates.push_back({&f, n.t});
                break;
            }
    }
    std::vector<Catch> caught;
    std::uniform_real_distribution<double> roll(0, 1);
    for (const auto& [f, t] : candidates) {
        if (f->gone) continue; // it went with a bomb fish caught before it
        const int32_t m = multiple(f->rec.nFishType, f->rec.bKing);
        std::vector<Fish*> chain;
        double worth = m;
        if (f->rec.bBomb) {
            chain = chainOf(*f, t);
            for (const Fish* o : chain)
                worth += multiple(o->rec.nFishType, o->rec.bKing);
        }
        const double p = _settings.returnPercent / 100.0 / (worth * static_cast<double>(candidates.size()));
        if (roll(_rng) >= p) continue;
        take(*f, t);
        caught.push_back({f->rec.nFishIndex, f->rec.nFishType, m, f->rec.bBomb != 0});
        for (Fish* o : chain)
            if (!o->gone) {
                take(*o, t);
                caught.push_back({o->rec.nFishIndex, o->rec.nFishType,
                                  multiple(o->rec.nFishType, o->rec.bKing), false, true});
            }
    }
    return caught;
}

std::optional<std::pair<int32_t, SeaPoint>> Sea::target(uint32_t t) {
    std::vector<std::pair<int32_t, SeaPoint>> seen;
    for (const Fish& f : _fish) {
        // Leaves out fish that have not appeared, which also keeps the unsigned subtraction below
        // from wrapping.
        if (f.gone || f.appearAt > t || f.endAt <= t) continue;
        if (auto p = position(f.rec, t - f.appearAt); p && onScreen(*p))
            seen.emplace_back(f.rec.nFishIndex, *p);
    }
    if (seen.empty()) return std::nullopt;
    return seen[std::uniform_int_distribution<size_t>(0, seen.size() - 1)(_rng)];
}

// Gives nothing for a fish that is unknown, gone, not yet there, past its path or off the screen.
std::optional<SeaPoint> Sea::fishAt(int32_t fishIndex, uint32_t t) const {
    for (const Fish& f : _fish)
        if (f.rec.nFishIndex == fishIndex) {
            if (f.gone || f.appearAt > t) return std::nullopt;
            auto p = position(f.rec, t - f.appearAt);
            return p && onScreen(*p) ? p : std::nullopt;
        }
    return std::nullopt;
}

// Wider than fishAt(): a fish that has yet to appear, or has finished its path but not been tidied
// away, is known too.
bool Sea::knows(int32_t fishIndex) const {
    return std::any_of(_fish.begin(), _fish.end(),
                       [fishIndex](const Fish& f) { return !f.gone && f.rec.nFishIndex == fishIndex; });
}

} // namespace server
