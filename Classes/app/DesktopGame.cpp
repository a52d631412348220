/*
 * Carries a desktop run from its command line to its exit status. The options are parsed, the
 * settings applied and the script checked before a view exists, so a refused run ends without
 * opening a window. Then the application delegate builds the game on the view, and one loop polls
 * input, plays the script and advances the director until something asks for the end. An optional
 * session, owned by runDesktopGame, accompanies the loop and can pace it, end it and make it fail.
 */
#include "app/DesktopGame.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/AppDelegate.h"
#include "app/RunRecording.h"
#include "app/Settings.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/DesktopView.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/TextureCache.h"

// The settings come first because the log threshold is read from them, and a refusal returns
// before that threshold is touched.
bool prepareDesktopRun(const DesktopOptions& o, const eng::Size& design) {
    Settings* settings = Settings::getInstance();
    if (!settings->apply(o.configFile, o.overrides)) {
        std::fprintf(stderr, "fishgame: settings refused (see above); nothing was started\n");
        return false;
    }
    eng::setLogLevel(settings->logThreshold());
    std::string error;
    if (!o.script.checkPoints(design, error)) {
        std::fprintf(stderr, "fishgame: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool explainNoDisplay(const DesktopOptions& o) {
    if (eng::isDisplayAvailable() || !Settings::getInstance()->wantsWindow() || !o.script.empty() ||
        o.frames >= 0)
        return false;
    std::printf("No display found ($DISPLAY and $WAYLAND_DISPLAY are empty), so no window can open.\n"
                "Take an off-screen screenshot of the running game instead:\n"
                "  scripts/play --screenshot /tmp/fishgame.png@3\n"
                "  scripts/play --auto_login=visitor --screenshot /tmp/rooms.png@4\n"
                "(times are seconds of game time; fishgame --help lists every option.)\n");
    return true;
}

eng::GLView* createRunView(const DesktopOptions& o, const std::string& title) {
    return eng::createDesktopView(title, o.window, Settings::getInstance()->wantsWindow());
}

int runDesktopLoop(eng::GLView* view, const DesktopOptions& o, bool steppedClock, RunSession* session) {
    eng::Director* director = eng::Director::getInstance();
    const std::vector<ScriptStep> steps = session ? session->steps(o.script) : o.script.steps();
    ScriptPlayer player(steps);
    const bool scripted = !steps.empty();
    // A stepped clock without a session runs as fast as the machine allows; real time and a paced
    // session are held to the frame interval.
    const bool paced = !steppedClock || (session && session->paced());
    double clock = 0;     // game seconds: the frame times the director advanced
    double lastFrame = 0; // where the last frame started
    long frame = 0;
    using Wall = std::chrono::steady_clock;
    while (!director->isEnded()) {
        const auto start = Wall::now();
        lastFrame = clock;
        if (session) session->frameStarts(clock);
        view->pollEvents();
        // Input is played before the frame is advanced, so the frame that follows already reflects
        // it.
        player.play(clock, view);
        // The count is tested before the frame runs: with a limit of 3 the passes 0, 1 and 2 go
        // through and the fourth asks for the end. That last pass still reaches mainLoop and
        // swapBuffers before the loop condition is tested again. A negative limit means none.
        if (view->windowShouldClose() || (o.frames >= 0 && frame >= o.frames) ||
            (scripted && player.finished()) || (session && session->status() != 0))
            director->end();
        const uint64_t drawn = director->getTotalFrames();
        if (steppedClock)
            director->mainLoop(static_cast<float>(director->getAnimationInterval()));
        else
            director->mainLoop();
        // A pass in which the director counted no new frame must not move the game clock or tell
        // the player of a drawn frame. At a step of 1/60 s a script time of 3 s is reached after
        // about 180 counted frames.
        if (director->getTotalFrames() != drawn) {
            clock += director->getDeltaTime();
            player.frameDrawn();
        }
        view->swapBuffers();
        ++frame;
        if (!paced) continue;
        // Views without a paced present would spin: keep to the frame interval.
        const auto interval = std::chrono::duration<double>(director->getAnimationInterval());
        const auto spent = Wall::now() - start;
        // A frame that took 5 ms of a 16.7 ms interval sleeps for the remaining 11.7 ms; one that
        // overran does not sleep, and the lost time is not made up.
        if (spent < interval) std::this_thread::sleep_for(interval - spent);
    }
    // The session gets the start time of the last pass, not the clock after it. This comes before
    // the return value is worked out, so a status the session sets here still counts.
    if (session) session->runEnds(lastFrame);
    // The picture loader's thread stops before the process's statics go (a run may end while the
    // game's sheets are still loading).
    eng::TextureCache::destroyInstance();
    return player.failures() > 0 || (session && session->status() != 0) ? 1 : 0;
}

int runDesktopGame(const DesktopOptions& given) {
    DesktopOptions o = given;
    std::unique_ptr<RunSession> session;
    if (!prepareRunSession(o, session)) return 2;
    // The script's points are checked against the requested window size, since no view exists yet:
    // 1280 x 720 gives a design area of 1152 x 648.
    const eng::Size design =
        AppDelegate::designResolutionSize(AppDelegate::kTargetPlatform, o.window.width, o.window.height);
    if (!prepareDesktopRun(o, design)) return 2;
    if (explainNoDisplay(o)) return 0;
    if (session && !session->start()) return 2;

    const std::string art = Settings::getInstance()->resolvedArtDir();
    std::error_code ec;
    if (!std::filesystem::is_directory(art, ec))
        eng::log(eng::Warn, "DesktopGame", "art folder %s not found", art.c_str());
    eng::FileUtils::getInstance()->addSearchPath(art, /*front=*/true);

    // Both setters have to run before applicationDidFinishLaunching(), which calls the surface
    // factory and applies the policy. The background handler below refers to this object, so it
    // must stay alive while the loop polls the view.
    AppDelegate app;
    // The player resizes the window: the whole game stays in view, with bars beside or above it.
    app.setResolutionPolicy(eng::ResolutionPolicy::SHOW_ALL);
    app.setSurfaceFactory([&o](const std::string& title) { return createRunView(o, title); });
    app.applicationDidFinishLaunching();

    eng::GLView* view = eng::Director::getInstance()->getOpenGLView();
    // A minimised window is the desktop's background: the frame loop and music stop, the network
    // marks what arrives meanwhile.
    view->setBackgroundHandler([&app](bool background) {
        if (background)
            app.applicationDidEnterBackground();
        else
            app.applicationWillEnterForeground();
    });
    // A recorded run and its replay step the clock by the frame interval, so that each frame is the
    // same in both.
    return runDesktopLoop(view, o, /*steppedClock=*/session != nullptr, session.get());
}

bool readDesktopCommandLine(int argc, char** argv, DesktopOptions& o, int& status) {
    std::string error;
    if (!parseDesktopOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "fishgame: %s\n(fishgame --help lists the options)\n", error.c_str());
        status = 2;
        return false;
    }
    if (o.help) {
        std::fputs(desktopUsage().c_str(), stdout);
        status = 0;
        return false;
    }
    return true;
}

int runDesktopGame(int argc, char** argv) {
    DesktopOptions o;
    int status = 0;
    return readDesktopCommandLine(argc, argv, o, status) ? runDesktopGame(o) : status;
}
