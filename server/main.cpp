// fishserver: the reference login and web services and a game service per room, on loopback,
// configured by a settings file.
//
//   fishserver [--config FILE] [--key=value | --key value]...
//   fishserver [--config FILE] --check-ledger
//
// Overrides take the settings file's keys (fishserver --help lists them), e.g. --login_port=9400 or
// --room="host=127.0.0.1 port=8500 grade=2". `--help` prints the options and exits 0; an unknown
// option or a bad value is refused with a message and exit status 2 before any service starts. Once
// every service listens, one line "fishserver ready login=<port> web=<port> game=<port>,<port>..."
// goes to stdout; SIGINT or SIGTERM stop the server. `--check-ledger` starts no service: it checks
// that every balance of the database equals its opening figure plus its ledger rows, prints what
// disagrees and exits 0 when everything agrees, 1 otherwise.
//
// The console (standard input) takes operator commands, one a line:
//   say TEXT    a system message to every player in every room
//   rooms       the players and bots of each room
//   ledger      the ledger check of --check-ledger, while the services run
//   beans ID N  grants N beans to the player of game ID ID (for the exchange, there being no shop)
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "server/game/GameServer.h"
#include "server/accounts/AccountStore.h"
#include "server/login/LoginServer.h"
#include "server/ServerSettings.h"
#include "server/web/WebService.h"

namespace {

void usage() {
    std::printf(
        "usage: fishserver [--config FILE] [--KEY=VALUE | --KEY VALUE]...\n"
        "The reference login, web and game services on loopback, for the desktop client and its tests.\n"
        "\n"
        "  -h, --help                    print this help and exit\n"
        "  --check-ledger                check every balance against its ledger rows, start\n"
        "                                nothing; exit 0 when they agree, 1 otherwise\n"
        "  --config FILE                 the settings file, \"key = value\" lines ('#' starts a\n"
        "                                comment); relative paths in it start at its folder\n"
        "\n"
        "Settings (in the settings file as key = value, here as overrides after it):\n"
        "%s"
        "\n"
        "Console (standard input, one command a line):\n"
        "  say TEXT                      a system message to every player in every room\n"
        "  rooms                         the players and bots of each room\n"
        "  ledger                        the ledger check of --check-ledger\n"
        "  beans ID N                    grant N beans to the player of game ID ID\n"
        "\n"
        "Exit status: 0 after SIGINT or SIGTERM, 1 when a service cannot start, 2 for a refused\n"
        "command line or settings file (nothing was started).\n",
        server::ServerSettings::helpText().c_str());
}

// Prints the ledger check; true when every balance agrees with its rows.
bool checkLedger(server::AccountStore& store) {
    const server::LedgerCheck check = store.checkLedger();
    for (const std::string& fault : check.faults)
        std::printf("ledger: %s\n", fault.c_str());
    if (!check.error.empty()) std::printf("ledger: the check could not run: %s\n", check.error.c_str());
    std::printf("ledger: %lld accounts, %lld rows, %s\n", static_cast<long long>(check.accounts),
                static_cast<long long>(check.rows), check.ok ? "every balance agrees" : "BALANCES DISAGREE");
    std::fflush(stdout);
    return check.ok;
}

// "ID N": N beans more for the player of that game ID.
void grantBeans(server::AccountStore& store, const std::string& args) {
    unsigned long long id = 0;
    double beans = 0;
    char rest = 0;
    if (std::sscanf(args.c_str(), "%llu %lf %c", &id, &beans, &rest) != 2 || id == 0 || id > UINT32_MAX) {
        std::printf("fishserver: beans ID N, with the player's game ID and a number of beans\n");
        return;
    }
    const std::optional<double> after = store.grantBeans(static_cast<uint32_t>(id), beans);
    if (!after)
        std::printf("fishserver: no beans granted (no such player, or N not from 0 to 1000000000000)\n");
    else
        std::printf("fishserver: player %llu has %.2f beans\n", id, *after);
}

void command(server::GameServer& games, server::AccountStore& store, const std::string& line) {
    if (line.rfind("say ", 0) == 0 && line.size() > 4) {
        games.systemMessage(line.substr(4));
        std::printf("fishserver: message sent\n");
    } else if (line == "rooms") {
        for (size_t i = 0; i < games.roomCount(); ++i)
            std::printf("room %u: %zu players, %zu bots\n", games.service(i).port(),
                        games.room(i).playerCount(), games.room(i).bots().size());
    } else if (line == "ledger") {
        checkLedger(store);
    } else if (line.rfind("beans ", 0) == 0) {
        grantBeans(store, line.substr(6));
    } else if (!line.empty()) {
        std::printf("commands: say TEXT | rooms | ledger | beans ID N\n");
    }
    std::fflush(stdout);
}

// Reads commands until standard input ends or `stop` is set.
void console(server::GameServer& games, server::AccountStore& store, const std::atomic<bool>& stop) {
    std::string line;
    char buf[512];
    while (!stop.load()) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int rc = ::poll(&p, 1, 200);
        if (rc < 0 && errno != EINTR) return;
        if (rc <= 0) continue;
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                command(games, store, line);
                line.clear();
            } else if (line.size() < 4096) {
                line += buf[i];
            }
        }
    }
}

