// The game scene over the generated art: the sheets and animations the loading scene would have built,
// the player's own user at table 3, chair 4 with coins, a scene record with a bet table, the dispatcher
// of the game commands, and a packet server on loopback as the game server, so that what the scene
// sends can be looked at.
#pragma once

#include <cstdint>
#include <vector>

#include "GameFixture.h"
#include "protocol/GameCommands.h"
#include "server/core/PacketServer.h"

class GameLayer;
class UserData;

namespace gametest {

class GameSceneTest : public GameTest {
protected:
    static constexpr uint32_t kOwnUser = 7001;
    static constexpr int64_t kOwnCoins = 50000;

    void SetUp() override;
    void TearDown() override;

    // Runs a game scene and steps it in; its commands then reach the layer.
    GameLayer* runGame();
    GameLayer* gameLayer() const;

    // A command of main 200 as the network manager would hand it over.
    void command(uint16_t sub, const std::vector<uint8_t>& payload);
    // A fish of one segment from `from` to `to` (server space) taking `ms`, due now.
    static CMD_S_FishCreate fishRecord(int32_t index, uint8_t type, eng::Vec2 from, eng::Vec2 to,
                                       uint32_t ms = 60000);
    // Announces the fish and makes them due (a time adjust of 0 computes their appear times).
    void announce(const std::vector<CMD_S_FishCreate>& fish);
    // One catch command holding these records, as the server sends a run of catches.
    void catches(const std::vector<CMD_S_CatchFish>& records);
    // The coins of catches still flying to their cannons.
    std::vector<eng::Node*> flyingCoins() const;

    // What the game server has received with this main and sub command; waiting for a count.
    std::vector<server::Packet> got(uint16_t main, uint16_t sub) const;
    bool awaits(uint16_t main, uint16_t sub, size_t count = 1);

    // Puts a user into the session's user table.
    static UserData* addUser(uint32_t userID, uint16_t table, uint16_t chair, int64_t coins,
                             uint8_t status = 5);

    server::PacketServer game;
};

} // namespace gametest
