// The bank's records on both servers: the login server's account services (main 3), reached over a
// short connection from the room list, and the game server's bank (main 5) inside a room. Each message
// is one struct with a table per server: the login server's fields start at 0, the game server's
// requests carry a marker byte first and its replies a byte the client skips. Digest fields hold the
// MD5 text of a password in 33 units. The client writes the requests and reads the replies; the
// reference services read the requests and write the replies, both through the tables below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/RecordTable.h"
#include "protocol/LoginRecords.h"
#include "protocol/RoomMains.h"

namespace bankmsg {

// --- commands ---

// Login server, main 3 (loginmsg::MDM_GP_USER_SERVICE).
constexpr uint16_t SUB_GP_USER_ENABLE_INSURE = 160;
constexpr uint16_t SUB_GP_USER_SAVE_SCORE = 161;
constexpr uint16_t SUB_GP_USER_TAKE_SCORE = 162;
constexpr uint16_t SUB_GP_USER_TRANSFER_SCORE = 163;
// Carried by kInsureInfoBlock as a reply, although it stands among request numbers: on the login
// server requests and replies share the range 160 to 170, so a number's place in it does not tell
// its direction. The table's .request or .reply does.
constexpr uint16_t SUB_GP_USER_INSURE_INFO = 164;
constexpr uint16_t SUB_GP_QUERY_INSURE_INFO = 165;
constexpr uint16_t SUB_GP_USER_INSURE_SUCCESS = 166;
constexpr uint16_t SUB_GP_USER_INSURE_FAILURE = 167;
constexpr uint16_t SUB_GP_QUERY_USER_INFO_REQUEST = 168;
// Carries InsureUserInfoReply, the same struct the game server sends under the differently named
// SUB_GR_USER_TRANSFER_USER_INFO.
constexpr uint16_t SUB_GP_QUERY_USER_INFO_RESULT = 169;
constexpr uint16_t SUB_GP_USER_INSURE_ENABLE_RESULT = 170;

// Game server, main 5 (roommsg::MDM_GR_INSURE).
constexpr uint16_t SUB_GR_ENABLE_INSURE_REQUEST = 1;
// The subs 2 to 5 are also the default marker bytes of the matching request structs. The enable
// request breaks the pattern: its sub is 1 and its marker 0.
constexpr uint16_t SUB_GR_QUERY_INSURE_INFO = 2;
constexpr uint16_t SUB_GR_SAVE_SCORE_REQUEST = 3;
constexpr uint16_t SUB_GR_TAKE_SCORE_REQUEST = 4;
constexpr uint16_t SUB_GR_TRANSFER_SCORE_REQUEST = 5;
constexpr uint16_t SUB_GR_QUERY_USER_INFO_REQUEST = 6;
// On this server requests count from 1 and replies from 100, so the two directions cannot run into
// each other as the lists grow by a few numbers.
constexpr uint16_t SUB_GR_USER_INSURE_INFO = 100;
constexpr uint16_t SUB_GR_USER_INSURE_SUCCESS = 101;
constexpr uint16_t SUB_GR_USER_INSURE_FAILURE = 102;
constexpr uint16_t SUB_GR_USER_TRANSFER_USER_INFO = 103;
constexpr uint16_t SUB_GR_USER_INSURE_ENABLE_RESULT = 104;

// A unit is two bytes in the tables below, so such a field takes 66 bytes: in kInsureEnableGP
// loginDigest starts at 4 and bankDigest at 4 + 66 = 70. MD5 text is 32 hex digits, which leaves
// one unit over. Changing this constant means moving each later offset and the record size by
// hand.
constexpr size_t kDigestUnits = 33;   // MD5 text and machine ID
// Takes 64 bytes, two fewer than a digest field, so the two sizes must not be swapped when offsets
// are worked out.
constexpr size_t kNicknameUnits = 32; // receiver nickname, receiver text, reserved text
// InsureEnableReply's result when the bank password is set.
constexpr uint8_t kEnabled = 1;

// --- requests ---

struct InsureEnableRequest {
    uint8_t marker = 0; // game server only
    // Both tables carry this one. The other game server requests have no user ID field.
    uint32_t userId = 0;
    std::string loginDigest;
    std::string bankDigest; // the new bank password
    std::string machineId;
};
// The fields lie end to end: 4 bytes of ID, then three texts of 66 bytes, 4 + 3 * 66 = 202.
inline constexpr auto kInsureEnableGP =
    wire::record<InsureEnableRequest>(
        "InsureEnableRequest", 202, wire::u32("userId", &InsureEnableRequest::userId, 0),
        wire::text("loginDigest", &InsureEnableRequest::loginDigest, 4, kDigestUnits),
        wire::text("bankDigest", &InsureEnableRequest::bankDigest, 70, kDigestUnits),
        wire::text("machineId", &InsureEnableRequest::machineId, 136, kDigestUnits))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_ENABLE_INSURE));
