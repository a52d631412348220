package com.vasktor.zuld.qelmora.tool;

import harness.Calls;

/** Stand-in for the host's update check. */
public final class AutomaticUpdates {
    public static void autoUpdate() { Calls.record("AutomaticUpdates.autoUpdate"); }
}
