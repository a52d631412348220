// Per-frame cost of the headless engine core: a busy scene of running actions, and one touch through
// many listeners. Figures are also reported as a share of a 60 fps frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/Engine.h"

using namespace eng;

namespace {
constexpr double kFrameBudgetNs = 1e9 / 60.0;

// Gives both benchmarks in this file the same start, so nodes and listeners of one run do not
// weigh on the next.
void freshDirector() {
    Director* d = Director::getInstance();
    // The reset comes first because it empties the autorelease pool, which would take a newly
    // created view with it.
    d->reset();
    d->setOpenGLView(GLView::create("bench", Size(1152, 648)));
}

// Mean wall time per iteration as a percentage of the 60 fps frame budget.
void reportBudget(benchmark::State& state, std::chrono::steady_clock::duration spent) {
    // The time covers the whole loop, so a mean of 1,666,667 ns per iteration comes out as 10
    // percent of the frame.
    double perIter =
        std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(state.iterations());
    state.counters["pct_of_frame"] = perIter / kFrameBudgetNs * 100.0;
}

void BM_FrameWithRunningActions(benchmark::State& state) {
    freshDirector();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    d->mainLoop(0);
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        Node* node = Node::create();
        node->setPosition(static_cast<float>(i % 1152), static_cast<float>(i % 648));
        scene->addChild(node);
        // The first move lasts 1.0 to 1.6 s depending on i % 7, so the nodes do not all change
        // step in the same frame. The two moves cancel out, so a node drifts nowhere however long
        // the run is.
        node->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(1.0f + (i % 7) * 0.1f, Vec2(50, 20)), RotateBy::create(0.5f, 90),
                             MoveBy::create(1.0f, Vec2(-50, -20)))));
    }
    // One frame before the clock starts keeps the first-frame work of the new nodes out of the
    // figure.
    d->mainLoop(1.0f / 60);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        d->mainLoop(1.0f / 60);
    }
    reportBudget(state, std::chrono::steady_clock::now() - t0);
    d->reset();
}
BENCHMARK(BM_FrameWithRunningActions)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_TouchThroughListeners(benchmark::State& state) {
    freshDirector();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    d->mainLoop(0);
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        Node* node = Node::create();
        node->setContentSize(Size(20, 20));
        // x stays below 1100 and y below 600, so a 20-point square ends short of the touch at
        // (1151, 647) and no listener claims it.
        node->setPosition(static_cast<float>((i * 37) % 1100), static_cast<float>((i * 53) % 600));
        scene->addChild(node, i % 5);
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(true);
        l->onTouchBegan = [node](Touch* t, Event*) {
            Vec2 p = node->convertToNodeSpace(t->getLocation());
            return Rect(0, 0, 20, 20).containsPoint(p);
        };
        d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    }
    d->mainLoop(0);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A touch that misses everything visits every listener.
        d->touchBegan(0, Vec2(1151, 647));
        // Ends touch 0, so the next iteration can begin it again as a new touch.
        d->touchEnded(0, Vec2(1151, 647));
    }
    reportBudget(state, std::chrono::steady_clock::now() - t0);
    d->reset();
}
BENCHMARK(BM_TouchThroughListeners)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
