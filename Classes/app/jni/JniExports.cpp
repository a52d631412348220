// The native functions the host's Java part calls. The host may call them on any thread: the
// arguments are copied out of Java here, then the work is handed to the main thread before it touches
// the session or a scene.
#include <jni.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/HostCallbacks.h"
#include "app/jni/JniHostBridge.h"
#include "engine/base/Log.h"

extern "C" {

// The VM calls this when the library is loaded, before it runs the native methods below. Returning
// JNI_ERR makes the load fail.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    // Classes are looked up before the bridge is installed, so a call through the bridge already
    // finds its class references filled.
    jnihost::initialise(vm, env);
    HostBridge::setInstance(std::make_unique<JniHostBridge>());
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL Java_org_gamehost_cpp_ThreeLogin_p360LoginResult(JNIEnv* env, jclass, jstring account,
                                                                        jstring avatar, jstring nickname,
                                                                        jint gender) {
    // The captures are evaluated here, on the calling thread, because env belongs to this thread
    // and the string references end with this call. The posted body touches only the copies.
    HostCallbacks::post([a = jnihost::toUtf8(env, account), p = jnihost::toUtf8(env, avatar),
                         n = jnihost::toUtf8(env, nickname), g = static_cast<int>(gender)] {
        HostCallbacks::platformLoginResult(6, a, p, n, g);
    });
}

JNIEXPORT void JNICALL Java_org_gamehost_cpp_ThreeLogin_kqLoginResult(JNIEnv* env, jclass, jstring account,
                                                                      jstring avatar, jstring nickname,
                                                                      jint gender) {
    HostCallbacks::post([a = jnihost::toUtf8(env, account), p = jnihost::toUtf8(env, avatar),
                         n = jnihost::toUtf8(env, nickname), g = static_cast<int>(gender)] {
        HostCallbacks::platformLoginResult(7, a, p, n, g);
    });
}

JNIEXPORT void JNICALL Java_org_gamehost_cpp_SinaAccessToken_sinaLoginSuccess(JNIEnv* env, jclass,
                                                                              jlong userID, jstring avatar,
                                                                              jstring nickname,
                                                                              jbyte gender) {
    // The ID arrives as a 64-bit number instead of account text. Gender is a signed Java byte and
    // is reinterpreted as unsigned, so -1 would arrive as 255.
    HostCallbacks::post([id = static_cast<int64_t>(userID), p = jnihost::toUtf8(env, avatar),
                         n = jnihost::toUtf8(env, nickname),
                         g = static_cast<uint8_t>(gender)] { HostCallbacks::sinaLoginSuccess(id, p, n, g); });
}

JNIEXPORT void JNICALL Java_org_gamehost_cpp_ThreeLogin_doQuitC(JNIEnv*, jclass) {
    HostCallbacks::post([] { HostCallbacks::quitConfirmed(); });
}

JNIEXPORT void JNICALL Java_com_vasktor_zuld_qelmora_MyGameAndroid_UserHeadChange(JNIEnv* env, jclass,
                                                                                  jbyteArray pixels,
                                                                                  jstring path) {
    std::vector<uint8_t> copy;
    // GetArrayLength must not be given null. Without an array the vector stays empty, and the
    // callback is still posted with the path.
    if (pixels) {
        const jsize length = env->GetArrayLength(pixels);
        // At most kAvatarBytes are copied: a longer array is cut, a shorter one gives a vector of
        // its own length.
        const jsize take = std::min<jsize>(length, static_cast<jsize>(HostCallbacks::kAvatarBytes));
        copy.resize(static_cast<size_t>(take));
        // The region call writes straight into the vector, which therefore had to be resized
        // first.
        env->GetByteArrayRegion(pixels, 0, take, reinterpret_cast<jbyte*>(copy.data()));
    } else {
        eng::log(eng::Warn, "host", "UserHeadChange without pixels");
    }
    // The pixel buffer is moved into the task, not copied again, so `copy` must not be read after
    // this.
    HostCallbacks::post(
        [px = std::move(copy), p = jnihost::toUtf8(env, path)] { HostCallbacks::userHeadChange(px, p); });
}

// Only a plain integer crosses over, so nothing has to be copied out of Java before posting.
JNIEXPORT void JNICALL Java_com_vasktor_zuld_qelmora_tool_ExampleUtil_changeDou(JNIEnv*, jclass, jint value) {
    HostCallbacks::post([v = static_cast<int>(value)] { HostCallbacks::changeDou(v); });
}

} // extern "C"
