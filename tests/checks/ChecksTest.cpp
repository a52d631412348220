// The grep-level checks of scripts/test, run on small trees made for each case: they must fail on
// what breaks a layer rule or leaves a setting unread, and pass on what does not.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// Ends in a slash, so a script's name is appended directly. The path is reached from the test data
// folder, which makes the tests run the source tree's own scripts.
const std::string kScripts = std::string(FISH_TEST_DATA_DIR) + "/../../scripts/";

// Gives each test a temporary directory of its own to stand in for the project. A test fills it
// with write(), runs a script on it with run() and compares the exit status; gtest builds a new
// fixture per test, so no tree passes from one test to another.
class ChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array; root takes the
        // finished name only once the call has succeeded.
        char tmpl[] = "/tmp/fishchecks-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        // With an error code remove_all does not throw on a file system error, so a failed cleanup
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Creates the parent folders first, since a stream cannot. An existing file is replaced, and
    // the temporary stream is closed at the end of the statement, so the text is in the file
    // before a script starts.
    void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(root + "/" + path).parent_path());
        std::ofstream(root + "/" + path) << text;
    }
    // The script's exit status (output thrown away).
    int run(const std::string& command) {
        const int rc = std::system((command + " >/dev/null 2>&1").c_str());
        // system() returns a wait status, not the exit code. A command ended by a signal gives -1,
        // which matches neither the 0 nor the 1 the tests expect; a script the shell cannot find
        // gives 127 and fails them too.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string root;
};