// The login layout moved on by the marker byte, hence 203. The transfer request to the game server
// is 203 bytes as well, so the size alone does not tell the two apart; the sub command does.
inline constexpr auto kInsureEnableGR =
    wire::record<InsureEnableRequest>(
        "InsureEnableRequest", 203, wire::u8("marker", &InsureEnableRequest::marker, 0),
        wire::u32("userId", &InsureEnableRequest::userId, 1),
        wire::text("loginDigest", &InsureEnableRequest::loginDigest, 5, kDigestUnits),
        wire::text("bankDigest", &InsureEnableRequest::bankDigest, 71, kDigestUnits),
        wire::text("machineId", &InsureEnableRequest::machineId, 137, kDigestUnits))
        .request(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_ENABLE_INSURE_REQUEST));

// One struct serves both servers, and each table picks the fields it sends. A value set in a field
// that the chosen table does not list never reaches the wire.
struct InsureQueryRequest {
    uint8_t marker = 2;  // game server only
    uint32_t userId = 0; // login server only
    std::string loginDigest;
};
// 4 + 66 = 70 bytes: the ID names the account and the login password's digest goes with it.
inline constexpr auto kInsureQueryGP =
    wire::record<InsureQueryRequest>(
        "InsureQueryRequest", 70, wire::u32("userId", &InsureQueryRequest::userId, 0),
        wire::text("loginDigest", &InsureQueryRequest::loginDigest, 4, kDigestUnits))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_QUERY_INSURE_INFO));
// Not just the login layout behind a marker: the user ID is dropped too, so the digest moves from
// 4 to 1 and the size is 1 + 66 = 67.
inline constexpr auto kInsureQueryGR =
    wire::record<InsureQueryRequest>(
        "InsureQueryRequest", 67, wire::u8("marker", &InsureQueryRequest::marker, 0),
        wire::text("loginDigest", &InsureQueryRequest::loginDigest, 1, kDigestUnits))
        .request(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_QUERY_INSURE_INFO));

struct InsureSaveRequest {
    uint8_t marker = 3;  // game server only
    uint32_t userId = 0; // login server only
    // Signed on the wire, so a negative or zero amount can be expressed and the table's type does
    // not rule it out. The same holds for the take and transfer requests.
    int64_t amount = 0;
    std::string machineId; // login server only
};
// The amount sits at 4, directly after the ID, and the machine ID at 4 + 8 = 12, which ends the
// record at 12 + 66 = 78.
inline constexpr auto kInsureSaveGP =
    wire::record<InsureSaveRequest>("InsureSaveRequest", 78,
                                    wire::u32("userId", &InsureSaveRequest::userId, 0),
                                    wire::i64("amount", &InsureSaveRequest::amount, 4),
                                    wire::text("machineId", &InsureSaveRequest::machineId, 12, kDigestUnits))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_SAVE_SCORE));
