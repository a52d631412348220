// The client's side of a room's records (protocol/RoomRecords.h) that the lobby screens send: built
// from what the session carries. The game-server requests that several screens share are sent by
// NetworkMgr (sendSitDown, sendLeaveGame ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/RoomRecords.h"

namespace roommsg {

// RoomLogonRequest (main 1 sub 2) with the room password typed by the player, or empty.
std::vector<uint8_t> buildRoomLogonRequest(const std::string& roomPassword);
// LevelInfoRequest (login server main 3 sub 300).
std::vector<uint8_t> buildLevelInfoRequest();
// ScoreQueryRequest (login server main 3 sub 327, game server main 7 sub 407).
std::vector<uint8_t> buildScoreQueryRequest();

} // namespace roommsg
