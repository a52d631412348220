// The settings of the game services, one service per room of the room list. The rooms themselves are
// the "room" lines of the settings file (server/ServerSettings.h): the login service announces
// them, and a game service listens on each one's port with the tables, chairs and password given
// there. The keys below apply to every room.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "server/core/GuessGuard.h"

namespace server {

struct GameSettings {
    // Room logins whose version word is below this get the update notice.
    uint16_t minClientVersion = 0x0606;
    // How long the dynamic password of a login opens the rooms.
    std::chrono::seconds dynamicPasswordLifetime{12 * 3600};
    // A connection that has not logged into its room by then is closed.
    std::chrono::seconds loginTimeout{30};
    // How long the seat of a player who dropped out of a running game is kept for his return.
    std::chrono::seconds offlineSeatTime{120};
    // Bots per room, and about how often each of them sits down, stands up or changes tables.
    int botsPerRoom = 6;
    std::chrono::milliseconds botInterval{8000};
    // The seed of the bots' choices; 0 draws one at start.
    uint32_t botSeed = 0;
    // The sea of every table: the fire interval and bullet speed of the scene record, the fish that keep
    // swimming, what a shot pays back on average over its nets (percent of its bet) and how often the scene
    // changes (0: never). The bets are the room's cannon multiple (its first figure) times 1, 2, 5, 10,
    // 20, 50.
    std::chrono::milliseconds fireInterval{300};
    int32_t bulletSpeed = 24000;
    int seaFish = 24;
    int seaReturnPercent = 90;
    std::chrono::seconds sceneTime{300};
    // Percent of the single fish that are supply boxes beyond their share by type, and the content every
    // box holds (0: drawn by weights; otherwise a supply kind, 2 laser to 8 nothing).
    int seaSupplyPercent = 0;
    int seaBombFishPercent = 2;
    uint32_t seaSupplyKind = 0;
    // Experience towards the player's level for every 1000 coins of his shots (bots earn none).
    uint32_t experiencePer1000Coins = 10;
    // Shown to every player shortly after he enters a room; empty for none.
    std::string systemMessage;
    // The bank's withdrawal fee, per mille of the amount taken (0..1000); the login service's setting.
    uint16_t bankFeePerMille = 10;
    // Failed tries of the room's password, table passwords and the bank password: per connection
    // before it is closed, per account before its tries wait; the login service's setting.
    GuessLimits guessing;
};

} // namespace server
