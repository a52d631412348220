// One room of the room list: what the login service announces and what the room's game service
// listens with. Both services read it from the same "room" line of the settings file.
#pragma once

#include <cstdint>
#include <string>

namespace server {

struct RoomConfig {
    std::string host = "127.0.0.1"; // the game server's address as the client connects to it
    uint16_t port = 0;
    uint16_t grade = 1; // 1..6
    uint16_t serverType = 0;
    uint32_t serverRule = 0;
    bool locked = false;      // the room asks for a password
    int64_t firstFigure = 0;  // e.g. the cannon multiple
    int64_t secondFigure = 0; // e.g. the minimum coins
    uint32_t onlineCount = 0;
    uint32_t androidCount = 0;
    // The room's game service: its tables, the chairs of each, and the password of a locked room.
    uint16_t tableCount = 12; // 1..512
    uint16_t chairCount = 6;  // 1..6
    std::string password;
};

} // namespace server
