/*
 * Brings the player back to the login scene after a network failure. netShowFailure logs the text
 * and raises the popup, whose button runs netReturnToLogin; that takes a new scene from the
 * installed factory, so setLoginSceneFactory must have run before for the return to happen.
 */
#include "DataMgrSrc/NetAlert.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"

namespace {
LoginSceneFactory& loginFactory() {
    static LoginSceneFactory factory;
    return factory;
}
} // namespace

void setLoginSceneFactory(LoginSceneFactory factory) {
    loginFactory() = std::move(factory);
}

eng::Scene* newLoginScene() {
    return loginFactory() ? loginFactory()() : nullptr;
}

void netReturnToLogin() {
    auto* director = eng::Director::getInstance();
    eng::Scene* running = director->getRunningScene();
    // Checked before a scene is made, so a login screen already running is neither rebuilt nor
    // faded.
    if (running && running->getChildByTag(kLoginLayerTag)) return;
    if (eng::Scene* login = newLoginScene()) director->replaceScene(eng::TransitionFade::create(0.3f, login));
}

void netShowFailure(const std::string& text) {
    eng::log(eng::Warn, "NetAlert", "网络断开: %s", text.c_str());
    if (ModeLayer* popup = HallDataMgr::getInstance()->AddpopLayer("系统提示", text, MODE_ENSURE))
        popup->setEnsureCallback([] { netReturnToLogin(); });
}
