// Requests that a well-behaved client never sends: cut short, claiming indexes outside the room,
// data blocks that lie about their size, commands before the login. Each gives a log line and is
// dropped; the room goes on; a connection that keeps sending them is closed.
#include "RoomFixture.h"
#include "protocol/GameCommands.h"

using namespace roommsg;
using namespace gametest;
using server::GameRoom;

namespace {

// Each test starts with a player logged in and seated at table 1, chair 1. Table 0 stays empty,
// which lets tests use it to see whether a request had an effect.
class HostilePacketsTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        me = account("捣乱的");
        c = enter(me);
        sitDown(c, 1, 1);
        // Throws away the packets of entering and sitting down, so that later net.take(c) calls
        // return only what the test itself caused.
        net.take(c);
    }
    uint32_t me = 0;
    server::ConnId c = 0;
};

// A request by its command numbers and full size. The test cuts the size down and expects one
// packet back when answered is true, otherwise none.
struct ShortCase {
    uint16_t main, sub;
    size_t size;   // the whole request
    bool answered; // the client's screen waits for an answer to it
};

TEST_F(HostilePacketsTest, EveryRequestCutShortIsDroppedWithALogLine) {
    const ShortCase cases[] = {
        {MDM_GR_USER, SUB_GR_USER_TABLE_PASS, kTablePassRequest.size, false},
        {MDM_GR_USER, SUB_GR_USER_SITDOWN, kSitDownRequest.size, true},
        {MDM_GR_USER, SUB_GR_USER_STANDUP, kStandUpRequest.size, false},
        {MDM_GR_USER, SUB_GR_USER_INFO_REQ, kUserInfoRequest.size, false},
        {MDM_GR_USER, SUB_GR_USER_CHAIR_INFO_REQ, kChairUserInfoRequest.size, false},
        {MDM_GF_FRAME, SUB_GF_GAME_OPTION, kGameOptionRequest.size, false},
        {MDM_GR_EXCHANGE, SUB_GR_QUERY_SCORE, kScoreQueryRequest.size, true},
        {gamemsg::MDM_GF_GAME, gamemsg::SUB_C_USER_FIRE, gamemsg::kUserFire.size, false},
        {gamemsg::MDM_GF_GAME, gamemsg::SUB_C_CATCH_FISH, gamemsg::kCatchFishRequest.size, false},
        {gamemsg::MDM_GF_GAME, gamemsg::SUB_C_CHANGE_MULTIPLE, gamemsg::kChangeMultiple.size, false},
    };
    for (const ShortCase& k : cases) {
        // Nothing at all, a single byte, and one byte less than needed. The last catches a size
        // check that is off by one.
        for (size_t n : {size_t{0}, size_t{1}, k.size - 1}) {
            // A new room and connection for each length, because malformed requests are counted
            // per connection and enough of them close it.
            makeRoom();
            const server::ConnId conn = enter(me);
            sitDown(conn, 1, 1);
            net.take(conn);
            // Counted after entering and sitting down, so the one extra line can only come from
            // the short packet.
            const size_t before = logCount();
            const std::vector<uint8_t> bytes(n, 0xEE);
            // An empty request comes with a null pointer, so a handler has to look at the size
            // before it touches the data.
            room->onPacket(conn, k.main, k.sub, n ? bytes.data() : nullptr, n);
            const auto got = net.take(conn);
            EXPECT_EQ(logCount(), before + 1) << k.main << "/" << k.sub << " of " << n << " bytes";
            EXPECT_EQ(got.size(), k.answered ? 1u : 0u) << k.main << "/" << k.sub << " of " << n << " bytes";
            // The player is still in his seat, which matters most for the cut stand-up request.
            EXPECT_EQ(room->user(me)->table, 1) << "nothing changed";
        }
    }
}

TEST_F(HostilePacketsTest, ShortRoomLoginIsRefusedWithAMessage) {
    // A connection of its own, since c has already logged in and a login there would be dropped
    // for that reason.
    const server::ConnId other = connect();
    std::vector<uint8_t> bytes(kRoomLogonRequest.size - 1, 0);
    room->onPacket(other, MDM_GR_LOGON, SUB_GR_LOGON_USERID, bytes.data(), bytes.size());
    const auto got = net.take(other);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sub, SUB_GR_LOGON_FAILURE);
    EXPECT_TRUE(logged("RoomLogonRequest"));
}

TEST_F(HostilePacketsTest, CommandsBeforeTheLoginAreDropped) {
    const server::ConnId other = connect();
    // A complete, valid request for a free chair: only the missing login can stop it.
    const auto sit = wire::write(kSitDownRequest, SitDownRequest{0, 0, ""});
    room->onPacket(other, MDM_GR_USER, SUB_GR_USER_SITDOWN, sit.data(), sit.size());
    EXPECT_TRUE(net.take(other).empty());
    EXPECT_TRUE(logged("command 3/3 before the room login"));
    // A chair holds the id of its user, and 0 means nobody sits there.
    EXPECT_EQ(room->table(0)->chairs[0], 0u);
}

TEST_F(HostilePacketsTest, SecondRoomLoginOnOneConnectionIsDropped) {
    // The account and token are good ones. The second login gets no answer at all, not even a
    // logon failure.
    EXPECT_TRUE(logon(c, me, token(me)).empty());
    EXPECT_TRUE(logged("a second room login on one connection"));
}

