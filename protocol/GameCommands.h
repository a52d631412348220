// The fishing game's commands, main command 200 on the game-server connection, each described once:
// what the game server announces (fish with their paths, other players' shots, catches, lasers, supply
// boxes, award tips, the game configuration) and what the client sends (its shots, its nets, its bet,
// its laser). The client reads the server's records and writes its own through these tables; the
// reference game service does the opposite, through the same tables.
//
// Indexes that would reach the client's arrays are kept to their ranges here, so a record that names a
// fish type, a chair or a path segment the client does not hold is dropped with a line naming the field.
// A catch record keeps its chair and type unchecked: the fish dies whatever the tallies can hold, and
// the tallies check their own indexes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/GameRecords.h"
#include "protocol/RecordTable.h"

namespace gamemsg {

constexpr uint16_t MDM_GF_GAME = 200;

// Sent by the game server.
constexpr uint16_t SUB_S_RESET_TIME = 101; // no payload: the time base starts now
constexpr uint16_t SUB_S_FISH_CREATE = 102;
constexpr uint16_t SUB_S_FAST_MOVE = 103; // no payload
constexpr uint16_t SUB_S_CATCH_FISH = 104;
constexpr uint16_t SUB_S_FIRE = 105;
constexpr uint16_t SUB_S_EXCHANGE_SCENE = 107;
constexpr uint16_t SUB_S_TIME_ADJUST = 109;
constexpr uint16_t SUB_S_LASER = 116;
constexpr uint16_t SUB_S_SUPPLY_TIP = 121;
constexpr uint16_t SUB_S_SUPPLY = 122;
constexpr uint16_t SUB_S_AWARD_TIP = 123;
constexpr uint16_t SUB_S_GAME_CONFIG = 125;

// Sent by the client.
constexpr uint16_t SUB_C_CATCH_FISH = 101;
constexpr uint16_t SUB_C_USER_FIRE = 102;
constexpr uint16_t SUB_C_BEGIN_LASER = 108;
constexpr uint16_t SUB_C_LASER = 109;
constexpr uint16_t SUB_C_CHANGE_MULTIPLE = 112;

constexpr size_t kMaxBezier = 10;        // path segments of one fish
constexpr uint32_t kNoFish = 2147483647; // a free shot: no locked fish
constexpr uint32_t kUserFireMagic = 8;   // the second word of every CMD_C_UserFire
constexpr float kServerWidth = 1280;     // the server's coordinate space, origin top left
constexpr float kServerHeight = 800;

// Supply box contents (CMD_S_Supply::nSupplyType).
constexpr uint32_t kSupplyLaser = 2;
constexpr uint32_t kSupplyBomb = 3;
constexpr uint32_t kSupplySpeedUp = 4;
constexpr uint32_t kSupplyStrengthen = 5;
constexpr uint32_t kSupplyCoins = 6;
constexpr uint32_t kSupplyNothing = 8;

// Award tip kinds (CMD_S_AwardTip::nKind).
constexpr int32_t kAwardFish = 0;
constexpr int32_t kAwardLaser = 2;
constexpr int32_t kAwardSupplyBomb = 3;
constexpr int32_t kAwardBombFish = 7;

} // namespace gamemsg

struct DoublePoint {
    double x = 0, y = 0;
};

// One cubic Bézier segment of a fish's path, in server space, 68 bytes.
struct tagBezierPoint {
    DoublePoint BeginPoint;
    DoublePoint EndPoint;
    DoublePoint KeyOne; // first control point
    DoublePoint KeyTwo; // second control point
    uint32_t Time = 0;  // the segment's duration, milliseconds
};

// A fish announced in advance with its whole path, 709 bytes.
struct CMD_S_FishCreate {
    int32_t nFishIndex = 0;
    uint32_t unCreateTime = 0; // milliseconds on the game's time base
    uint32_t unAppearDelay = 0;
    std::array<uint8_t, 2> rest12{};
    uint8_t nFishType = 0; // 0..19
    uint8_t bKing = 0;
    uint8_t bBomb = 0;
    float fRotation = 0; // the whole path turned about the first segment's begin point, radians
    int16_t nOffsetX = 0;
    int16_t nOffsetY = 0;
    int32_t nBezierCount = 0; // 0..10
    std::array<tagBezierPoint, gamemsg::kMaxBezier> TBezierPoint{};
};

