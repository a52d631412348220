// One room of the login server's room list, exactly as it travels (176 bytes, packed, little-endian).
// The session owns the records of the current list.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct tagGameServer {
    uint8_t cbReserved[8];     // not read
    uint16_t wServerFlags;     // value 2 in the low byte: the room asks for a password
    uint16_t wServerType;      // copied into the session when the room is chosen
    uint16_t wServerGrade;     // 1..6, picks the room's title picture
    uint16_t wServerPort;      // game-server TCP port
    int64_t lSecondFigure;     // second figure on the room button
    int64_t lFirstFigure;      // first figure on the room button
    uint32_t dwServerRule;     // room rule bits
    uint32_t dwOnLineCount;    // first part of the player count
    uint32_t dwAndroidCount;   // second part of the player count
    uint32_t dwReserved;       // not read
    uint16_t szServerAddr[64]; // game-server host address, zero-terminated UTF-16
};
#pragma pack(pop)
static_assert(sizeof(tagGameServer) == 176, "room record is 176 bytes on the wire");