int refuse(const std::string& message) {
    std::fprintf(stderr, "fishserver: %s\n(fishserver --help lists the options)\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string configFile;
    std::vector<std::pair<std::string, std::string>> overrides;
    bool ledgerOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (arg == "--check-ledger" || arg == "--check_ledger") {
            ledgerOnly = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) return refuse("unexpected argument " + arg);
        std::string key = arg.substr(2), value;
        const size_t eq = key.find('=');
        if (eq != std::string::npos) {
            value = key.substr(eq + 1);
            key.erase(eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return refuse(arg + " needs a value");
        }
        for (char& c : key)
            if (c == '-') c = '_';
        if (key == "config")
            configFile = value;
        else if (server::ServerSettings::isKey(key))
            overrides.emplace_back(key, value);
        else
            return refuse("unknown option --" + key);
    }

    // SIGINT and SIGTERM are taken by sigwait below. Blocked before any service thread starts (threads
    // inherit the mask), so that no thread of a service takes the signal instead of the main thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    server::ServerSettings settings;
    bool ok = configFile.empty() || settings.loadFile(configFile);
    for (const auto& [key, value] : overrides)
        ok = settings.set(key, value) && ok;
    eng::setLogLevel(settings.logLevel);
    for (const std::string& e : settings.errors)
        eng::log(eng::Error, "fishserver", "%s", e.c_str());
    if (!ok) return refuse("settings refused; nothing was started");
    if (settings.login.rooms.empty() && !ledgerOnly)
        eng::log(eng::Warn, "fishserver", "no room configured, the room list will be empty");

    // A login is live for the requests bound to its machine as long as its dynamic password is.
    settings.login.loginLifetimeSeconds = settings.game.dynamicPasswordLifetime.count();

    server::AccountStore store;
    if (!store.open(settings.database)) return 1;
    if (ledgerOnly) return checkLedger(store) ? 0 : 1;
    store.setPasswordHashCost(settings.passwordHashCost);
    if (settings.passwordHashCost == server::PasswordHashCost::kMinimum)
        eng::log(eng::Warn, "fishserver", "password_hash_cost=minimum, fit for test setups only");

    // Every service's connections come out of the process's descriptors: as many as the system lets
    // this process have, shared out so that a flood on one service leaves the others theirs.
    const size_t services = 1 + settings.login.rooms.size();
    size_t maxConnections = settings.maxConnections;
    if (rlimit fds{}; ::getrlimit(RLIMIT_NOFILE, &fds) == 0) {
        if (fds.rlim_cur < fds.rlim_max) {
            fds.rlim_cur = std::min<rlim_t>(fds.rlim_max, 1 << 20);
            ::setrlimit(RLIMIT_NOFILE, &fds);
            ::getrlimit(RLIMIT_NOFILE, &fds);
        }
        const size_t reserved = (services + 1) * server::PacketServer::kReservedDescriptors;
        const size_t share = fds.rlim_cur > reserved ? (fds.rlim_cur - reserved) / services : 1;
        if (fds.rlim_cur != RLIM_INFINITY && maxConnections > share) {
            eng::log(eng::Warn, "fishserver",
                     "max_connections lowered to %zu: %llu descriptors for %zu services", share,
                     static_cast<unsigned long long>(fds.rlim_cur), services);
            maxConnections = share;
        }
    }
    auto limitConnections = [&](server::PacketServer& packets) {
        packets.setMaxConnections(maxConnections);
        packets.setMaxBacklog(settings.maxBacklogKb * 1024);
    };

    server::LoginServer login(store, settings.login, settings.loginLimits);
    login.packets().setMaxConnectionsPerPeer(settings.maxConnectionsPerPeer);
    limitConnections(login.packets());
    if (!login.start(settings.loginPort, settings.address)) {
        eng::log(eng::Error, "fishserver", "login service cannot listen on %s:%u", settings.address.c_str(),
                 settings.loginPort);
        return 1;
    }
    server::WebService web(store, settings.noticeFile);
    web.setRequestTimeout(settings.webRequestTimeout);
    web.setPageFolder(settings.webPageFolder);
    if (!web.start(settings.address, settings.webPort)) {
        eng::log(eng::Error, "fishserver", "web service cannot listen on %s:%u", settings.address.c_str(),
                 settings.webPort);
        return 1;
    }

    server::GameServer games(store, settings.login.rooms, settings.game);
    for (size_t i = 0; i < games.roomCount(); ++i)
        limitConnections(games.service(i).packets());
    if (!games.start(settings.address)) return 1;

    std::string ports;
    for (size_t i = 0; i < games.roomCount(); ++i)
        ports += (i ? "," : "") + std::to_string(games.service(i).port());
    std::printf("fishserver ready login=%u web=%d game=%s\n", login.port(), web.port(), ports.c_str());
    std::fflush(stdout);
    std::atomic<bool> stopping{false};
    std::thread operatorConsole([&] { console(games, store, stopping); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    stopping.store(true);
    operatorConsole.join();
    games.stop();
    web.stop();
    login.stop();
    return 0;
}
