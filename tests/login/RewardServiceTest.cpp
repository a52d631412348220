// The login service's bean exchange, daily check-in and relief (main 3), on a store in memory and a day
// the test sets: the limits of an exchange, the check-in track with and without today's done, the
// relief at its threshold and its times a day, the refusals with the text the panels show, and the
// settings that set the rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "common/QVHelpers.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/LoginRecords.h"
#include "protocol/RewardRecords.h"
#include "server/login/LoginService.h"
#include "server/ServerSettings.h"
#include "support/LogCapture.h"

using namespace rewardmsg;
using server::LoginService;
using server::OutPacket;

namespace {

// The tests speak to the service as a client does: a request is written with its wire table,
// handed to `handle`, and the one reply is read back with the reply's table. What the reply says
// is then compared with the account read from the store. The settings are small fixed numbers, so
// the expected sums can be worked out by hand.
class RewardServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test starts on a store
        // that did not open.
        ASSERT_TRUE(store.open(":memory:"));
        store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
        // Seven different amounts, so a payout tells which day of the track it was for.
        config.checkinRewards = {100, 200, 300, 400, 500, 600, 1000};
        config.reliefThreshold = 1000;
        config.reliefAmount = 500;
        config.reliefTimesPerDay = 2;
        // Reads the fixture's `day` at each call, so a test moves the service's date just by
        // changing that member.
        config.today = [this] { return day; };
        service = std::make_unique<LoginService>(store, config);
        server::AccountRecord a;
        a.account = "player01";
        a.nickname = "Player";
        a.passwordMd5 = digest;
        // Well above the relief threshold of 1000: a test of the relief has to lower the score
        // first.
        a.score = 5000;
        ASSERT_EQ(store.create(a), server::AccountStore::Result::kOk);
        // `create` fills in the ID of the new account, so it can be read only after the call.
        me = a.userId;
        // Logged in on the machine whose ID the requests carry.
        ASSERT_TRUE(store.setDynamicPassword(me, "0123456789ABCDEF0123456789ABCDEF", kMachine));
    }

    // One request on main 3; the one reply of `sub` it must bring.
    std::vector<uint8_t> ask(uint16_t sub, const std::vector<uint8_t>& req, uint16_t replySub) {
        const std::vector<OutPacket> out =
            service->handle(loginmsg::MDM_GP_USER_SERVICE, sub, req.data(), req.size());
        EXPECT_EQ(out.size(), 1u);
        // Keeps `out[0]` from being touched when there is no reply. An ASSERT cannot be used here,
        // as it needs a function returning void.
        if (out.size() != 1) return {};
        EXPECT_EQ(out[0].main, loginmsg::MDM_GP_USER_SERVICE);
        EXPECT_EQ(out[0].sub, replySub);
        return out[0].payload;
    }
    // Reads a payload with its record table. One that does not fit fails the test with the
    // reader's reason and yields a default record, so the caller's comparisons still run.
    template <class Table> static typename Table::Type as(const Table& table, const std::vector<uint8_t>& p) {
        wire::Drop drop;
        auto r = wire::read(table, p.data(), p.size(), drop);
        EXPECT_TRUE(r) << drop.line();
        return r.value_or(typename Table::Type{});
    }
    // A `user` of 0 stands for the fixture's own player. The request carries no password, just the
    // user ID and the machine ID, so it rests on the login made in SetUp. `beans` goes out
    // unchecked, so NaN and negative amounts reach the service.
    exchangemsg::ExchangeResultReply exchange(double beans, uint32_t user = 0) {
        return as(exchangemsg::kExchangeResultReply,
                  ask(exchangemsg::SUB_GP_EXCHANGE_BEAN,
                      wire::write(exchangemsg::kExchangeBeanRequest, {user ? user : me, beans, kMachine}),
                      exchangemsg::SUB_GP_EXCHANGE_RESULT));
    }
    // An empty `password` means the right digest. This reads accepted queries only: a refusal
    // comes back under the check-in result's sub and record, so a test of one calls `ask` itself.
    CheckinInfoReply query(const std::string& password = "") {
        return as(kCheckinInfoReply,
                  ask(SUB_GP_CHECKIN_QUERY,
                      wire::write(kCheckinQueryRequest, {me, password.empty() ? digest : password}),
                      SUB_GP_CHECKIN_INFO));
    }
    // Success and refusal share one reply record here, so this serves for both, unlike `query`.
    RewardResultReply checkIn(const std::string& password = "") {
        return as(kCheckinResultReply,
                  ask(SUB_GP_CHECKIN_DONE,
                      wire::write(kCheckinDoneRequest, {me, password.empty() ? digest : password, kMachine}),
                      SUB_GP_CHECKIN_RESULT));
    }
    RewardResultReply relief(const std::string& password = "") {
        return as(
            kBaseEnsureResultReply,
            ask(SUB_GP_BASEENSURE_TAKE,
                wire::write(kBaseEnsureTakeRequest, {me, password.empty() ? digest : password, kMachine}),
                SUB_GP_BASEENSURE_RESULT));
    }
    // Looks the player up anew at each call; a record kept from before a request would not show
    // what the request changed.
    server::AccountRecord account() { return store.findById(me).value_or(server::AccountRecord{}); }

    const std::string digest = MD5Encrypt("secret1");
    // Must be the ID that SetUp gives to `setDynamicPassword`, or the exchanges would be refused
    // as not logged in.
    static constexpr const char* kMachine = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
    // Declared before `service`, and so destroyed after it: the service works on this very store.
    server::AccountStore store;
    server::LoginServiceConfig config;
    std::unique_ptr<LoginService> service;
    uint32_t me = 0;
    int64_t day = 20000;
    test::LogCapture log{/*quiet=*/true};
};

