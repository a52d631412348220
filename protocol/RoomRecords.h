// The records of a room's game server, each described once: the room login and its replies, the room's
// configuration, its users (the user head with its nickname block, status and score reports), its
// tables, the frame and system messages, and the requests for sitting down, standing up, table
// passwords and user queries. Also the two login-server requests that the room list and table list send
// (level info, score query) and the game server's score query. The client builds the requests and reads
// the replies; the reference game service reads the requests and builds the replies, both through the
// tables below.
//
// Table and chair indexes: the client keeps the status of at most kMaxTables tables and a table has at
// most kMaxChairs chairs; an index field outside these, other than the "none/any" marker 0xFFFF, drops
// its record. A room's table and chair counts beyond them read as the largest count the client holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/LoginRecords.h"
#include "protocol/PacketCodec.h"
#include "protocol/RecordTable.h"
#include "protocol/RoomMains.h"
#include "protocol/WireText.h"

namespace roommsg {

constexpr uint16_t kMaxTables = 512;  // entries of the table status block
constexpr uint16_t kMaxChairs = 6;    // players that share one sea
constexpr uint16_t kNoTable = 0xFFFF; // not at a table; in a sit-down request: any table
constexpr uint16_t kNoChair = 0xFFFF; // not on a chair; in a sit-down request: any chair

} // namespace roommsg

// The user head that every user record of a room starts with (57 bytes on the wire). The session keeps
// it per user; the bytes the client does not read are kept as they came.
struct tagUserInfoHead {
    uint32_t dwGameID = 0;      // stored unchanged
    uint32_t dwUserID = 0;      // the key of the session's user table
    uint16_t wFaceID = 0;       // system face
    uint16_t wCustomID = 0;     // custom face, 0 for none
    uint8_t cbReserved[4] = {}; // stored unchanged
    uint16_t wTableID = 0;      // 0..511, or roommsg::kNoTable
    uint16_t wChairID = 0;      // 0..5, or roommsg::kNoChair
    uint8_t cbUserStatus = 0;   // see roommsg::kUserStanding ...
    int64_t lScore = 0;         // game coins
    int64_t lIngot = 0;
    uint32_t dwScoreInfo[5] = {}; // replaced by the score report
};

// One table of the table status block: byte 0 is the lock flag, the rest is stored unchanged.
struct tagTableStatus {
    uint8_t cbTableLock = 0; // non-zero: sitting down needs the table's password
    uint8_t cbRest[5] = {};
};

