package harness;

import com.vasktor.zuld.qelmora.MyGameAndroid;
import com.vasktor.zuld.qelmora.tool.ExampleUtil;
import org.gamehost.cpp.SinaAccessToken;
import org.gamehost.cpp.ThreeLogin;

/**
 * Loads the bridge library into a real JVM, lets the library call the stand-in host classes and calls
 * the library's exported functions, checking what each side did. Exit status 0 when every check holds.
 * Arguments: the library file, a scratch directory (the writable directory of the run).
 */
public final class HostHarness {
    static native void setUp(String writableDir);
    static native void frame();
    static native boolean ended();
    static native String takeEvents();
    static native boolean logContains(String fragment);
    static native String session(String field);
    static native void setSession(String field, String value);
    static native String callHost(String op, String a, String b);
    static native String callHostFromNativeThread(String op, String a, String b);

    private static int failures = 0;

    static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.err.println("FAILED: " + what);
        }
    }

    static void checkEq(String actual, String expected, String what) {
        check(expected.equals(actual), what + ": expected <" + expected + "> got <" + actual + ">");
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        setUp(args[1].endsWith("/") ? args[1] : args[1] + "/");

        libraryCallsTheHost();
        platformLogins();
        callbacksWaitForTheMainThread();
        avatarPictures();
        shopAndQuit();

        if (failures == 0) System.out.println("host bridge harness: all checks passed");
        System.exit(failures == 0 ? 0 : 1);
    }

    // C++ -> Java: every host method with its arguments.
    static void libraryCallsTheHost() {
        String[][] cases = {
            {"autoUpdate", "", "", "AutomaticUpdates.autoUpdate"},
            {"threeLogin", "P360", "", "ThreeLogin.getInstance P360"},
            {"threeLogin", "KQ", "", "ThreeLogin.getInstance KQ"},
            {"sinaLogin", "", "", "SinaAccessToken.getInstance"},
            {"setLoginType", "0", "", "ThreeLogin.setLoginType 0"},
            {"doQuite", "", "", "ThreeLogin.doQuite"},
            {"doUserId", "123456789", "9876543210123", "ThreeLogin.doUserId 1.23456789E8 9876543210123"},
            {"shop", "玩家😀", "12.5", "TagBTShop.shop 玩家😀 12.500000"},
            {"share", "Orbly", "", "TagBTShop.share Orbly"},
            {"share", "KQ", "", "TagBTShop.share KQ"},
            {"initPush", "", "", "MyGameAndroid.getContext;JPushInterface.init true;JPushInterface.setDebugMode false"},
        };
        for (String[] c : cases) {
            Calls.take();
            callHost(c[0], c[1], c[2]);
            checkEq(Calls.take(), c[3], "host call " + c[0] + " " + c[1]);
        }
        checkEq(callHost("openPhoto", "", ""), "true", "openphoto result");
        checkEq(Calls.take(), "MyGameAndroid.openphoto", "openphoto call");

        // From a thread the JVM has never seen: the bridge attaches it and still finds the classes.
        checkEq(callHostFromNativeThread("share", "KQ", ""), "", "native thread call");
        checkEq(Calls.take(), "TagBTShop.share KQ", "host call from a native thread");
        callHostFromNativeThread("setLoginType", "0", "");
        checkEq(Calls.take(), "ThreeLogin.setLoginType 0", "second call from a native thread");

        // A host method that throws: logged and cleared, the next call works.
        callHost("share", "THROW", "");
        check(logContains("Java exception in share"), "exception logged");
        callHost("autoUpdate", "", "");
        checkEq(Calls.take(), "TagBTShop.share THROW;AutomaticUpdates.autoUpdate", "call after an exception");
    }

    // Java -> C++: the platform logins store the identity and send the method login.
    static void platformLogins() {
        String methodPassword = session("methodPassword");
        check(methodPassword.matches("[0-9A-F]{32}"), "method password is 32 upper-case hex digits");

        setSession("remember", "true");
        setSession("autoload", "true");
        ThreeLogin.p360LoginResult("p360user", "http://127.0.0.1:8401/face.png", "昵称😀", 0x101);
        frame();
        checkEq(session("account"), "p360user", "P360 account");
        checkEq(session("password"), methodPassword, "P360 password digest");
        checkEq(session("nickname"), "昵称😀", "P360 nickname");
        checkEq(session("gender"), "1", "P360 gender is the low byte");
        checkEq(session("face"), "http://127.0.0.1:8401/face.png", "P360 avatar address");
        checkEq(session("remember"), "false", "P360 clears remember-password");
        checkEq(session("autoload"), "false", "P360 clears auto-login");
        checkEq(takeEvents(), "methodLogin 6", "P360 sends method login 6");
        check(logContains("帐号p360user"), "account logged");
        check(logContains("昵称昵称😀"), "nickname logged");

        ThreeLogin.kqLoginResult("kq-1", "", "K", 0);
        frame();
        checkEq(session("account"), "kq-1", "KQ account");
        checkEq(takeEvents(), "methodLogin 7", "KQ sends method login 7");
        checkEq(session("popup"), "none", "no popup for KQ");

        SinaAccessToken.sinaLoginSuccess(9007199254740993L, "http://sina/avatar", "微博", (byte) 2);
        frame();
        checkEq(session("account"), "9007199254740993", "Sina account is the user ID in decimal");
        checkEq(session("gender"), "2", "Sina gender");
        checkEq(takeEvents(), "methodLogin 2", "Sina sends method login 2");
        checkEq(session("popup"), "0", "Sina shows a wait popup");

        // Missing texts arrive as empty strings, not as a crash.
        ThreeLogin.kqLoginResult(null, null, null, 0);
        frame();
        checkEq(session("account"), "", "null account");
        checkEq(takeEvents(), "methodLogin 7", "null texts still log in");
    }

    // A callback from another thread changes nothing until the main thread runs a frame.
    static void callbacksWaitForTheMainThread() throws Exception {
        setSession("account", "before");
        Thread t = new Thread(() -> ThreeLogin.p360LoginResult("from-thread", "", "T", 0));
        t.start();
        t.join();
        checkEq(session("account"), "before", "session untouched before the frame");
        checkEq(takeEvents(), "", "nothing sent before the frame");
        frame();
        checkEq(session("account"), "from-thread", "applied on the main thread");
        checkEq(takeEvents(), "methodLogin 6", "sent on the main thread");
    }

    static long expectedChecksum(byte[] px) {
        long sum = 0;
        for (int i = 0; i < 9216; i++) sum = (sum * 31 + (px[i] & 0xFF)) & 0xFFFFFFFFL;
        return sum;
    }

    static void avatarPictures() {
        byte[] big = new byte[9216 + 64];
        for (int i = 0; i < big.length; i++) big[i] = (byte) (i * 7 + 3);
        setSession("face", "old.png");
        MyGameAndroid.UserHeadChange(big, "/sdcard/pick.png");
        frame();
        checkEq(takeEvents(), "customFace " + expectedChecksum(big), "the first 9216 bytes are sent");
        checkEq(session("face"), "/sdcard/pick.png", "picture path kept");

        MyGameAndroid.UserHeadChange(new byte[100], "/sdcard/short.png");
        frame();
        checkEq(takeEvents(), "", "a short picture is not sent");
        checkEq(session("face"), "/sdcard/pick.png", "a short picture keeps the old path");
        check(logContains("avatar picture of 100 bytes refused"), "short picture logged");

        MyGameAndroid.UserHeadChange(null, null);
        frame();
        checkEq(takeEvents(), "", "no picture is not sent");
    }

    static void shopAndQuit() {
        ExampleUtil.changeDou(0);
        ExampleUtil.changeDou(3);
        frame();
        checkEq(takeEvents(), "changeDou 0;changeDou 3", "changeDou reaches the bottom bar handler");

        ThreeLogin.doQuitC();
        check(!ended(), "quit waits for the main thread");
        frame(); // runs the handed-over quit
        frame(); // the engine ends after the frame that asked for it
        check(ended(), "quit ends the engine");
    }
}
