/*
 * Runs game rooms over the network: each service ties one packet server to one room, passing
 * connects, disconnects and packets in and carrying the room's replies, closes and login marks
 * out. The server owns one service per configured room, all sharing one account store, clock and
 * presence object. Starting opens the ports, then adds the bots, then may launch a thread that
 * ticks the rooms in turn; stopping ends that thread before the ports close.
 */
#include "server/game/GameServer.h"

#include <cstdio>

namespace server {

namespace {
constexpr std::chrono::milliseconds kTickPeriod{100};
} // namespace

GameService::GameService(AccountStore& store, RoomConfig room, const GameSettings& settings,
                         const GameClock& clock, RoomPresence* presence, int index)
    : _room(store, std::move(room), settings, clock, *this, presence, index) {
    // The room closes connections that do not log in in time. A player on the table list who hears the
    // bots move sends no keep-alives, so the packet server's own idle rule would close him: it is off.
    _packets.setIdleTimeout(std::chrono::milliseconds(0));
    // A connection holds its place for good once it has logged in; requests before that do not count.
    _packets.setRequestsEstablish(false);
    _packets.setLogName("game " + _room.name());
    // A browser reaches the same port over WebSocket.
    _packets.setAcceptWebSockets(true);
    _packets.setOnConnect([this](PacketServer&, ConnId conn) { _room.onConnect(conn); });
    _packets.setOnDisconnect([this](PacketServer&, ConnId conn) { _room.onDisconnect(conn); });
    auto handle = [this](PacketServer&, const Packet& p) {
        _room.onPacket(p.conn, p.main, p.sub, p.payload.data(), p.payload.size());
    };
    _packets.setDefaultHandler(handle);
    _packets.setHandler(0, 1, handle); // keep-alives are answered
}

GameService::~GameService() {
    stop();
}

bool GameService::start(uint16_t port, const std::string& address) {
    return _packets.start(port, address);
}

void GameService::stop() {
    _packets.stop();
}

bool GameService::send(ConnId conn, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
    return _packets.send(conn, main, sub, payload.data(), payload.size());
}

void GameService::close(ConnId conn) {
    _packets.close(conn);
}

void GameService::loggedIn(ConnId conn) {
    _packets.establish(conn);
}

const GameClock& GameServer::defaultClock() {
    static const SystemGameClock clock;
    return clock;
}

GameServer::GameServer(AccountStore& store, std::vector<RoomConfig> rooms, GameSettings settings,
                       const GameClock& clock) {
    for (size_t i = 0; i < rooms.size(); ++i)
        _services.push_back(
            std::make_unique<GameService>(store, rooms[i], settings, clock, &_presence, static_cast<int>(i)));
}

GameServer::~GameServer() {
    stop();
}

bool GameServer::start(const std::string& address, bool anyPort, bool ticking) {
    if (_started) return true;
    for (auto& s : _services) {
        // Port 0 lets the system pick a free port.
        if (!s->start(anyPort ? 0 : s->room().config().port, address)) {
            eng::log(eng::Error, "game", "the room on port %u cannot listen on %s", s->room().config().port,
                     address.c_str());
            // One port that fails undoes the whole start: if the second of three rooms cannot
            // listen, the first is closed again, and no bots exist yet because they wait for every
            // port.
            for (auto& t : _services)
                t->stop();
            return false;
        }
    }
    for (auto& s : _services)
        s->room().addBots();
    _started = true;
    if (ticking) {
        _stopTicking = false;
        _ticker = std::thread([this] { run(); });
    }
    return true;
}

void GameServer::stop() {
    {
        // Setting the flag under the mutex keeps the ticker from testing it, missing the notify
        // and sleeping out another period.
        std::lock_guard<std::mutex> lock(_tickMutex);
        _stopTicking = true;
    }
    _tickCv.notify_all();
    // Not joinable when no ticker was launched or an earlier stop already joined it, so the
    // destructor can stop again.
    if (_ticker.joinable()) _ticker.join();
    for (auto& s : _services)
        s->stop();
    _started = false;
}

void GameServer::run() {
    std::unique_lock<std::mutex> lock(_tickMutex);
    // The wait yields false on a timeout, which runs a tick, and true once stopping. The period
    // counts from the end of a tick: one that takes 30 ms puts the next start 130 ms after its
    // own.
    while (!_tickCv.wait_for(lock, kTickPeriod, [this] { return _stopTicking; })) {
        // Released during the tick so that stop() can set the flag without waiting for the rooms.
        lock.unlock();
        tick();
        lock.lock();
    }
}

void GameServer::tick() {
    for (auto& s : _services)
        s->room().tick();
}

void GameServer::systemMessage(const std::string& text, uint16_t type) {
    for (auto& s : _services)
        s->room().systemMessage(text, type);
}

std::vector<RoomConfig> GameServer::announcedRooms() const {
    std::vector<RoomConfig> out;
    for (const auto& s : _services) {
        RoomConfig r = s->room().config();
        if (s->port()) r.port = s->port();
        out.push_back(r);
    }
    return out;
}

} // namespace server