// Another player's shot, 27 bytes.
struct CMD_S_Fire {
    std::array<uint8_t, 4> rest0{};
    int32_t nBet = 0; // the cost of the shot, taken from the shooter's coins
    std::array<uint8_t, 5> rest8{};
    uint32_t unLockFishIndex = gamemsg::kNoFish;
    uint8_t cbNetBlue = 0, cbNetGreen = 0, cbNetRed = 0, cbNetUnused = 0;
    uint16_t wChairID = 0; // 0..5
    int16_t nAimX = 0;     // server space
    int16_t nAimY = 0;
};

// The client's own shot, 20 bytes.
struct CMD_C_UserFire {
    uint32_t unNetColor = 0; // 0xFF000000 + red * 65536 + green * 256 + blue
    uint32_t unMagic = gamemsg::kUserFireMagic;
    uint32_t unLockFishIndex = gamemsg::kNoFish;
    uint32_t unBulletIndex = 0; // the cannon's shot count
    int16_t nAimX = 0;          // server space, truncated
    int16_t nAimY = 0;
};

// A net of the client's own shot opened, 12 bytes; the server decides what it caught.
struct CMD_C_CatchFish {
    uint32_t unBulletIndex = 0;
    int16_t nNetX = 0; // server space, truncated
    int16_t nNetY = 0;
    uint32_t unTime = 0; // milliseconds since the game's enter time, low 32 bits
};

// One catch of a catch command (a run of these), 18 bytes.
struct CMD_S_CatchFish {
    int32_t nFishIndex = 0;
    uint16_t wChairID = 0; // unchecked here: see the header's note
    int64_t lScore = 0;    // game coins won
    std::array<uint8_t, 4> rest14{};
};

struct CMD_C_ChangeMultiple {
    uint32_t nMultipleIndex = 0; // 0..5
};

// The game configuration, at least 185 bytes: the bet table, the scene record's configuration block
// and the unlimited-bounce flag, each replacing the scene record's copy.
struct CMD_S_GameConfig {
    std::array<int32_t, gamemsg::kMultipleCount> nMultiple{};
    std::array<uint8_t, 160> cbConfig{};
    uint8_t cbUnlimitedBounce = 0;
};

struct CMD_S_ExchangeScene {
    uint8_t cbSceneIndex = 0;
};

struct CMD_S_TimeAdjust {
    uint32_t unTime = 0; // milliseconds to move the enter time back
};

struct CMD_S_SupplyTip {
    uint16_t wChairID = 0;
};

// A laser fired by a player, 6 bytes.
struct CMD_S_Laser {
    uint16_t wChairID = 0;
    int16_t nX = 0; // aim, server space
    int16_t nY = 0;
};

// The content of a supply box, 14 bytes.
struct CMD_S_Supply {
    uint16_t wChairID = 0;
    int64_t lValue = 0; // kSupplyCoins: the coins won; laser, speed-up, strengthen: seconds (low 32 bits)
    uint32_t nSupplyType = 0; // gamemsg::kSupply…
};

// A big win announced to the table, 85 bytes.
struct CMD_S_AwardTip {
    uint16_t wTableID = 0;
    uint16_t wChairID = 0;
    std::string szNickName; // 32 units
    uint8_t nFishType = 0;
    int32_t nMultiple = 0;
    int64_t lScore = 0;
    int32_t nKind = 0; // gamemsg::kAward…
};

// The player's laser is armed, 4 bytes: two numbers of 200..399 the server does not interpret.
struct CMD_C_BeginLaser {
    int16_t nX = 0;
    int16_t nY = 0;
};

// The player's laser fires, 12 bytes, points in server space.
struct CMD_C_Laser {
    int16_t nCannonX = 0;
    int16_t nCannonY = 0;
    int16_t nBeamX = 0;
    int16_t nBeamY = 0;
    uint32_t unTime = 0; // milliseconds since the game's enter time, low 32 bits
};

