/*
 * Takes the engine from start to a running login scene, pauses and resumes it, and leads an ended
 * session back to the login. Startup reuses the view the director already has or makes one, then
 * fits the design area to that view's real size, so the view has to exist first. The panels and
 * scene factories are registered before the first scene runs. The sender of the leave request
 * belongs to the process, not to one delegate, so replacing it counts for later delegates too.
 */
#include "app/AppDelegate.h"
#include "lobby/LobbyPanels.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomLayer.h"

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetAlert.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "engine/2d/Scene.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/GLView.h"
#include "game/GameLodingLayer.h"
#include "login/LoginSceneFactory.h"

namespace {

void sendLeaveGame() {
    NetworkMgr::getInstance()->sendLeaveGame();
}

std::function<void()>& leaveGameSender() {
    static std::function<void()> sender = sendLeaveGame;
    return sender;
}

} // namespace

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

void AppDelegate::setLeaveGameSender(std::function<void()> sender) {
    leaveGameSender() = sender ? std::move(sender) : std::function<void()>(sendLeaveGame);
}

void AppDelegate::initGLContextAttrs() {
    eng::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    eng::GLView::setGLContextAttrs(attrs);
}

// The base height stays fixed for a wide window and the base width for a tall one; the other side
// follows the aspect and is cut to a whole number. On Android 2400 x 1080 gives 2400 * 648 / 1080
// = 1440 by 648, and 1080 x 1920 gives 1152 by 1152 / 0.5625 = 2048. A square or empty window gets
// the base size.
eng::Size AppDelegate::designResolutionSize(TargetPlatform platform, float w, float h) {
    if (platform == TargetPlatform::IPad) return eng::Size(1024, 768);
    const float baseW = platform == TargetPlatform::IPhone ? 960.0f : 1152.0f;
    const float baseH = platform == TargetPlatform::IPhone ? 640.0f : 648.0f;
    if (w <= 0 || h <= 0) return eng::Size(baseW, baseH);
    const float r = w / h;
    if (r > 1) return eng::Size(static_cast<float>(static_cast<int>(w * baseH / h)), baseH);
    if (r < 1) return eng::Size(baseW, static_cast<float>(static_cast<int>(baseW / r)));
    return eng::Size(baseW, baseH);
}

bool AppDelegate::applicationDidFinishLaunching() {
    eng::Director* director = eng::Director::getInstance();
    eng::GLView* view = director->getOpenGLView();
    if (!view) {
        initGLContextAttrs();
        // A factory that is not set and one that returns null end the same way, with the default
        // view on the next line.
        view = _surfaceFactory ? _surfaceFactory(kGameTitle) : nullptr;
        if (!view) view = eng::GLView::create(kGameTitle, eng::Size(1152, 648));
        director->setOpenGLView(view);
    }
    const eng::Size frame = view->getFrameSize();
    const eng::Size design = designResolutionSize(kTargetPlatform, frame.width, frame.height);
    view->setDesignResolutionSize(design.width, design.height, _policy);

    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);

    registerLobbyPanels();
    GameLodingLayer::installAsLoadingScene();
    setRoomSceneFactory([] { return RoomLayer::createScene(); });
    setLoginSceneFactory([] { return createLoginScene(); });
    GameDataMgr::getInstance()->setTableSceneFactory([] { return DeskLayer::createScene(); });
    // Made before the saved settings are read: its construction sees the session's starting values.
    eng::Scene* scene = createLoginScene();
    HallDataMgr::getInstance()->readConfig();
    eng::AudioEngine::getInstance()->playBackgroundMusic("sound_res/LOAD_BACK.ogg", true);
    director->runWithScene(scene);
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    eng::Director::getInstance()->stopAnimation();
    eng::AudioEngine::getInstance()->pauseBackgroundMusic();
    HallDataMgr::getInstance()->setBackground(true);
    eng::log(eng::Info, "AppDelegate", "进入后台");
}

void AppDelegate::applicationWillEnterForeground() {
    eng::Director::getInstance()->startAnimation();
    eng::AudioEngine::getInstance()->resumeBackgroundMusic();
    HallDataMgr::getInstance()->setBackground(false);
    eng::log(eng::Info, "AppDelegate", "退出后台");
}

void AppDelegate::backruntimeover() {
    eng::Director::getInstance()->replaceScene(createLoginScene());
    // The leave request goes out before the two Disconnect calls, because it needs the connection
    // they close.
    if (HallDataMgr::getInstance()->m_bStartGame) leaveGameSender()();
    NetworkMgr::getInstance()->Disconnect(Socket_Data);
    NetworkMgr::getInstance()->Disconnect(Socket_Once);
}
