// Tables and seats: sitting down, quick start, standing up, table passwords, the user queries and the
// reports that every player in the room hears.
#include "RoomFixture.h"

using namespace roommsg;
using namespace gametest;
using server::GameRoom;

namespace {

// Fixture for the table and seat tests: a room of 4 tables with 3 chairs each, so tables 0 to 3
// and chairs 0 to 2 exist, with alice and bob standing in it. A test acts through sitDown,
// standUp, tablePass or send. It then reads what each connection received with net.take, which
// also empties that queue, so exact message counts depend on earlier traffic having been taken.
class SeatsTest : public RoomTest {
protected:
    // The base SetUp has to run first, and the room has to exist before anyone can enter it. alice
    // and bob are user IDs, ca and cb their connections; messages go by connection, seats and
    // reports by user ID.
    void SetUp() override {
        RoomTest::SetUp();
        makeRoom(4, 3);
        alice = account("阿丽");
        bob = account("阿宝");
        ca = enter(alice);
        cb = enter(bob);
        // alice was already in the room when bob came in, so whatever his arrival sent her is
        // dropped here and no test counts it.
        net.take(ca);
    }
    uint32_t alice = 0, bob = 0;
    server::ConnId ca = 0, cb = 0;
};

TEST_F(SeatsTest, SittingDownIsReportedToEveryPlayer) {
    const auto got = sitDown(ca, 2, 1);
    ASSERT_EQ(got.size(), 1u);
    const UserStatus s = readAs(kUserStatus, got[0]);
    EXPECT_EQ(s.userId, alice);
    EXPECT_EQ(s.tableId, 2);
    EXPECT_EQ(s.chairId, 1);
    EXPECT_EQ(s.status, GameRoom::kSeated);
    // bob did nothing, yet he hears the same report; sitDown has already taken alice's own copy as
    // its return value.
    const auto toBob = net.take(cb);
    ASSERT_EQ(toBob.size(), 1u);
    EXPECT_EQ(readAs(kUserStatus, toBob[0]).userId, alice);
    EXPECT_EQ(room->table(2)->chairs[1], alice);
}

// One claim by alice and its expected outcome. The name becomes part of the test's name, so it has
// to be unique and made of letters, digits or underscores.
struct SitCase {
    const char* name;
    uint16_t table, chair;
    const char* failure; // empty: seated
};

// GoogleTest builds a new fixture for each case, so no seat taken in one case is still held in the
// next.
class SitDownCases : public SeatsTest, public ::testing::WithParamInterface<SitCase> {};

TEST_P(SitDownCases, ClaimsAreCheckedAgainstTheRoom) {
    const SitCase& c = GetParam();
    // Gives TakenSeat an occupied chair to run into, and leaves AnyChairOfATable only chairs 1 and
    // 2 of table 1.
    sitDown(cb, 1, 0); // bob holds table 1, chair 0
    net.take(ca);
    const auto got = sitDown(ca, c.table, c.chair);
    EXPECT_EQ(failureText(got), c.failure);
    const auto me = room->user(alice);
    ASSERT_TRUE(me);
    if (std::string(c.failure).empty()) {
        EXPECT_EQ(me->status, GameRoom::kSeated);
        // Quick start names no table, so for those cases being seated is all that is checked here.
        if (c.table != kNoTable) {
            EXPECT_EQ(me->table, c.table);
        }
    } else {
        EXPECT_EQ(me->status, GameRoom::kStanding);
        EXPECT_TRUE(net.take(cb).empty()) << "a refusal is for the sender only";
    }
}

// Refusals come in two kinds. Table 511 and chair 3 are acceptable numbers that this room lacks,
// and the text names the table or the chair. Table 600 and chair 6 are rejected as bad request
// data, whatever the size of the room.
const SitCase kSitCases[] = {
    {"FreeSeat", 3, 2, ""},
    {"AnyChairOfATable", 1, kNoChair, ""},
    {"QuickStart", kNoTable, kNoChair, ""},
    {"QuickStartIgnoresTheChair", kNoTable, 2, ""},
    {"TakenSeat", 1, 0, "该座位已经有人了，请选择其他座位"},
    {"TableBeyondTheRoom", 4, 0, "该桌子不存在，请选择其他桌子"},
    {"LastTableOfTheClientsBlock", 511, 0, "该桌子不存在，请选择其他桌子"},
    {"ChairBeyondTheTable", 0, 3, "该座位不存在，请选择其他座位"},
    {"ChairBeyondAnyTable", 0, 6, "请求数据错误，请重新选择座位"},
    {"TableBeyondTheClientsBlock", 600, 0, "请求数据错误，请重新选择座位"},
};
INSTANTIATE_TEST_SUITE_P(Cases, SitDownCases, ::testing::ValuesIn(kSitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tables 0 and 1 are empty and come first, yet quick start picks table 2 because bob sits there.
// His chair 0 is taken, so alice gets chair 1.
TEST_F(SeatsTest, QuickStartJoinsCompanyBeforeAnEmptyTable) {
    sitDown(cb, 2, 0);
    net.take(ca);
    const auto got = sitDown(ca, kNoTable, kNoChair);
    ASSERT_EQ(only(got, MDM_GR_USER, SUB_GR_USER_STATUS).size(), 1u);
    EXPECT_EQ(room->user(alice)->table, 2);
    EXPECT_EQ(room->user(alice)->chair, 1);
}

TEST_F(SeatsTest, QuickStartInAFullRoomIsRefused) {
    // The new room has a single seat. The accounts from SetUp still serve, but both users have to
    // enter again and get new connections.
    makeRoom(1, 1);
    const server::ConnId a = enter(alice), b = enter(bob);
    ASSERT_TRUE(failureText(sitDown(a, kNoTable, kNoChair)).empty());
    EXPECT_EQ(failureText(sitDown(b, kNoTable, kNoChair)), "暂时没有空闲的座位，请稍后再试");
}

TEST_F(SeatsTest, ChangingSeatsStandsUpFirst) {
    sitDown(ca, 0, 0);
    // Drops the report of alice's first seat, so that exactly the two reports of the move are left
    // for bob.
    net.take(cb);
    sitDown(ca, 3, 2);
    const auto toBob = only(net.take(cb), MDM_GR_USER, SUB_GR_USER_STATUS);
    // The order matters: first she stands, then she sits at table 3. A client that follows the
    // reports never sees her on two chairs.
    ASSERT_EQ(toBob.size(), 2u);
    EXPECT_EQ(readAs(kUserStatus, toBob[0]).status, GameRoom::kStanding);
    EXPECT_EQ(readAs(kUserStatus, toBob[1]).tableId, 3);
    // User ID 0 marks a free chair.
    EXPECT_EQ(room->table(0)->chairs[0], 0u);
}

TEST_F(SeatsTest, PlayerInARunningGameCannotChangeSeats) {
    sitDown(ca, 0, 0);
    // This request starts the game of a seated player. Without it the next sitDown would simply
    // move her, as in the test above.
    send(ca, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
    net.take(ca);
    EXPECT_EQ(failureText(sitDown(ca, 1, 1)), "您正在游戏中，不能更换座位");
    EXPECT_EQ(room->user(alice)->table, 0);
}

TEST_F(SeatsTest, StandingUpNeedsTheOwnSeat) {
    sitDown(ca, 1, 2);
    net.take(cb);
    // A stand-up has to name the seat the user really holds, here table 1 chair 2. Any mismatch,
    // even naming no seat at all, is logged and gets no reply, and she stays seated.
    EXPECT_TRUE(standUp(ca, 1, 1).empty()) << "another chair: dropped";
    EXPECT_TRUE(standUp(ca, kNoTable, kNoChair).empty());
    EXPECT_TRUE(logged("stand-up from table 1 chair 1, but the user sits at table 1 chair 2"));
    EXPECT_EQ(room->user(alice)->table, 1);
    const auto got = standUp(ca, 1, 2);
    ASSERT_EQ(got.size(), 1u);
    const UserStatus s = readAs(kUserStatus, got[0]);
    EXPECT_EQ(s.status, GameRoom::kStanding);
    EXPECT_EQ(s.tableId, kNoTable);
    EXPECT_EQ(s.chairId, kNoChair);
    EXPECT_EQ(only(net.take(cb), MDM_GR_USER, SUB_GR_USER_STATUS).size(), 1u);
    // Standing already: his client hears his status again, nobody else does.
    const auto again = standUp(ca, 1, 2);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(readAs(kUserStatus, again[0]).status, GameRoom::kStanding);
    EXPECT_TRUE(net.take(cb).empty());
}

TEST_F(SeatsTest, OwnTablePasswordLocksTheTableHeOpens) {
    // The password belongs to the user, not to a table: sent while standing it locks nothing, and
    // it takes effect once she sits down at an empty table.
    EXPECT_TRUE(tablePass(ca, "甲乙丙123").empty());
    EXPECT_FALSE(room->table(0)->locked) << "standing: only remembered";
    sitDown(ca, 0, 0);
    EXPECT_TRUE(room->table(0)->locked);
    const auto toBob = net.take(cb);
    // bob also hears her user status, so the table reports are filtered out before counting.
    const auto tables = only(toBob, MDM_GR_STATUS, SUB_GR_TABLE_STATUS);
    ASSERT_EQ(tables.size(), 1u);
    const TableStatus t = readAs(kTableStatus, tables[0]);
    EXPECT_EQ(t.tableId, 0);
    EXPECT_EQ(t.status.cbTableLock, 1);

    // A missing password is refused with the same text as a wrong one; the next try differs from
    // the right one only in its last digit.
    EXPECT_EQ(failureText(sitDown(cb, 0, 1)), "桌子密码错误，请重新输入");
    EXPECT_EQ(failureText(sitDown(cb, 0, 1, "甲乙丙124")), "桌子密码错误，请重新输入");
    EXPECT_TRUE(logged("wrong password for table 0"));
    EXPECT_EQ(room->table(0)->chairs[1], 0u);
    // Table 0 has company and free chairs, so by the usual preference it would be the first
    // choice; only the lock rules it out.
    sitDown(cb, kNoTable, kNoChair);
    EXPECT_NE(room->user(bob)->table, 0) << "quick start never picks a locked table";
    EXPECT_TRUE(failureText(sitDown(cb, 0, 1, "甲乙丙123")).empty());
    EXPECT_EQ(room->table(0)->chairs[1], bob);
}

TEST_F(SeatsTest, LockGoesWithTheLastPlayerAndWithAnEmptiedPassword) {
    tablePass(ca, "abc");
    sitDown(ca, 1, 0);
    ASSERT_TRUE(room->table(1)->locked);
    net.take(cb);
    // For a seated owner a password change works at once, in both directions: an empty one unlocks
    // the table and is reported to the room, a new one locks it again.
    tablePass(ca, "");
    EXPECT_FALSE(room->table(1)->locked) << "the owner cleared his password";
    EXPECT_EQ(only(net.take(cb), MDM_GR_STATUS, SUB_GR_TABLE_STATUS).size(), 1u);
    tablePass(ca, "xyz");
    EXPECT_TRUE(room->table(1)->locked);
    sitDown(cb, 1, 1, "xyz");
    // The password was alice's, but her leaving does not unlock the table while bob is still on
    // chair 1; only the last one to stand up does.
    standUp(ca, 1, 0);
    EXPECT_TRUE(room->table(1)->locked) << "the lock stays while someone sits there";
    standUp(cb, 1, 1);
    EXPECT_FALSE(room->table(1)->locked);
}

TEST_F(SeatsTest, RoomWithoutTablePasswordsTakesNone) {
    // The rule has to be set before makeRoom, so that the room under test is created with it.
    config.serverRule = kRuleNoTablePassword;
    makeRoom(4, 3);
    const server::ConnId a = enter(alice);
    tablePass(a, "abc");
    sitDown(a, 0, 0);
    EXPECT_FALSE(room->table(0)->locked);
    EXPECT_TRUE(logged("table password refused"));
}

TEST_F(SeatsTest, UserInfoOfAPageIsEveryoneSeatedOnItsThreeTables) {
    makeRoom(5, 3);
    std::vector<uint32_t> ids;
    std::vector<server::ConnId> conns;
    // Table 1 stays empty. User i sits at tables[i], so ids[2] is at table 3 and ids[3] at table
    // 4.
    const uint16_t tables[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        ids.push_back(account("坐着的" + std::to_string(i)));
        conns.push_back(enter(ids.back()));
        sitDown(conns.back(), tables[i], 0);
    }
    const server::ConnId asker = enter(alice);
    // With kUsersOfTables in the user field, the other number is the first table of a page of
    // three: 3 asks for tables 3, 4 and 5, and 0 for tables 0, 1 and 2.
    send(asker, MDM_GR_USER, SUB_GR_USER_INFO_REQ,
         wire::write(kUserInfoRequest, UserInfoRequest{kUsersOfTables, 3}));
    auto enters = only(net.take(asker), MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_EQ(enters.size(), 2u) << "tables 3 and 4; the room has no table 5";
    EXPECT_EQ(readAs(kUserInfoHead, enters[0]).dwUserID, ids[2]);
    EXPECT_EQ(readAs(kUserInfoHead, enters[1]).dwUserID, ids[3]);
    send(asker, MDM_GR_USER, SUB_GR_USER_INFO_REQ,
         wire::write(kUserInfoRequest, UserInfoRequest{kUsersOfTables, 0}));
    EXPECT_EQ(only(net.take(asker), MDM_GR_USER, SUB_GR_USER_ENTER).size(), 2u) << "tables 0 and 2";
    // One user by ID; a user who is not in the room gets no answer.
    send(asker, MDM_GR_USER, SUB_GR_USER_INFO_REQ, wire::write(kUserInfoRequest, UserInfoRequest{ids[1], 2}));
    enters = only(net.take(asker), MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(nicknameOf(enters[0]), "坐着的1");
    send(asker, MDM_GR_USER, SUB_GR_USER_INFO_REQ, wire::write(kUserInfoRequest, UserInfoRequest{999, 2}));
    EXPECT_TRUE(net.take(asker).empty());
    // A page beyond the room.
    send(asker, MDM_GR_USER, SUB_GR_USER_INFO_REQ,
         wire::write(kUserInfoRequest, UserInfoRequest{kUsersOfTables, 5}));
    // A page that starts inside the room is cut at its end, as with table 3 above. One that starts
    // at table 5 of a room with tables 0 to 4 gets no answer, only a log line.
    EXPECT_TRUE(net.take(asker).empty());
    EXPECT_TRUE(logged("user info of table 5 of 5"));
}

TEST_F(SeatsTest, ChairUserInfoIsWhoeverSitsThere) {
    sitDown(cb, 3, 2);
    net.take(ca);
    send(ca, MDM_GR_USER, SUB_GR_USER_CHAIR_INFO_REQ,
         wire::write(kChairUserInfoRequest, ChairUserInfoRequest{3, 2}));
    const auto enters = only(net.take(ca), MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(readAs(kUserInfoHead, enters[0]).dwUserID, bob);
    send(ca, MDM_GR_USER, SUB_GR_USER_CHAIR_INFO_REQ,
         wire::write(kChairUserInfoRequest, ChairUserInfoRequest{3, 1}));
    // A free chair and a chair the room lacks both get no answer; only the second is logged.
    EXPECT_TRUE(net.take(ca).empty()) << "a free chair";
    send(ca, MDM_GR_USER, SUB_GR_USER_CHAIR_INFO_REQ,
         wire::write(kChairUserInfoRequest, ChairUserInfoRequest{3, 5}));
    EXPECT_TRUE(net.take(ca).empty());
    EXPECT_TRUE(logged("user info of table 3 chair 5, which the room does not have"));
    // No chair named: everyone at the table.
    sitDown(ca, 3, 0);
    net.take(ca);
    send(ca, MDM_GR_USER, SUB_GR_USER_CHAIR_INFO_REQ,
         wire::write(kChairUserInfoRequest, ChairUserInfoRequest{3, kNoChair}));
    const auto all = only(net.take(ca), MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_EQ(all.size(), 2u);
    // alice on chair 0 is expected before bob on chair 2.
    EXPECT_EQ(readAs(kUserInfoHead, all[0]).dwUserID, alice);
    EXPECT_EQ(readAs(kUserInfoHead, all[1]).dwUserID, bob);
}

TEST_F(SeatsTest, GameOptionStartsTheGameOfASeatedPlayerOnly) {
    send(ca, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
    EXPECT_TRUE(net.take(ca).empty());
    EXPECT_TRUE(logged("game option while standing"));
    sitDown(ca, 2, 2);
    net.take(cb);
    send(ca, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
    const auto got = net.take(ca);
    ASSERT_EQ(only(got, MDM_GF_FRAME, SUB_GF_GAME_STATUS).size(), 1u);
    // Taken once and filtered twice: a second take would find the queue already emptied.
    const auto toBob = net.take(cb);
    const auto statuses = only(toBob, MDM_GR_USER, SUB_GR_USER_STATUS);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(readAs(kUserStatus, statuses[0]).status, GameRoom::kPlaying);
    const auto tables = only(toBob, MDM_GR_STATUS, SUB_GR_TABLE_STATUS);
    ASSERT_EQ(tables.size(), 1u) << "the table's play flag";
    EXPECT_EQ(readAs(kTableStatus, tables[0]).status.cbRest[0], 1);
}

TEST_F(SeatsTest, LobbyServicesTheRoomDoesNotOfferAreRefusedNotIgnored) {
    // Both services are asked over the same connection, so each refusal is taken before the next
    // request. Printing main tells which of the two failed.
    for (uint16_t main : {MDM_GR_INSURE, MDM_GR_EXCHANGE}) {
        send(ca, main, 401, std::vector<uint8_t>(20, 0));
        EXPECT_EQ(failureText(net.take(ca)), "该功能暂未开放，请稍后再试") << main;
    }
}

} // namespace
