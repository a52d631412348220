// What the game's own records (main 200) need besides their tables, which carry their commands: a
// record goes out with NetworkMgr::send(gamemsg::kUserFire, fire).
#pragma once

#include <cstdint>

#include "DataMgrSrc/NetworkMgr.h"
#include "protocol/GameCommands.h"

// A screen coordinate in server space as the wire's 16-bit field: truncated, and kept to the field's
// range so that a point far off the sea never overflows it.
inline int16_t toWireCoordinate(float v) {
    if (!(v > -32768.0f)) return -32768; // also not a number
    if (v > 32767.0f) return 32767;
    return static_cast<int16_t>(v);
}
