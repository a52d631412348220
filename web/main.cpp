// The game in a web page. The page (shell.html) has already copied the player's saved files from the
// browser's storage into /fishing/ when this starts; the art folder and the Chinese font are preloaded
// with the page's data file. Deployment settings come from the page address's query
// (index.html?login_port=8400&log_level=debug), as the desktop takes them from its command line; the
// login host defaults to the host the page came from. The browser's event loop runs the frames.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "app/AppDelegate.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "app/Settings.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/web/WebView.h"

// "key\tvalue\n" lines of the page address's query, the host it came from first.
// clang-format off
EM_JS(char*, web_page_settings, (), {
    let lines = 'login_host\t' + location.hostname + '\n';
    new URLSearchParams(location.search).forEach(function(v, k) { lines += k + '\t' + v + '\n'; });
    const size = lengthBytesUTF8(lines) + 1;
    const out = _malloc(size);
    stringToUTF8(lines, out, size);
    return out;
});
EM_JS(void, web_page_persist, (), {
    if (Module.fishPersist) Module.fishPersist();
});
EM_JS(void, web_page_started, (), {
    if (Module.fishStarted) Module.fishStarted();
});
// clang-format on

namespace {

constexpr float kCanvasW = 1152, kCanvasH = 648;

AppDelegate* g_app = nullptr;

// What the last frames cost the page's thread (the game's update, drawing and the canvas), for a test
// or a curious player (Module._fish_frame_ms(0) in the console: the mean, 1: the longest).
constexpr int kFrameWindow = 120;
double g_frameMs[kFrameWindow] = {};
int g_frames = 0;

void frame() {
    eng::Director* d = eng::Director::getInstance();
    if (d->isEnded()) {
        emscripten_cancel_main_loop();
        return;
    }
    const double start = emscripten_get_now();
    d->mainLoop();
    if (eng::GLView* v = d->getOpenGLView()) v->swapBuffers();
    g_frameMs[g_frames++ % kFrameWindow] = emscripten_get_now() - start;
}

Settings::Overrides pageSettings() {
    Settings::Overrides out;
    char* text = web_page_settings();
    std::string lines = text ? text : "";
    std::free(text);
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(start, end - start);
        if (size_t tab = line.find('\t'); tab != std::string::npos && !line.substr(0, tab).empty())
            out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
    return out;
}

} // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE double fish_frame_ms(int longest) {
    const int n = g_frames < kFrameWindow ? g_frames : kFrameWindow;
    double sum = 0, most = 0;
    for (int i = 0; i < n; ++i) {
        sum += g_frameMs[i];
        most = g_frameMs[i] > most ? g_frameMs[i] : most;
    }
    return n == 0 ? 0 : longest ? most : sum / n;
}

// The player's user ID and the coins the bar shows, and whether every amount has been shown (no coins
// flying, no shot waiting): what a test compares with the store.
EMSCRIPTEN_KEEPALIVE double fish_user_id() {
    return HallDataMgr::getInstance()->m_dwUserID;
}

EMSCRIPTEN_KEEPALIVE double fish_own_coins() {
    return static_cast<double>(HallDataMgr::getInstance()->ownCoins());
}

EMSCRIPTEN_KEEPALIVE int fish_coins_settled() {
    return HallDataMgr::getInstance()->anyUnderWay() ? 0 : 1;
}

// The page went out of sight (another tab, a minimised window) or came back.
EMSCRIPTEN_KEEPALIVE void fish_page_hidden(int hidden) {
    if (eng::GLView* v = eng::Director::getInstance()->getOpenGLView()) v->notifyBackground(hidden != 0);
}
}

int main() {
    eng::FileUtils* files = eng::FileUtils::getInstance();
    files->setWritablePath("/fishing/");
    files->setWriteListener([] { web_page_persist(); });
    Settings* settings = Settings::getInstance();
    // A rejected setting is logged and the rest still applies: the page starts either way.
    settings->apply("", pageSettings());
    eng::setLogLevel(settings->logThreshold());
    files->addSearchPath("/art/", /*front=*/true);

    g_app = new AppDelegate();
    g_app->setResolutionPolicy(eng::ResolutionPolicy::SHOW_ALL);
    g_app->setSurfaceFactory(
        [](const std::string& title) { return eng::WebView::create(title, eng::Size(kCanvasW, kCanvasH)); });
    g_app->applicationDidFinishLaunching();
    eng::GLView* view = eng::Director::getInstance()->getOpenGLView();
    view->setBackgroundHandler([](bool background) {
        if (background)
            g_app->applicationDidEnterBackground();
        else
            g_app->applicationWillEnterForeground();
    });
    web_page_started();
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