TEST_F(RewardServiceTest, TheExchangeParameterTellsTheRate) {
    const auto rate =
        as(exchangemsg::kExchangeParameterReply,
           ask(exchangemsg::SUB_GP_EXCHANGE_PARAMETER, {}, exchangemsg::SUB_GP_EXCHANGE_PARAMETER_RESULT));
    EXPECT_EQ(rate.coinsPerBean, 10000);
}

TEST_F(RewardServiceTest, ExchangeLimits) {
    struct Case {
        double have;
        int64_t score;
        double beans;
        bool ok;
        const char* message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // At 10000 coins a bean, 10 beans bring 100000 coins. The rows with 50 beans and an infinite
    // amount, or 1e300 of each, get the text about the amount and not the one about too few beans.
    // In the last two rows, INT64_MAX - 100000 plus 100000 is exactly INT64_MAX and fits, while
    // one coin more would not.
    const Case cases[] = {
        {50, 5000, 10, true, "兑换成功，获得100000游戏币"},
        {10, 5000, 10, true, "兑换成功，获得100000游戏币"}, // every bean, down to zero
        {12.5, 0, 10, true, "兑换成功，获得100000游戏币"},  // a fraction left over
        {5, 5000, 10, false, "您的豆子不足，兑换失败"},
        {9.99, 5000, 10, false, "您的豆子不足，兑换失败"},
        {50, 5000, 0, false, "兑换数量有误，兑换失败"},
        {50, 5000, -10, false, "兑换数量有误，兑换失败"},
        {50, 5000, 2.5, false, "兑换数量有误，兑换失败"},
        {50, 5000, nan, false, "兑换数量有误，兑换失败"},
        {50, 5000, inf, false, "兑换数量有误，兑换失败"},
        {1e300, 5000, 1e300, false, "兑换数量有误，兑换失败"}, // no conversion outside the 64-bit range
        // The coins would leave the 64-bit range.
        {50, INT64_MAX - 99999, 10, false, "兑换数量有误，兑换失败"},
        {50, INT64_MAX - 100000, 10, true, "兑换成功，获得100000游戏币"},
    };
    for (const Case& c : cases) {
        // Sets the whole balance anew for each row, so no row depends on the one before. The 7
        // comes back as the reply's ingots.
        ASSERT_TRUE(store.setWealth(me, c.score, 7, 0, c.have));
        const auto r = exchange(c.beans);
        const server::AccountRecord after = account();
        EXPECT_EQ(r.success, c.ok ? 1 : 0) << c.have << " " << c.beans;
        EXPECT_EQ(r.message, c.message) << c.have << " " << c.beans;
        if (c.ok) {
            // The cast is evaluated for accepted rows only; converting NaN, infinity or 1e300 to a
            // 64-bit integer is undefined.
            EXPECT_EQ(after.score, c.score + static_cast<int64_t>(c.beans) * 10000);
            // Exact comparison works because these amounts have exact binary values, as in 12.5 -
            // 10 = 2.5.
            EXPECT_EQ(after.beans, c.have - c.beans);
            EXPECT_EQ(r.score, after.score);
            EXPECT_EQ(r.beans, after.beans);
            EXPECT_EQ(r.ingots, 7);
        } else {
            EXPECT_EQ(after.score, c.score) << "nothing changed";
            EXPECT_EQ(after.beans, c.have) << "nothing changed";
        }
        EXPECT_GE(after.beans, 0);
    }
}

TEST_F(RewardServiceTest, AnExchangeForNoPlayerOrAnUnreadableOneIsRefusedWithAText) {
    auto bot = store.ensureBot("Bot", 1, 0, 1000);
    ASSERT_TRUE(bot);
    // Enough beans for the 10 asked for, so a refusal cannot come from the balance.
    ASSERT_TRUE(store.setWealth(bot->userId, 1000, 0, 0, 50));
    // Neither has a login on this machine, and the answer does not tell which IDs exist.
    EXPECT_EQ(exchange(10, bot->userId).message, "帐号或密码错误");
    EXPECT_EQ(store.findById(bot->userId)->beans, 50) << "a bot's beans stay";
    EXPECT_EQ(exchange(10, 999999).message, "帐号或密码错误");
    const auto shortReply = as(exchangemsg::kExchangeResultReply,
                               ask(exchangemsg::SUB_GP_EXCHANGE_BEAN, std::vector<uint8_t>(77, 1),
                                   exchangemsg::SUB_GP_EXCHANGE_RESULT));
    EXPECT_EQ(shortReply.success, 0);
    EXPECT_EQ(shortReply.message, "请求数据错误");
    EXPECT_TRUE(log.has(eng::Warn, "login", "ExchangeBeanRequest"));
}

// Calls the store directly from eight threads, each wanting 10 of the 50 beans. Five can be
// served, which makes 5 * 10 * 10000 = 500000 coins, and three must be refused.
TEST_F(RewardServiceTest, ExchangesAtOnceNeverSpendTheSameBeansTwice) {
    ASSERT_TRUE(store.setWealth(me, 0, 0, 0, 50));
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&] { ok += store.exchangeBeans(me, 10, 10000).outcome == server::WealthChange::Outcome::kOk; });
    // All threads must have ended before the counter and the balance are compared.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 5);
    EXPECT_EQ(account().beans, 0);
    EXPECT_EQ(account().score, 500000);
    EXPECT_TRUE(store.checkLedger().ok);
}

