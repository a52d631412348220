// Native side of the Java harness: drives frames, installs recording handlers in place of the network
// and lobby code, and lets the harness read the session and ask the bridge to call the host.
#include <jni.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "app/HostBridge.h"
#include "app/HostCallbacks.h"
#include "app/Settings.h"
#include "app/jni/JniHostBridge.h"
#include "common/ModeLayer.h"
#include "engine/Engine.h"

namespace {

// Guards both lists below. Bridge calls made through callHostFromNativeThread run on a second
// thread, and what they log or trigger can reach these lists from there.
std::mutex g_mutex;
std::vector<std::string> g_events; // what the installed handlers were asked
// Formatted log lines since the hook was installed. Nothing here empties the list, so logContains
// also finds lines from before the latest setUp, unlike g_events, which takeEvents clears.
std::vector<std::string> g_log;

void event(const std::string& e) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back(e);
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_harness_HostHarness_setUp(JNIEnv* env, jclass, jstring dir) {
    const std::string writable = jnihost::toUtf8(env, dir);
    // The hook goes in before the rest of the setup so that messages from the steps below are
    // already recorded.
    eng::setLogHook(
        [](const eng::LogEntry& entry) {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_log.push_back(entry.line());
        },
        /*quiet=*/false);
    eng::FileUtils::getInstance()->setWritablePath(writable);
    // The path is joined without a separator, so `dir` must end in a slash: "/tmp/h/" gives
    // "/tmp/h/UserDefault.xml".
    eng::UserDefault::getInstance()->setFilePath(writable + "UserDefault.xml");
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    d->setOpenGLView(eng::GLView::create("harness", eng::Size(1152, 648)));
    d->runWithScene(eng::Scene::create());
    // One frame with no time passing, so the scene has been through the loop once before the
    // harness asks for its first frame.
    d->mainLoop(0);
    HostCallbacks::Handlers h;
    h.sendMethodLogin = [](int platform) { event("methodLogin " + std::to_string(platform)); };
    // Records a checksum in place of the pixels, which would be too long for an event. It depends
    // on byte order and wraps at 32 bits: bytes 1, 2, 3 give 1, then 33, then 1026. The pointer
    // must cover kAvatarBytes bytes.
    h.sendCustomFace = [](const uint8_t* px) {
        uint32_t sum = 0;
        for (size_t i = 0; i < HostCallbacks::kAvatarBytes; ++i)
            sum = sum * 31 + px[i];
        event("customFace " + std::to_string(sum));
    };
    h.changeDou = [](int v) { event("changeDou " + std::to_string(v)); };
    HostCallbacks::setHandlers(h);
}

JNIEXPORT void JNICALL Java_harness_HostHarness_frame(JNIEnv*, jclass) {
    // A fixed step makes harness time depend on the number of calls and not on the clock: 60 calls
    // are about one second.
    eng::Director::getInstance()->mainLoop(1.0f / 60);
}

JNIEXPORT jboolean JNICALL Java_harness_HostHarness_ended(JNIEnv*, jclass) {
    return eng::Director::getInstance()->isEnded() ? JNI_TRUE : JNI_FALSE;
}

// The handler calls since the last call, joined by ';'.
JNIEXPORT jstring JNICALL Java_harness_HostHarness_takeEvents(JNIEnv* env, jclass) {
    std::string out;
    {
        // Reading and clearing happen under one lock, so an event that arrives in between is
        // neither lost nor reported twice. The Java string is built after the lock is released.
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto& e : g_events)
            out += (out.empty() ? "" : ";") + e;
        g_events.clear();
    }
    return jnihost::toJava(env, out);
}

