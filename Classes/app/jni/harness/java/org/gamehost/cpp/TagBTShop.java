package org.gamehost.cpp;

import harness.Calls;

/** Stand-in for the host's shop and sharing. share("THROW") fails, as a broken host method would. */
public final class TagBTShop {
    public static void shop(String account, String beans) { Calls.record("TagBTShop.shop " + account + " " + beans); }

    public static void share(String target) {
        Calls.record("TagBTShop.share " + target);
        if (target.equals("THROW")) throw new IllegalStateException("share failed");
    }
}
