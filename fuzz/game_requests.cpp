// A game room fed whatever a client may send: a run of packets, each a main and a sub command, a
// length and that many bytes, on one connection that has logged in and one that has not, with the
// room's clock moving between them. The logged-in player starts at a table in its game, so that the
// game's shots, nets and bets reach the sea. No request may crash the room, read past its payload,
// leave the room's seats inconsistent with its users or its coins apart from the store's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Log.h"
#include "protocol/RoomRecords.h"
#include "server/game/GameRoom.h"
#include "support/RequestRun.h"

namespace {

class NullTransport : public server::GameTransport {
public:
    bool send(server::ConnId, uint16_t, uint16_t, const std::vector<uint8_t>&) override { return true; }
    void close(server::ConnId) override {}
};

struct Setup {
    server::AccountStore store;
    uint32_t userId = 0;
    std::string token = "0123456789ABCDEF0123456789ABCDEF";
    Setup() {
        // Hostile requests give log lines by design; they would drown the fuzzer's own output.
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        if (!store.open(":memory:")) std::abort();
        server::AccountRecord a;
        a.account = "fuzzer";
        a.nickname = "fuzzer";
        a.score = 1000;
        if (store.create(a) != server::AccountStore::Result::kOk) std::abort();
        userId = a.userId;
        store.setDynamicPassword(userId, token);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    setup.store.setWealth(setup.userId, 100000, 0, 0, 0); // every run shoots from a full purse
    server::ManualGameClock clock;
    NullTransport net;
    server::RoomConfig config;
    config.tableCount = 3;
    config.chairCount = 2;
    server::GameSettings settings;
    settings.botsPerRoom = 2;
    settings.botSeed = 1;
    settings.botInterval = std::chrono::milliseconds(100);
    // Boxes common and nets sure, so that lasers get armed and their claims checked past the first test.
    settings.seaSupplyPercent = 50;
    settings.seaReturnPercent = 100000;
    server::GameRoom room(setup.store, config, settings, clock, net);
    room.addBots();
    room.onConnect(1);
    room.onConnect(2);
    roommsg::RoomLogonRequest logon;
    logon.userId = setup.userId;
    logon.dynamicPassword = setup.token;
    const std::vector<uint8_t> bytes = wire::write(roommsg::kRoomLogonRequest, logon);
    room.onPacket(1, roommsg::MDM_GR_LOGON, roommsg::SUB_GR_LOGON_USERID, bytes.data(), bytes.size());
    const std::vector<uint8_t> sit = wire::write(roommsg::kSitDownRequest, roommsg::SitDownRequest{0, 0, ""});
    room.onPacket(1, roommsg::MDM_GR_USER, roommsg::SUB_GR_USER_SITDOWN, sit.data(), sit.size());
    const std::vector<uint8_t> option =
        wire::write(roommsg::kGameOptionRequest, roommsg::GameOptionRequest{});
    room.onPacket(1, roommsg::MDM_GF_FRAME, roommsg::SUB_GF_GAME_OPTION, option.data(), option.size());

    // Mostly the commands the room knows, so that the fuzzer gets into their checks.
    static const uint16_t kCommands[][2] = {
        {3, 1}, {3, 3},     {3, 4},     {3, 9},     {3, 11},    {100, 1},   {7, 407},   {7, 300},  {1, 2},
        {0, 1}, {200, 101}, {200, 102}, {200, 112}, {200, 108}, {200, 109}, {200, 102}, {200, 101}};
    forEachRequest(data, size, kCommands,
                   [&](uint8_t flags, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
                       const server::ConnId conn = flags & 1 ? 1 : 2;
                       room.onPacket(conn, main, sub, payload.empty() ? nullptr : payload.data(),
                                     payload.size());
                       if (flags & 4) {
                           clock.advance(std::chrono::milliseconds(700));
                           room.tick();
                       }
                       if (flags & 8) room.onDisconnect(conn);
                   });
    // Every seat holds a user who says he sits there, and every seated user has his seat.
    for (uint16_t t = 0; t < config.tableCount; ++t) {
        const auto table = room.table(t);
        for (uint16_t c = 0; c < table->chairs.size(); ++c)
            if (const uint32_t id = table->chairs[c]) {
                const auto u = room.user(id);
                if (!u || u->table != t || u->chair != c) std::abort();
            }
    }
    for (const auto& u : room.users()) {
        if (u.table != roommsg::kNoTable && room.table(u.table)->chairs.at(u.chair) != u.userId) std::abort();
        // Shots and catches move coins in the store, and the room knows no other balance.
        if (u.score != setup.store.findById(u.userId)->score) std::abort();
    }
    return 0;
}
