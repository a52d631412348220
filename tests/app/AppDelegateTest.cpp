/*
 * Checks the application object by driving it directly, and the desktop program by calling its
 * entry function with command lines. The first tests cover the design size, the launch, the change
 * between background and foreground, and the return to the login scene; the later ones cover
 * options, refusals and the log threshold. Both fixtures work on process-wide singletons such as
 * the Director, the file search paths and the settings, so they put back what a test changes. A
 * scene change is looked for only after step() has run a frame.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "net/CTCPSocket.h"
#include "app/AppDelegate.h"
#include "app/DesktopGame.h"
#include "app/Settings.h"
#include "engine/audio/NullAudio.h"
#include "support/Eventually.h"
#include "support/EngineFixture.h"

namespace {

using P = AppDelegate::TargetPlatform;

// The wide Android rows expect a fixed height of 648 and a width that follows the surface: 2000 /
// 1000 x 648 = 1296, and 1024 / 768 x 648 = 864. Portrait rows fix the width instead: 720 x 1280
// has the ratio 0.5625, and 1152 / 0.5625 = 2048. The iPad rows expect 1024 x 768 whatever the
// surface.
TEST(DesignResolution, PerPlatformAndAspect) {
    struct Case {
        P platform;
        float w, h;
        float designW, designH;
    };
    const std::vector<Case> cases = {
        {P::Android, 1920, 1080, 1152, 648},  // 16:9
        {P::Android, 1024, 768, 864, 648},    // 4:3
        {P::Android, 2000, 1000, 1296, 648},  // 2:1
        {P::Android, 800, 800, 1152, 648},    // square
        {P::Android, 1000, 1001, 1152, 1153}, // portrait: 1152 / r, integer part
        {P::Android, 720, 1280, 1152, 2048},  {P::Android, 1366, 768, 1152, 648}, // 1152.56 cut to 1152
        {P::Android, 2340, 1080, 1404, 648},  {P::IPhone, 1136, 640, 1136, 640},
        {P::IPhone, 700, 1000, 960, 1371},    {P::IPhone, 500, 500, 960, 640},
        {P::IPad, 2048, 1536, 1024, 768},     {P::IPad, 1920, 1080, 1024, 768},
    };
    for (const auto& c : cases) {
        const eng::Size s = AppDelegate::designResolutionSize(c.platform, c.w, c.h);
        // Exact comparison of floats works here because the expected sizes are whole numbers, with
        // the fraction already cut off.
        EXPECT_EQ(s.width, c.designW) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.designH) << c.w << "x" << c.h;
    }
    EXPECT_EQ(AppDelegate::kTargetPlatform, P::Android);
}

// Swaps in an audio backend that records its calls and a leave-game sender that only counts, so a
// test can see both effects without sound or a server. The background and seated flags live in a
// singleton that outlasts the test, so they are cleared before and after each one.
class AppDelegateTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        audio = eng::NullAudio::install();
        HallDataMgr::getInstance()->setBackground(false);
        HallDataMgr::getInstance()->m_bStartGame = false;
        AppDelegate::setLeaveGameSender([this] { ++leaveGameRequests; });
    }
    void TearDown() override {
        // The sender's lambda holds this fixture's address, so it is taken out before the fixture
        // is destroyed.
        AppDelegate::setLeaveGameSender(nullptr);
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
        NetworkMgr::getInstance()->Disconnect(Socket_Once);
        // A test that stops halfway may leave the Director paused, and the next one would then run
        // no frames.
        eng::Director::getInstance()->startAnimation();
        HallDataMgr::getInstance()->setBackground(false);
        HallDataMgr::getInstance()->m_bStartGame = false;
        EngineFixture::TearDown();
    }
    eng::NullAudio* audio = nullptr;
    int leaveGameRequests = 0;
};

// Starts from values the launch has to change: no view, statistics shown and 30 frames a second.
// An expectation below therefore cannot pass just because the state was right beforehand. The
// saved music option of 40 has to come back as the volume 0.4.
TEST_F(AppDelegateTest, LaunchBuildsSurfaceSceneAndMusic) {
    eng::Director* d = eng::Director::getInstance();
    d->setOpenGLView(nullptr);
    d->setDisplayStats(true);
    d->setAnimationInterval(1.0 / 30);
    HallDataMgr::getInstance()->m_fOptionMusic = 40;
    HallDataMgr::getInstance()->m_bOptionMute = false;
    HallDataMgr::getInstance()->saveConfig();

    AppDelegate app;
    std::string askedTitle;
    app.setSurfaceFactory([&](const std::string& title) {
        askedTitle = title;
        return eng::GLView::create(title, eng::Size(2000, 1000));
    });
    EXPECT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(askedTitle, "Fishing");
    eng::GLView* view = d->getOpenGLView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getDesignResolutionSize().width, 1296);
    EXPECT_EQ(view->getDesignResolutionSize().height, 648);
    EXPECT_EQ(view->getResolutionPolicy(), eng::ResolutionPolicy::NO_BORDER);
    EXPECT_FALSE(d->isDisplayStats());
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 60);
    const auto& attrs = eng::GLView::getGLContextAttrs();
    EXPECT_EQ(attrs.depthBits, 24);
    EXPECT_EQ(attrs.stencilBits, 8);
    EXPECT_EQ(attrs.alphaBits, 8);

    // The saved settings were read and applied; the music loops.
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.4f);
    const auto plays = audio->callsOf("playBackgroundMusic");
    // An ASSERT, since the next lines read plays[0] and must not run on an empty list.
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].file, "sound_res/LOAD_BACK.ogg");
    EXPECT_TRUE(plays[0].loop);
    // The volume was set before the music started.
    size_t volumeAt = 0, playAt = 0;
    // Keeps the position of the last call of each kind. Both start at 0, so a music call that
    // never came would leave playAt at 0 and fail the comparison too.
    for (size_t i = 0; i < audio->calls().size(); ++i) {
        if (audio->calls()[i].op == "setBackgroundMusicVolume") volumeAt = i;
        if (audio->calls()[i].op == "playBackgroundMusic") playAt = i;
    }
    EXPECT_LT(volumeAt, playAt);

    step();
    EXPECT_NE(findByTags({10}), nullptr) << "the login scene runs first";
}

// The view is set before the launch, so the factory must not be asked. The design size still has
// to be applied to the given view: 1024 x 768 is 4:3, which gives 864 x 648.
TEST_F(AppDelegateTest, LaunchKeepsAnExistingSurface) {
    eng::GLView* view = eng::GLView::create("given", eng::Size(1024, 768));
    eng::Director::getInstance()->setOpenGLView(view);
    AppDelegate app;
    bool factoryUsed = false;
    app.setSurfaceFactory([&](const std::string&) -> eng::GLView* {
        factoryUsed = true;
        return nullptr;
    });
    app.applicationDidFinishLaunching();
    EXPECT_FALSE(factoryUsed);
    EXPECT_EQ(eng::Director::getInstance()->getOpenGLView(), view);
    EXPECT_EQ(view->getDesignResolutionSize().width, 864);
}

// The same 2:1 surface is launched under both policies, and the design size must stay 1296 x 648:
// the policy decides how that area is fitted to the surface, not how large it is.
TEST_F(AppDelegateTest, TheHostChoosesTheResolutionPolicyOfTheSameDesignSize) {
    for (eng::ResolutionPolicy policy : {eng::ResolutionPolicy::SHOW_ALL, eng::ResolutionPolicy::NO_BORDER}) {
        eng::GLView* view = eng::GLView::create("given", eng::Size(2000, 1000));
        eng::Director::getInstance()->setOpenGLView(view);
        AppDelegate app;
        app.setResolutionPolicy(policy);
        app.applicationDidFinishLaunching();
        EXPECT_EQ(view->getResolutionPolicy(), policy);
        EXPECT_EQ(view->getDesignResolutionSize(), eng::Size(1296, 648));
    }
}

// Two rounds show that the change can be repeated. The log is cleared in each round, so a message
// must come from that round, while the audio calls add up over the test and are therefore compared
// with round + 1.
TEST_F(AppDelegateTest, BackgroundAndForeground) {
    AppDelegate app;
    app.applicationDidFinishLaunching();
    step();
    HallDataMgr* s = HallDataMgr::getInstance();
    for (int round = 0; round < 2; ++round) {
        clearLog();
        app.applicationDidEnterBackground();
        EXPECT_TRUE(s->isBackground());
        EXPECT_FALSE(eng::Director::getInstance()->isAnimating());
        EXPECT_EQ(audio->callsOf("pauseBackgroundMusic").size(), round + 1u);
        EXPECT_TRUE(logged(eng::Info, "AppDelegate", "进入后台"));
        // No frame runs while in the background.
        const uint64_t frames = eng::Director::getInstance()->getTotalFrames();
        step(1.0f / 60, 5);
        EXPECT_EQ(eng::Director::getInstance()->getTotalFrames(), frames);

        app.applicationWillEnterForeground();
        EXPECT_FALSE(s->isBackground()) << "round " << round;
        EXPECT_TRUE(eng::Director::getInstance()->isAnimating());
        EXPECT_EQ(audio->callsOf("resumeBackgroundMusic").size(), round + 1u);
        EXPECT_TRUE(logged(eng::Info, "AppDelegate", "退出后台"));
    }
}

// One thread polls the flag while the test thread switches it 200 times. How often the reader
// catches it set depends on scheduling, so no count is expected of seenTrue, only the final state.
// The stop flag must be set before the join, or the reader would loop for ever.
TEST_F(AppDelegateTest, BackgroundFlagIsSafeToReadFromAnotherThread) {
    AppDelegate app;
    app.applicationDidFinishLaunching();
    std::atomic<bool> stop{false};
    std::atomic<int> seenTrue{0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (HallDataMgr::getInstance()->isBackground()) seenTrue.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        app.applicationDidEnterBackground();
        std::this_thread::yield();
        app.applicationWillEnterForeground();
    }
    stop = true;
    reader.join();
    EXPECT_FALSE(HallDataMgr::getInstance()->isBackground());
}

// Runs once without and once with a seat in a game: the leave request is expected only when
// seated, but the closed channels and the login scene in both cases.
TEST_F(AppDelegateTest, BackRunTimeOverReturnsToLoginAndClosesBothConnections) {
    struct Case {
        bool seated;
        int leaveRequests;
    };
    const std::vector<Case> cases = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        // The round before ended in the login scene, so a fresh scene is needed to prove that this
        // round brings it back.
        runScene(); // some lobby scene without a login layer
        ASSERT_EQ(findByTags({10}), nullptr);
        leaveGameRequests = 0;
        HallDataMgr::getInstance()->m_bStartGame = c.seated;
        // Nothing listens on port 9: the channels exist, their connects fail in the background.
        NetworkMgr* net = NetworkMgr::getInstance();
        net->doConnect("127.0.0.1", 9, Socket_Data);
        net->doConnect("127.0.0.1", 9, Socket_Once);
        ASSERT_NE(net->getSocketData(), nullptr);
        ASSERT_NE(net->getSocketOnce(), nullptr);
        // Let both receive threads finish their attempt, so that none of them logs while the test reads
        // (the bound only ends a hang).
        auto failed = [net] {
            return net->getSocketData()->getConnectType() == Connect_Failed &&
                   net->getSocketOnce()->getConnectType() == Connect_Failed;
        };
        ASSERT_TRUE(test::eventually(failed));

        AppDelegate app;
        app.backruntimeover();
        EXPECT_EQ(leaveGameRequests, c.leaveRequests) << "seated " << c.seated;
        EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
        EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
        step();
        EXPECT_NE(findByTags({10}), nullptr) << "login scene after the next frame, without a transition";
        // The cast gives null for any scene that is not a transition, so the login scene must be
        // running itself and not inside a fade.
        EXPECT_EQ(dynamic_cast<eng::TransitionScene*>(eng::Director::getInstance()->getRunningScene()),
                  nullptr);
    }
}

} // namespace

namespace {

// Clears the view before each test, so a view found afterwards shows that the program got as far
// as opening one. Search paths, settings and log level are changed by a run and would leak into
// later tests.
class DesktopGameTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        eng::NullAudio::install();
        savedPaths = eng::FileUtils::getInstance()->getSearchPaths();
        eng::Director::getInstance()->setOpenGLView(nullptr);
    }
    void TearDown() override {
        eng::FileUtils::getInstance()->setSearchPaths(savedPaths);
        Settings::getInstance()->resetToDefaults();
        eng::setLogLevel(eng::LogLevel::Info);
        EngineFixture::TearDown();
    }
    // Puts a program name in front, as a real command line has. args is a copy owned by this call,
    // so the pointers in argv stay valid through the run; it must not grow after they are taken.
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "fishgame");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        return runDesktopGame(static_cast<int>(argv.size()), argv.data());
    }
    std::vector<std::string> savedPaths;
};

// Uses both spellings, "--name value" and "--name=value", in one command line. The 4:3 window
// gives the design size 864 x 648, and a run that reaches its frame count ends the Director and
// returns 0.
TEST_F(DesktopGameTest, RunsTheGivenFramesWithTheSettings) {
    EXPECT_EQ(run({"--frames", "3", "--window=1024x768", "--art-dir", tempDir(), "--login-port", "9400"}), 0);
    eng::Director* d = eng::Director::getInstance();
    EXPECT_TRUE(d->isEnded());
    EXPECT_EQ(Settings::getInstance()->loginPort, 9400);
    // rfind with position 0 can match only at the start, so this asks whether the first search
    // path begins with the given folder.
    EXPECT_EQ(eng::FileUtils::getInstance()->getSearchPaths().front().rfind(tempDir(), 0), 0u);
    ASSERT_NE(d->getOpenGLView(), nullptr);
    EXPECT_EQ(d->getOpenGLView()->getDesignResolutionSize(), eng::Size(864, 648));
    // The player may resize the window: the desktop letterboxes.
    EXPECT_EQ(d->getOpenGLView()->getResolutionPolicy(), eng::ResolutionPolicy::SHOW_ALL);
}

// "many" is no number and "12" has no height; both are expected to end with status 2.
TEST_F(DesktopGameTest, RefusesBadLoopOptions) {
    EXPECT_EQ(run({"--frames", "many"}), 2);
    EXPECT_EQ(run({"--window", "12"}), 2);
}

// Each command line must end before a view is created, with 0 for the help and 2 for a refusal.
// Several rows also carry a valid --frames, so that the bad option alone is the cause. The touch
// at 900 would fit the default width of 1152 but not the 864 of a 4:3 window.
TEST_F(DesktopGameTest, RefusalsComeBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0},
        {{"--bogus", "--frames", "1"}, 2},
        {{"--frames", "1", "--login_port", "x"}, 2},
        {{"--frames", "1", "--auto_login=always"}, 2},
        {{"--touch", "1200,10@1"}, 2},                     // outside the 1152 x 648 design area
        {{"--window=1024x768", "--touch", "900,10@1"}, 2}, // 864 x 648 at 4:3
        {{"--touch", "10,10@2", "--key", "back@1"}, 2},
    };
    for (const auto& c : cases) {
        eng::Director::getInstance()->reset();
        EXPECT_EQ(run(c.args), c.status) << c.args.front();
        EXPECT_EQ(eng::Director::getInstance()->getOpenGLView(), nullptr)
            << "nothing ran: " << c.args.front();
    }
    // A refused settings file too.
    const std::string conf = tempDir() + "bad.conf";
    std::ofstream(conf) << "login_port = 9400\nno_such_key = 1\n";
    EXPECT_EQ(run({"--config", conf, "--frames", "1"}), 2);
    EXPECT_TRUE(logged(eng::Warn, "settings", "bad.conf:2: unknown key \"no_such_key\""));
    EXPECT_EQ(eng::Director::getInstance()->getOpenGLView(), nullptr);
}

// Three runs in one process: no option leaves Info, --verbose gives Debug, and --log-level=warn
// gives Warn even though the run before had lowered the threshold. The Director is reset in
// between because a finished run leaves it ended.
TEST_F(DesktopGameTest, VerboseLowersTheLogThreshold) {
    EXPECT_EQ(run({"--frames", "1", "--art-dir", tempDir()}), 0);
    EXPECT_EQ(eng::getLogLevel(), eng::LogLevel::Info);
    eng::Director::getInstance()->reset();
    EXPECT_EQ(run({"--frames", "1", "--art-dir", tempDir(), "--verbose"}), 0);
    EXPECT_EQ(eng::getLogLevel(), eng::LogLevel::Debug);
    eng::Director::getInstance()->reset();
    EXPECT_EQ(run({"--frames", "1", "--art-dir", tempDir(), "--log-level=warn"}), 0);
    EXPECT_EQ(eng::getLogLevel(), eng::LogLevel::Warn);
}

} // namespace
