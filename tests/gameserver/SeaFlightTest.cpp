// The nets of honest bullets are never refused: the client's cannon, its pair of bullets, their free
// flight with its bounce and their locked chase, written out again here for screens of every shape,
// both sides of the table, frames short and long, and clocks and packets running late.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "server/game/Sea.h"

namespace {

constexpr float kRadians = 0.017453292f;
constexpr double kSpeed = 24000 / 1000.0 * 25; // points a second, as the scene record gives it

struct Vec {
    float x = 0, y = 0;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y}; }
    Vec operator*(float k) const { return {x * k, y * k}; }
};

Vec heading(float rotation) {
    const float c = (90 - rotation) * kRadians;
    return {std::cos(c), std::sin(c)};
}

// One bullet as the client flies it, in the cannon layer's points.
struct Bullet {
    Vec p, dir;
    float rotation = 0;
    bool turned = false;
    bool spent = false;
    // A free flight's frame, in pieces of at most 40 points; true while it flies.
    bool fly(float step, float w, float h) {
        for (float left = step; left > 0;) {
            const float piece = std::min(left, 40.0f);
            left -= piece;
            p = p + dir * piece;
            if (p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h) continue;
            if (turned) return !(spent = true);
            turned = true;
            rotation = p.x < 0 || p.x > w ? -rotation : 180 - rotation;
            dir = heading(rotation);
            p = p + dir * piece;
        }
        return true;
    }
};

struct Client {
    float w, h;
    uint16_t chair = 0;
    bool flipped() const { return chair <= 2; }
    server::SeaPoint toServer(Vec p) const {
        float x = p.x / (w / 1280), y = 800 - p.y / (h / 800);
        if (flipped()) x = 1280 - x, y = 800 - y;
        return {static_cast<double>(static_cast<int16_t>(x)), static_cast<double>(static_cast<int16_t>(y))};
    }
    // The own cannon's fort: its seat by view position, the fort inside the seat's 238 × 106.
    Vec fort() const {
        const float seats[3] = {-360, 0, 360};
        const int pos = flipped() ? 5 - chair : chair;
        return Vec{w / 2 + seats[pos - 3] * w / 1136, 81} + Vec{44 - 119, 65 - 53};
    }
};

TEST(SeaFlight, EveryNetOfAnHonestBulletLiesOnAFlightOfItsShot) {
    std::mt19937 rng(5);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const Client screens[] = {{1152, 648}, {864, 648},  {1296, 648},  {1512, 648},
                              {960, 640},  {1024, 768}, {1152, 1440}, {648, 648}};
    const float frames[] = {1 / 144.0f, 1 / 60.0f, 1 / 30.0f, 0.25f, 0.5f};
    int nets = 0;
    for (Client screen : screens)
        for (uint16_t chair = 0; chair < 6; ++chair)
            for (int flight = 0; flight < 24; ++flight) {
                Client c = screen;
                c.chair = chair;
                const float frame = frames[flight % 5];
                const bool fast = flight % 3 == 0, locked = flight % 4 == 1;
                const float speed = static_cast<float>(kSpeed) * (fast ? 2 : 1);
                const float rotation = static_cast<float>(uniform(-89, 89));
                // The client's clock runs behind the server's by `behind`, its shot takes `late` to be
                // taken, and a frame's work takes up to a frame: the shot leaves during the frame whose
                // start its bullets fly from, and a net is dated during the frame that opens it.
                const double behind = uniform(0, 400), late = uniform(0, 400);
                server::Sea::Shot shot;
                shot.firedAt = static_cast<uint32_t>(5000 + uniform(0, frame * 1000) + behind + late);
                const Vec cannon = c.fort();
                shot.aim = c.toServer(cannon + heading(rotation) * 625);
                shot.locked = locked;
                shot.fast = fast;
                const Vec side{std::sin((90 - rotation) * kRadians) * 20,
                               std::cos((90 - rotation) * kRadians) * 20};
                Bullet pair[2];
                pair[0].p = cannon + heading(rotation) * 25 + Vec{side.x / 2, -side.y / 2};
                pair[1].p = cannon + heading(rotation) * 25 + Vec{-side.x / 2, side.y / 2};
                for (Bullet& b : pair) {
                    b.rotation = rotation;
                    b.dir = heading(rotation);
                }
                // A locked bullet's fish swims at up to 120 server units a second and may leave.
                Vec fish{static_cast<float>(uniform(50, c.w - 50)),
                         static_cast<float>(uniform(150, c.h - 50))};
                const Vec swim{static_cast<float>(uniform(-80, 80)), static_cast<float>(uniform(-80, 80))};
                const double contact = uniform(0.05, 6); // when a free bullet meets a fish, if it still flies
                bool chasing = locked;
                double clock = 0; // since the shot, on the client's clock, at the frame's start
                bool open = false;
                for (int i = 0; i < 10000 && !open; ++i) {
                    const float dt = frame;
                    clock += dt;
                    if (chasing) {
                        fish = fish + swim * dt;
                        if (fish.x < 0 || fish.x > c.w || fish.y < 0 || fish.y > c.h) {
                            chasing = false; // lost: it flies on free from the next frame
                            continue;
                        }
                        {
                            for (Bullet& b : pair) {
                                b.rotation = 90 - std::atan2(fish.y - b.p.y, fish.x - b.p.x) / kRadians;
                                b.dir = heading(b.rotation);
                                b.p = b.p + b.dir * (dt * speed);
                            }
                            const float dx = fish.x - pair[0].p.x, dy = fish.y - pair[0].p.y;
                            if (std::hypot(dx, dy) <= dt * speed) {
                                pair[0].p = fish;
                                pair[1].p = fish + Vec{5, 2};
                                open = true;
                            }
                            continue;
                        }
                    }
                    const bool first = pair[0].fly(dt * speed, c.w, c.h);
                    const bool second = pair[1].fly(dt * speed, c.w, c.h);
                    open = !first || !second || clock >= contact;
                }
                ASSERT_TRUE(open);
                for (const Bullet& b : pair) {
                    const server::SeaPoint at = c.toServer(b.p + b.dir * 20);
                    const uint32_t stamp = static_cast<uint32_t>(
                        5000 + clock * 1000 + uniform(0, frame * 1000)); // the frame's work
                    EXPECT_TRUE(server::Sea::inFlight(shot, chair, at, stamp, kSpeed))
                        << c.w << " × " << c.h << ", chair " << chair << ", rotation " << rotation
                        << ", frame " << frame << (fast ? ", fast" : "") << (locked ? ", locked" : "")
                        << ": net at (" << at.x << ", " << at.y << ") at " << stamp << " ms of a shot at "
                        << shot.firedAt << " ms aimed at (" << shot.aim.x << ", " << shot.aim.y << ")";
                    ++nets;
                }
            }
    EXPECT_GT(nets, 2000);
}

} // namespace
