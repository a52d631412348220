/*
 * Checks how the director changes scenes, maps the window to the design area and measures frame
 * time. Scenes write each life-cycle hook into a journal, which is compared as a whole list, so a
 * missing, doubled or swapped hook fails. Scene changes and the end take effect in a later frame,
 * so a test asks for one and then lets time pass. Frame length comes either from step and advance
 * or from an injected clock that mainLoop reads.
 */
#include "support/EngineFixture.h"

#include <string>
#include <vector>

using namespace eng;

namespace {
// Writes a line for each hook after calling the base class, so an entry means that the engine's
// own work for the hook is done.
class JournalScene : public Scene {
public:
    // The journal is set before the scene can enter. The scene is autoreleased, so a test that
    // needs it after it is replaced has to retain it.
    static JournalScene* make(std::vector<std::string>* j, const std::string& name) {
        auto* s = new JournalScene();
        s->init();
        s->_j = j;
        s->setName(name);
        s->autorelease();
        return s;
    }
    void onEnter() override {
        Scene::onEnter();
        _j->push_back(getName() + ".enter");
    }
    void onEnterTransitionDidFinish() override {
        Scene::onEnterTransitionDidFinish();
        _j->push_back(getName() + ".enterDone");
    }
    void onExitTransitionDidStart() override {
        Scene::onExitTransitionDidStart();
        _j->push_back(getName() + ".exitStart");
    }
    void onExit() override {
        Scene::onExit();
        _j->push_back(getName() + ".exit");
    }
    void cleanup() override {
        Scene::cleanup();
        _j->push_back(getName() + ".cleanup");
    }

private:
    std::vector<std::string>* _j = nullptr;
};
} // namespace

class DirectorTest : public test::EngineFixture {
protected:
    // Outlives the scenes: they write into it until the fixture tears the director down.
    std::vector<std::string> j;
};

TEST_F(DirectorTest, FadeTransitionHookOrderAndTiming) {
    Director* d = Director::getInstance();
    runScene(JournalScene::make(&j, "A"));
    // Drops the entries of A's own entrance, leaving only those of the transition.
    j.clear();
    JournalScene* b = JournalScene::make(&j, "B");
    d->replaceScene(TransitionFade::create(0.3f, b));
    step(1.0f / 60);
    // In the first frame B has entered beside A, which has not left yet: both are on screen during
    // the fade.
    EXPECT_EQ(j, (std::vector<std::string>{"A.exitStart", "B.enter"}));
    EXPECT_FALSE(d->getEventDispatcher()->isEnabled()) << "no input while the fade runs";
    j.clear();
    // 0.017 + 0.25 s is still short of 0.3 s, so no hook may run; the 0.1 s after it goes past the
    // end.
    advance(0.25f);
    EXPECT_TRUE(j.empty());
    advance(0.1f);
    // B is told it has arrived only after A has left, and A is cleaned up last.
    EXPECT_EQ(j, (std::vector<std::string>{"A.exit", "B.enterDone", "A.cleanup"}));
    EXPECT_EQ(d->getRunningScene(), b);
    EXPECT_TRUE(d->getEventDispatcher()->isEnabled());
}

TEST_F(DirectorTest, PlainReplaceExitsAndCleansTheOldSceneFirst) {
    runScene(JournalScene::make(&j, "A"));
    j.clear();
    runScene(JournalScene::make(&j, "B"));
    // Unlike in a fade, the old scene is completely gone before the new one enters.
    EXPECT_EQ(j, (std::vector<std::string>{"A.exitStart", "A.exit", "A.cleanup", "B.enter", "B.enterDone"}));
}

TEST_F(DirectorTest, ReplacingDuringAFadeLeavesNoSceneHalfEntered) {
    Director* d = Director::getInstance();
    runScene(JournalScene::make(&j, "A"));
    JournalScene* b = JournalScene::make(&j, "B");
    // Replacing the fade lets go of B, and the test asks it afterwards whether it is running.
    b->retain();
    d->replaceScene(TransitionFade::create(0.3f, b));
    // 0.05 s into a fade of 0.3 s: B has entered, but its entrance is not finished.
    step(0.05f);
    j.clear();
    runScene(JournalScene::make(&j, "C"));
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(d->getRunningScene()->getName(), "C");
    // The fade had turned input off; breaking it off must turn it on again, or scene C would hear
    // nothing.
    EXPECT_TRUE(d->getEventDispatcher()->isEnabled());
    b->release();
}

