// The supply box's weapons and the bomb fish's chain: catches that no net decides. Each takes what it
// reaches for certain; what they pay is the room's business, and what a chain is worth is priced into
// the catch of its bomb fish.
#include <algorithm>
#include <cmath>

#include "server/game/Sea.h"

namespace server {

namespace {

constexpr uint8_t kBox = gamemsg::kFishTypes - 1;

bool onScreen(SeaPoint p) {
    return p.x >= 0 && p.x <= gamemsg::kServerWidth && p.y >= 0 && p.y <= gamemsg::kServerHeight;
}

// From p to the ray that starts at `from` and runs along (dx, dy), a unit vector.
double toRay(SeaPoint p, SeaPoint from, double dx, double dy) {
    const double along = std::max(0.0, (p.x - from.x) * dx + (p.y - from.y) * dy);
    return std::hypot(p.x - (from.x + dx * along), p.y - (from.y + dy * along));
}

} // namespace

template <class Reaches> std::vector<Sea::Fish*> Sea::reachable(uint32_t t, int32_t except, Reaches reaches) {
    std::vector<Fish*> found;
    for (Fish& f : _fish) {
        if (f.gone || f.appearAt > t || f.endAt <= t || f.rec.nFishType == kBox || f.rec.nFishIndex == except)
            continue;
        const auto p = position(f.rec, t - f.appearAt);
        if (p && onScreen(*p) && reaches(f, *p)) found.push_back(&f);
    }
    return found;
}

template <class Reaches> std::vector<Sea::Catch> Sea::takeAll(uint32_t t, int32_t except, Reaches reaches) {
    std::vector<Catch> caught;
    for (Fish* f : reachable(t, except, reaches)) {
        take(*f, t);
        caught.push_back(
            {f->rec.nFishIndex, f->rec.nFishType, multiple(f->rec.nFishType, f->rec.bKing), false});
    }
    return caught;
}

std::vector<Sea::Catch> Sea::beam(SeaPoint from, SeaPoint through, uint32_t t) {
    const double len = std::hypot(through.x - from.x, through.y - from.y);
    if (len < 1) return {};
    const double dx = (through.x - from.x) / len, dy = (through.y - from.y) / len;
    return takeAll(t, gamemsg::kNoFish, [&](const Fish& f, SeaPoint p) {
        return toRay(p, from, dx, dy) <= radius(f.rec.nFishType) + kBeamReach;
    });
}

std::vector<Sea::Catch> Sea::around(SeaPoint centre, double reach, uint32_t t) {
    return takeAll(t, gamemsg::kNoFish, [&](const Fish& f, SeaPoint p) {
        return std::hypot(p.x - centre.x, p.y - centre.y) <= reach + radius(f.rec.nFishType);
    });
}

std::vector<Sea::Fish*> Sea::chainOf(const Fish& bomb, uint32_t t) {
    const uint8_t type = bomb.rec.nFishType;
    return reachable(t, bomb.rec.nFishIndex,
                     [type](const Fish& f, SeaPoint) { return f.rec.nFishType == type; });
}

void Sea::Seat::armLaser(int32_t bet, uint32_t t, uint32_t ms) {
    // A second box while armed gives more time and one more beam; the beam pays the latest box's bet.
    laserCharges = std::min(laserCharges + 1, kMaxLaserCharges);
    laserBet = bet;
    laserUntil = t + ms;
    strengthUntil = std::min(strengthUntil, t);
}

void Sea::Seat::fireBeam(uint32_t t, uint32_t showMs) {
    if (laserCharges > 0) --laserCharges;
    beamUntil = t + showMs;
}

void Sea::Seat::speedUp(uint32_t t, uint32_t ms) {
    speedUntil = t + ms;
    strengthUntil = std::min(strengthUntil, t);
}

void Sea::Seat::strengthen(uint32_t t, uint32_t ms) {
    // When the client's beam ends is not known here exactly: nets stay ordinary while it may still
    // show, which at worst turns a catch into an honest miss.
    if (laserArmed(t) || t < beamUntil) return;
    strengthUntil = t + ms;
}

int32_t Sea::place(uint32_t t, uint8_t type, SeaPoint at, bool bomb, uint32_t ms) {
    tagBezierPoint still;
    still.BeginPoint = still.KeyOne = still.KeyTwo = still.EndPoint = {at.x, at.y};
    still.Time = ms;
    addFish(t, type, {still}, 0, 0, 0, false, bomb);
    return _fish.back().rec.nFishIndex;
}

} // namespace server
