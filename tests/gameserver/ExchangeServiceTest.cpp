// The bean exchange inside a room (main 7): the rate, the exchange of the connection's own beans with
// the room told of the new coins, and the refusals, each answered so that the panel hears a text.
#include <gtest/gtest.h>

#include "RoomFixture.h"
#include "protocol/ExchangeRecords.h"

using namespace gametest;
using namespace exchangemsg;

namespace {

// Sends requests through exchange() and reads the outcome on both sides: from the reply, and from
// the store with beansOf() and scoreOf().
class ExchangeServiceTest : public RoomTest {
protected:
    // One exchange request on `conn` for `userId`; the result the room answered.
    ExchangeResultReply exchange(server::ConnId conn, uint32_t userId, double beans,
                                 std::vector<Sent>* all = nullptr) {
        send(conn, roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_BEAN,
             wire::write(kExchangeBeanRequest, ExchangeBeanRequest{userId, beans, machine(userId)}));
        // The packets are taken straight after the send with nothing to settle, as the exchange is
        // answered before send() returns.
        const std::vector<Sent> got = net.take(conn);
        if (all) *all = got;
        const auto result = only(got, roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_RESULT);
        EXPECT_EQ(result.size(), 1u);
        // A missing result has been reported above; the default record keeps the test from reading
        // an empty vector.
        return result.empty() ? ExchangeResultReply{} : readAs(kExchangeResultReply, result[0]);
    }
    // An unknown user reads as a default record, so a wrong id shows up as a failed comparison and
    // not as access to an empty optional.
    double beansOf(uint32_t userId) { return store.findById(userId).value_or(server::AccountRecord{}).beans; }
    int64_t scoreOf(uint32_t userId) {
        return store.findById(userId).value_or(server::AccountRecord{}).score;
    }
};

TEST_F(ExchangeServiceTest, TheParameterRequestTellsTheRate) {
    const server::ConnId c = enter(account("rate"));
    net.take(c);
    // The request has no payload; the sub command says it all.
    send(c, roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_PARAMETER, {});
    const auto got = only(net.take(c), roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_PARAMETER_RESULT);
    ASSERT_EQ(got.size(), 1u);
    // The next test's amounts follow from this rate: 30 beans give 300000 coins.
    EXPECT_EQ(readAs(kExchangeParameterReply, got[0]).coinsPerBean, 10000);
}

TEST_F(ExchangeServiceTest, OwnBeansBecomeCoinsAndTheRoomHearsTheNewBalance) {
    const uint32_t me = account("buyer", 500);
    const uint32_t other = account("watcher");
    // Done before he enters, so that the room meets him with these balances already in the store.
    ASSERT_TRUE(store.setWealth(me, 500, 3, 0, 42.5));
    const server::ConnId c = enter(me);
    const server::ConnId w = enter(other);
    net.take(c);
    net.take(w);
    std::vector<Sent> all;
    // 42.5 - 30 leaves 12.5 beans, and 500 + 300000 makes 300500 coins. Both bean figures are
    // exact in binary, so comparing the doubles with EXPECT_EQ is sound.
    const ExchangeResultReply r = exchange(c, me, 30, &all);
    EXPECT_EQ(r.success, 1);
    EXPECT_EQ(r.score, 300500);
    EXPECT_EQ(r.ingots, 3);
    EXPECT_EQ(r.beans, 12.5);
    EXPECT_EQ(r.message, "兑换成功，获得300000游戏币");
    EXPECT_EQ(scoreOf(me), 300500);
    EXPECT_EQ(beansOf(me), 12.5);
    // The room's own figure has to follow the store, or the two would disagree about what he can
    // play with.
    EXPECT_EQ(room->user(me)->score, 300500);
    const auto told = only(net.take(w), roommsg::MDM_GR_USER, roommsg::SUB_GR_USER_SCORE);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(readAs(roommsg::kUserScore, told[0]).score, 300500);

    // More than is left: refused, nothing changed.
    const ExchangeResultReply refused = exchange(c, me, 30);
    EXPECT_EQ(refused.success, 0);
    EXPECT_EQ(refused.message, "您的豆子不足，兑换失败");
    EXPECT_EQ(beansOf(me), 12.5);
    EXPECT_EQ(scoreOf(me), 300500);
}

TEST_F(ExchangeServiceTest, AnotherUsersBeansOrAnUnreadableRequestAreRefusedWithAText) {
    const uint32_t me = account("thief");
    const uint32_t victim = account("victim");
    ASSERT_TRUE(store.setWealth(victim, 1000, 0, 0, 50));
    const server::ConnId c = enter(me);
    net.take(c);
    // exchange() fills in the machine id that goes with the named user, so the victim's is correct
    // here. The request must still fail, because the connection belongs to someone else.
    const ExchangeResultReply r = exchange(c, victim, 10);
    EXPECT_EQ(r.success, 0);
    EXPECT_EQ(r.message, "用户信息有误，兑换失败");
    EXPECT_EQ(beansOf(victim), 50);
    // The log names the user whose beans were asked for, not the one who asked.
    EXPECT_TRUE(logged("bean exchange for user " + std::to_string(victim)));

    // 77 zero bytes cannot be read as the request record. The answer still comes on the usual
    // result sub command, and the log names the record that failed.
    send(c, roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_BEAN, std::vector<uint8_t>(77, 0));
    const auto got = only(net.take(c), roommsg::MDM_GR_EXCHANGE, SUB_GR_EXCHANGE_RESULT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(readAs(kExchangeResultReply, got[0]).message, "请求数据错误");
    EXPECT_TRUE(logged("ExchangeBeanRequest"));
}

} // namespace