TEST_F(RewardServiceTest, CheckInWithAndWithoutTodayDone) {
    CheckinInfoReply info = query();
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.todayDone, 0);
    EXPECT_EQ(info.rewards, (std::array<int64_t, 7>{100, 200, 300, 400, 500, 600, 1000}));

    RewardResultReply r = checkIn();
    EXPECT_EQ(r.success, 1);
    EXPECT_EQ(r.score, 5100);
    EXPECT_EQ(r.message, "签到成功，获得100游戏币");
    EXPECT_EQ(account().score, 5100);
    info = query();
    EXPECT_EQ(info.count, 1);
    EXPECT_EQ(info.todayDone, 1);

    // Today's is done: refused, nothing paid.
    r = checkIn();
    EXPECT_EQ(r.success, 0);
    EXPECT_EQ(r.message, "您今天已经签到过了，明天再来吧");
    EXPECT_EQ(account().score, 5100);

    // The next day pays the track's second day.
    ++day;
    // The count still stands at 1, as yesterday's check-in keeps the track going, while today's is
    // open again.
    info = query();
    EXPECT_EQ(info.count, 1);
    EXPECT_EQ(info.todayDone, 0);
    // 5100 and the second day's 200.
    EXPECT_EQ(checkIn().score, 5300);

    // The server's clock set back counts as a day already done.
    --day;
    EXPECT_EQ(query().todayDone, 1);
    EXPECT_EQ(checkIn().success, 0);

    // A day missed starts the track over.
    day += 3;
    // The last check-in was on day 20001 and it is now 20003, so 20002 was missed.
    info = query();
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.todayDone, 0);
    // The first day's 100 again, on top of 5300.
    EXPECT_EQ(checkIn().score, 5400);
}

