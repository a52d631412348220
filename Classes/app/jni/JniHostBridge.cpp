/*
 * Calls static Java methods of the host from C++ on whichever thread asks. initialise runs first
 * and stores the VM and a global reference for each host class it finds. The bridge methods then
 * go through withEnv, which gets the thread's JNIEnv, opens a local reference frame, runs the call
 * and clears an exception it left. Method IDs are looked up anew for each call, and a missing
 * class or method is logged and skips that call. The string conversions also serve the native
 * functions Java calls.
 */
#include "app/jni/JniHostBridge.h"

#include <cstdio>
#include <vector>

#include "engine/base/Log.h"
#include "protocol/WireText.h"

namespace jnihost {

namespace {

// The values index both kClassNames and g_classes, so a new class needs its name at the same
// position there, and kClassCount has to stay last.
enum HostClass {
    AutomaticUpdates,
    ThreeLogin,
    SinaAccessToken,
    MyGameAndroid,
    TagBTShop,
    JPushInterface,
    kClassCount
};

const char* const kClassNames[kClassCount] = {
    "com/vasktor/zuld/qelmora/tool/AutomaticUpdates",
    "org/gamehost/cpp/ThreeLogin",
    "org/gamehost/cpp/SinaAccessToken",
    "com/vasktor/zuld/qelmora/MyGameAndroid",
    "org/gamehost/cpp/TagBTShop",
    "cn/jpush/android/api/JPushInterface",
};

JavaVM* g_vm = nullptr;
// Filled by initialise; a null entry means the host lacks that class, which staticMethod tests
// before use.
jclass g_classes[kClassCount] = {};

// Detaches a thread that this library attached, when the thread ends.
struct AttachedThread {
    // Set only by currentEnv after it attached the thread, so threads that Java created are never
    // detached here.
    bool attached = false;
    ~AttachedThread() {
        if (attached && g_vm) g_vm->DetachCurrentThread();
    }
};
thread_local AttachedThread t_attached;

// Most JNI functions must not be called while an exception is pending, so it is cleared before the
// code goes on.
bool clearException(JNIEnv* env, const char* what) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    eng::log(eng::Warn, "host", "Java exception in %s", what);
    return true;
}

// A static method of a host class, or null (logged) when the host lacks it.
jmethodID staticMethod(JNIEnv* env, HostClass c, const char* name, const char* sig) {
    if (!g_classes[c]) {
        eng::log(eng::Warn, "host", "class %s is missing, %s not called", kClassNames[c], name);
        return nullptr;
    }
    jmethodID mid = env->GetStaticMethodID(g_classes[c], name, sig);
    if (!mid || clearException(env, name)) {
        eng::log(eng::Warn, "host", "%s.%s%s is missing", kClassNames[c], name, sig);
        return nullptr;
    }
    return mid;
}

// Runs `body(env)` inside a local reference frame, so that calls from attached native threads do not
// pile up references.
template <typename Body> void withEnv(const char* what, Body body) {
    JNIEnv* env = currentEnv();
    if (!env) {
        eng::log(eng::Warn, "host", "no Java VM, %s not called", what);
        return;
    }
    // A failed push opens no frame, so this path must return without popping one.
    if (env->PushLocalFrame(16) != 0) {
        clearException(env, what);
        return;
    }
    body(env);
    clearException(env, what);
    // Frees the local references the body created, strings from toJava included, so none of them
    // may be kept beyond the body.
    env->PopLocalFrame(nullptr);
}

// Passes no arguments, so it fits only signatures with an empty parameter list.
void callVoid(HostClass c, const char* name, const char* sig) {
    withEnv(name, [&](JNIEnv* env) {
        if (jmethodID mid = staticMethod(env, c, name, sig)) env->CallStaticVoidMethod(g_classes[c], mid);
    });
}

} // namespace

void initialise(JavaVM* vm, JNIEnv* env) {
    g_vm = vm;
    for (int i = 0; i < kClassCount; ++i) {
        // A repeated call keeps the references it has and retries only the missing classes.
        if (g_classes[i]) continue;
        // During library loading FindClass uses the class loader of the loading class, which knows
        // the app's classes. On a thread attached later it would see only the system's, so the
        // lookup belongs here.
        jclass local = env->FindClass(kClassNames[i]);
        if (!local) {
            // The failed lookup leaves an exception pending, which must go before the next
            // FindClass.
            env->ExceptionClear();
            eng::log(eng::Warn, "host", "class %s not found", kClassNames[i]);
            continue;
        }
        // A local reference ends with the current native call and is valid on one thread only; the
        // global one serves later calls on any thread.
        g_classes[i] = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
    }
}

JNIEnv* currentEnv() {
    if (!g_vm) return nullptr;
    JNIEnv* env = nullptr;
    const jint rc = g_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (rc == JNI_OK) return env;
    if (rc == JNI_EDETACHED && g_vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK) {
        // The thread stays attached until it ends, so its next call already succeeds in GetEnv
        // above.
        t_attached.attached = true;
        return env;
    }
    return nullptr;
}