namespace roommsg {

// --- commands of the game server ---
constexpr uint16_t SUB_GR_LOGON_USERID = 2; // RoomLogonRequest
constexpr uint16_t SUB_GR_LOGON_FAILURE = 101;
constexpr uint16_t SUB_GR_LOGON_FINISH = 102;  // carries nothing
constexpr uint16_t SUB_GR_UPDATE_NOTIFY = 200; // the client is too old; carries nothing

constexpr uint16_t SUB_GR_CONFIG_SERVER = 101;

constexpr uint16_t SUB_GR_USER_TABLE_PASS = 1;
constexpr uint16_t SUB_GR_USER_SITDOWN = 3;
constexpr uint16_t SUB_GR_USER_STANDUP = 4;
constexpr uint16_t SUB_GR_USER_INFO_REQ = 9;
constexpr uint16_t SUB_GR_USER_CHAIR_INFO_REQ = 11;
constexpr uint16_t SUB_GR_USER_ENTER = 100;
constexpr uint16_t SUB_GR_USER_SCORE = 101;
constexpr uint16_t SUB_GR_USER_STATUS = 102;
constexpr uint16_t SUB_GR_REQUEST_FAILURE = 103;

constexpr uint16_t SUB_GR_TABLE_INFO = 100;
constexpr uint16_t SUB_GR_TABLE_STATUS = 101;

constexpr uint16_t SUB_GR_QUERY_SCORE = 407;
constexpr uint16_t SUB_GR_QUERY_SCORE_RESULT = 408;

constexpr uint16_t SUB_GF_GAME_OPTION = 1;
constexpr uint16_t SUB_GF_GAME_STATUS = 100;
constexpr uint16_t SUB_GF_GAME_SCENE = 101;

constexpr uint16_t SUB_CM_SYSTEM_MESSAGE = 1;

// --- account services of the login server (main 3) used by the lobby ---
constexpr uint16_t SUB_GP_USER_LEVEL_INFO = 300; // LevelInfoRequest
constexpr uint16_t SUB_GP_LEVEL_INFO = 301;
constexpr uint16_t SUB_GP_LEVEL_UPGRADE = 302;
constexpr uint16_t SUB_GP_QUERY_SCORE = 327; // ScoreQueryRequest
constexpr uint16_t SUB_GP_QUERY_SCORE_RESULT = 328;

// --- values ---

// User status byte of the head and of UserStatus.
constexpr uint8_t kUserStanding = 1; // in the room, not at a table
constexpr uint8_t kUserSeated = 2;   // this and above: at a table
constexpr uint8_t kUserIgnored = 4;  // a user-enter record with it is ignored
// A status in which the player is seated in a running game.
constexpr bool inRunningGame(uint8_t status) {
    return status == 3 || status == 5;
}

// Room rule bit: the room does not take the player's own table password after the room login.
constexpr uint32_t kRuleNoTablePassword = 0x200000;

// SystemMessage type bits: any of the closing bits shows the text and leaves the room for the login
// scene; otherwise the showing bit shows the text only.
constexpr uint16_t kSystemMessageCloseBits = 0x0100 | 0x0200 | 0x0400;
constexpr uint16_t kSystemMessageShowBit = 0x0002;

// Data block kinds behind a record.
constexpr uint16_t kBlockTablePassword = 1;
constexpr uint16_t kBlockNickname = 10;
constexpr size_t kNicknameMaxBytes = 64; // the most nickname bytes taken from a block

// Frame messages the client checks only by size.
constexpr size_t kGameStatusSize = 2;
constexpr size_t kGameSceneSize = 2027; // the game's scene record

constexpr size_t kMaxPayload = packet::kMaxPacketSize - packet::kHeaderSize;

// --- room login (main 1) ---

struct RoomLogonRequest {
    uint16_t loginWord = 0; // the session's room-login word
    uint16_t word2 = 3;     // fixed values the game server expects
    uint16_t version = 0x0606;
    uint8_t deviceType = loginmsg::kDeviceType;
    uint16_t behaviour = 1;
    uint16_t word9 = 3;
    uint32_t userId = 0;
    std::string dynamicPassword; // from the login reply
    std::string roomPassword;    // typed by the player, or empty
    std::string machineId;
};
inline constexpr auto kRoomLogonRequest =
    wire::record<RoomLogonRequest>(
        "RoomLogonRequest", 213, wire::u16("loginWord", &RoomLogonRequest::loginWord, 0),
        wire::u16("word2", &RoomLogonRequest::word2, 2), wire::u16("version", &RoomLogonRequest::version, 4),
        wire::u8("deviceType", &RoomLogonRequest::deviceType, 6),
        wire::u16("behaviour", &RoomLogonRequest::behaviour, 7),
        wire::u16("word9", &RoomLogonRequest::word9, 9), wire::u32("userId", &RoomLogonRequest::userId, 11),
        wire::text("dynamicPassword", &RoomLogonRequest::dynamicPassword, 15, 33),
        wire::text("roomPassword", &RoomLogonRequest::roomPassword, 81, 33),
        wire::text("machineId", &RoomLogonRequest::machineId, 147, 33))
        .request(wire::game(MDM_GR_LOGON, SUB_GR_LOGON_USERID));

// Sub 101: 4 bytes the client does not read, then the message.
using RoomLogonFailure = loginmsg::ResultMessage;
inline constexpr auto kRoomLogonFailure =
    loginmsg::resultMessageRecord("RoomLogonFailure").reply(wire::game(MDM_GR_LOGON, SUB_GR_LOGON_FAILURE));
inline constexpr auto kRoomLogonFinish =
    wire::record<wire::Empty>("RoomLogonFinish", 0).reply(wire::game(MDM_GR_LOGON, SUB_GR_LOGON_FINISH));
inline constexpr auto kRoomUpdateNotify =
    wire::record<wire::Empty>("RoomUpdateNotify", 0).reply(wire::game(MDM_GR_LOGON, SUB_GR_UPDATE_NOTIFY));

// --- room configuration (main 2), exactly 10 bytes ---

struct ConfigServer {
    uint16_t tableCount = 0;
    uint16_t chairCount = 0;
    uint16_t serverType = 0;
    uint32_t serverRule = 0;
};
inline constexpr auto kConfigServer =
    wire::record<ConfigServer>(
        "ConfigServer", 10,
        wire::u16("tableCount", &ConfigServer::tableCount, 0).range(0, kMaxTables, kMaxTables),
        wire::u16("chairCount", &ConfigServer::chairCount, 2).range(0, kMaxChairs, kMaxChairs),
        wire::u16("serverType", &ConfigServer::serverType, 4),
        wire::u32("serverRule", &ConfigServer::serverRule, 6))
        .reply(wire::game(MDM_GR_CONFIG, SUB_GR_CONFIG_SERVER));

// --- users (main 3) ---

inline constexpr auto kUserInfoHead = wire::record<tagUserInfoHead>(
    "UserInfoHead", 57, wire::u32("dwGameID", &tagUserInfoHead::dwGameID, 0),
    wire::u32("dwUserID", &tagUserInfoHead::dwUserID, 4), wire::u16("wFaceID", &tagUserInfoHead::wFaceID, 8),
    wire::u16("wCustomID", &tagUserInfoHead::wCustomID, 10),
    wire::raw("cbReserved", &tagUserInfoHead::cbReserved, 12),
    wire::u16("wTableID", &tagUserInfoHead::wTableID, 16).range(0, kMaxTables - 1).orAlso(kNoTable),
    wire::u16("wChairID", &tagUserInfoHead::wChairID, 18).range(0, kMaxChairs - 1).orAlso(kNoChair),
    wire::u8("cbUserStatus", &tagUserInfoHead::cbUserStatus, 20),
    wire::i64("lScore", &tagUserInfoHead::lScore, 21), wire::i64("lIngot", &tagUserInfoHead::lIngot, 29),
    wire::raw("dwScoreInfo", &tagUserInfoHead::dwScoreInfo, 37));

// A data block behind a record: its size in bytes, its kind, then that many bytes.
struct DataBlockHead {
    uint16_t size = 0;
    uint16_t kind = 0;
};
inline constexpr auto kDataBlockHead =
    wire::record<DataBlockHead>("DataBlockHead", 4, wire::u16("size", &DataBlockHead::size, 0),
                                wire::u16("kind", &DataBlockHead::kind, 2));

// Sub 100, UserEnter: the user head (57 bytes, all a record needs), then data blocks; a block of kind
// kBlockNickname carries the nickname as UTF-16 text, of which at most kNicknameMaxBytes are taken.
constexpr size_t kUserEnterHeadSize = 57;
constexpr size_t kUserEnterBlockAt = kUserEnterHeadSize;
constexpr size_t kUserEnterNicknameAt = kUserEnterBlockAt + 4;

// A UserEnter record with its nickname block: the text cut to kNicknameMaxBytes without splitting a
// pair, terminated when there is room for it.
inline std::vector<uint8_t> writeUserEnter(const tagUserInfoHead& head, std::string_view nickname) {
    std::vector<uint8_t> out = wire::write(kUserInfoHead, head);
    const size_t units = wire::toUtf16(nickname).size() + 1;
    const size_t bytes = units * 2 < kNicknameMaxBytes ? units * 2 : kNicknameMaxBytes;
    const std::vector<uint8_t> block =
        wire::write(kDataBlockHead, DataBlockHead{static_cast<uint16_t>(bytes), kBlockNickname});
    out.insert(out.end(), block.begin(), block.end());
    const size_t at = out.size();
    out.resize(at + bytes, 0);
    wire::writeText(out.data() + at, bytes / 2, nickname);
    return out;
}

inline constexpr auto kUserEnter = kUserInfoHead.reply(wire::game(MDM_GR_USER, SUB_GR_USER_ENTER));

// The data block behind the user head, read through its table no further than the block's size says
// (and at most kNicknameMaxBytes): a block of kind kBlockNickname holds the nickname as UTF-16 text.
struct NicknameBlock {
    DataBlockHead block;
    std::string nickname;
};
inline constexpr auto kNicknameBlock = wire::record<NicknameBlock>(
    "NicknameBlock", 4, wire::nested("block", &NicknameBlock::block, 0, kDataBlockHead),
    wire::textToEnd("nickname", &NicknameBlock::nickname, 4));

// Sub 101, exactly 32 bytes.
struct UserScore {
    uint32_t userId = 0;
    int64_t score = 0; // game coins
    uint32_t scoreInfo[5] = {};
};
inline constexpr auto kUserScore =
    wire::record<UserScore>("UserScore", 32, wire::u32("userId", &UserScore::userId, 0),
                            wire::i64("score", &UserScore::score, 4),
                            wire::raw("scoreInfo", &UserScore::scoreInfo, 12))
        .reply(wire::game(MDM_GR_USER, SUB_GR_USER_SCORE));

// Sub 102, exactly 9 bytes.
struct UserStatus {
    uint32_t userId = 0;
    uint16_t tableId = kNoTable;
    uint16_t chairId = kNoChair;
    uint8_t status = 0;
};
inline constexpr auto kUserStatus =
    wire::record<UserStatus>(
        "UserStatus", 9, wire::u32("userId", &UserStatus::userId, 0),
        wire::u16("tableId", &UserStatus::tableId, 4).range(0, kMaxTables - 1).orAlso(kNoTable),
        wire::u16("chairId", &UserStatus::chairId, 6).range(0, kMaxChairs - 1).orAlso(kNoChair),
        wire::u8("status", &UserStatus::status, 8))
        .reply(wire::game(MDM_GR_USER, SUB_GR_USER_STATUS));

// Sub 103: 4 bytes the client does not read, then the message.
using RequestFailure = loginmsg::ResultMessage;
inline constexpr auto kRequestFailure =
    loginmsg::resultMessageRecord("RequestFailure").reply(wire::game(MDM_GR_USER, SUB_GR_REQUEST_FAILURE));

// --- tables (main 4) ---

inline constexpr auto kTableStatusEntry = wire::record<tagTableStatus>(
    "tagTableStatus", 6, wire::u8("cbTableLock", &tagTableStatus::cbTableLock, 0),
    wire::raw("cbRest", &tagTableStatus::cbRest, 1));

// Sub 100: the table count, then one entry per table (at most kMaxTables are read).
struct TableInfo {
    uint16_t tableCount = 0;
    std::vector<tagTableStatus> tables;
};
inline constexpr auto kTableInfo =
    wire::record<TableInfo>(
        "TableInfo", 2, wire::u16("tableCount", &TableInfo::tableCount, 0).range(0, kMaxTables, kMaxTables),
        wire::records("tables", &TableInfo::tables, 2, kTableStatusEntry, kMaxTables))
        .reply(wire::game(MDM_GR_STATUS, SUB_GR_TABLE_INFO));

// Sub 101: one table's new status.
struct TableStatus {
    uint16_t tableId = 0;
    tagTableStatus status;
};
inline constexpr auto kTableStatus =
    wire::record<TableStatus>("TableStatus", 8,
                              wire::u16("tableId", &TableStatus::tableId, 0).range(0, kMaxTables - 1),
                              wire::nested("status", &TableStatus::status, 2, kTableStatusEntry))
        .reply(wire::game(MDM_GR_STATUS, SUB_GR_TABLE_STATUS));

// --- requests of the user commands (main 3) ---

// Sub 1: 13 zero bytes, then a block of kind kBlockTablePassword holding the password as UTF-16 text,
// zero-filled to 2 x (UTF-8 length + 1) bytes.
struct TablePassRequest {
    DataBlockHead block{0, kBlockTablePassword};
    std::string password;
};
inline constexpr auto kTablePassRequest =
    wire::record<TablePassRequest>("TablePassRequest", 17,
                                   wire::nested("block", &TablePassRequest::block, 13, kDataBlockHead),
                                   wire::textToEnd("password", &TablePassRequest::password, 17))
        .request(wire::game(MDM_GR_USER, SUB_GR_USER_TABLE_PASS));

// The request at its size, or empty when the password does not fit one packet.
inline std::vector<uint8_t> writeTablePassRequest(std::string_view password) {
    const size_t blockSize = 2 * (password.size() + 1);
    if (kTablePassRequest.size + blockSize > kMaxPayload) return {};
    TablePassRequest req;
    req.block.size = static_cast<uint16_t>(blockSize);
    req.password = std::string(password);
    std::vector<uint8_t> out = wire::write(kTablePassRequest, req);
    out.resize(kTablePassRequest.size + blockSize, 0); // UTF-16 takes no more units than UTF-8 bytes
    return out;
}

// Sub 3, 70 bytes. Table and chair kNoTable / kNoChair: any free seat (quick start).
struct SitDownRequest {
    uint16_t tableId = kNoTable;
    uint16_t chairId = kNoChair;
    std::string password; // the table's password, or empty
};
inline constexpr auto kSitDownRequest =
    wire::record<SitDownRequest>(
        "SitDownRequest", 70,
        wire::u16("tableId", &SitDownRequest::tableId, 0).range(0, kMaxTables - 1).orAlso(kNoTable),
        wire::u16("chairId", &SitDownRequest::chairId, 2).range(0, kMaxChairs - 1).orAlso(kNoChair),
        wire::text("password", &SitDownRequest::password, 4, 33))
        .request(wire::game(MDM_GR_USER, SUB_GR_USER_SITDOWN));

// Sub 4, 5 bytes: the player's own seat.
struct StandUpRequest {
    uint16_t tableId = kNoTable;
    uint16_t chairId = kNoChair;
    uint8_t forceLeave = 1;
};
inline constexpr auto kStandUpRequest =
    wire::record<StandUpRequest>(
        "StandUpRequest", 5,
        wire::u16("tableId", &StandUpRequest::tableId, 0).range(0, kMaxTables - 1).orAlso(kNoTable),
        wire::u16("chairId", &StandUpRequest::chairId, 2).range(0, kMaxChairs - 1).orAlso(kNoChair),
        wire::u8("forceLeave", &StandUpRequest::forceLeave, 4))
        .request(wire::game(MDM_GR_USER, SUB_GR_USER_STANDUP));

// Sub 9, 6 bytes: one user, or (user ID 0xFFFF) the users from a table on.
struct UserInfoRequest {
    uint32_t userId = 0;
    uint16_t tablePosition = kNoTable;
};
constexpr uint32_t kUsersOfTables = 0xFFFF;
inline constexpr auto kUserInfoRequest =
    wire::record<UserInfoRequest>("UserInfoRequest", 6, wire::u32("userId", &UserInfoRequest::userId, 0),
                                  wire::u16("tablePosition", &UserInfoRequest::tablePosition, 4)
                                      .range(0, kMaxTables - 1)
                                      .orAlso(kNoTable))
        .request(wire::game(MDM_GR_USER, SUB_GR_USER_INFO_REQ));

// Sub 11, 4 bytes: whoever sits on a chair.
struct ChairUserInfoRequest {
    uint16_t tableId = 0;
    uint16_t chairId = 0;
};
inline constexpr auto kChairUserInfoRequest =
    wire::record<ChairUserInfoRequest>(
        "ChairUserInfoRequest", 4,
        wire::u16("tableId", &ChairUserInfoRequest::tableId, 0).range(0, kMaxTables - 1).orAlso(kNoTable),
        wire::u16("chairId", &ChairUserInfoRequest::chairId, 2).range(0, kMaxChairs - 1).orAlso(kNoChair))
        .request(wire::game(MDM_GR_USER, SUB_GR_USER_CHAIR_INFO_REQ));

// --- frame messages (main 100) ---

// Sub 1, 9 bytes; the client always sends these values.
struct GameOptionRequest {
    uint8_t allowLookon = 0;
    uint32_t frameVersion = 0xFFFFFFFF;
    uint32_t clientVersion = 0xFFFFFFFF;
};
inline constexpr auto kGameOptionRequest =
    wire::record<GameOptionRequest>("GameOptionRequest", 9,
                                    wire::u8("allowLookon", &GameOptionRequest::allowLookon, 0),
                                    wire::u32("frameVersion", &GameOptionRequest::frameVersion, 1),
                                    wire::u32("clientVersion", &GameOptionRequest::clientVersion, 5))
        .request(wire::game(MDM_GF_FRAME, SUB_GF_GAME_OPTION));

// Sub 100, exactly 2 bytes, not read further. Sub 101 (GameScene) is the game's scene record of
// kGameSceneSize bytes, described with the game's records.
struct GameStatus {
    std::array<uint8_t, 2> bytes{};
};
inline constexpr auto kGameStatus =
    wire::record<GameStatus>("GameStatus", kGameStatusSize, wire::raw("bytes", &GameStatus::bytes, 0))
        .reply(wire::game(MDM_GF_FRAME, SUB_GF_GAME_STATUS));

// --- system messages (main 1000) ---

// Sub 1: the type bits, 2 bytes the client does not read, then the text.
struct SystemMessage {
    uint16_t type = 0;
    std::string text;
};
inline constexpr auto kSystemMessage =
    wire::record<SystemMessage>("SystemMessage", 4, wire::u16("type", &SystemMessage::type, 0),
                                wire::textToEnd("text", &SystemMessage::text, 4))
        .reply(wire::game(MDM_CM_SYSTEM, SUB_CM_SYSTEM_MESSAGE));

// --- score query: login server main 3 sub 327 / 328, game server main 7 sub 407 / 408 ---

struct ScoreQueryRequest {
    uint32_t userId = 0;
    std::string machineId;
};
inline constexpr auto kScoreQueryRequest = wire::record<ScoreQueryRequest>(
    "ScoreQueryRequest", 70, wire::u32("userId", &ScoreQueryRequest::userId, 0),
    wire::text("machineId", &ScoreQueryRequest::machineId, 4, 33));

struct ScoreQueryReply {
    uint8_t valid = 0; // non-zero: the figures below hold
    int64_t score = 0; // game coins
    int64_t ingots = 0;
    double beans = 0;
};
inline constexpr auto kScoreQueryReply = wire::record<ScoreQueryReply>(
    "ScoreQueryReply", 25, wire::u8("valid", &ScoreQueryReply::valid, 0),
    wire::i64("score", &ScoreQueryReply::score, 1), wire::i64("ingots", &ScoreQueryReply::ingots, 9),
    wire::f64("beans", &ScoreQueryReply::beans, 17));

// --- level info request: login server main 3 sub 300 ---

struct LevelInfoRequest {
    uint32_t userId = 0;
    std::string passwordDigest; // MD5 text of the login password
    std::string machineId;
};
inline constexpr auto kLevelInfoRequestRecord =
    wire::record<LevelInfoRequest>("LevelInfoRequest", 136, wire::u32("userId", &LevelInfoRequest::userId, 0),
                                   wire::text("passwordDigest", &LevelInfoRequest::passwordDigest, 4, 33),
                                   wire::text("machineId", &LevelInfoRequest::machineId, 70, 33));
inline constexpr auto kLevelInfoRequest =
    kLevelInfoRequestRecord.request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_LEVEL_INFO));