// Only marker and amount, 1 + 8 = 9 bytes. No password digest goes with a deposit on either
// server, while a withdrawal carries one.
inline constexpr auto kInsureSaveGR =
    wire::record<InsureSaveRequest>("InsureSaveRequest", 9, wire::u8("marker", &InsureSaveRequest::marker, 0),
                                    wire::i64("amount", &InsureSaveRequest::amount, 1))
        .request(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_SAVE_SCORE_REQUEST));

struct InsureTakeRequest {
    uint8_t marker = 4;  // game server only
    uint32_t userId = 0; // login server only
    int64_t amount = 0;
    // Unlike a deposit, a withdrawal carries the bank password's digest in both tables, not the
    // login password's.
    std::string bankDigest;
    std::string machineId; // login server only
};
// 4 + 8 + 66 + 66 = 144, with the digest ahead of the machine ID.
inline constexpr auto kInsureTakeGP =
    wire::record<InsureTakeRequest>(
        "InsureTakeRequest", 144, wire::u32("userId", &InsureTakeRequest::userId, 0),
        wire::i64("amount", &InsureTakeRequest::amount, 4),
        wire::text("bankDigest", &InsureTakeRequest::bankDigest, 12, kDigestUnits),
        wire::text("machineId", &InsureTakeRequest::machineId, 78, kDigestUnits))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_TAKE_SCORE));
// Without user ID and machine ID the record is 1 + 8 + 66 = 75 bytes.
inline constexpr auto kInsureTakeGR =
    wire::record<InsureTakeRequest>("InsureTakeRequest", 75,
                                    wire::u8("marker", &InsureTakeRequest::marker, 0),
                                    wire::i64("amount", &InsureTakeRequest::amount, 1),
                                    wire::text("bankDigest", &InsureTakeRequest::bankDigest, 9, kDigestUnits))
        .request(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_TAKE_SCORE_REQUEST));

// Always names the receiver by nickname; a receiver named by game ID is looked up first.
struct InsureTransferRequest {
    uint8_t marker = 5;  // game server only
    uint32_t userId = 0; // login server only
    int64_t amount = 0;
    std::string bankDigest;
    // Has room for 32 units on the wire, while the nickname in InsureUserInfoReply runs to the end
    // of its payload and has no such bound in its table.
    std::string nickname;  // the receiver
    std::string machineId; // login server only
    // Has to stay in both tables even when empty: its 64 bytes are part of the fixed record size.
    std::string reserved;  // sent empty
};
// The offsets mix the two text sizes: digest 12 to 77, nickname 78 to 141 (64 bytes), machine ID
// 142 to 207, reserved 208 to 271, in all 272.
inline constexpr auto kInsureTransferGP =
    wire::record<InsureTransferRequest>(
        "InsureTransferRequest", 272, wire::u32("userId", &InsureTransferRequest::userId, 0),
        wire::i64("amount", &InsureTransferRequest::amount, 4),
        wire::text("bankDigest", &InsureTransferRequest::bankDigest, 12, kDigestUnits),
        wire::text("nickname", &InsureTransferRequest::nickname, 78, kNicknameUnits),
        wire::text("machineId", &InsureTransferRequest::machineId, 142, kDigestUnits),
        wire::text("reserved", &InsureTransferRequest::reserved, 208, kNicknameUnits))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_TRANSFER_SCORE));
// The order differs from the login server's: here the nickname comes before the digest. So it
// starts at 1 + 8 = 9, the digest at 9 + 64 = 73 and the reserved text at 73 + 66 = 139, ending at
// 203. Deriving one table from the other by a constant shift would put the digest in the
// nickname's place.
inline constexpr auto kInsureTransferGR =
    wire::record<InsureTransferRequest>(
        "InsureTransferRequest", 203, wire::u8("marker", &InsureTransferRequest::marker, 0),
        wire::i64("amount", &InsureTransferRequest::amount, 1),
        wire::text("nickname", &InsureTransferRequest::nickname, 9, kNicknameUnits),
        wire::text("bankDigest", &InsureTransferRequest::bankDigest, 73, kDigestUnits),
        wire::text("reserved", &InsureTransferRequest::reserved, 139, kNicknameUnits))
        .request(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_TRANSFER_SCORE_REQUEST));