// One way to spoil the block behind a table password request. The size in the header and the bytes
// really sent are changed separately, so a row can make them disagree or grow together.
struct BlockCase {
    const char* name;
    uint16_t kind;
    int sizeDelta;     // added to the true block size in the header
    size_t extraBytes; // bytes behind the block
};

class TablePassBlockTest : public HostilePacketsTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(TablePassBlockTest, BlockThatDoesNotAddUpIsDropped) {
    const BlockCase& k = GetParam();
    std::vector<uint8_t> req = writeTablePassRequest("abc");
    // The true block size is what lies behind the fixed part of the request; the row's delta is
    // added to that.
    const uint16_t size =
        static_cast<uint16_t>(static_cast<int>(req.size() - kTablePassRequest.size) + k.sizeDelta);
    // The block's header is two little-endian 16-bit values: size in bytes 13 and 14, kind in 15
    // and 16. They are overwritten in place, so the request is otherwise the valid one for "abc".
    req[13] = static_cast<uint8_t>(size);
    req[14] = static_cast<uint8_t>(size >> 8);
    req[15] = static_cast<uint8_t>(k.kind);
    req[16] = static_cast<uint8_t>(k.kind >> 8);
    req.resize(req.size() + k.extraBytes, 'x');
    // He leaves table 1 first, because the effect of a password shows only when he sits down at an
    // empty table.
    standUp(c, 1, 1);
    send(c, MDM_GR_USER, SUB_GR_USER_TABLE_PASS, req);
    sitDown(c, 0, 0);
    EXPECT_FALSE(room->table(0)->locked) << "the password was not taken";
    EXPECT_TRUE(logged("TablePassRequest with a block of kind"));
}

// WrongKind has a true size and only another kind. LongerThanCarried claims 2 bytes that are not
// there. The last two really carry what they claim, 1 and 300 bytes more, so comparing the size
// with the packet's length is not enough to catch them.
const BlockCase kBlockCases[] = {
    {"WrongKind", 2, 0, 0},
    {"LongerThanCarried", 1, 2, 0},
    {"OddSize", 1, 1, 1},
    {"LongerThanAnyPassword", 1, 300, 300},
};
// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TablePassBlockTest, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostilePacketsTest, TablePasswordLongerThanASitDownCanCarryIsDropped) {
    standUp(c, 1, 1);
    tablePass(c, std::string(33, 'p'));
    sitDown(c, 0, 0);
    EXPECT_FALSE(room->table(0)->locked);
    EXPECT_TRUE(logged("table password longer than 32 units"));
    // He has to leave table 0 again: the second password, like the first, is judged by a new
    // sit-down at the empty table.
    standUp(c, 0, 0);
    tablePass(c, std::string(32, 'p'));
    sitDown(c, 0, 0);
    EXPECT_TRUE(room->table(0)->locked) << "32 fit";
}

TEST_F(HostilePacketsTest, ScoreQueryForAnotherPlayerGetsNothingValid) {
    const uint32_t rich = account("有钱人", 999999);
    enter(rich);
    // Sent on the first player's connection, but with the other's id and the matching machine
    // value, so the request is consistent in itself. It must be refused because the connection
    // belongs to someone else.
    send(c, MDM_GR_EXCHANGE, SUB_GR_QUERY_SCORE,
         wire::write(kScoreQueryRequest, ScoreQueryRequest{rich, machine(rich)}));
    const auto got = only(net.take(c), MDM_GR_EXCHANGE, SUB_GR_QUERY_SCORE_RESULT);
    ASSERT_EQ(got.size(), 1u);
    const ScoreQueryReply r = readAs(kScoreQueryReply, got[0]);
    // The refusal is still a reply, since the client waits for one, but with valid 0 and score 0
    // in place of the 999999.
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(r.score, 0);
}

TEST_F(HostilePacketsTest, ConnectionThatKeepsSendingGarbageIsClosed) {
    // One fewer than the limit, so the connection must still be open after the loop.
    for (int i = 0; i < GameRoom::kMaxMalformed - 1; ++i)
        send(c, 77, 77, {1, 2, 3});
    EXPECT_FALSE(net.closed(c));
    EXPECT_TRUE(logged("unknown command 77/77"));
    // Malformed in another way: a known command cut short. It closes the connection because
    // unknown commands and short requests add to the same count.
    send(c, MDM_GR_USER, SUB_GR_USER_STANDUP, {1});
    EXPECT_TRUE(net.closed(c));
}

TEST_F(HostilePacketsTest, PacketsOfAnUnknownOrClosedConnectionAreIgnored) {
    const auto sit = wire::write(kSitDownRequest, SitDownRequest{0, 0, ""});
    room->onPacket(999, MDM_GR_USER, SUB_GR_USER_SITDOWN, sit.data(), sit.size());
    room->onDisconnect(999);
    EXPECT_TRUE(net.take(999).empty());
    room->onDisconnect(c);
    // A valid request for a free chair, sent after the disconnect. It must not bring the player
    // back, so room->user(me) below finds nobody although he was seated before.
    room->onPacket(c, MDM_GR_USER, SUB_GR_USER_SITDOWN, sit.data(), sit.size());
    EXPECT_TRUE(net.take(c).empty());
    EXPECT_FALSE(room->user(me));
}

} // namespace