// Java strings are UTF-16: the same conversion as the wire's text fields (lone surrogates and malformed
// UTF-8 become U+FFFD).
std::string toUtf8(JNIEnv* env, jstring text) {
    // Null and an empty Java string both come out as empty text.
    if (!text) return {};
    const jsize n = env->GetStringLength(text);
    std::vector<jchar> units(static_cast<size_t>(n));
    env->GetStringRegion(text, 0, n, units.data());
    return wire::toUtf8(std::u16string(units.begin(), units.end()));
}

jstring toJava(JNIEnv* env, const std::string& utf8) {
    const std::u16string u = wire::toUtf16(utf8);
    const std::vector<jchar> units(u.begin(), u.end());
    // data() of an empty vector may be null, so a zero-length string gets the address of this unit
    // instead.
    static const jchar empty = 0;
    return env->NewString(units.empty() ? &empty : units.data(), static_cast<jsize>(units.size()));
}

} // namespace jnihost

using namespace jnihost;

void JniHostBridge::autoUpdate() {
    callVoid(AutomaticUpdates, "autoUpdate", "()V");
}

void JniHostBridge::threeLogin(const std::string& platform) {
    withEnv("getInstance", [&](JNIEnv* env) {
        if (jmethodID mid = staticMethod(env, ThreeLogin, "getInstance", "(Ljava/lang/String;)V"))
            env->CallStaticVoidMethod(g_classes[ThreeLogin], mid, toJava(env, platform));
    });
}

void JniHostBridge::sinaLogin() {
    callVoid(SinaAccessToken, "getInstance", "()V");
}

void JniHostBridge::setLoginType(int type) {
    withEnv("setLoginType", [&](JNIEnv* env) {
        if (jmethodID mid = staticMethod(env, ThreeLogin, "setLoginType", "(I)V"))
            env->CallStaticVoidMethod(g_classes[ThreeLogin], mid, static_cast<jint>(type));
    });
}

void JniHostBridge::doQuite() {
    callVoid(ThreeLogin, "doQuite", "()V");
}

void JniHostBridge::doUserId(double userID, int64_t score) {
    withEnv("doUserId", [&](JNIEnv* env) {
        if (jmethodID mid = staticMethod(env, ThreeLogin, "doUserId", "(DJ)V"))
            env->CallStaticVoidMethod(g_classes[ThreeLogin], mid, static_cast<jdouble>(userID),
                                      static_cast<jlong>(score));
    });
}

bool JniHostBridge::openPhoto() {
    // Remains false when there is no VM or the host lacks the method.
    bool result = false;
    withEnv("openphoto", [&](JNIEnv* env) {
        if (jmethodID mid = staticMethod(env, MyGameAndroid, "openphoto", "()Z"))
            result = env->CallStaticBooleanMethod(g_classes[MyGameAndroid], mid) == JNI_TRUE;
    });
    return result;
}

void JniHostBridge::shop(const std::string& account, double beans) {
    char text[64];
    // The Java method takes the amount as text; %f writes six decimals, so 1500 becomes
    // "1500.000000".
    std::snprintf(text, sizeof text, "%f", beans);
    withEnv("shop", [&](JNIEnv* env) {
        if (jmethodID mid = staticMethod(env, TagBTShop, "shop", "(Ljava/lang/String;Ljava/lang/String;)V"))
            env->CallStaticVoidMethod(g_classes[TagBTShop], mid, toJava(env, account), toJava(env, text));
    });
}

void JniHostBridge::share(const std::string& target) {
    withEnv("share", [&](JNIEnv* env) {
        if (jmethodID mid = staticMethod(env, TagBTShop, "share", "(Ljava/lang/String;)V"))
            env->CallStaticVoidMethod(g_classes[TagBTShop], mid, toJava(env, target));
    });
}

void JniHostBridge::initPush() {
    withEnv("JPushInterface.init", [&](JNIEnv* env) {
        // The application context comes from the activity class of the host.
        jmethodID ctxMid = staticMethod(env, MyGameAndroid, "getContext", "()Landroid/content/Context;");
        if (!ctxMid) return;
        // The context is a local reference, so fetching it and passing it to init share one frame.
        jobject context = env->CallStaticObjectMethod(g_classes[MyGameAndroid], ctxMid);
        // Without a context there is nothing to initialise with, so the remaining steps are left
        // out.
        if (clearException(env, "getContext")) return;
        if (jmethodID init = staticMethod(env, JPushInterface, "init", "(Landroid/content/Context;)V")) {
            env->CallStaticVoidMethod(g_classes[JPushInterface], init, context);
            if (clearException(env, "JPushInterface.init")) return;
        }
        if (jmethodID debug = staticMethod(env, JPushInterface, "setDebugMode", "(Z)V"))
            env->CallStaticVoidMethod(g_classes[JPushInterface], debug, JNI_FALSE);
    });
}