// The receiver named by game ID, as typed.
struct InsureUserQueryRequest {
    // Wide enough for the game server's two bytes. The login table maps the same member to a
    // single byte, which has no room for a value above 255.
    uint16_t lead = 0; // zero: one byte on the login server, two on the game server
    std::string receiver;
};
// 1 + 64 = 65 bytes. The receiver is text although it holds a game ID, and it uses the nickname's
// width, not a number field.
inline constexpr auto kInsureUserQueryGP =
    wire::record<InsureUserQueryRequest>(
        "InsureUserQueryRequest", 65, wire::u8("lead", &InsureUserQueryRequest::lead, 0),
        wire::text("receiver", &InsureUserQueryRequest::receiver, 1, kNicknameUnits))
        .request(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_QUERY_USER_INFO_REQUEST));
// The wider lead pushes the text to 2 and the size to 66.
inline constexpr auto kInsureUserQueryGR =
    wire::record<InsureUserQueryRequest>(
        "InsureUserQueryRequest", 66, wire::u16("lead", &InsureUserQueryRequest::lead, 0),
        wire::text("receiver", &InsureUserQueryRequest::receiver, 2, kNicknameUnits))
        .request(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_QUERY_USER_INFO_REQUEST));

// --- replies ---

// Balances and the withdrawal fee. The fields the client does not read travel as they came.
struct InsureInfoBlock {
    uint8_t head = 0;
    uint16_t feePerMille = 0;
    // Three u16 make the 6 bytes from 3 to 8, which is what puts score at 9. Dropping them would
    // move both balances.
    std::array<uint16_t, 3> unused{};
    int64_t score = 0;  // game coins
    int64_t insure = 0; // bank balance
    std::array<uint8_t, 8> tail{};
};
// 1 + 2 + 6 + 8 + 8 + 8 = 33. RoomInsureInfo's size is built from this, so a change here reaches
// both servers' records.
constexpr size_t kInsureInfoBlockSize = 33;
// The wire layout is packed: the fee sits at 1 and the score at 9, where a compiler would pad the
// struct. The payload therefore has to go through the table and cannot be copied over the struct.
// This table also doubles as the login server's reply, hence the login command on it.
inline constexpr auto kInsureInfoBlock =
    wire::record<InsureInfoBlock>(
        "InsureInfoBlock", kInsureInfoBlockSize, wire::u8("head", &InsureInfoBlock::head, 0),
        wire::u16("feePerMille", &InsureInfoBlock::feePerMille, 1),
        wire::raw("unused", &InsureInfoBlock::unused, 3), wire::i64("score", &InsureInfoBlock::score, 9),
        wire::i64("insure", &InsureInfoBlock::insure, 17), wire::raw("tail", &InsureInfoBlock::tail, 25))
        .reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_INSURE_INFO));
// On the login server the block is the whole payload (kInsureInfoBlock, exactly 33 bytes); on the game
// server it follows one skipped byte, exactly 34 bytes.
struct RoomInsureInfo {
    uint8_t skip = 0;
    InsureInfoBlock block;
};
// The nested block starts at 1, so each of its offsets moves by one: score from 9 to 10, insure
// from 17 to 18. Only this outer table's command counts for the game server; the block's own names
// the login server.
inline constexpr auto kInsureInfoGR =
    wire::record<RoomInsureInfo>("RoomInsureInfo", kInsureInfoBlockSize + 1,
                                 wire::u8("skip", &RoomInsureInfo::skip, 0),
                                 wire::nested("block", &RoomInsureInfo::block, 1, kInsureInfoBlock))
        .reply(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_USER_INSURE_INFO));

