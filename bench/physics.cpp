// The game's contact pass: 300 fish-sized polygons (8 vertices) swimming and 200 bullets flying across
// the 1152 x 648 sea, with the game's masks (fish: category 1, tests 2; bullets: category 2, tests 1;
// no collision response). Measured: one PhysicsWorld::step per frame, node sync included, against the
// 16.7 ms frame budget (goal: at most 1 ms on one core).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/PhysicsScene.h"

namespace {

using namespace eng;

// Points at equal angle steps, counter-clockwise from (rx, 0), without repeating the first one at
// the end: ellipse(34, 16, 8) starts (34, 0), about (24, 11.3), (0, 16).
std::vector<Vec2> ellipse(float rx, float ry, int n) {
    std::vector<Vec2> p;
    for (int i = 0; i < n; ++i) {
        float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        p.emplace_back(rx * std::cos(a), ry * std::sin(a));
    }
    return p;
}

struct Mover {
    Node* node;
    Vec2 velocity; // points per second
};

void BM_ContactPass(benchmark::State& state) {
    const int fishCount = static_cast<int>(state.range(0));
    const int bulletCount = static_cast<int>(state.range(1));
    const Size sea(1152, 648);
    Director* director = Director::getInstance();
    director->reset();
    PhysicsScene* scene = PhysicsScene::create();
    // With automatic stepping off, the world advances just by the timed step calls below.
    scene->setAutoStep(false);
    director->runWithScene(scene);
    director->mainLoop(0);
    PhysicsWorld* world = scene->getPhysicsWorld();

    long contacts = 0;
    auto* listener = EventListenerPhysicsContact::create();
    // The local counter is captured by reference, so the director is reset before this function
    // returns.
    listener->onContactBegin = [&](PhysicsContact&) {
        ++contacts;
        return false;
    };
    listener->onContactPreSolve = [](PhysicsContact&, PhysicsContactPreSolve& s) {
        s.ignore();
        return false;
    };
    world->addContactListener(listener);

    // The fixed seed repeats the same positions and headings, which keeps runs comparable.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(0, sea.width), uy(0, sea.height), ua(0, 6.2831853f);
    std::vector<Mover> movers;
    auto add = [&](const std::vector<Vec2>& outline, uint32_t cat, uint32_t test, float speed) {
        Node* n = Node::create();
        n->setPosition(ux(rng), uy(rng));
        PhysicsBody* b = PhysicsBody::create();
        b->addPolygon(outline);
        b->setGravityEnable(false);
        // A pair is reported when one body's category shares a bit with the other's test mask:
        // fish against bullet gives 1 & 1, two fish give 1 & 2 = 0.
        b->setCategoryBitmask(cat);
        b->setContactTestBitmask(test);
        b->setCollisionBitmask(0);
        setPhysicsBody(n, b);
        scene->addChild(n);
        float a = ua(rng);
        movers.push_back({n, Vec2(std::cos(a), std::sin(a)) * speed});
    };
    const std::vector<Vec2> fishOutline = ellipse(34, 16, 8);
    const std::vector<Vec2> bulletOutline = ellipse(6, 12, 6);
    for (int i = 0; i < fishCount; ++i)
        add(fishOutline, 1, 2, 60);
    for (int i = 0; i < bulletCount; ++i)
        add(bulletOutline, 2, 1, 600);

    const float dt = 1.0f / 60;
    long frames = 0;
    for (auto _ : state) {
        for (Mover& m : movers) {
            Vec2 p = m.node->getPosition() + m.velocity * dt;
            // The position is not clamped. A bullet at x = 6 moving at -600 steps 10 points to -4,
            // its velocity flips, and the next frame brings it back to 6.
            if (p.x < 0 || p.x > sea.width) m.velocity.x = -m.velocity.x;
            if (p.y < 0 || p.y > sea.height) m.velocity.y = -m.velocity.y;
            m.node->setPosition(p);
            // atan2 measures counter-clockwise while node rotation runs clockwise, hence the minus
            // sign.
            m.node->setRotation(radiansToDegrees(-std::atan2(m.velocity.y, m.velocity.x)));
        }
        // Moving the nodes stays outside the clock. The time is handed over by SetIterationTime,
        // which needs UseManualTime in the registration below.
        auto start = std::chrono::steady_clock::now();
        world->step(dt);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ++frames;
    }
    // Read before the reset, while the world still exists; with no frames run the rate is 0
    // instead of a division by zero.
    state.counters["contacts_per_frame"] =
        frames ? static_cast<double>(contacts) / static_cast<double>(frames) : 0;
    state.counters["bodies"] = static_cast<double>(world->getAllBodies().size());
    director->reset();
}

BENCHMARK(BM_ContactPass)->Args({300, 200})->Args({100, 50})->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
