package cn.jpush.android.api;

import android.content.Context;
import harness.Calls;

/** Stand-in for the push SDK's entry points. */
public final class JPushInterface {
    public static void init(Context context) { Calls.record("JPushInterface.init " + (context != null)); }
    public static void setDebugMode(boolean on) { Calls.record("JPushInterface.setDebugMode " + on); }
}