// Brings both balances again, so the figures after an operation come with the success message
// itself.
struct InsureSuccessReply {
    uint8_t skip = 0;    // game server only
    uint32_t userId = 0; // login server only, not read
    int64_t score = 0;
    int64_t insure = 0;
    std::string message;
};
// For a record with an open-ended text the size is only the fixed part, and the text begins right
// there: 4 + 8 + 8 = 20.
inline constexpr auto kInsureSuccessGP =
    wire::record<InsureSuccessReply>("InsureSuccessReply", 20,
                                     wire::u32("userId", &InsureSuccessReply::userId, 0),
                                     wire::i64("score", &InsureSuccessReply::score, 4),
                                     wire::i64("insure", &InsureSuccessReply::insure, 12),
                                     wire::textToEnd("message", &InsureSuccessReply::message, 20))
        .reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_INSURE_SUCCESS));
// One skipped byte takes the place of the four-byte user ID, so the balances lie 3 bytes earlier
// than on the login server, not one later.
inline constexpr auto kInsureSuccessGR =
    wire::record<InsureSuccessReply>("InsureSuccessReply", 17, wire::u8("skip", &InsureSuccessReply::skip, 0),
                                     wire::i64("score", &InsureSuccessReply::score, 1),
                                     wire::i64("insure", &InsureSuccessReply::insure, 9),
                                     wire::textToEnd("message", &InsureSuccessReply::message, 17))
        .reply(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_USER_INSURE_SUCCESS));

// No balances come with a failure, only a code and the text.
struct InsureFailureReply {
    uint8_t skip = 0; // game server only
    int32_t code = 0; // not read
    std::string message;
};
inline constexpr auto kInsureFailureGP =
    wire::record<InsureFailureReply>("InsureFailureReply", 4, wire::i32("code", &InsureFailureReply::code, 0),
                                     wire::textToEnd("message", &InsureFailureReply::message, 4))
        .reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_INSURE_FAILURE));
// Skipped byte, then the code at 1 and the message at 1 + 4 = 5.
inline constexpr auto kInsureFailureGR =
    wire::record<InsureFailureReply>("InsureFailureReply", 5, wire::u8("skip", &InsureFailureReply::skip, 0),
                                     wire::i32("code", &InsureFailureReply::code, 1),
                                     wire::textToEnd("message", &InsureFailureReply::message, 5))
        .reply(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_USER_INSURE_FAILURE));

// Answers a receiver query with the nickname, which is what InsureTransferRequest needs to name
// the receiver.
struct InsureUserInfoReply {
    uint8_t skip = 0;    // game server only
    uint32_t userId = 0; // not read
    std::string nickname;
};
inline constexpr auto kInsureUserInfoGP =
    wire::record<InsureUserInfoReply>("InsureUserInfoReply", 4,
                                      wire::u32("userId", &InsureUserInfoReply::userId, 0),
                                      wire::textToEnd("nickname", &InsureUserInfoReply::nickname, 4))
        .reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_QUERY_USER_INFO_RESULT));
// Here the user ID is kept behind the skipped byte, so the nickname starts at 5 instead of 4.
inline constexpr auto kInsureUserInfoGR =
    wire::record<InsureUserInfoReply>("InsureUserInfoReply", 5,
                                      wire::u8("skip", &InsureUserInfoReply::skip, 0),
                                      wire::u32("userId", &InsureUserInfoReply::userId, 1),
                                      wire::textToEnd("nickname", &InsureUserInfoReply::nickname, 5))
        .reply(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_USER_TRANSFER_USER_INFO));

struct InsureEnableReply {
    uint8_t skip = 0; // game server only
    // To be compared with kEnabled. The default 0 differs from it, so a fresh struct does not read
    // as enabled.
    uint8_t result = 0;
    std::string message;
};
// The result is the first byte and the message follows at once, at the odd offset 1, so its
// two-byte units are not aligned within the payload.
inline constexpr auto kInsureEnableResultGP =
    wire::record<InsureEnableReply>("InsureEnableReply", 1, wire::u8("result", &InsureEnableReply::result, 0),
                                    wire::textToEnd("message", &InsureEnableReply::message, 1))
        .reply(wire::login(loginmsg::MDM_GP_USER_SERVICE, SUB_GP_USER_INSURE_ENABLE_RESULT));