TEST_F(RewardServiceTest, AFullTrackShowsSevenDaysThenStartsOver) {
    int64_t paid = 0;
    // `day` moves along with `d`, giving seven days in a row, and ends one past the last check-in.
    for (int d = 0; d < 7; ++d, ++day) {
        EXPECT_EQ(query().count, d);
        const RewardResultReply r = checkIn();
        ASSERT_EQ(r.success, 1) << d;
        paid += config.checkinRewards[static_cast<size_t>(d)];
        EXPECT_EQ(r.score, 5000 + paid) << d;
    }
    // Back to the seventh day, whose check-in is done: the full track shows until the date
    // changes.
    --day;
    EXPECT_EQ(query().count, 7);
    EXPECT_EQ(query().todayDone, 1);
    ++day;
    EXPECT_EQ(query().count, 0) << "the eighth day is the first of a new track";
    EXPECT_EQ(checkIn().message, "签到成功，获得100游戏币");
}

TEST_F(RewardServiceTest, CheckInAndReliefNeedTheLoginPassword) {
    const std::string wrong = MD5Encrypt("other1");
    const auto refusedQuery =
        as(kCheckinResultReply,
           ask(SUB_GP_CHECKIN_QUERY, wire::write(kCheckinQueryRequest, {me, wrong}), SUB_GP_CHECKIN_RESULT));
    EXPECT_EQ(refusedQuery.success, 0);
    EXPECT_EQ(refusedQuery.message, "帐号或密码错误");
    EXPECT_EQ(checkIn(wrong).message, "帐号或密码错误");
    // 10 coins are below the threshold, so the password is all that stands in the way of the
    // relief.
    ASSERT_TRUE(store.setWealth(me, 10, 0, 0, 0));
    EXPECT_EQ(relief(wrong).message, "帐号或密码错误");
    EXPECT_EQ(account().score, 10) << "nothing paid";
    // Requests too short to read are refused the same way.
    for (uint16_t sub : {SUB_GP_CHECKIN_QUERY, SUB_GP_CHECKIN_DONE})
        EXPECT_EQ(
            as(kCheckinResultReply, ask(sub, std::vector<uint8_t>(69, 0), SUB_GP_CHECKIN_RESULT)).message,
            "请求数据错误");
    EXPECT_EQ(as(kBaseEnsureResultReply,
                 ask(SUB_GP_BASEENSURE_TAKE, std::vector<uint8_t>(135, 0), SUB_GP_BASEENSURE_RESULT))
                  .message,
              "请求数据错误");
}

