// The main commands of a room's game server, apart from its records: the bank's, the exchange's and
// the level's records name their commands with them without taking in the room's records.
#pragma once

#include <cstdint>

namespace roommsg {

constexpr uint16_t MDM_GR_LOGON = 1;
constexpr uint16_t MDM_GR_CONFIG = 2;
constexpr uint16_t MDM_GR_USER = 3;
constexpr uint16_t MDM_GR_STATUS = 4;
constexpr uint16_t MDM_GR_INSURE = 5;   // the bank inside a room
constexpr uint16_t MDM_GR_EXCHANGE = 7; // exchange and the score query inside a room
constexpr uint16_t MDM_GF_FRAME = 100;
constexpr uint16_t MDM_GF_GAME = 200; // the game's own commands
constexpr uint16_t MDM_CM_SYSTEM = 1000;

} // namespace roommsg
