package harness;

import java.util.ArrayList;
import java.util.List;

/** What the stand-in host classes were asked, in order. */
public final class Calls {
    private static final List<String> calls = new ArrayList<>();

    public static synchronized void record(String call) { calls.add(call); }

    /** The calls since the last take, joined by ';'. */
    public static synchronized String take() {
        String s = String.join(";", calls);
        calls.clear();
        return s;
    }
}