TEST_F(DirectorTest, NoBorderVisibleSizeAndTouchMapping) {
    struct Case {
        float fw, fh, dw, dh;
        Size visible;
        Vec2 origin;
    };
    const Case cases[] = {
        {1920, 1080, 1152, 648, {1152, 648}, {0, 0}},
        {1024, 768, 1152, 648, {864, 648}, {144, 0}}, // 4:3 window on a 16:9 design: the sides are cut
        {1296, 648, 1296, 648, {1296, 648}, {0, 0}},
    };
    // For 1024x768 the scale is the larger of 0.889 and 1.185. At 1.185 the width shows 864
    // points, and (1152 - 864) / 2 = 144 are cut on the left.
    for (const Case& c : cases) {
        setViewSize(c.fw, c.fh, c.dw, c.dh);
        Director* d = Director::getInstance();
        EXPECT_NEAR(d->getVisibleSize().width, c.visible.width, 0.01f) << c.fw << "x" << c.fh;
        EXPECT_NEAR(d->getVisibleSize().height, c.visible.height, 0.01f);
        EXPECT_NEAR(d->getVisibleOrigin().x, c.origin.x, 0.01f);
        EXPECT_NEAR(d->getVisibleOrigin().y, c.origin.y, 0.01f);
        // The window's bottom-left pixel is the visible origin.
        Vec2 p = d->getOpenGLView()->windowToDesign(0, c.fh);
        EXPECT_NEAR(p.x, c.origin.x, 0.01f);
        EXPECT_NEAR(p.y, c.origin.y, 0.01f);
    }
}

TEST_F(DirectorTest, StoppedAnimationFreezesTimeAndEndCleansUp) {
    Director* d = Director::getInstance();
    Scene* s = runScene(JournalScene::make(&j, "A"));
    int ticks = 0;
    s->schedule([&](float) { ++ticks; }, "t");
    d->stopAnimation();
    // Five seconds pass while stopped. The single tick after the restart shows that they are not
    // made up for.
    step(1.0f, 5);
    EXPECT_EQ(ticks, 0);
    d->startAnimation();
    step(0.1f);
    EXPECT_EQ(ticks, 1);
    j.clear();
    d->end();
    // The end is carried out in a frame, so one more has to run before the scene is gone.
    step(0.1f);
    EXPECT_TRUE(d->isEnded());
    EXPECT_EQ(d->getRunningScene(), nullptr);
    EXPECT_EQ(j, (std::vector<std::string>{"A.exitStart", "A.exit", "A.cleanup"}));
}

TEST_F(DirectorTest, InjectedClockDrivesFramesAsLongAsTheTimeThatPassed) {
    // A stall (a dragged window, a debugger, a suspended process) is one long frame of its whole
    // length; a clock that goes back gives an empty one.
    struct Case {
        double advance;
        float dt;
    } cases[] = {{0.2, 0.2f}, {2, 2}, {30, 30}, {3600, 3600}, {-5, 0}, {1.0 / 60, 1.0f / 60}};
    double now = 100.0;
    Director* d = Director::getInstance();
    // The clock reads a local of this test, so it is taken out again at the end.
    d->setClock([&] { return now; });
    Scene* s = runScene();
    // A value no frame can give, so a timer that did not run is noticed.
    float last = -1;
    s->schedule([&](float dt) { last = dt; }, "t");
    d->mainLoop(); // first frame after a new clock: one frame interval
    EXPECT_NEAR(last, 1.0f / 60, 1e-6);
    for (const Case& c : cases) {
        // Each frame is measured from the last reading, even one that went back: after the -5 step
        // the next 1/60 s gives a normal frame, not an empty one.
        now += c.advance;
        d->mainLoop();
        EXPECT_NEAR(last, c.dt, 1e-4) << "after " << c.advance << " s";
        EXPECT_NEAR(d->getDeltaTime(), c.dt, 1e-4);
    }
    d->setClock(nullptr);
}

TEST_F(DirectorTest, TheTimeTheAnimationStoodStillIsNoFrame) {
    // In the background the frame loop stops; per-frame timers (the network's heartbeat and
    // time-outs) do not count that stay, whether the host kept calling the loop or not.
    double now = 100.0;
    float total = 0;
    // The second round runs a new scene in place of the first, so one timer at a time adds to the
    // total.
    for (bool loopCalledMeanwhile : {false, true}) {
        Director* d = Director::getInstance();
        d->setClock([&] { return now; });
        Scene* s = runScene();
        s->schedule([&](float dt) { total += dt; }, "t");
        d->mainLoop();
        d->stopAnimation();
        for (int i = 0; i < 10; ++i) {
            // Ten rounds of 30 s make 300 s away, which would show plainly in the total.
            now += 30;
            if (loopCalledMeanwhile) d->mainLoop();
        }
        d->startAnimation();
        // Emptied after the restart, so the total holds just the frames from here on. The first
        // counts as one frame interval, and the next as the 0.5 s that passed.
        total = 0;
        d->mainLoop();
        EXPECT_NEAR(total, 1.0f / 60, 1e-4) << "loop called meanwhile " << loopCalledMeanwhile;
        now += 0.5;
        d->mainLoop();
        EXPECT_NEAR(total, 1.0f / 60 + 0.5f, 1e-4);
        d->startAnimation(); // already running: the clock goes on
        now += 0.5;
        d->mainLoop();
        EXPECT_NEAR(total, 1.0f / 60 + 1.0f, 1e-4);
        d->setClock(nullptr);
    }
}