// Each case adds one include to an otherwise acceptable tree, so the exit status depends on that
// line alone. The refused ones vary the spelling: a folder before the name, spaces after the hash,
// a relative path.
TEST_F(ChecksTest, LayerCheckRefusesLibraryAndBackendHeadersInGameCode) {
    struct Case {
        const char* name;
        const char* file;
        const char* include;
        bool refused;
    } cases[] = {
        {"SDL", "Classes/app/A.cpp", "#include <SDL.h>", true},
        {"SDL mixer by its folder", "Classes/app/A.cpp", "#include <SDL2/SDL_mixer.h>", true},
        {"curl", "Classes/net/B.cpp", "#include <curl/curl.h>", true},
        {"Chipmunk", "Classes/game/C.h", "#  include <chipmunk/chipmunk.h>", true},
        {"a backend in a header", "Classes/game/D.h", "#include \"engine/backend/WindowView.h\"", true},
        {"a backend by a relative path", "Classes/x/E.cpp",
         "#include \"../../engine/backend/NullRenderer.h\"", true},
        {"an engine interface", "Classes/app/F.cpp", "#include \"engine/Engine.h\"", false},
        {"an include in a comment", "Classes/app/G.cpp", "// #include <SDL.h>", false},
        {"SDL in the engine", "engine/audio/H.cpp", "#include <SDL.h>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "/Classes");
        fs::remove_all(root + "/engine");
        // Keeps a Classes folder with acceptable includes in each tree, even when the case's own
        // file lies under engine.
        write("Classes/app/Clean.cpp", "#include <string>\n#include \"engine/2d/Node.h\"\n");
        write(c.file, std::string("#pragma once\n") + c.include + "\n");
        EXPECT_EQ(run(kScripts + "check-layers " + root), c.refused ? 1 : 0);
    }
}

// In Classes the screens stand on the session and the session on the transport, while app may
// include and be included by the others. In server the program stands on the services, the
// services on the store and the store on the core. Includes that point upwards or sideways between
// screens or services are refused.
TEST_F(ChecksTest, LayerCheckKeepsTheOrderOfTheFolders) {
    struct Case {
        const char* name;
        const char* file;
        const char* include;
        bool refused;
    } cases[] = {
        {"a screen on the session", "Classes/lobby/A.cpp", "DataMgrSrc/HallDataMgr.h", false},
        {"the session on the transport", "Classes/DataMgrSrc/B.cpp", "net/CTCPSocket.h", false},
        {"one screen on another", "Classes/game/C.cpp", "lobby/RoomBottomLayer.h", true},
        {"anything on app", "Classes/net/D.cpp", "app/Settings.h", false},
        {"app on anything", "Classes/app/E.cpp", "game/GameLayer.h", false},
        {"the transport on the session", "Classes/net/F.cpp", "DataMgrSrc/NetworkMgr.h", true},
        {"a helper on the session", "Classes/common/G.h", "DataMgrSrc/HallDataMgr.h", true},
        {"the session on a screen", "Classes/DataMgrSrc/H.cpp", "game/GameLodingLayer.h", true},
        {"a listed exception", "Classes/common/ModeLayer.cpp", "DataMgrSrc/HallDataMgr.h", false},
        {"another include of an excepted file", "Classes/common/ModeLayer.cpp", "DataMgrSrc/NetworkMgr.h",
         true},
        {"a service on the store", "server/game/I.cpp", "server/accounts/AccountStore.h", false},
        {"the program on a service", "server/J.cpp", "server/login/LoginServer.h", false},
        {"one service on another", "server/login/K.h", "server/game/GameSettings.h", true},
        {"the store on a service", "server/accounts/L.cpp", "server/login/LoginService.h", true},
        {"the core on the store", "server/core/M.cpp", "server/accounts/AccountStore.h", true},
        {"a service on the program", "server/web/N.cpp", "server/ServerSettings.h", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a refused file from an earlier case would still be there and make the
        // following accepted cases fail.
        fs::remove_all(root + "/Classes");
        fs::remove_all(root + "/server");
        // The listed exceptions are checked for their includes: these two files keep theirs.
        write("Classes/common/ModeLayer.cpp", "#include \"DataMgrSrc/HallDataMgr.h\"\n");
        write("Classes/common/HeaderRequest.cpp",
              "#include \"DataMgrSrc/HallDataMgr.h\"\n#include \"DataMgrSrc/LoginRequests.h\"\n");
        write("Classes/DataMgrSrc/GameDataMgr.cpp",
              "#include \"game/GameMessage.h\"\n#include \"game/Fish.h\"\n");
        // Written last on purpose: the cases about ModeLayer.cpp use the same path as the file
        // above and must replace its text.
        write(c.file, std::string("#include \"") + c.include + "\"\n");
        EXPECT_EQ(run(kScripts + "check-layers " + root), c.refused ? 1 : 0);
    }
    // An exception whose include has gone is a failure: the list must stay true.
    write("Classes/common/ModeLayer.cpp", "#include \"common/ModeLayer.h\"\n");
    EXPECT_EQ(run(kScripts + "check-layers " + root), 1);
}

// A setting counts as read when code outside the tests uses its member or asks for its key by
// name. Storing to the member is not a read.
TEST_F(ChecksTest, SettingsCheckRefusesAKeyNothingReads) {
    // The login_port row is wrapped over two lines, so the script has to read rows and not single
    // lines. The room row names a function instead of a wrapped member, and no case reads it, yet
    // the accepted cases must pass.
    const std::string table =
        "#include \"app/Settings.h\"\n"
        "static const Row rows[] = {\n"
        "    {\"login_host\", \"HOST\", \"127.0.0.1\", DEPLOYMENT(loginHost), \"host\"},\n"
        "    {\"login_port\", \"PORT\", \"8400\",\n"
        "     DEPLOYMENT(loginPort), \"port\"},\n"
        "    {\"opt_music\", \"\", \"0\", SESSION(m_fOptionMusic), \"volume\"},\n"
        "    {\"room\", \"ROOM\", nullptr, addRoom, \"a room\"},\n"
        "};\n";
    // Two members have initial values here. Neither these nor the declarations may count as reads,
    // or the case that only stores m_fOptionMusic would pass.
    const std::string header =
        "struct Settings {\n    std::string loginHost = \"x\";\n    int loginPort;\n};\n"
        "struct Hall {\n    float m_fOptionMusic = 100;\n};\n";
    const std::string readAll = "void go(Settings* s, Hall& h) {\n    connect(s->loginHost, s->loginPort);\n"
                                "    play(h.m_fOptionMusic);\n}\n";
    // Each case maps paths to texts that join the table and header. In the case read by name,
    // Use.cpp leaves loginPort out and only the getInt("login_port") call under server saves it;
    // in the last case the only read of m_fOptionMusic is under tests and does not count.
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool refused;
    } cases[] = {
        {"every key read", {{"Classes/app/Use.cpp", readAll}}, false},
        {"a member read inside its own class",
         {{"Classes/app/Use.cpp", "void a(Settings* s) { connect(s->loginHost, s->loginPort); }\n"},
          {"Classes/app/Hall.cpp", "void Hall::play() { mix(m_fOptionMusic); }\n"}},
         false},
        {"a key read by its name",
         {{"Classes/app/Use.cpp",
           "void a(Settings* s, Hall& h) { connect(s->loginHost); play(h.m_fOptionMusic); }\n"},
          {"server/Port.cpp", "int port() { return store.getInt(\"login_port\"); }\n"}},
         false},
        {"a member only stored",
         {{"Classes/app/Use.cpp", "void a(Settings* s, Hall& h) {\n    connect(s->loginHost, s->loginPort);\n"
                                  "    h.m_fOptionMusic = 50;\n}\n"}},
         true},
        {"a member of a wrapped row unread",
         {{"Classes/app/Use.cpp",
           "void a(Settings* s, Hall& h) { connect(s->loginHost); play(h.m_fOptionMusic); }\n"}},
         true},
        {"a member read by tests only",
         {{"Classes/app/Use.cpp", "void a(Settings* s) { connect(s->loginHost, s->loginPort); }\n"},
          {"tests/app/T.cpp", "float v = h.m_fOptionMusic;\n"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the whole tree, since cases use different file names and a read left in an old
        // file would hide an unread key. write() makes the root again.
        fs::remove_all(root);
        write("Classes/app/Table.cpp", table);
        write("Classes/app/Settings.h", header);
        for (const auto& [path, text] : c.files)
            write(path, text);
        // The pattern names the macros that wrap a member in the table. Its quotes stop the shell
        // from taking the bar as a pipe.
        EXPECT_EQ(run(kScripts + "check-settings -C " + root + " Classes/app/Table.cpp 'DEPLOYMENT|SESSION'"),
                  c.refused ? 1 : 0);
    }
    // A table whose rows are not recognised, or a missing table, is a failure, not a pass.
    write("Classes/app/Empty.cpp", "static const Row rows[] = {};\n");
    EXPECT_EQ(run(kScripts + "check-settings -C " + root + " Classes/app/Empty.cpp DEPLOYMENT"), 1);
    // Gone.cpp is never written. Status 1 is asked for exactly, so the script must report the
    // missing table itself and not merely end with some other error.
    EXPECT_EQ(run(kScripts + "check-settings -C " + root + " Classes/app/Gone.cpp DEPLOYMENT"), 1);
}

} // namespace