// The game server takes it on main 7 under the same sub.
inline constexpr auto kLevelInfoRequestGR =
    kLevelInfoRequestRecord.request(wire::game(MDM_GR_EXCHANGE, SUB_GP_USER_LEVEL_INFO));

inline constexpr auto kScoreQueryGP =
    kScoreQueryRequest.request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_QUERY_SCORE));
inline constexpr auto kScoreQueryGR =
    kScoreQueryRequest.request(wire::game(MDM_GR_EXCHANGE, SUB_GR_QUERY_SCORE));
inline constexpr auto kScoreQueryResultGP =
    kScoreQueryReply.reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_QUERY_SCORE_RESULT));
inline constexpr auto kScoreQueryResultGR =
    kScoreQueryReply.reply(wire::game(MDM_GR_EXCHANGE, SUB_GR_QUERY_SCORE_RESULT));

static_assert(kRoomLogonRequest.valid() && kRoomLogonFailure.valid() && kConfigServer.valid() &&
              kUserInfoHead.valid() && kDataBlockHead.valid() && kUserScore.valid() && kUserStatus.valid() &&
              kRequestFailure.valid() && kTableStatusEntry.valid() && kTableInfo.valid() &&
              kTableStatus.valid() && kTablePassRequest.valid() && kSitDownRequest.valid() &&
              kStandUpRequest.valid() && kUserInfoRequest.valid() && kChairUserInfoRequest.valid() &&
              kGameOptionRequest.valid() && kGameStatus.valid() && kSystemMessage.valid() &&
              kScoreQueryRequest.valid() && kScoreQueryReply.valid() && kLevelInfoRequest.valid());
