package org.gamehost.cpp;

import harness.Calls;

/** Stand-in for the host's Sina login. */
public final class SinaAccessToken {
    public static void getInstance() { Calls.record("SinaAccessToken.getInstance"); }

    public static native void sinaLoginSuccess(long userId, String avatar, String nickname, byte gender);
}
