package com.vasktor.zuld.qelmora;

import android.content.Context;
import harness.Calls;

/** Stand-in for the host's activity: photo picker and application context. */
public final class MyGameAndroid {
    private static final Context context = new Context();

    public static boolean openphoto() {
        Calls.record("MyGameAndroid.openphoto");
        return true;
    }

    public static Context getContext() {
        Calls.record("MyGameAndroid.getContext");
        return context;
    }

    public static native void UserHeadChange(byte[] pixels, String path);
}
