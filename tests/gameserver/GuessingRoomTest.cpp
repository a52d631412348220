// Guessing a room's passwords: the room's own, a table's and the bank's. A connection is closed after
// a few wrong tries; after a few more on one account, over any connections, its tries wait for the
// delay, the right password too, and are refused unchecked meanwhile.
#include <gtest/gtest.h>

#include "RoomFixture.h"
#include "protocol/BankRecords.h"
#include "server/accounts/PasswordHash.h"

using namespace gametest;
using namespace roommsg;

namespace {

// Small limits that differ on purpose: with 3 tries per connection and 5 per account, no single
// connection can reach the account's limit. A test needs 3 wrong tries on one connection and 2 on
// the next, which shows that the account's count outlives the connection.
class GuessingRoomTest : public RoomTest {
protected:
    // The base class sets up first, then the limits are changed; each test calls makeRoom() only
    // after this.
    void SetUp() override {
        RoomTest::SetUp();
        settings.guessing.perConnection = 3;
        settings.guessing.perAccount = 5;
        settings.guessing.delay = std::chrono::seconds(60);
    }
    // Gives the text of the last logon failure among the packets, or "" when there is none, so
    // comparing with a message also proves that a failure was sent.
    std::string logonFailure(const std::vector<Sent>& got) {
        const auto f = only(got, MDM_GR_LOGON, SUB_GR_LOGON_FAILURE);
        return f.empty() ? "" : readAs(kRoomLogonFailure, f.back()).message;
    }
};

TEST_F(GuessingRoomTest, TheRoomsPasswordClosesAConnectionAndThenMakesTheAccountWait) {
    // The lock and the password go into config before makeRoom() builds the room from it.
    config.locked = true;
    config.password = "888888";
    makeRoom();
    const uint32_t me = account("guesser");
    const server::ConnId first = connect();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(logonFailure(logon(first, me, token(me), "10000" + std::to_string(i))),
                  "房间密码错误，请重新输入");
    EXPECT_TRUE(net.closed(first));
    // This is the right password, so the silence comes from the closed connection and not from
    // another failed check.
    EXPECT_TRUE(logon(first, me, token(me), "888888").empty()) << "nothing it sends is heard";
    EXPECT_TRUE(logged("3 wrong passwords, closing"));
    const server::ConnId second = connect();
    // Tries 4 and 5 of the account. This connection has only 2 of its own 3, so it is the
    // account's limit that is reached.
    for (int i = 0; i < 2; ++i)
        logon(second, me, token(me), "20000" + std::to_string(i));
    EXPECT_TRUE(logged("5 wrong room password tries, the next wait 60 s"));
    const server::ConnId third = connect();
    // A new connection and the right password, yet the answer is the text about too many tries and
    // not the one about a wrong password: the wait hangs on the account.
    EXPECT_EQ(logonFailure(logon(third, me, token(me), "888888")), "密码错误次数过多，请稍后再试");
    // One second past the 60 s delay. The clock is the fixture's, so nothing really waits.
    clock.advance(std::chrono::seconds(61));
    // Same connection as the refused try, which therefore neither closed it nor used up its chance
    // to log in.
    EXPECT_EQ(only(logon(third, me, token(me), "888888"), MDM_GR_LOGON, SUB_GR_LOGON_FINISH).size(), 1u);
    // Another player is not held up by the guesser's account.
    EXPECT_NE(enter(account("honest")), 0u);
}

TEST_F(GuessingRoomTest, ATablesPasswordClosesTheGuessersConnection) {
    makeRoom();
    const uint32_t owner = account("owner"), guesser = account("guesser");
    const server::ConnId ownerConn = enter(owner), guesserConn = enter(guesser);
    // The password is sent before the owner sits down; the table is locked once he has taken his
    // chair.
    tablePass(ownerConn, "table1");
    sitDown(ownerConn, 0, 0);
    // Without the lock the guesser would simply be seated, and the loop below would test nothing.
    ASSERT_TRUE(room->table(0)->locked);
    // Chair 1 is free, so the password is the only thing in his way.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(failureText(sitDown(guesserConn, 0, 1, "guess" + std::to_string(i))),
                  "桌子密码错误，请重新输入");
    EXPECT_TRUE(net.closed(guesserConn));
    EXPECT_FALSE(net.closed(ownerConn));
}

TEST_F(GuessingRoomTest, TheBanksPasswordClosesTheGuessersConnectionAndMakesItWait) {
    makeRoom();
    const std::string bank = "3A5F5C0C0E8E3B6D8A7C0C6A30D6D5F2";
    const uint32_t me = account("banker");
    ASSERT_TRUE(store.setBankPassword(me, bank));
    ASSERT_TRUE(store.setWealth(me, 500, 0, 500, 0));
    // Asks to take 1 from the bank with the given digest. settleBank() runs between sending and
    // collecting, so whatever it sends is among the packets returned.
    auto take = [&](server::ConnId c, const std::string& digest) {
        bankmsg::InsureTakeRequest t;
        t.amount = 1;
        t.bankDigest = digest;
        send(c, MDM_GR_INSURE, bankmsg::SUB_GR_TAKE_SCORE_REQUEST, wire::write(bankmsg::kInsureTakeGR, t));
        room->settleBank();
        return net.take(c);
    };
    const server::ConnId first = enter(me);
    // 31 fixed characters and one digit make 32, the length of the right digest, so these are
    // wrong by value and not by form.
    for (int i = 0; i < 3; ++i)
        take(first, "0123456789ABCDEF0123456789ABCDE" + std::to_string(i));
    EXPECT_TRUE(net.closed(first));
    // The room is told that the old connection is gone before the same account enters on a new
    // one.
    room->onDisconnect(first);
    const server::ConnId second = enter(me);
    for (int i = 0; i < 2; ++i)
        take(second, "0123456789ABCDEF0123456789ABCDE" + std::to_string(i));
    EXPECT_TRUE(logged("5 wrong bank password tries, the next wait 60 s"));
    // Two tries do not close this connection, so the test ends it itself.
    room->onDisconnect(second);
    const server::ConnId third = enter(me);
    // A counter of the costly password checks, read just before the right digest is tried. If it
    // stays the same, the refusal came before any hashing.
    const uint64_t before = server::slowPasswordWork();
    EXPECT_TRUE(only(take(third, bank), MDM_GR_INSURE, bankmsg::SUB_GR_USER_INSURE_SUCCESS).empty());
    EXPECT_EQ(server::slowPasswordWork(), before) << "a waiting try costs no check";
    clock.advance(std::chrono::seconds(61));
    // The same digest on the same connection now succeeds, so the earlier refusal was due to the
    // wait alone.
    EXPECT_EQ(only(take(third, bank), MDM_GR_INSURE, bankmsg::SUB_GR_USER_INSURE_SUCCESS).size(), 1u);
}

} // namespace
