// fishserver: the reference login and web services on loopback, configured by a settings file.
//
//   fishserver [--config FILE] [--key=value ...]
//
// Overrides take the settings file's keys (see server/login/ServerSettings.h), e.g. --login_port=9400
// or --room="host=127.0.0.1 port=8500 grade=2". Once every service listens, one line
// "fishserver ready login=<port> web=<port>" goes to stdout; SIGINT or SIGTERM stop the server.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "server/login/AccountStore.h"
#include "server/login/LoginServer.h"
#include "server/login/ServerSettings.h"
#include "server/web/WebService.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

int usage() {
    std::fprintf(stderr, "usage: fishserver [--config FILE] [--key=value ...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    server::ServerSettings settings;
    bool ok = true;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--config") == 0) {
        ok = settings.loadFile(argv[i + 1]) && ok;
        i += 2;
    }
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return usage();
        if (arg.rfind("--", 0) != 0 || arg.find('=') == std::string::npos) {
            std::fprintf(stderr, "fishserver: unexpected argument %s\n", arg.c_str());
            return usage();
        }
        const size_t eq = arg.find('=');
        std::string key = arg.substr(2, eq - 2);
        for (char& c : key)
            if (c == '-') c = '_';
        ok = settings.set(key, arg.substr(eq + 1)) && ok;
    }
    for (const std::string& e : settings.errors)
        std::fprintf(stderr, "fishserver: %s\n", e.c_str());
    if (!ok) return 2;
    if (settings.login.rooms.empty())
        std::fprintf(stderr, "fishserver: no room configured, the room list will be empty\n");

    server::AccountStore store;
    if (!store.open(settings.database)) return 1;
    store.setPasswordHashCost(settings.passwordHashCost);
    if (settings.passwordHashCost == server::PasswordHashCost::kMinimum)
        std::fprintf(stderr, "fishserver: password_hash_cost=minimum, fit for test setups only\n");

    server::LoginServer login(store, settings.login);
    login.packets().setMaxConnectionsPerPeer(settings.maxConnectionsPerPeer);
    if (!login.start(settings.loginPort, settings.address)) {
        std::fprintf(stderr, "fishserver: login service cannot listen on %s:%u\n", settings.address.c_str(),
                     settings.loginPort);
        return 1;
    }
    server::WebService web(store, settings.noticeFile);
    if (!web.start(settings.address, settings.webPort)) {
        std::fprintf(stderr, "fishserver: web service cannot listen on %s:%u\n", settings.address.c_str(),
                     settings.webPort);
        return 1;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("fishserver ready login=%u web=%d\n", login.port(), web.port());
    std::fflush(stdout);
    while (!g_stop)
        ::pause();
    web.stop();
    login.stop();
    return 0;
}