inline constexpr auto kInsureEnableResultGR =
    wire::record<InsureEnableReply>("InsureEnableReply", 2, wire::u8("skip", &InsureEnableReply::skip, 0),
                                    wire::u8("result", &InsureEnableReply::result, 1),
                                    wire::textToEnd("message", &InsureEnableReply::message, 2))
        .reply(wire::game(roommsg::MDM_GR_INSURE, SUB_GR_USER_INSURE_ENABLE_RESULT));

// Checked while compiling, so a table that fails valid() stops the build of whatever includes this
// header. The lists are kept by hand: a new table is checked only once it is named here.
static_assert(kInsureEnableGP.valid() && kInsureEnableGR.valid() && kInsureQueryGP.valid() &&
              kInsureQueryGR.valid() && kInsureSaveGP.valid() && kInsureSaveGR.valid() &&
              kInsureTakeGP.valid() && kInsureTakeGR.valid() && kInsureTransferGP.valid() &&
              kInsureTransferGR.valid() && kInsureUserQueryGP.valid() && kInsureUserQueryGR.valid());
static_assert(kInsureInfoBlock.valid() && kInsureInfoGR.valid() && kInsureSuccessGP.valid() &&
              kInsureSuccessGR.valid() && kInsureFailureGP.valid() && kInsureFailureGR.valid() &&
              kInsureUserInfoGP.valid() && kInsureUserInfoGR.valid() && kInsureEnableResultGP.valid() &&
              kInsureEnableResultGR.valid());

// One list per server, since the commands of the two belong to separate connections. The info
// block stands here because it is itself the login server's reply.
static_assert(wire::distinctCommands(kInsureEnableGP, kInsureQueryGP, kInsureSaveGP, kInsureTakeGP,
                                     kInsureTransferGP, kInsureUserQueryGP, kInsureInfoBlock,
                                     kInsureSuccessGP, kInsureFailureGP, kInsureUserInfoGP,
                                     kInsureEnableResultGP));
// The game server's counterpart, with kInsureInfoGR in place of the bare block.
static_assert(wire::distinctCommands(kInsureEnableGR, kInsureQueryGR, kInsureSaveGR, kInsureTakeGR,
                                     kInsureTransferGR, kInsureUserQueryGR, kInsureInfoGR, kInsureSuccessGR,
                                     kInsureFailureGR, kInsureUserInfoGR, kInsureEnableResultGR));

// Every record above, replies first: for walks over all of them (the fuzz target, the tests).
template <class Visit> void forEachRecord(Visit&& visit) {
    // The visitor is called once per table, with tables over different structs, so it must accept
    // them all, as a generic lambda does. A visitor that counts its calls sees the replies as 0 to
    // 9 and the requests as 10 to 21.
    visit(kInsureInfoBlock);
    visit(kInsureInfoGR);
    visit(kInsureSuccessGP);
    visit(kInsureSuccessGR);
    visit(kInsureFailureGP);
    visit(kInsureFailureGR);
    visit(kInsureUserInfoGP);
    visit(kInsureUserInfoGR);
    visit(kInsureEnableResultGP);
    visit(kInsureEnableResultGR);
    // Login table before game table in each pair, as with the replies. Inserting a table in the
    // middle renumbers those after it for a visitor that picks by position.
    visit(kInsureEnableGP);
    visit(kInsureEnableGR);
    visit(kInsureQueryGP);
    visit(kInsureQueryGR);
    visit(kInsureSaveGP);
    visit(kInsureSaveGR);
    visit(kInsureTakeGP);
    visit(kInsureTakeGR);
    visit(kInsureTransferGP);
    visit(kInsureTransferGR);
    visit(kInsureUserQueryGP);
    visit(kInsureUserQueryGR);
}
// Ten replies and twelve requests. It is not computed from the calls above, so it must change with
// them: too small, and a pick taken modulo this count never reaches the last tables; too large,
// and some picks reach none.
constexpr int kRecordCount = 22;

} // namespace bankmsg
