#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDelegate.h"
#include "app/Settings.h"
#include "engine/backend/OffscreenView.h"
#include "engine/backend/WindowView.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"

namespace {

struct LoopOptions {
    long frames = -1; // run for ever
    float width = 1152, height = 648;
    // Off-screen picture of the running game after `after` seconds (real time: the servers answer in
    // real time too), with an optional tap at a design point half way through.
    std::string screenshot;
    float after = 3;
    bool tap = false;
    eng::Vec2 tapAt;
};

// Takes the loop's own options out of the argument list; the rest are settings.
bool takeLoopOptions(int argc, char** argv, LoopOptions& opts, std::vector<char*>& rest) {
    rest.push_back(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        auto take = [&](const char* name) {
            const std::string n = name;
            if (arg == n && i + 1 < argc) {
                value = argv[++i];
                return true;
            }
            if (arg.rfind(n + "=", 0) == 0) {
                value = arg.substr(n.size() + 1);
                return true;
            }
            return false;
        };
        if (take("--frames")) {
            char* end = nullptr;
            opts.frames = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || opts.frames < 0) {
                eng::log("--frames needs a frame count, not \"%s\"", value.c_str());
                return false;
            }
        } else if (take("--screenshot")) {
            opts.screenshot = value;
        } else if (take("--after")) {
            char* end = nullptr;
            opts.after = std::strtof(value.c_str(), &end);
            if (*end != '\0' || !(opts.after >= 0) || opts.after > 3600) {
                eng::log("--after needs seconds, not \"%s\"", value.c_str());
                return false;
            }
        } else if (take("--tap")) {
            float x = 0, y = 0;
            if (std::sscanf(value.c_str(), "%f,%f", &x, &y) != 2) {
                eng::log("--tap needs X,Y in design points, not \"%s\"", value.c_str());
                return false;
            }
            opts.tap = true;
            opts.tapAt = eng::Vec2(x, y);
        } else if (take("--window")) {
            int w = 0, h = 0;
            if (std::sscanf(value.c_str(), "%dx%d", &w, &h) != 2 || w < 64 || h < 64 || w > 8192 ||
                h > 8192) {
                eng::log("--window needs WIDTHxHEIGHT, not \"%s\"", value.c_str());
                return false;
            }
            opts.width = static_cast<float>(w);
            opts.height = static_cast<float>(h);
        } else {
            rest.push_back(argv[i]);
        }
    }
    return true;
}

} // namespace

int runDesktopGame(int argc, char** argv) {
    LoopOptions opts;
    std::vector<char*> rest;
    if (!takeLoopOptions(argc, argv, opts, rest)) return 2;
    Settings* settings = Settings::getInstance();
    // A rejected setting keeps its default and is logged; the game still starts.
    settings->applyCommandLine(static_cast<int>(rest.size()), rest.data());

    const std::string art = settings->resolvedArtDir();
    eng::FileUtils* files = eng::FileUtils::getInstance();
    std::error_code ec;
    if (!std::filesystem::is_directory(art, ec)) eng::log("art folder %s not found", art.c_str());
    files->addSearchPath(art, /*front=*/true);

    AppDelegate app;
    // The player resizes the window: the whole game stays in view, with bars beside or above it.
    app.setResolutionPolicy(eng::ResolutionPolicy::SHOW_ALL);
    const bool offscreen = !opts.screenshot.empty();
    app.setSurfaceFactory([&opts, offscreen](const std::string& title) -> eng::GLView* {
        const eng::Size size(opts.width, opts.height);
        if (!offscreen && eng::WindowView::isDisplayAvailable())
            if (eng::GLView* v = eng::WindowView::create(title, size)) return v;
        eng::log("no display: drawing off screen");
        if (eng::GLView* v = eng::OffscreenView::create(title, size)) return v;
        return eng::GLView::create(title, size);
    });
    app.applicationDidFinishLaunching();

    eng::Director* director = eng::Director::getInstance();
    eng::GLView* view = director->getOpenGLView();
    // A minimised window is the desktop's background: the frame loop and music stop, the network
    // marks what arrives meanwhile.
    view->setBackgroundHandler([&app](bool background) {
        if (background)
            app.applicationDidEnterBackground();
        else
            app.applicationWillEnterForeground();
    });
    if (offscreen && opts.frames < 0)
        opts.frames = std::lround(opts.after / director->getAnimationInterval());
    long frame = 0;
    int status = 0;
    using clock = std::chrono::steady_clock;
    while (!director->isEnded()) {
        const auto start = clock::now();
        view->pollEvents();
        if (opts.tap && frame == opts.frames / 2) {
            director->touchBegan(0, opts.tapAt);
            director->touchEnded(0, opts.tapAt);
        }
        if (view->windowShouldClose() || (opts.frames >= 0 && frame >= opts.frames)) {
            if (offscreen) {
                auto* off = dynamic_cast<eng::OffscreenView*>(view);
                if (off && off->saveScreenshot(opts.screenshot)) {
                    std::printf("screenshot written to %s (%ld frames)\n", opts.screenshot.c_str(), frame);
                } else {
                    eng::log("could not write the screenshot %s", opts.screenshot.c_str());
                    status = 1;
                }
            }
            director->end();
        }
        director->mainLoop();
        view->swapBuffers();
        ++frame;
        // Views without a paced present would spin: keep to the frame interval.
        const auto interval = std::chrono::duration<double>(director->getAnimationInterval());
        const auto spent = clock::now() - start;
        if (spent < interval) std::this_thread::sleep_for(interval - spent);
    }
    return status;
}
