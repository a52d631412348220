// The host bridge of the phone build: static methods of the host's Java classes, reached through the
// JVM that loaded this library. The classes are looked up once when the library is loaded (a thread
// attached later sees only the system class loader); a class or method the host lacks is logged at
// the call and skipped, and a Java exception is logged and cleared.
#pragma once

#include <jni.h>

#include <string>

#include "app/HostBridge.h"

namespace jnihost {

// Remembers the JVM and looks up the host classes; called from JNI_OnLoad.
void initialise(JavaVM* vm, JNIEnv* env);
// The environment of the calling thread, attaching it to the JVM when needed (detached again when the
// thread ends); null without a JVM.
JNIEnv* currentEnv();

// Java strings to and from the client's UTF-8 (proper UTF-16 conversion, surrogate pairs joined).
std::string toUtf8(JNIEnv* env, jstring text);
jstring toJava(JNIEnv* env, const std::string& utf8);

} // namespace jnihost

class JniHostBridge : public HostBridge {
public:
    void autoUpdate() override;
    void threeLogin(const std::string& platform) override;
    void sinaLogin() override;
    void setLoginType(int type) override;
    void doQuite() override;
    void doUserId(double userID, int64_t score) override;
    bool openPhoto() override;
    void shop(const std::string& account, double beans) override;
    void share(const std::string& target) override;
    void initPush() override;
};