static_assert(wire::distinctCommands(kRoomLogonRequest, kRoomLogonFailure, kRoomLogonFinish,
                                     kRoomUpdateNotify, kConfigServer, kUserEnter, kUserScore, kUserStatus,
                                     kRequestFailure, kTableInfo, kTableStatus, kTablePassRequest,
                                     kSitDownRequest, kStandUpRequest, kUserInfoRequest,
                                     kChairUserInfoRequest, kGameOptionRequest, kGameStatus, kSystemMessage,
                                     kLevelInfoRequestGR, kScoreQueryGR, kScoreQueryResultGR));
static_assert(wire::distinctCommands(kLevelInfoRequest, kScoreQueryGP, kScoreQueryResultGP));

// Every record above, replies first: for walks over all of them (the fuzz target, the tests).
template <class Visit> void forEachRecord(Visit&& visit) {
    visit(kRoomLogonFailure);
    visit(kConfigServer);
    visit(kUserInfoHead);
    visit(kDataBlockHead);
    visit(kUserScore);
    visit(kUserStatus);
    visit(kRequestFailure);
    visit(kTableStatusEntry);
    visit(kTableInfo);
    visit(kTableStatus);
    visit(kGameStatus);
    visit(kSystemMessage);
    visit(kScoreQueryReply);
    visit(kRoomLogonRequest);
    visit(kTablePassRequest);
    visit(kSitDownRequest);
    visit(kStandUpRequest);
    visit(kUserInfoRequest);
    visit(kChairUserInfoRequest);
    visit(kGameOptionRequest);
    visit(kScoreQueryRequest);
    visit(kLevelInfoRequest);
}
constexpr int kRecordCount = 22;
constexpr int kReplyCount = 13; // the first of forEachRecord

} // namespace roommsg
