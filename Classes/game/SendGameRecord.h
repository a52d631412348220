// Sends one of the client's game records (main 200) on the game-server connection, written through
// its table.
#pragma once

#include <cstdint>
#include <vector>

#include "DataMgrSrc/NetworkMgr.h"
#include "protocol/GameCommands.h"

template <class Table, class T> void sendGameRecord(uint16_t sub, const Table& table, const T& record) {
    const std::vector<uint8_t> bytes = wire::write(table, record);
    NetworkMgr::getInstance()->sendData(gamemsg::MDM_GF_GAME, sub, bytes.data(),
                                        static_cast<uint16_t>(bytes.size()));
}

// A screen coordinate in server space as the wire's 16-bit field: truncated, and kept to the field's
// range so that a point far off the sea never overflows it.
inline int16_t toWireCoordinate(float v) {
    if (!(v > -32768.0f)) return -32768; // also not a number
    if (v > 32767.0f) return 32767;
    return static_cast<int16_t>(v);
}
