package org.gamehost.cpp;

import harness.Calls;

/** Stand-in for the host's platform-login class: records what the library calls. */
public final class ThreeLogin {
    public static void getInstance(String platform) { Calls.record("ThreeLogin.getInstance " + platform); }
    public static void setLoginType(int type) { Calls.record("ThreeLogin.setLoginType " + type); }
    public static void doQuite() { Calls.record("ThreeLogin.doQuite"); }
    public static void doUserId(double userId, long score) { Calls.record("ThreeLogin.doUserId " + userId + " " + score); }

    public static native void p360LoginResult(String account, String avatar, String nickname, int gender);
    public static native void kqLoginResult(String account, String avatar, String nickname, int gender);
    public static native void doQuitC();
}
