// The lobby screens over the generated art, with two packet servers on loopback: one stands in for the
// login server (the level and score requests), one for the game server of the rooms (room login,
// sit-down, table password and user-info requests). Frames step on the fixture's stepped clock: each
// waits until the client and both stand-ins have read what the other side wrote.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DataMgrSrc/UserData.h"
#include "protocol/LoginRecords.h"
#include "server/core/PacketServer.h"
#include "support/EngineFixture.h"

class RoomLayer;
class DeskLayer;
class ModeLayer;

namespace lobbytest {

class LobbyTest : public test::EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A room of the session's room list whose game server is the fixture's.
    tagGameServer* addRoom(uint16_t grade = 1, uint16_t flags = 0, uint32_t rule = 0);
    // Runs a room list or a table list scene; its handlers are registered and its requests sent.
    RoomLayer* runRooms();
    DeskLayer* runDesk(uint32_t tables, uint32_t chairs = 6);
    RoomLayer* roomLayer() const;
    DeskLayer* deskLayer() const;

    // Packets received so far by each server with this main and sub command.
    std::vector<server::Packet> gameGot(uint16_t main, uint16_t sub) const;
    std::vector<server::Packet> loginGot(uint16_t main, uint16_t sub) const;
    // Waits until the server has received `count` such packets.
    bool gameAwaits(uint16_t main, uint16_t sub, size_t count = 1);
    bool loginAwaits(uint16_t main, uint16_t sub, size_t count = 1);
    // The game server's one connection; sends a packet to the client on it.
    bool toClient(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload = {});
    bool toClientFromLogin(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload);
    // Answers the room list's level request with the level the session has (nothing on screen changes)
    // and waits until its connection has closed on both sides, so that the next request opens its own.
    bool answerLevelRequest();

    // The picture a sprite-like node shows is the picture with this name.
    static bool shows(eng::Node* node, const std::string& picture);

    // A user of the room as the game server describes him.
    static UserData* makeUser(uint32_t userID, uint16_t table, uint16_t chair, uint8_t status,
                              const std::string& nickname = "");

    server::PacketServer game;
    server::PacketServer login;

private:
    std::vector<std::string> _savedPaths;
};

// Little-endian readers of received payloads.
uint16_t u16At(const std::vector<uint8_t>& p, size_t at);
uint32_t u32At(const std::vector<uint8_t>& p, size_t at);
// A UTF-16 field of `units` units at `at`, up to its first zero unit, as UTF-8.
std::string textAt(const std::vector<uint8_t>& p, size_t at, size_t units);

} // namespace lobbytest