namespace gamemsg {

constexpr int64_t kLastChair = static_cast<int64_t>(kMaxChairs) - 1;
constexpr int64_t kLastFishType = static_cast<int64_t>(kFishTypes) - 1;

inline constexpr auto kDoublePoint = wire::record<DoublePoint>(
    "DoublePoint", 16, wire::f64("x", &DoublePoint::x, 0), wire::f64("y", &DoublePoint::y, 8));
static_assert(kDoublePoint.valid());

inline constexpr auto kBezierPoint = wire::record<tagBezierPoint>(
    "tagBezierPoint", 68, wire::nested("BeginPoint", &tagBezierPoint::BeginPoint, 0, kDoublePoint),
    wire::nested("EndPoint", &tagBezierPoint::EndPoint, 16, kDoublePoint),
    wire::nested("KeyOne", &tagBezierPoint::KeyOne, 32, kDoublePoint),
    wire::nested("KeyTwo", &tagBezierPoint::KeyTwo, 48, kDoublePoint),
    wire::u32("Time", &tagBezierPoint::Time, 64));
static_assert(kBezierPoint.valid());

// A segment count outside 0..10 would index past the ten segments: the record is dropped.
inline constexpr auto kFishCreate =
    wire::record<CMD_S_FishCreate>(
        "CMD_S_FishCreate", 709, wire::i32("nFishIndex", &CMD_S_FishCreate::nFishIndex, 0),
        wire::u32("unCreateTime", &CMD_S_FishCreate::unCreateTime, 4),
        wire::u32("unAppearDelay", &CMD_S_FishCreate::unAppearDelay, 8),
        wire::raw("rest12", &CMD_S_FishCreate::rest12, 12),
        wire::u8("nFishType", &CMD_S_FishCreate::nFishType, 14).range(0, kLastFishType),
        wire::u8("bKing", &CMD_S_FishCreate::bKing, 15), wire::u8("bBomb", &CMD_S_FishCreate::bBomb, 16),
        wire::f32("fRotation", &CMD_S_FishCreate::fRotation, 17),
        wire::i16("nOffsetX", &CMD_S_FishCreate::nOffsetX, 21),
        wire::i16("nOffsetY", &CMD_S_FishCreate::nOffsetY, 23),
        wire::i32("nBezierCount", &CMD_S_FishCreate::nBezierCount, 25).range(0, kMaxBezier),
        wire::nestedArray("TBezierPoint", &CMD_S_FishCreate::TBezierPoint, 29, kBezierPoint))
        .reply(wire::game(MDM_GF_GAME, SUB_S_FISH_CREATE));
static_assert(kFishCreate.valid());

inline constexpr auto kFire =
    wire::record<CMD_S_Fire>(
        "CMD_S_Fire", 27, wire::raw("rest0", &CMD_S_Fire::rest0, 0), wire::i32("nBet", &CMD_S_Fire::nBet, 4),
        wire::raw("rest8", &CMD_S_Fire::rest8, 8),
        wire::u32("unLockFishIndex", &CMD_S_Fire::unLockFishIndex, 13),
        wire::u8("cbNetBlue", &CMD_S_Fire::cbNetBlue, 17),
        wire::u8("cbNetGreen", &CMD_S_Fire::cbNetGreen, 18), wire::u8("cbNetRed", &CMD_S_Fire::cbNetRed, 19),
        wire::u8("cbNetUnused", &CMD_S_Fire::cbNetUnused, 20),
        wire::u16("wChairID", &CMD_S_Fire::wChairID, 21).range(0, kLastChair),
        wire::i16("nAimX", &CMD_S_Fire::nAimX, 23), wire::i16("nAimY", &CMD_S_Fire::nAimY, 25))
        .reply(wire::game(MDM_GF_GAME, SUB_S_FIRE));
static_assert(kFire.valid());

inline constexpr auto kUserFire =
    wire::record<CMD_C_UserFire>(
        "CMD_C_UserFire", 20, wire::u32("unNetColor", &CMD_C_UserFire::unNetColor, 0),
        wire::u32("unMagic", &CMD_C_UserFire::unMagic, 4),
        wire::u32("unLockFishIndex", &CMD_C_UserFire::unLockFishIndex, 8),
        wire::u32("unBulletIndex", &CMD_C_UserFire::unBulletIndex, 12),
        wire::i16("nAimX", &CMD_C_UserFire::nAimX, 16), wire::i16("nAimY", &CMD_C_UserFire::nAimY, 18))
        .request(wire::game(MDM_GF_GAME, SUB_C_USER_FIRE));
static_assert(kUserFire.valid());

inline constexpr auto kCatchFishRequest =
    wire::record<CMD_C_CatchFish>(
        "CMD_C_CatchFish", 12, wire::u32("unBulletIndex", &CMD_C_CatchFish::unBulletIndex, 0),
        wire::i16("nNetX", &CMD_C_CatchFish::nNetX, 4), wire::i16("nNetY", &CMD_C_CatchFish::nNetY, 6),
        wire::u32("unTime", &CMD_C_CatchFish::unTime, 8))
        .request(wire::game(MDM_GF_GAME, SUB_C_CATCH_FISH));
static_assert(kCatchFishRequest.valid());

// A catch command is a run of these (wire::readRun); its size must be a multiple of 18.
inline constexpr auto kCatchFish =
    wire::record<CMD_S_CatchFish>(
        "CMD_S_CatchFish", 18, wire::i32("nFishIndex", &CMD_S_CatchFish::nFishIndex, 0),
        wire::u16("wChairID", &CMD_S_CatchFish::wChairID, 4),
        wire::i64("lScore", &CMD_S_CatchFish::lScore, 6), wire::raw("rest14", &CMD_S_CatchFish::rest14, 14))
        .reply(wire::game(MDM_GF_GAME, SUB_S_CATCH_FISH));
static_assert(kCatchFish.valid());

inline constexpr auto kChangeMultiple =
    wire::record<CMD_C_ChangeMultiple>(
        "CMD_C_ChangeMultiple", 4,
        wire::u32("nMultipleIndex", &CMD_C_ChangeMultiple::nMultipleIndex, 0).range(0, kMultipleCount - 1))
        .request(wire::game(MDM_GF_GAME, SUB_C_CHANGE_MULTIPLE));
static_assert(kChangeMultiple.valid());

inline constexpr auto kGameConfig =
    wire::record<CMD_S_GameConfig>("CMD_S_GameConfig", 185,
                                   wire::ints("nMultiple", &CMD_S_GameConfig::nMultiple, 0),
                                   wire::raw("cbConfig", &CMD_S_GameConfig::cbConfig, 24),
                                   wire::u8("cbUnlimitedBounce", &CMD_S_GameConfig::cbUnlimitedBounce, 184))
        .reply(wire::game(MDM_GF_GAME, SUB_S_GAME_CONFIG));
static_assert(kGameConfig.valid());

inline constexpr auto kExchangeScene =
    wire::record<CMD_S_ExchangeScene>("CMD_S_ExchangeScene", 1,
                                      wire::u8("cbSceneIndex", &CMD_S_ExchangeScene::cbSceneIndex, 0))
        .reply(wire::game(MDM_GF_GAME, SUB_S_EXCHANGE_SCENE));
static_assert(kExchangeScene.valid());

inline constexpr auto kTimeAdjust =
    wire::record<CMD_S_TimeAdjust>("CMD_S_TimeAdjust", 4, wire::u32("unTime", &CMD_S_TimeAdjust::unTime, 0))
        .reply(wire::game(MDM_GF_GAME, SUB_S_TIME_ADJUST));
static_assert(kTimeAdjust.valid());

inline constexpr auto kSupplyTip =
    wire::record<CMD_S_SupplyTip>("CMD_S_SupplyTip", 2,
                                  wire::u16("wChairID", &CMD_S_SupplyTip::wChairID, 0).range(0, kLastChair))
        .reply(wire::game(MDM_GF_GAME, SUB_S_SUPPLY_TIP));
static_assert(kSupplyTip.valid());

inline constexpr auto kLaser =
    wire::record<CMD_S_Laser>("CMD_S_Laser", 6,
                              wire::u16("wChairID", &CMD_S_Laser::wChairID, 0).range(0, kLastChair),
                              wire::i16("nX", &CMD_S_Laser::nX, 2), wire::i16("nY", &CMD_S_Laser::nY, 4))
        .reply(wire::game(MDM_GF_GAME, SUB_S_LASER));
static_assert(kLaser.valid());

inline constexpr auto kSupply =
    wire::record<CMD_S_Supply>("CMD_S_Supply", 14,
                               wire::u16("wChairID", &CMD_S_Supply::wChairID, 0).range(0, kLastChair),
                               wire::i64("lValue", &CMD_S_Supply::lValue, 2),
                               wire::u32("nSupplyType", &CMD_S_Supply::nSupplyType, 10))
        .reply(wire::game(MDM_GF_GAME, SUB_S_SUPPLY));
static_assert(kSupply.valid());

inline constexpr auto kAwardTip =
    wire::record<CMD_S_AwardTip>(
        "CMD_S_AwardTip", 85, wire::u16("wTableID", &CMD_S_AwardTip::wTableID, 0),
        wire::u16("wChairID", &CMD_S_AwardTip::wChairID, 2).range(0, kLastChair),
        wire::text("szNickName", &CMD_S_AwardTip::szNickName, 4, 32),
        wire::u8("nFishType", &CMD_S_AwardTip::nFishType, 68).range(0, kLastFishType),
        wire::i32("nMultiple", &CMD_S_AwardTip::nMultiple, 69),
        wire::i64("lScore", &CMD_S_AwardTip::lScore, 73), wire::i32("nKind", &CMD_S_AwardTip::nKind, 81))
        .reply(wire::game(MDM_GF_GAME, SUB_S_AWARD_TIP));
static_assert(kAwardTip.valid());

inline constexpr auto kBeginLaser =
    wire::record<CMD_C_BeginLaser>("CMD_C_BeginLaser", 4, wire::i16("nX", &CMD_C_BeginLaser::nX, 0),
                                   wire::i16("nY", &CMD_C_BeginLaser::nY, 2))
        .request(wire::game(MDM_GF_GAME, SUB_C_BEGIN_LASER));
static_assert(kBeginLaser.valid());

inline constexpr auto kLaserRequest =
    wire::record<CMD_C_Laser>(
        "CMD_C_Laser", 12, wire::i16("nCannonX", &CMD_C_Laser::nCannonX, 0),
        wire::i16("nCannonY", &CMD_C_Laser::nCannonY, 2), wire::i16("nBeamX", &CMD_C_Laser::nBeamX, 4),
        wire::i16("nBeamY", &CMD_C_Laser::nBeamY, 6), wire::u32("unTime", &CMD_C_Laser::unTime, 8))
        .request(wire::game(MDM_GF_GAME, SUB_C_LASER));
static_assert(kLaserRequest.valid());

inline constexpr auto kResetTime =
    wire::record<wire::Empty>("CMD_S_ResetTime", 0).reply(wire::game(MDM_GF_GAME, SUB_S_RESET_TIME));
inline constexpr auto kFastMove =
    wire::record<wire::Empty>("CMD_S_FastMove", 0).reply(wire::game(MDM_GF_GAME, SUB_S_FAST_MOVE));
static_assert(wire::distinctCommands(kFishCreate, kFire, kUserFire, kCatchFishRequest, kCatchFish,
                                     kChangeMultiple, kGameConfig, kExchangeScene, kTimeAdjust, kSupplyTip,
                                     kLaser, kSupply, kAwardTip, kBeginLaser, kLaserRequest, kResetTime,
                                     kFastMove));

// Every command record above: for walks over all of them (the fuzz targets, the tests).
template <class Visit> void forEachCommand(Visit&& visit) {
    visit(kFishCreate);
    visit(kFire);
    visit(kUserFire);
    visit(kCatchFishRequest);
    visit(kCatchFish);
    visit(kChangeMultiple);
    visit(kGameConfig);
    visit(kExchangeScene);
    visit(kTimeAdjust);
    visit(kSupplyTip);
    visit(kLaser);
    visit(kSupply);
    visit(kAwardTip);
    visit(kBeginLaser);
    visit(kLaserRequest);
}
constexpr int kCommandCount = 15;

} // namespace gamemsg
