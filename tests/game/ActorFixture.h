// The actors of the sea over the generated art: a physics scene with a layer standing in for the fish
// and cannon layers, a visible area of the server's size (so screen and server points read alike), the
// sheets the actors draw from, users of the player's table, and a packet server on loopback standing
// in for the game server when a test looks at what the actors send; a silent audio backend that
// records what they play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "protocol/GameCommands.h"
#include "server/core/PacketServer.h"

class UserData;
namespace eng {
class NullAudio;
}

namespace gametest {

class ActorTest : public GameTest {
protected:
    static constexpr uint32_t kOwnID = 7001;
    static constexpr uint16_t kTable = 3;

    void SetUp() override;
    void TearDown() override;

    // The bullet, fort and fish sheets with every animation of the game.
    void loadSheets();
    // A running physics scene (stepped by hand) with one plain layer; returns the layer.
    eng::Node* sea();
    // A user of the room at the player's table (the player himself for kOwnID).
    UserData* addUser(uint32_t userID, uint16_t chair, int64_t coins, const std::string& nickname = "",
                      uint8_t status = 2, uint16_t table = kTable);

    // One straight segment of `ms` milliseconds, in server space.
    static tagBezierPoint line(eng::Vec2 from, eng::Vec2 to, uint32_t ms);
    static CMD_S_FishCreate fishRecord(int32_t index, uint8_t type, std::vector<tagBezierPoint> path);

    // Starts the stand-in game server and connects the game-server channel to it.
    void connectGameServer();
    // The main-200 packets with this sub command the server has received so far; waits for `count`.
    std::vector<server::Packet> sent(uint16_t sub) const;
    bool awaitSent(uint16_t sub, size_t count);

    server::PacketServer game;
    eng::NullAudio* audio = nullptr;
};

int16_t i16At(const std::vector<uint8_t>& p, size_t at);
uint32_t u32At(const std::vector<uint8_t>& p, size_t at);

} // namespace gametest
