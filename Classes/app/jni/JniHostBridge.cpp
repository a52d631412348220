#include "app/jni/JniHostBridge.h"

#include <cstdio>
#include <vector>

#include "engine/base/Log.h"

namespace jnihost {

namespace {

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
jclass g_classes[kClassCount] = {};

// Detaches a thread that this library attached, when the thread ends.
struct AttachedThread {
    bool attached = false;
    ~AttachedThread() {
        if (attached && g_vm) g_vm->DetachCurrentThread();
    }
};
thread_local AttachedThread t_attached;

bool clearException(JNIEnv* env, const char* what) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    eng::log("host: Java exception in %s", what);
    return true;
}

// A static method of a host class, or null (logged) when the host lacks it.
jmethodID staticMethod(JNIEnv* env, HostClass c, const char* name, const char* sig) {
    if (!g_classes[c]) {
        eng::log("host: class %s is missing, %s not called", kClassNames[c], name);
        return nullptr;
    }
    jmethodID mid = env->GetStaticMethodID(g_classes[c], name, sig);
    if (!mid || clearException(env, name)) {
        eng::log("host: %s.%s%s is missing", kClassNames[c], name, sig);
        return nullptr;
    }
    return mid;
}

// Runs `body(env)` inside a local reference frame, so that calls from attached native threads do not
// pile up references.
template <typename Body> void withEnv(const char* what, Body body) {
    JNIEnv* env = currentEnv();
    if (!env) {
        eng::log("host: no Java VM, %s not called", what);
        return;
    }
    if (env->PushLocalFrame(16) != 0) {
        clearException(env, what);
        return;
    }
    body(env);
    clearException(env, what);
    env->PopLocalFrame(nullptr);
}

void callVoid(HostClass c, const char* name, const char* sig) {
    withEnv(name, [&](JNIEnv* env) {
        if (jmethodID mid = staticMethod(env, c, name, sig)) env->CallStaticVoidMethod(g_classes[c], mid);
    });
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

void initialise(JavaVM* vm, JNIEnv* env) {
    g_vm = vm;
    for (int i = 0; i < kClassCount; ++i) {
        if (g_classes[i]) continue;
        jclass local = env->FindClass(kClassNames[i]);
        if (!local) {
            env->ExceptionClear();
            eng::log("host: class %s not found", kClassNames[i]);
            continue;
        }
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
        t_attached.attached = true;
        return env;
    }
    return nullptr;
}

std::string toUtf8(JNIEnv* env, jstring text) {
    if (!text) return {};
    const jsize n = env->GetStringLength(text);
    std::vector<jchar> units(static_cast<size_t>(n));
    env->GetStringRegion(text, 0, n, units.data());
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (jsize i = 0; i < n; ++i) {
        uint32_t u = units[static_cast<size_t>(i)];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const uint32_t lo = units[static_cast<size_t>(i) + 1];
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD; // a lone surrogate
        appendUtf8(out, u);
    }
    return out;
}

jstring toJava(JNIEnv* env, const std::string& utf8) {
    std::vector<jchar> units;
    units.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        uint32_t cp;
        size_t len;
        if (b < 0x80)
            cp = b, len = 1;
        else if (b >= 0xC2 && b < 0xE0)
            cp = b & 0x1F, len = 2;
        else if (b >= 0xE0 && b < 0xF0)
            cp = b & 0x0F, len = 3;
        else if (b >= 0xF0 && b < 0xF5)
            cp = b & 0x07, len = 4;
        else
            cp = 0xFFFD, len = 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = cp << 6 | (p[i + k] & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            units.push_back(0xFFFD);
            i += 1;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<jchar>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<jchar>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<jchar>(cp));
        }
        i += len;
    }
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
    bool result = false;
    withEnv("openphoto", [&](JNIEnv* env) {
        if (jmethodID mid = staticMethod(env, MyGameAndroid, "openphoto", "()Z"))
            result = env->CallStaticBooleanMethod(g_classes[MyGameAndroid], mid) == JNI_TRUE;
    });
    return result;
}

void JniHostBridge::shop(const std::string& account, double beans) {
    char text[64];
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
        jobject context = env->CallStaticObjectMethod(g_classes[MyGameAndroid], ctxMid);
        if (clearException(env, "getContext")) return;
        if (jmethodID init = staticMethod(env, JPushInterface, "init", "(Landroid/content/Context;)V")) {
            env->CallStaticVoidMethod(g_classes[JPushInterface], init, context);
            if (clearException(env, "JPushInterface.init")) return;
        }
        if (jmethodID debug = staticMethod(env, JPushInterface, "setDebugMode", "(Z)V"))
            env->CallStaticVoidMethod(g_classes[JPushInterface], debug, JNI_FALSE);
    });
}
