#include <chrono>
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
    app.setSurfaceFactory([&opts](const std::string& title) -> eng::GLView* {
        const eng::Size size(opts.width, opts.height);
        if (eng::WindowView::isDisplayAvailable())
            if (eng::GLView* v = eng::WindowView::create(title, size)) return v;
        eng::log("no display: drawing off screen");
        if (eng::GLView* v = eng::OffscreenView::create(title, size)) return v;
        return eng::GLView::create(title, size);
    });
    app.applicationDidFinishLaunching();

    eng::Director* director = eng::Director::getInstance();
    eng::GLView* view = director->getOpenGLView();
    long frame = 0;
    using clock = std::chrono::steady_clock;
    while (!director->isEnded()) {
        const auto start = clock::now();
        view->pollEvents();
        if (view->windowShouldClose() || (opts.frames >= 0 && frame >= opts.frames)) director->end();
        director->mainLoop();
        view->swapBuffers();
        ++frame;
        // Views without a paced present would spin: keep to the frame interval.
        const auto interval = std::chrono::duration<double>(director->getAnimationInterval());
        const auto spent = clock::now() - start;
        if (spent < interval) std::this_thread::sleep_for(interval - spent);
    }
    return 0;
}
