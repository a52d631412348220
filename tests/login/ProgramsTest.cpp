// The two programs as a user runs them: fishgame and fishserver as child processes, their command
// lines, and a whole login driven by nothing but fishgame's scripted-input options.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fish_art/ArtDir.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "LoginSceneFixture.h"
#include "server/accounts/AccountStore.h"
#include "common/QVHelpers.h"
#include "engine/renderer/Image.h"
#include "support/Pixels.h"

extern char** environ;

namespace {

const std::string kFishgame = std::string(FISH_BINARY_DIR) + "/desktop/fishgame";
const std::string kFishserver = std::string(FISH_BINARY_DIR) + "/server/fishserver";

struct ProgramRun {
    int status = -1; // exit status; -1 when it had to be killed
    std::string output;
};

// A loopback TCP port that nothing listens on at the moment.
uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `program` with its output (stdout and stderr) in a file of `dir`, no display, a dummy sound
// driver and its data directory in `dir`, and `input` as its standard input when given. Once the output
// holds `stopWhen` the child gets SIGTERM; a child still running after `timeout` is killed.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, std::chrono::seconds timeout = std::chrono::seconds(90),
                      const std::string& stopWhen = "", const std::string& input = "") {
    auto replaced = [](const std::string& v) {
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=", "SDL_AUDIODRIVER="})
            if (v.rfind(name, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + dir + "data");
    env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string outFile = dir + "output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string inFile = dir + "input.txt";
    if (!input.empty()) {
        std::ofstream(inFile, std::ios::binary) << input;
        posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    }
    pid_t pid = 0;
    ProgramRun run;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.output = "cannot start " + program;
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool stopped = false;
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            run.output = readAll(outFile) + "\n(killed after the time-out)";
            return run;
        }
        if (!stopWhen.empty() && !stopped && readAll(outFile).find(stopWhen) != std::string::npos) {
            kill(pid, SIGTERM);
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.output = readAll(outFile);
    return run;
}

class ProgramsTest : public test::EngineFixture {
protected:
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output; // part of what it prints
    };
    // Runs every case; each run's output is handed to `check` as well.
    void expectRuns(const std::string& program, const std::vector<Case>& cases,
                    const std::function<void(const ProgramRun&)>& check = nullptr) {
        for (const auto& c : cases) {
            const ProgramRun run = runProgram(program, c.args, tempDir(), std::chrono::seconds(30));
            EXPECT_EQ(run.status, c.status) << c.args.front() << "\n" << run.output;
            EXPECT_NE(run.output.find(c.output), std::string::npos) << c.args.front() << "\n" << run.output;
            if (check) check(run);
        }
    }
};

TEST_F(ProgramsTest, FishgameHelpAndRefusals) {
    const std::string shot = tempDir() + "never.png";
    expectRuns(
        kFishgame,
        {
            {{"--help"}, 0, "usage: fishgame"},
            {{"-h"}, 0, "--touch X,Y@T+H"},
            {{"--bogus"}, 2, "fishgame: unknown option --bogus"},
            {{"stray"}, 2, "unexpected argument \"stray\""},
            {{"--frames", "many"}, 2, "--frames many: needs a frame count"},
            {{"--login_port=99999", "--frames", "1"}, 2, "login_port \"99999\" refused"},
            {{"--screenshot", shot + "@0", "--touch", "5000,10@1"}, 2, "outside the design area"},
            {{"--screenshot", shot + "@2", "--key", "back@1"}, 2, "steps come in time order"},
            {{"--screenshot", shot + "@0", "--key", "home@1"}, 2, "unknown key \"home\""},
            {{"--demo", "--touch", "1153,10@1"}, 2, "outside the design area"},
            {{"--record", "a.rec", "--replay", "b.rec"}, 2, "--record and --replay do not go together"},
            {{"--replay", tempDir() + "none.rec"}, 2, "cannot read the recording"},
            {{"--replay", kFishgame}, 2, "line 1: not a recording"},
            {{"--replay", kFishgame, "--touch", "5,5@1"}, 2, "a replay plays the recorded input"},
        });
    EXPECT_FALSE(std::filesystem::exists(shot)) << "a refused run starts nothing";
    // The engine demo takes the same script.
    const std::string demoShot = tempDir() + "demo.png";
    const ProgramRun demo =
        runProgram(kFishgame, {"--demo", "--touch", "376,284@0.5", "--screenshot", demoShot + "@1"},
                   tempDir(), std::chrono::seconds(60));
    EXPECT_EQ(demo.status, 0) << demo.output;
    EXPECT_TRUE(std::filesystem::exists(demoShot)) << demo.output;
}

TEST_F(ProgramsTest, FishserverHelpAndRefusals) {
    expectRuns(
        kFishserver,
        {
            {{"--help"}, 0, "--password_hash_cost=COST"},
            {{"--bogus=1"}, 2, "fishserver: unknown option --bogus"},
            {{"--login_port"}, 2, "--login_port needs a value"},
            {{"--login_port=x"}, 2, "login_port \"x\" refused"},
            {{"--log_level=loud"}, 2, "log_level \"loud\" refused"},
            {{"--config", tempDir() + "missing.conf"}, 2, "cannot read"},
            {{"--room=port=0"}, 2, "bad room value port=0"},
            {{"--method_login_password=Secret99"}, 2, "method_login_password refused (value not shown)"},
        },
        [](const ProgramRun& run) {
            EXPECT_EQ(run.output.find("Secret99"), std::string::npos) << "a refused secret is not shown";
            EXPECT_EQ(run.output.find("fishserver ready"), std::string::npos) << "nothing was started";
        });
    // A good command line starts the services and SIGTERM stops them. The room's game service listens
    // on the room's port, so the room gets one that is free now.
    const std::string roomPort = std::to_string(freePort());
    const ProgramRun good = runProgram(
        kFishserver, {"--login_port", "0", "--web-port=0", "--database=:memory:", "--room=port=" + roomPort},
        tempDir(), std::chrono::seconds(30), "fishserver ready");
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_NE(good.output.find("fishserver ready login="), std::string::npos) << good.output;
    EXPECT_NE(good.output.find(" game=" + roomPort + "\n"), std::string::npos) << good.output;
}

TEST_F(ProgramsTest, FishserverChecksTheLedgerOfItsDatabaseAndStartsNothing) {
    const std::string db = tempDir() + "ledger.db";
    {
        server::AccountStore store;
        ASSERT_TRUE(store.open(db));
        ASSERT_TRUE(store.createVisitor(5000));
    }
    const ProgramRun clean = runProgram(kFishserver, {"--database=" + db, "--check-ledger"}, tempDir());
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_NE(clean.output.find("ledger: 1 accounts, 1 rows, every balance agrees"), std::string::npos)
        << clean.output;
    EXPECT_EQ(clean.output.find("fishserver ready"), std::string::npos);
    {
        server::AccountStore store;
        ASSERT_TRUE(store.open(db));
        ASSERT_EQ(sqlite3_exec(store.db(), "UPDATE accounts SET score = 9999", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    const ProgramRun tampered = runProgram(kFishserver, {"--database=" + db, "--check-ledger"}, tempDir());
    EXPECT_EQ(tampered.status, 1) << tampered.output;
    EXPECT_NE(tampered.output.find("coins 9999, opening and rows 5000"), std::string::npos)
        << tampered.output;
}

// The console's grant of beans: to a player by his game ID, with a ledger row, and a line for a
// command it cannot carry out.
TEST_F(ProgramsTest, FishserverGrantsBeansFromItsConsole) {
    const std::string db = tempDir() + "beans.db";
    uint32_t player = 0;
    {
        server::AccountStore store;
        ASSERT_TRUE(store.open(db));
        const auto v = store.createVisitor(5000);
        ASSERT_TRUE(v);
        player = v->userId;
    }
    const std::string id = std::to_string(player);
    const ProgramRun run = runProgram(
        kFishserver,
        {"--login_port=0", "--web_port=0", "--database=" + db, "--room=port=" + std::to_string(freePort())},
        tempDir(), std::chrono::seconds(30), "beans ID N, with",
        "beans " + id + " 30\nbeans " + id + " 2.5\nbeans 999999 1\nbeans " + id + " -1\nbeans " + id + "\n");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& said : {"player " + id + " has 30.00 beans", "player " + id + " has 32.50 beans",
                                    std::string("no beans granted")})
        EXPECT_NE(run.output.find(said), std::string::npos) << said << "\n" << run.output;
    {
        server::AccountStore store;
        ASSERT_TRUE(store.open(db));
        EXPECT_EQ(store.findById(player)->beans, 32.5);
    }
    const ProgramRun ledger = runProgram(kFishserver, {"--database=" + db, "--check-ledger"}, tempDir());
    EXPECT_EQ(ledger.status, 0) << ledger.output;
    EXPECT_NE(ledger.output.find("every balance agrees"), std::string::npos) << ledger.output;
    const ProgramRun help = runProgram(kFishserver, {"--help"}, tempDir());
    for (const char* line : {"beans ID N", "--new_account_beans=N", "--experience_per_1000_coins=N"})
        EXPECT_NE(help.output.find(line), std::string::npos) << line;
}

// --- a whole login through the command line ---

class ScriptedLoginTest : public logintest::LoginSceneTest {
protected:
    // One run of the game against the services of the fixture, in its own data directory.
    ProgramRun game(const std::string& name, std::vector<std::string> script) {
        const std::string dir = tempDir() + name + "/";
        std::filesystem::create_directories(dir + "data");
        std::vector<std::string> args = {"--offscreen", "--art_dir=" + fish::buildArtDirectory(),
                                         "--login_port=" + std::to_string(login->port()),
                                         "--web_base_url=http://127.0.0.1:" + std::to_string(web->port())};
        args.insert(args.end(), script.begin(), script.end());
        return runProgram(kFishgame, args, dir);
    }
    // A picture the game wrote: the whole design area.
    static bool isPicture(const std::string& file, eng::Image*& out) {
        out = eng::Image::create();
        return out->initWithImageFile(file) && out->getWidth() == 1152 && out->getHeight() == 648;
    }
    static bool dark(eng::Image* img, int x, int y) {
        const uint32_t px = img->getPixelRGBA(x, y); // 0xRRGGBBAA
        return ((px >> 24) + ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF)) < 30;
    }
};

TEST_F(ScriptedLoginTest, RegisterThenLogInWithTypedTextAndReachTheRooms) {
    startServers();
    const std::string account = "海豚player", password = "secret1";
    const std::string shots = tempDir();

    // Registration: the begin panel's register button, the account and password boxes, register.
    const ProgramRun reg = game(
        "register", {"--touch", "576,78@1", "--touch", "616,484@1.5", "--type", account + "@2", "--touch",
                     "616,399@2.5", "--type", password + "@3", "--screenshot", shots + "filled.png@3.5",
                     "--touch", "576,94@4", "--screenshot", shots + "rooms1.png@6.5"});
    ASSERT_EQ(reg.status, 0) << reg.output;
    auto created = store.findByAccount(account);
    ASSERT_TRUE(created) << reg.output;
    EXPECT_TRUE(store.checkPassword(*created, MD5Encrypt(password)));
    EXPECT_NE(reg.output.find("登录成功"), std::string::npos) << reg.output;

    // A login on another machine (fresh data): the account-login panel, typed account and password
    // (Return closes the keyboard), the login button.
    login->packets().clearReceived();
    const ProgramRun in =
        game("login", {"--touch", "576,126@1", "--touch", "400,78@1.5", "--type", account + "@2", "--touch",
                       "837,78@2.5", "--type", password + "\\n@3", "--touch", "1060,78@3.5", "--screenshot",
                       shots + "rooms2.png@6"});
    ASSERT_EQ(in.status, 0) << in.output;
    EXPECT_NE(in.output.find("登录成功"), std::string::npos) << in.output;
    bool loggedIn = false;
    for (const auto& p : login->packets().received())
        loggedIn = loggedIn || p.main == 100;
    EXPECT_TRUE(loggedIn) << "the second run sent a login request";

    // Every picture asked for was written; the login scene's sea is blue, and the room list shows its own
    // background where nothing covers it (the top right corner; the picture is centred on the design area).
    EXPECT_NE(reg.output.find("screenshot written to " + shots + "filled.png"), std::string::npos);
    EXPECT_NE(reg.output.find("screenshot written to " + shots + "rooms1.png"), std::string::npos);
    EXPECT_NE(in.output.find("screenshot written to " + shots + "rooms2.png"), std::string::npos);
    eng::Image *filled = nullptr, *rooms1 = nullptr, *rooms2 = nullptr;
    ASSERT_TRUE(isPicture(shots + "filled.png", filled));
    ASSERT_TRUE(isPicture(shots + "rooms1.png", rooms1));
    ASSERT_TRUE(isPicture(shots + "rooms2.png", rooms2));
    EXPECT_FALSE(dark(filled, 10, 10));
    eng::Image* roomBackground = eng::Image::create();
    ASSERT_TRUE(roomBackground->initWithImageFile(fish::buildArtDirectory() + "room_res/room_bg.png"));
    const int dx = (roomBackground->getWidth() - 1152) / 2, dy = (roomBackground->getHeight() - 648) / 2;
    for (eng::Image* rooms : {rooms1, rooms2})
        EXPECT_EQ(rooms->getPixelRGBA(1145, 5), roomBackground->getPixelRGBA(1145 + dx, 5 + dy));
    EXPECT_NE(filled->getPixelRGBA(1145, 5), rooms1->getPixelRGBA(1145, 5));
    EXPECT_EQ(rooms1->getPixels(), rooms2->getPixels()) << "the same account sees the same rooms";
}

// --- a recorded round and its replay ---

class RecordReplayTest : public ScriptedLoginTest {
protected:
    // A replay in its own data directory: no servers, only the recording and the pictures asked for.
    ProgramRun replay(const std::string& name, const std::string& recording, std::vector<std::string> shots) {
        const std::string dir = tempDir() + name + "/";
        std::filesystem::create_directories(dir + "data");
        std::vector<std::string> args = {"--replay", recording};
        for (const std::string& s : shots)
            args.insert(args.end(), {"--screenshot", s});
        return runProgram(kFishgame, args, dir);
    }
    // The recording's sent packets of main/sub (the header's bytes 4 to 7 in hex).
    static std::vector<size_t> sentLines(const std::vector<std::string>& lines, const char* command) {
        std::vector<size_t> found;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::istringstream in(lines[i]);
            std::string at, what, connection, bytes;
            if (in >> at >> what >> connection >> bytes && what == "send" && bytes.substr(8, 8) == command)
                found.push_back(i);
        }
        return found;
    }
};

TEST_F(RecordReplayTest, ARecordedRoundReplaysWithoutServersAndAByteSentDifferentlyEndsItWithOneLine) {
    servicesOnRealTime = true; // the recording's client is a program of its own
    startServers(1, /*gameServices=*/true);
    const std::string file = tempDir() + "round.rec";
    // Visitor login at launch; the room; quick start; three shots; the menu's settings panel opened
    // and closed with its own button; the menu's settlement panel and its leave button, back to the
    // tables. The pictures, each with its time, are taken by the recording and again by the replay.
    const std::vector<std::string> pictures = {"panel.png@5.7", "settlement.png@7.4", "tables.png@8.5"};
    const std::string rec = tempDir() + "rec-";
    // The table list's request popup stays for a second unless users come; quick start waits for it.
    const std::vector<std::string> steps = {"--touch 190,350@0.7",     "--touch 155,393@2.3",
                                            "--touch 576,400@4.3+0.5", "--touch 1058,26@5",
                                            "--touch 1060,212@5.3",    "--screenshot " + rec + pictures[0],
                                            "--touch 891,544@6",       "--touch 1058,26@6.5",
                                            "--touch 1060,128@6.9",    "--screenshot " + rec + pictures[1],
                                            "--touch 441,133@7.7",     "--screenshot " + rec + pictures[2]};
    // A small picture: every frame is drawn twice, and drawing is most of a run's time.
    std::vector<std::string> script = {"--auto_login=visitor", "--window", "576x324", "--record", file};
    for (const std::string& step : steps)
        script.insert(script.end(), {step.substr(0, step.find(' ')), step.substr(step.find(' ') + 1)});
    const ProgramRun recorded = game("record", script);
    ASSERT_EQ(recorded.status, 0) << recorded.output;
    const std::string text = readAll(file);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::group_all,
              std::filesystem::perms::none)
        << "the file holds typed text as typed";
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The round happened: the room login, sitting down, shots and standing up were sent.
    for (const char* command : {"01000200", "03000300", "c8006600", "03000400"})
        EXPECT_FALSE(sentLines(lines, command).empty()) << command << "\n" << recorded.output;
    const std::vector<size_t> shots = sentLines(lines, "c8006600");
    ASSERT_FALSE(shots.empty()) << recorded.output;

    const std::string play = tempDir() + "play-";
    const ProgramRun played =
        replay("replay", file, {play + pictures[0], play + pictures[1], play + pictures[2]});
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("replay matched the recording"), std::string::npos) << played.output;
    for (const std::string& picture : pictures) {
        const std::string name = picture.substr(0, picture.find('@'));
        eng::Image *want = eng::Image::create(), *got = eng::Image::create();
        ASSERT_TRUE(want->initWithImageFile(rec + name)) << name;
        ASSERT_TRUE(got->initWithImageFile(play + name)) << name << "\n" << played.output;
        ASSERT_EQ(got->getWidth(), 576) << "the replay draws at the recording's size";
        ASSERT_EQ(got->getHeight(), 324);
        int off = 0;
        for (int y = 0; y < 324; ++y)
            for (int x = 0; x < 576; ++x)
                off += !test::near(test::pixelAt(want, x, y), test::pixelAt(got, x, y), 8);
        EXPECT_LT(off, 576 * 324 / 1000) << name << ": pixels that differ";
    }

    // One byte of the first shot's payload changed: the replay sends the byte the game computes.
    std::vector<std::string> edited = lines;
    std::string& shot = edited[shots.front()];
    const size_t at = shot.rfind(' ') + 1 + 2 * 10; // the payload's third byte
    const std::string was = shot.substr(at, 2);
    shot.replace(at, 2, was == "00" ? "01" : "00");
    const std::string editedFile = tempDir() + "edited.rec";
    {
        std::ofstream out(editedFile, std::ios::binary);
        for (const std::string& l : edited)
            out << l << "\n";
    }
    const ProgramRun differs = replay("edited", editedFile, {});
    EXPECT_EQ(differs.status, 1) << differs.output;
    // Named by its connection, its number among that connection's sent packets, its command and time.
    std::istringstream fields(shot);
    std::string at0, send, connection;
    fields >> at0 >> send >> connection;
    int number = 0;
    for (size_t i = 0; i <= shots.front(); ++i) {
        std::istringstream l(lines[i]);
        std::string t, w, c;
        number += l >> t >> w >> c && w == "send" && c == connection;
    }
    char when[32];
    std::snprintf(when, sizeof when, "%.3f s", std::stoll(at0) / 1e6);
    const std::string line = "fishgame: replay differs: game server connection ";
    const size_t found = differs.output.find(line);
    ASSERT_NE(found, std::string::npos) << differs.output;
    const std::string said = differs.output.substr(found, differs.output.find('\n', found) - found);
    EXPECT_NE(said.find("game server connection " + connection + ", sent packet " + std::to_string(number) +
                        " (main 200/sub 102) at " + when),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(": byte 10 is 0x" + was + ", the recording's 0x" + (was == "00" ? "01" : "00")),
              std::string::npos)
        << said;
}

} // namespace
