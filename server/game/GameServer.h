// The game services of the fishserver process: one per room of the room list, each a GameRoom on its
// own packet server, listening on the port that the login service announces for that room. A thread
// of their own ticks the rooms (bots, time-outs) every 100 ms of real time against the clock given; a
// send never waits for a peer (PacketServer), so one player who reads nothing cannot hold up the ticks.
//
// For tests: start(address, 0) listens on free ports, which announcedRooms() hands to a login
// service's room list; ticking can be left to the test, which then calls tick() after moving a
// ManualGameClock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/PacketServer.h"
#include "server/game/GameClock.h"
#include "server/game/GameRoom.h"

namespace server {

// One room on its port.
class GameService : public GameTransport {
public:
    GameService(AccountStore& store, RoomConfig room, const GameSettings& settings, const GameClock& clock,
                RoomPresence* presence, int index);
    ~GameService() override;

    // Listens on `port` (0: any free one). False, with a log line, when it cannot.
    bool start(uint16_t port, const std::string& address = "127.0.0.1");
    void stop();
    uint16_t port() const { return _packets.port(); }

    GameRoom& room() { return _room; }
    PacketServer& packets() { return _packets; }

    bool send(ConnId conn, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) override;
    void close(ConnId conn) override;
    void loggedIn(ConnId conn) override;

private:
    PacketServer _packets;
    GameRoom _room;
};

class GameServer {
public:
    GameServer(AccountStore& store, std::vector<RoomConfig> rooms, GameSettings settings,
               const GameClock& clock = defaultClock());
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Seats the bots and listens on each room's port, or on free ports with `anyPort`; with `ticking`
    // a thread ticks the rooms. False when a room cannot listen (the others are stopped again).
    bool start(const std::string& address = "127.0.0.1", bool anyPort = false, bool ticking = true);
    void stop();

    size_t roomCount() const { return _services.size(); }
    GameService& service(size_t i) { return *_services[i]; }
    GameRoom& room(size_t i) { return _services[i]->room(); }
    // The rooms as configured, with the ports they listen on.
    std::vector<RoomConfig> announcedRooms() const;

    // A system message to every player in every room.
    void systemMessage(const std::string& text, uint16_t type = GameRoom::kMessageShow);
    void tick();

    static const GameClock& defaultClock();

private:
    void run();

    RoomPresence _presence;
    std::vector<std::unique_ptr<GameService>> _services;
    bool _started = false;

    std::thread _ticker;
    std::mutex _tickMutex;
    std::condition_variable _tickCv;
    bool _stopTicking = false;
};

} // namespace server
