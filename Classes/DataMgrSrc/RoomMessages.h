// The client's side of a room's records (protocol/RoomRecords.h) that the lobby screens send: built
// from what the session carries. The game-server requests that several screens share are sent by
// NetworkMgr (sendSitDown, sendLeaveGame ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/RoomRecords.h"

namespace roommsg {

// RoomLogonRequest (kRoomLogonRequest) with the room password typed by the player, or empty.
RoomLogonRequest roomLogonRequest(const std::string& roomPassword);
// LevelInfoRequest (kLevelInfoRequest on the login server, kLevelInfoRequestGR on a room's).
LevelInfoRequest levelInfoRequest();
// ScoreQueryRequest (kScoreQueryGP, kScoreQueryGR).
ScoreQueryRequest scoreQueryRequest();
// The same as they are written.
std::vector<uint8_t> buildRoomLogonRequest(const std::string& roomPassword);
std::vector<uint8_t> buildLevelInfoRequest();
std::vector<uint8_t> buildScoreQueryRequest();

} // namespace roommsg