TEST_F(RewardServiceTest, ReliefBelowTheThresholdOnlyAndSoManyTimesADay) {
    const auto rule =
        as(kBaseEnsureParameterReply, ask(SUB_GP_BASEENSURE_QUERY, {}, SUB_GP_BASEENSURE_PARAMETER));
    EXPECT_EQ(rule.threshold, 1000);
    EXPECT_EQ(rule.amount, 500);
    EXPECT_EQ(rule.timesPerDay, 2);

    struct Case {
        int64_t score;
        bool ok;
        const char* message;
    };
    // The order of the rows matters, since they share one day. The refusal at 1000 uses up none of
    // the day's two times; the next two rows take both, and the last is refused though its score
    // is low enough.
    const Case cases[] = {
        {1000, false, "游戏币少于1000才能领取"}, // at the threshold: not below it
        {999, true, "领取成功，获得500游戏币"},
        {0, true, "领取成功，获得500游戏币"},
        {0, false, "今天的领取次数已用完，明天再来吧"},
    };
    for (const Case& c : cases) {
        // Resets the coins but not the times already taken today.
        ASSERT_TRUE(store.setWealth(me, c.score, 0, 0, 0));
        const RewardResultReply r = relief();
        EXPECT_EQ(r.success, c.ok ? 1 : 0) << c.score;
        EXPECT_EQ(r.message, c.message) << c.score;
        EXPECT_EQ(account().score, c.ok ? c.score + 500 : c.score) << c.score;
        if (c.ok) {
            EXPECT_EQ(r.score, c.score + 500);
        }
    }
    ++day;
    // The last row left the score at 0, so just the count of times could have refused this.
    EXPECT_EQ(relief().success, 1) << "a new day, new times";
}

TEST(RewardSettingsTest, TheRulesAreSettingsWithTheirChecks) {
    server::ServerSettings s;
    EXPECT_EQ(s.login.checkinRewards, (std::vector<int64_t>{1000, 2000, 3000, 4000, 5000, 6000, 8000}));
    EXPECT_EQ(s.login.reliefThreshold, 1000);
    // The blank after the first comma is accepted.
    EXPECT_TRUE(s.set("checkin_rewards", "1, 2,3,4,5,6,70"));
    EXPECT_EQ(s.login.checkinRewards, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 70}));
    // Too few values, too many, a negative one, one that is no number, and none at all.
    for (const char* bad : {"1,2,3", "1,2,3,4,5,6,7,8", "1,2,3,4,5,6,-7", "1,2,3,4,5,6,x", ""})
        EXPECT_FALSE(s.set("checkin_rewards", bad)) << bad;
    EXPECT_EQ(s.login.checkinRewards.back(), 70) << "a refused value keeps the last";
    EXPECT_TRUE(s.set("relief_threshold", "2500"));
    EXPECT_TRUE(s.set("relief_amount", "300"));
    EXPECT_TRUE(s.set("relief_times_per_day", "255"));
    // 255 is the highest count taken; the check at the end shows that this refusal left it in
    // place.
    EXPECT_FALSE(s.set("relief_times_per_day", "256"));
    EXPECT_FALSE(s.set("relief_amount", "-1"));
    EXPECT_EQ(s.login.reliefThreshold, 2500);
    EXPECT_EQ(s.login.reliefAmount, 300);
    EXPECT_EQ(s.login.reliefTimesPerDay, 255);
}

TEST(RewardDayTest, TheLocalDayNumberIsTodaysDate) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Noon UTC of the local date, in whole days since 1970.
    std::tm noon{};
    // `timegm` reads the fields as UTC, so the local date is counted without its zone offset. Noon
    // of 2 January 1970 is 129600 seconds, and 129600 / 86400 gives day 1.
    noon.tm_year = local.tm_year;
    noon.tm_mon = local.tm_mon;
    noon.tm_mday = local.tm_mday;
    noon.tm_hour = 12;
    const int64_t expected = static_cast<int64_t>(timegm(&noon)) / 86400;
    const int64_t got = server::localDayNumber();
    // The date may turn between the two readings.
    EXPECT_TRUE(got == expected || got == expected + 1) << got << " " << expected;
}

} // namespace