JNIEXPORT jboolean JNICALL Java_harness_HostHarness_logContains(JNIEnv* env, jclass, jstring fragment) {
    const std::string f = jnihost::toUtf8(env, fragment);
    std::lock_guard<std::mutex> lock(g_mutex);
    // A plain substring search over whole lines; an empty fragment matches as soon as one line has
    // been logged.
    for (const auto& l : g_log)
        if (l.find(f) != std::string::npos) return JNI_TRUE;
    return JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_harness_HostHarness_session(JNIEnv* env, jclass, jstring field) {
    const std::string f = jnihost::toUtf8(env, field);
    HallDataMgr* s = HallDataMgr::getInstance();
    std::string v;
    // Every field is flattened to text. An unknown name comes back as "?" and the name, so a
    // typing error in the harness cannot pass for an empty value.
    if (f == "account")
        v = s->m_pAccountData.m_Accounts;
    else if (f == "password")
        v = s->m_pAccountData.m_Password;
    else if (f == "nickname")
        v = s->m_pAccountData.m_Nickname;
    else if (f == "gender")
        v = std::to_string(s->m_cbGender);
    else if (f == "face")
        v = s->m_customFacePath;
    else if (f == "remember")
        v = s->m_bRemember ? "true" : "false";
    else if (f == "autoload")
        v = s->m_bAutomatic ? "true" : "false";
    else if (f == "popup")
        v = s->m_popLayer ? std::to_string(s->m_popLayer->getType()) : "none";
    else if (f == "methodPassword")
        v = Settings::getInstance()->methodLoginPassword;
    else
        v = "?" + f;
    return jnihost::toJava(env, v);
}

JNIEXPORT void JNICALL Java_harness_HostHarness_setSession(JNIEnv* env, jclass, jstring field,
                                                           jstring value) {
    const std::string f = jnihost::toUtf8(env, field), v = jnihost::toUtf8(env, value);
    HallDataMgr* s = HallDataMgr::getInstance();
    // Only these four fields can be written, and other names are ignored. A flag becomes true for
    // the exact text "true" and false for anything else.
    if (f == "account")
        s->m_pAccountData.m_Accounts = v;
    else if (f == "face")
        s->m_customFacePath = v;
    else if (f == "remember")
        s->m_bRemember = v == "true";
    else if (f == "autoload")
        s->m_bAutomatic = v == "true";
}

// Asks the installed bridge to call the host: op with up to two text arguments. The result of
// openPhoto comes back as "true"/"false", everything else as "".
static std::string callHost(const std::string& op, const std::string& a, const std::string& b) {
    HostBridge* h = HostBridge::getInstance();
    // Numeric arguments must be text that std::stoi, std::stod or std::stoll can parse. For
    // doUserId, `a` is the user ID and `b` the score; for shop, `b` is the bean amount.
    if (op == "autoUpdate")
        h->autoUpdate();
    else if (op == "threeLogin")
        h->threeLogin(a);
    else if (op == "sinaLogin")
        h->sinaLogin();
    else if (op == "setLoginType")
        h->setLoginType(std::stoi(a));
    else if (op == "doQuite")
        h->doQuite();
    else if (op == "doUserId")
        h->doUserId(std::stod(a), std::stoll(b));
    else if (op == "openPhoto")
        return h->openPhoto() ? "true" : "false";
    else if (op == "shop")
        h->shop(a, std::stod(b));
    else if (op == "share")
        h->share(a);
    else if (op == "initPush")
        h->initPush();
    else
        return "unknown op";
    return "";
}

JNIEXPORT jstring JNICALL Java_harness_HostHarness_callHost(JNIEnv* env, jclass, jstring op, jstring a,
                                                            jstring b) {
    return jnihost::toJava(
        env, callHost(jnihost::toUtf8(env, op), jnihost::toUtf8(env, a), jnihost::toUtf8(env, b)));
}

// The same from a thread that the JVM does not know: the bridge must attach it.
JNIEXPORT jstring JNICALL Java_harness_HostHarness_callHostFromNativeThread(JNIEnv* env, jclass, jstring op,
                                                                            jstring a, jstring b) {
    // Converted before the thread starts, because `env` and the jstring references belong to the
    // calling thread.
    const std::string o = jnihost::toUtf8(env, op), x = jnihost::toUtf8(env, a), y = jnihost::toUtf8(env, b);
    std::string result;
    std::thread t([&] { result = callHost(o, x, y); });
    // The thread works on this function's locals by reference, so it must finish before `result`
    // is read and before they go out of scope.
    t.join();
    return jnihost::toJava(env, result);
}

} // extern "C"
