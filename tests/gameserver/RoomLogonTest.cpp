// The room login: who gets in, what he hears on entry, and what happens to a second connection of the
// same player or a player who dropped out of a running game.
#include "RoomFixture.h"

using namespace roommsg;
using namespace gametest;
using server::GameRoom;

namespace {

// One row of the login table: how the room is set up, what the request carries and which reply
// must come last.
struct LogonCase {
    const char* name;
    bool lockedRoom;
    // What the request carries.
    enum Token { kRight, kWrong, kEmpty, kOtherUsers, kUnknownUser, kBot } token;
    const char* roomPassword;
    uint16_t version;
    int64_t clockAhead; // seconds the room's wall clock is ahead of the issue time
    // Expected: the sub command of the reply, and the failure's text.
    uint16_t sub;
    const char* message;
};

class RoomLogonTest : public RoomTest, public ::testing::WithParamInterface<LogonCase> {};

TEST_P(RoomLogonTest, IsCheckedAgainstTheStoredDynamicPasswordAndTheRoom) {
    const LogonCase& c = GetParam();
    // The lock and the password lifetime are set before makeRoom(), so the room under test is
    // built with them.
    if (c.lockedRoom) {
        config.locked = true;
        config.password = "秘密888";
    }
    // The table tries both sides of this limit: a password 3600 seconds old still opens the room,
    // one of 3602 seconds does not.
    settings.dynamicPasswordLifetime = std::chrono::seconds(3600);
    // Only the bot case needs a bot in the room; bots().at(0) below relies on it.
    makeRoom(6, 4, c.token == LogonCase::kBot ? 1 : 0);
    const uint32_t me = account("玩家");
    const uint32_t other = account("别人");
    uint32_t userId = me;
    std::string tok = token(me);
    switch (c.token) {
    case LogonCase::kRight:
        break;
    case LogonCase::kWrong:
        // Swaps one digit for another whatever stood there, so the token is certain to be wrong
        // but keeps its length of 32.
        tok[5] = tok[5] == '0' ? '1' : '0';
        break;
    case LogonCase::kEmpty:
        tok.clear();
        break;
    case LogonCase::kOtherUsers:
        tok = token(other);
        break;
    case LogonCase::kUnknownUser:
        // An ID well past the last account made here, sent with a token that is right for someone
        // else.
        userId = other + 1000;
        break;
    case LogonCase::kBot:
        userId = room->bots().at(0);
        tok.clear(); // a bot has no dynamic password; nothing matches
        break;
    }
    // The clock moves after the accounts got their passwords, so clockAhead becomes the password's
    // age at login.
    clock.advance(std::chrono::seconds(c.clockAhead));
    const auto got = logon(connect(), userId, tok, c.roomPassword, c.version);
    ASSERT_FALSE(got.empty());
    // A successful login brings many packets with the finish at the end, so the last packet tells
    // the outcome. A refusal must be the only packet.
    const Sent& last = got.back();
    EXPECT_EQ(last.main, MDM_GR_LOGON);
    EXPECT_EQ(last.sub, c.sub);
    if (c.sub == SUB_GR_LOGON_FAILURE) {
        EXPECT_EQ(got.size(), 1u);
        EXPECT_EQ(readAs(kRoomLogonFailure, last).message, c.message);
        // In the bot case the user is found all the same, since the bot belongs to the room
        // without a connection. What counts is that the refused login did not bring it online.
        const auto u = room->user(userId);
        EXPECT_TRUE(!u || (u->bot && !u->online)) << "a refused player is not in the room";
    }
    if (c.sub == SUB_GR_UPDATE_NOTIFY) {
        EXPECT_TRUE(last.payload.empty());
    }
    if (c.sub == SUB_GR_LOGON_FINISH) {
        EXPECT_TRUE(room->user(me));
    }
}

// A wrong, empty, foreign or unknown login gets one and the same text, so the reply does not tell
// which part was wrong. The last row combines an old version with a wrong token and expects the
// update notice: the version decides before the token is looked at.
const LogonCase kLogonCases[] = {
    {"Good", false, LogonCase::kRight, "", 0x0606, 0, SUB_GR_LOGON_FINISH, ""},
    {"GoodJustBeforeExpiry", false, LogonCase::kRight, "", 0x0606, 3600, SUB_GR_LOGON_FINISH, ""},
    {"Expired", false, LogonCase::kRight, "", 0x0606, 3602, SUB_GR_LOGON_FAILURE,
     "登录信息已过期，请重新登录"},
    {"WrongToken", false, LogonCase::kWrong, "", 0x0606, 0, SUB_GR_LOGON_FAILURE, "登录信息有误，请重新登录"},
    {"EmptyToken", false, LogonCase::kEmpty, "", 0x0606, 0, SUB_GR_LOGON_FAILURE, "登录信息有误，请重新登录"},
    {"AnotherUsersToken", false, LogonCase::kOtherUsers, "", 0x0606, 0, SUB_GR_LOGON_FAILURE,
     "登录信息有误，请重新登录"},
    {"UnknownUser", false, LogonCase::kUnknownUser, "", 0x0606, 0, SUB_GR_LOGON_FAILURE,
     "登录信息有误，请重新登录"},
    {"BotAccount", false, LogonCase::kBot, "", 0x0606, 0, SUB_GR_LOGON_FAILURE, "登录信息有误，请重新登录"},
    {"LockedRoomRightPassword", true, LogonCase::kRight, "秘密888", 0x0606, 0, SUB_GR_LOGON_FINISH, ""},
    {"LockedRoomWrongPassword", true, LogonCase::kRight, "秘密889", 0x0606, 0, SUB_GR_LOGON_FAILURE,
     "房间密码错误，请重新输入"},
    {"LockedRoomNoPassword", true, LogonCase::kRight, "", 0x0606, 0, SUB_GR_LOGON_FAILURE,
     "房间密码错误，请重新输入"},
    {"OpenRoomIgnoresAPassword", false, LogonCase::kRight, "whatever", 0x0606, 0, SUB_GR_LOGON_FINISH, ""},
    {"TooOldClient", false, LogonCase::kRight, "", 0x0605, 0, SUB_GR_UPDATE_NOTIFY, ""},
    {"TooOldClientWithAWrongToken", false, LogonCase::kWrong, "", 0x0605, 0, SUB_GR_UPDATE_NOTIFY, ""},
};
// The name field becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, RoomLogonTest, ::testing::ValuesIn(kLogonCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RoomEntryTest : public RoomTest {};

// One player is already seated and two bots are in the room when the second player logs in, so his
// entry has to show every kind of user he can meet.
TEST_F(RoomEntryTest, BringsConfigurationOwnRecordFirstEveryUserTablesThenFinish) {
    config.serverType = 9;
    config.serverRule = 0x40;
    makeRoom(7, 5, 2);
    const uint32_t a = account("先来的", 1234);
    const server::ConnId ca = enter(a);
    ASSERT_EQ(sitDown(ca, 3, 2).size(), 1u);
    net.take(ca);
    const uint32_t b = account("后来的", 5678);
    const server::ConnId cb = connect();
    const auto got = logon(cb, b, token(b));

    // The least a full entry can hold here: the configuration, four users, the table info and the
    // finish make 7.
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(got.front().main, MDM_GR_CONFIG);
    const ConfigServer cfg = readAs(kConfigServer, got.front());
    EXPECT_EQ(cfg.tableCount, 7);
    EXPECT_EQ(cfg.chairCount, 5);
    EXPECT_EQ(cfg.serverType, 9);
    EXPECT_EQ(cfg.serverRule, 0x40u);
    EXPECT_EQ(got.front().payload.size(), 10u);

    const auto enters = only(got, MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_EQ(enters.size(), 4u) << "himself, the other player and two bots";
    // The newcomer's own record has to lead the list; the order of the others is left open.
    const tagUserInfoHead own = readAs(kUserInfoHead, enters[0]);
    EXPECT_EQ(own.dwUserID, b);
    EXPECT_EQ(own.cbUserStatus, GameRoom::kStanding);
    EXPECT_EQ(own.wTableID, kNoTable);
    EXPECT_EQ(own.lScore, 5678);
    EXPECT_EQ(nicknameOf(enters[0]), "后来的");
    // The seated player is looked up by ID because his position in the list is not fixed. The flag
    // catches the case that the loop never met him.
    bool sawA = false;
    for (const Sent& e : enters) {
        const tagUserInfoHead h = readAs(kUserInfoHead, e);
        if (h.dwUserID != a) continue;
        sawA = true;
        EXPECT_EQ(h.wTableID, 3);
        EXPECT_EQ(h.wChairID, 2);
        EXPECT_EQ(h.cbUserStatus, GameRoom::kSeated);
        EXPECT_EQ(nicknameOf(e), "先来的");
    }
    EXPECT_TRUE(sawA);

    const auto tables = only(got, MDM_GR_STATUS, SUB_GR_TABLE_INFO);
    ASSERT_EQ(tables.size(), 1u);
    // Two bytes at the front and six for each of the 7 tables make 44.
    EXPECT_EQ(tables[0].payload.size(), 2u + 7u * 6u);
    EXPECT_EQ(readAs(kTableInfo, tables[0]).tableCount, 7);
    // The table info comes after the users and before the login's end.
    EXPECT_EQ(got[got.size() - 2].main, MDM_GR_STATUS);
    EXPECT_EQ(got.back().main, MDM_GR_LOGON);
    EXPECT_EQ(got.back().sub, SUB_GR_LOGON_FINISH);

    // His queue was emptied before the newcomer logged in, so the one entry found here is the
    // newcomer's.
    const auto toA = only(net.take(ca), MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_EQ(toA.size(), 1u) << "the players in the room hear of the newcomer";
    EXPECT_EQ(readAs(kUserInfoHead, toA[0]).dwUserID, b);
}

TEST_F(RoomEntryTest, NicknameBlockTakesAtMostSixtyFourBytes) {
    // Forty letters go in and each takes two bytes in the record, so the limit of 64 bytes leaves
    // 32 of them.
    const uint32_t a = account(std::string(40, 'n'));
    const server::ConnId c = connect();
    const auto enters = only(logon(c, a, token(a)), MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(enters[0].payload.size(), kUserEnterNicknameAt + kNicknameMaxBytes);
    EXPECT_EQ(nicknameOf(enters[0]), std::string(32, 'n'));
}

// The second login arrives while the first connection is still open. The player must keep his
// chair, and only the old connection is told and closed.
TEST_F(RoomEntryTest, SecondConnectionOfAPlayerTakesOverHisSeat) {
    const uint32_t a = account("两处登录");
    const server::ConnId first = enter(a);
    sitDown(first, 1, 1);
    const server::ConnId second = connect();
    const auto got = logon(second, a, token(a));
    const auto own = only(got, MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_FALSE(own.empty());
    const tagUserInfoHead h = readAs(kUserInfoHead, own[0]);
    EXPECT_EQ(h.wTableID, 1);
    EXPECT_EQ(h.wChairID, 1);
    // enter() and sitDown() have already taken the earlier packets, so what is left for the old
    // connection was caused by the second login.
    const auto toFirst = net.take(first);
    const auto msgs = only(toFirst, MDM_CM_SYSTEM, SUB_CM_SYSTEM_MESSAGE);
    ASSERT_EQ(msgs.size(), 1u);
    // Any one of the close bits is enough here; the test does not fix which.
    EXPECT_TRUE(readAs(kSystemMessage, msgs[0]).type & kSystemMessageCloseBits);
    EXPECT_TRUE(net.closed(first));
    // The old connection's end does not take the player out of the room.
    room->onDisconnect(first);
    ASSERT_TRUE(room->user(a));
    EXPECT_EQ(room->user(a)->table, 1);
    EXPECT_TRUE(room->user(a)->online);
}

TEST_F(RoomEntryTest, PlayerWhoDroppedOutOfARunningGameComesBackToItWithStatusFive) {
    settings.offlineSeatTime = std::chrono::seconds(60);
    makeRoom();
    const uint32_t a = account("掉线的");
    const uint32_t w = account("看着的");
    const server::ConnId ca = enter(a);
    const server::ConnId cw = enter(w);
    sitDown(ca, 2, 3);
    // Asking for the game is what turns a seated player into a playing one; sitting down alone
    // does not. Without this step the seat would be given up at once on the disconnect.
    send(ca, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
    const auto frame = net.take(ca);
    ASSERT_EQ(only(frame, MDM_GF_FRAME, SUB_GF_GAME_STATUS).size(), 1u);
    EXPECT_EQ(only(frame, MDM_GF_FRAME, SUB_GF_GAME_STATUS)[0].payload.size(), kGameStatusSize);
    EXPECT_EQ(room->user(a)->status, GameRoom::kPlaying);
    EXPECT_TRUE(room->table(2)->playing);
    // Clears the news of the sitting down and the start, so the one status seen next is that of
    // the drop.
    net.take(cw);

    room->onDisconnect(ca);
    auto seen = only(net.take(cw), MDM_GR_USER, SUB_GR_USER_STATUS);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(readAs(kUserStatus, seen[0]).status, GameRoom::kOffline);
    EXPECT_EQ(room->table(2)->chairs[3], a) << "the seat waits for him";

    // Half of the 60 seconds has passed, and the tick gives the room its chance to free the seat
    // too early.
    clock.advance(std::chrono::seconds(30));
    room->tick();
    const server::ConnId back = connect();
    const auto got = logon(back, a, token(a));
    const auto own = only(got, MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_FALSE(own.empty());
    const tagUserInfoHead h = readAs(kUserInfoHead, own[0]);
    EXPECT_EQ(h.cbUserStatus, GameRoom::kPlaying);
    EXPECT_EQ(h.wTableID, 2);
    EXPECT_EQ(h.wChairID, 3);
    EXPECT_EQ(got.back().sub, SUB_GR_LOGON_FINISH);
    // The others get a whole user record again for the returning player, already with the playing
    // status.
    const auto toW = only(net.take(cw), MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_EQ(toW.size(), 1u);
    EXPECT_EQ(readAs(kUserInfoHead, toW[0]).cbUserStatus, GameRoom::kPlaying);
    // His client asks for the game again and gets its status.
    send(back, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
    EXPECT_EQ(only(net.take(back), MDM_GF_FRAME, SUB_GF_GAME_STATUS).size(), 1u);
}

TEST_F(RoomEntryTest, SeatOfAPlayerWhoStaysAwayIsFreedWhenItsTimeIsUp) {
    settings.offlineSeatTime = std::chrono::seconds(60);
    makeRoom();
    const uint32_t a = account("不回来的");
    const uint32_t w = account("看着的");
    const server::ConnId ca = enter(a);
    const server::ConnId cw = enter(w);
    sitDown(ca, 0, 0);
    // Puts him into a running game, without which there would be no waiting time to measure.
    send(ca, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
    room->onDisconnect(ca);
    // Taken after the disconnect, so the offline status is gone from the queue and only the two
    // statuses of the final leaving are counted below.
    net.take(cw);
    // The limit is tried from both sides: after 59 seconds he is still in the room, and the tick
    // at exactly 60 removes him.
    clock.advance(std::chrono::seconds(59));
    room->tick();
    EXPECT_TRUE(room->user(a));
    clock.advance(std::chrono::seconds(1));
    room->tick();
    EXPECT_FALSE(room->user(a));
    EXPECT_EQ(room->table(0)->chairs[0], 0u);
    const auto statuses = only(net.take(cw), MDM_GR_USER, SUB_GR_USER_STATUS);
    ASSERT_EQ(statuses.size(), 2u);
    // Leaving is told in two steps, first that he stands up from the chair and then that he is
    // gone. A client that heard only the second would not be told of the freed chair by itself.
    EXPECT_EQ(readAs(kUserStatus, statuses[0]).status, GameRoom::kStanding);
    EXPECT_EQ(readAs(kUserStatus, statuses[1]).status, GameRoom::kGone);
}

TEST_F(RoomEntryTest, PlayerWhoLeavesOutsideAGameGivesUpHisSeatAtOnce) {
    const uint32_t a = account("走了的");
    const uint32_t w = account("看着的");
    const server::ConnId ca = enter(a);
    const server::ConnId cw = enter(w);
    sitDown(ca, 4, 1);
    net.take(cw);
    // He is seated but never asked for the game, so nothing holds the chair. No tick follows
    // either: the disconnect itself has to free it.
    room->onDisconnect(ca);
    EXPECT_FALSE(room->user(a));
    EXPECT_EQ(room->table(4)->chairs[1], 0u);
    const auto statuses = only(net.take(cw), MDM_GR_USER, SUB_GR_USER_STATUS);
    ASSERT_EQ(statuses.size(), 2u);
    const UserStatus up = readAs(kUserStatus, statuses[0]);
    EXPECT_EQ(up.status, GameRoom::kStanding);
    EXPECT_EQ(up.tableId, kNoTable);
}

TEST_F(RoomEntryTest, ConnectionThatDoesNotLogInInTimeIsClosed) {
    settings.loginTimeout = std::chrono::seconds(30);
    makeRoom();
    const server::ConnId idle = connect();
    const server::ConnId player = enter(account("按时的"));
    // At 29 seconds the idle connection must survive and at 30 it must go. The player connected at
    // the same moment and stays, because he logged in.
    clock.advance(std::chrono::seconds(29));
    room->tick();
    EXPECT_FALSE(net.closed(idle));
    clock.advance(std::chrono::seconds(1));
    room->tick();
    EXPECT_TRUE(net.closed(idle));
    EXPECT_FALSE(net.closed(player));
    EXPECT_TRUE(logged("no room login in 30 s"));
}

TEST_F(RoomEntryTest, KeepAliveIsAnsweredBeforeAndAfterTheLogin) {
    const server::ConnId c = connect();
    // The first pass runs on the bare connection and logs in at its end, so the second repeats the
    // same request as a player. logon() takes its own packets, which keeps the count of one right
    // in the second pass.
    for (bool loggedIn : {false, true}) {
        send(c, 0, 1, std::vector<uint8_t>(16376, 0)); // as the client sends it
        const auto got = net.take(c);
        ASSERT_EQ(got.size(), 1u) << loggedIn;
        EXPECT_EQ(got[0].main, 0);
        EXPECT_EQ(got[0].sub, 1);
        EXPECT_TRUE(got[0].payload.empty());
        if (!loggedIn) {
            const uint32_t a = account("心跳");
            EXPECT_EQ(logon(c, a, token(a)).back().sub, SUB_GR_LOGON_FINISH);
        }
    }
}

TEST_F(RoomEntryTest, ConfiguredSystemMessageFollowsTheEntry) {
    settings.systemMessage = "欢迎光临";
    makeRoom();
    const server::ConnId c = enter(account("新人"));
    // A tick with no time passed: the message is due but must be held back, and it goes out on the
    // tick two seconds later.
    room->tick();
    EXPECT_TRUE(only(net.take(c), MDM_CM_SYSTEM, SUB_CM_SYSTEM_MESSAGE).empty())
        << "not before the table list is up";
    clock.advance(std::chrono::seconds(2));
    room->tick();
    const auto msgs = only(net.take(c), MDM_CM_SYSTEM, SUB_CM_SYSTEM_MESSAGE);
    ASSERT_EQ(msgs.size(), 1u);
    const SystemMessage m = readAs(kSystemMessage, msgs[0]);
    EXPECT_EQ(m.text, "欢迎光临");
    EXPECT_EQ(m.type, kSystemMessageShowBit);
    clock.advance(std::chrono::seconds(10));
    room->tick();
    // Nothing at all may arrive in the ten seconds after, not just no second message.
    EXPECT_TRUE(net.take(c).empty()) << "once";
}

TEST_F(RoomEntryTest, OperatorMessageReachesEveryPlayerInTheRoom) {
    const server::ConnId a = enter(account("甲"));
    const server::ConnId b = enter(account("乙"));
    net.take(a);
    room->systemMessage("服务器将在5分钟后维护");
    // Neither player sits at a table, so the message must go by presence in the room and not by
    // seat.
    for (server::ConnId c : {a, b}) {
        const auto msgs = only(net.take(c), MDM_CM_SYSTEM, SUB_CM_SYSTEM_MESSAGE);
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(readAs(kSystemMessage, msgs[0]).text, "服务器将在5分钟后维护");
    }
}

// Two rooms share one store, clock, recorder and presence, which the usual fixture with its single
// room cannot offer. As the recorder tells packets apart by connection alone, the numbers 1, 2 and
// 3 must not repeat between the rooms.
TEST(RoomPresenceTest, PlayerIsInOneRoomAtATime) {
    // Declared first and so destroyed last, after both rooms.
    test::LogCapture quiet(/*quiet=*/true);
    server::AccountStore store;
    ASSERT_TRUE(store.open(":memory:"));
    server::ManualGameClock clock;
    RecordingTransport net;
    server::RoomPresence presence;
    server::RoomConfig ca, cb;
    ca.port = 8500;
    cb.port = 8501;
    server::GameSettings settings;
    server::GameRoom a(store, ca, settings, clock, net, &presence, 0);
    server::GameRoom b(store, cb, settings, clock, net, &presence, 1);
    server::AccountRecord acc;
    acc.account = "roamer";
    acc.nickname = "漫游者";
    ASSERT_EQ(store.create(acc), server::AccountStore::Result::kOk);
    const std::string tok = "ABCDEF0123456789ABCDEF0123456789";
    ASSERT_TRUE(store.setDynamicPassword(acc.userId, tok));
    // Connects and logs the one account in to the given room; returns the sub command of the last
    // packet, or 0 when nothing was sent.
    auto login = [&](server::GameRoom& r, server::ConnId c) {
        r.onConnect(c);
        RoomLogonRequest req;
        req.userId = acc.userId;
        req.dynamicPassword = tok;
        const auto bytes = wire::write(kRoomLogonRequest, req);
        r.onPacket(c, MDM_GR_LOGON, SUB_GR_LOGON_USERID, bytes.data(), bytes.size());
        const auto got = net.take(c);
        return got.empty() ? uint16_t{0} : got.back().sub;
    };
    ASSERT_EQ(login(a, 1), SUB_GR_LOGON_FINISH);
    // Into the other room: the first one lets him go and closes his connection there.
    ASSERT_EQ(login(b, 2), SUB_GR_LOGON_FINISH);
    EXPECT_FALSE(a.user(acc.userId));
    EXPECT_TRUE(net.closed(1));
    EXPECT_EQ(presence.holder(acc.userId), &b);
    // Seated in a running game in the second room: the first one refuses him.
    const auto sit = wire::write(kSitDownRequest, SitDownRequest{0, 0, ""});
    // Standing in a room did not keep him from moving on, as shown above, so he now sits down and
    // asks for the game. Only a running game makes the other room refuse him.
    b.onPacket(2, MDM_GR_USER, SUB_GR_USER_SITDOWN, sit.data(), sit.size());
    const auto option = wire::write(kGameOptionRequest, GameOptionRequest{});
    b.onPacket(2, MDM_GF_FRAME, SUB_GF_GAME_OPTION, option.data(), option.size());
    a.onConnect(3);
    RoomLogonRequest req;
    req.userId = acc.userId;
    req.dynamicPassword = tok;
    const auto bytes = wire::write(kRoomLogonRequest, req);
    a.onPacket(3, MDM_GR_LOGON, SUB_GR_LOGON_USERID, bytes.data(), bytes.size());
    const auto got = net.take(3);
    // The refusal is the only packet, so nothing of the room was shown to him first.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sub, SUB_GR_LOGON_FAILURE);
    EXPECT_EQ(readAs(kRoomLogonFailure, got[0]).message, "您正在其他房间的游戏中，请稍后再进入本房间");
    // The refused attempt must not cost him his place in the room where he plays.
    EXPECT_TRUE(b.user(acc.userId));
}

} // namespace
