#include "support/EngineFixture.h"

#include <thread>
#include <vector>

using namespace eng;

using SchedulerTest = test::EngineFixture;

TEST_F(SchedulerTest, IntervalRepeatAndDelay) {
    Scene* scene = runScene();
    std::vector<float> fired;
    // First after 0.5 s, then every 0.25 s, 2 repeats: three calls in all.
    scene->schedule([&](float dt) { fired.push_back(dt); }, 0.25f, 2, 0.5f, "k");
    for (int i = 0; i < 40; ++i)
        step(0.05f);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_NEAR(fired[0], 0.5f, 0.051f);
    EXPECT_NEAR(fired[1], 0.25f, 0.051f);
    EXPECT_FALSE(scene->isScheduled("k"));
}

TEST_F(SchedulerTest, AfterALongFrameATimerFiresOnceAndKeepsItsPeriod) {
    // One long frame, then 1.1 s of short ones: the timer fires once in the long frame with all of its
    // time, not again on the ticks that follow, and then at its interval.
    struct Case {
        float interval, delay, longFrame;
        int after;
    } cases[] = {
        {0.3f, 0, 5, 3},     // an auto-fire period
        {0.21f, 0, 2, 5},    // a short period
        {1, 0, 30, 1},       // a countdown
        {0.25f, 0.5f, 4, 4}, // first after a delay
        {0, 0, 10, 66},      // every frame
        {0.3f, 0, 0.55f, 4}, // late by less than a period: the pace is kept
    };
    std::vector<float> fired;
    for (const Case& c : cases) {
        Scene* scene = runScene();
        fired.clear();
        scene->schedule([&](float dt) { fired.push_back(dt); }, c.interval, REPEAT_FOREVER, c.delay, "k");
        step(c.longFrame);
        ASSERT_EQ(fired.size(), 1u) << "interval " << c.interval;
        EXPECT_NEAR(fired[0], c.longFrame, 1e-4) << "the callback is given the whole frame";
        fired.clear();
        step(1.0f / 60, 66);
        EXPECT_EQ(static_cast<int>(fired.size()), c.after)
            << "interval " << c.interval << " after a frame of " << c.longFrame << " s";
        scene->unschedule("k");
    }
}

TEST_F(SchedulerTest, OnceAndUnscheduleByKey) {
    Scene* scene = runScene();
    int once = 0, every = 0;
    scene->scheduleOnce([&](float) { ++once; }, 0.1f, "once");
    scene->schedule([&](float) { ++every; }, 0.0f, "every");
    step(0.05f);
    step(0.06f);
    step(0.05f);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(every, 3);
    scene->unschedule("every");
    step(0.05f);
    EXPECT_EQ(every, 3);
}

TEST_F(SchedulerTest, ScheduleThatUnschedulesItselfAndAddsAnother) {
    Scene* scene = runScene();
    int a = 0, b = 0;
    scene->schedule(
        [&](float) {
            ++a;
            scene->unschedule("a");
            scene->schedule([&](float) { ++b; }, "b");
        },
        "a");
    step(0.1f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0) << "a schedule added during a pass starts next frame";
    step(0.1f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST_F(SchedulerTest, UpdateRunsEveryFrameAndPausesWithItsNode) {
    struct Ticker : Node {
        int n = 0;
        void update(float) override { ++n; }
    };
    Scene* scene = runScene();
    auto* t = new Ticker();
    t->autorelease();
    scene->addChild(t);
    t->scheduleUpdate();
    step(0.016f, 3);
    EXPECT_EQ(t->n, 3);
    t->pause();
    step(0.016f, 3);
    EXPECT_EQ(t->n, 3);
    t->resume();
    step(0.016f);
    EXPECT_EQ(t->n, 4);
}

TEST_F(SchedulerTest, FunctionsFromOtherThreadsRunOnTheMainThreadInOrder) {
    std::vector<int> order;
    std::thread::id mainId = std::this_thread::get_id();
    bool allOnMain = true;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            Director::getInstance()->getScheduler()->performFunctionInMainThread([&, i] {
                order.push_back(i);
                allOnMain = allOnMain && std::this_thread::get_id() == mainId;
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty());
    step();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

TEST_F(SchedulerTest, ACallbackHoldingTheLastReferenceToAScheduledNodeCanBeDropped) {
    Scene* scene = runScene();
    int fired = 0;
    {
        // The inner node has schedules of its own; only the outer callback keeps it alive.
        RefPtr<Node> inner(Node::create());
        inner->scheduleOnce([&](float) { ++fired; }, 5.0f, "inner");
        inner->schedule([&](float) { ++fired; }, 0.0f, "inner_every");
        scene->scheduleOnce([inner](float) {}, 5.0f, "holds_inner");
    }
    step();
    const int before = fired;
    // Dropping the outer callback frees the inner node, whose destructor unschedules again.
    scene->unschedule("holds_inner");
    step();
    EXPECT_EQ(fired, before) << "the inner node's schedules went with it";
    scene->scheduleOnce([&](float) { fired += 100; }, 0.0f, "after");
    step();
    EXPECT_EQ(fired, before + 100);
}
