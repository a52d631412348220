// The fishing game's records, each described once. For now the scene record that the game server sends
// (main 100, sub 101) when a player sits down: the client reads the fields it uses and keeps every other
// byte as it came, so that a record written back is the record received.
//
// Indexes: the per-chair arrays have kMaxChairs rows and the catch tallies kFishTypes columns; the
// current multiple indexes the bet table of kMultipleCount entries. A scene record whose multiple index
// lies outside that table is dropped; the client holds its other values to what a table can use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/RecordTable.h"
#include "protocol/RoomRecords.h"

namespace gamemsg {

constexpr size_t kMaxChairs = roommsg::kMaxChairs;
constexpr size_t kFishTypes = 20;
constexpr size_t kMultipleCount = 6;
// What a table can use: bullet speed in thousandths of 25 points a second, the least time between two
// shots in milliseconds, and the least bet of a shot. The reference service's settings keep to them.
constexpr int32_t kMinBulletSpeed = 1000;
constexpr int32_t kMaxBulletSpeed = 200000;
constexpr int32_t kMinFireInterval = 50;
constexpr int32_t kMaxFireInterval = 10000;
constexpr int32_t kMinBet = 1;

} // namespace gamemsg

// The scene record, 2027 bytes. Arrays named rest… hold the bytes the client does not read.
struct GameScene {
    std::array<uint8_t, 4> rest0{};
    uint8_t cbSceneIndex = 0; // picks the sea's background and music
    std::array<uint8_t, 8> rest5{};
    std::array<int64_t, gamemsg::kMaxChairs> lScoreOverride{}; // non-zero: the chair's coins on entry
    std::array<int64_t, gamemsg::kMaxChairs> lReferenceScore{};
    std::array<uint8_t, 66> rest109{};
    int32_t nBulletSpeed = 0; // thousandths of 25 points a second
    std::array<uint8_t, 28> rest179{};
    int32_t nFireInterval = 0; // milliseconds between shots
    std::array<uint8_t, 64> rest211{};
    std::array<uint8_t, 160> cbConfig{}; // replaced whole by the game configuration
    std::array<uint8_t, 88> rest435{};
    int64_t lSpent = 0; // the player's shots since sitting down; zeroed when the record arrives
    std::array<uint8_t, 88> rest531{};
    std::array<std::array<uint32_t, gamemsg::kFishTypes>, gamemsg::kMaxChairs> dwCatchCount{};
    std::array<uint8_t, 898> rest1099{};
    std::array<int32_t, gamemsg::kMultipleCount> nMultiple{}; // the cost of one shot per multiple index
    uint32_t nMultipleIndex = 0;
    uint8_t rest2025 = 0;
    uint8_t cbUnlimitedBounce = 0; // non-zero: bullets bounce off the edges without limit
};

namespace gamemsg {

constexpr size_t kGameSceneSize = roommsg::kGameSceneSize;

inline constexpr auto kGameScene =
    wire::record<GameScene>(
        "GameScene", kGameSceneSize, wire::raw("rest0", &GameScene::rest0, 0),
        wire::u8("cbSceneIndex", &GameScene::cbSceneIndex, 4), wire::raw("rest5", &GameScene::rest5, 5),
        wire::ints("lScoreOverride", &GameScene::lScoreOverride, 13),
        wire::ints("lReferenceScore", &GameScene::lReferenceScore, 61),
        wire::raw("rest109", &GameScene::rest109, 109),
        wire::i32("nBulletSpeed", &GameScene::nBulletSpeed, 175),
        wire::raw("rest179", &GameScene::rest179, 179),
        wire::i32("nFireInterval", &GameScene::nFireInterval, 207),
        wire::raw("rest211", &GameScene::rest211, 211), wire::raw("cbConfig", &GameScene::cbConfig, 275),
        wire::raw("rest435", &GameScene::rest435, 435), wire::i64("lSpent", &GameScene::lSpent, 523),
        wire::raw("rest531", &GameScene::rest531, 531),
        wire::ints("dwCatchCount", &GameScene::dwCatchCount, 619),
        wire::raw("rest1099", &GameScene::rest1099, 1099),
        wire::ints("nMultiple", &GameScene::nMultiple, 1997),
        wire::u32("nMultipleIndex", &GameScene::nMultipleIndex, 2021).range(0, kMultipleCount - 1),
        wire::u8("rest2025", &GameScene::rest2025, 2025),
        wire::u8("cbUnlimitedBounce", &GameScene::cbUnlimitedBounce, 2026))
        .reply(wire::game(roommsg::MDM_GF_FRAME, roommsg::SUB_GF_GAME_SCENE));

static_assert(kGameScene.valid());

// Every record above: for walks over all of them (the fuzz target, the tests).
template <class Visit> void forEachRecord(Visit&& visit) {
    visit(kGameScene);
}
constexpr int kRecordCount = 1;

} // namespace gamemsg
