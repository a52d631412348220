package com.vasktor.zuld.qelmora.tool;

/** Stand-in for the host class that asks the bottom bar for a fresh score. */
public final class ExampleUtil {
    public static native void changeDou(int value);
}
