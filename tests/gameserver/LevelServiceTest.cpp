// The player's level on a room's connection (main 7): the level record, the upgrade notice with its
// reward paid once through the store and heard by the room, and the requests the room refuses.
#include "RoomFixture.h"

#include "protocol/LobbyRecords.h"

using namespace roommsg;
using namespace gametest;

namespace {

class LevelServiceTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        makeRoom();
    }
    // The user id is a parameter apart from the connection, so a test can ask about someone else.
    // The machine value follows the id asked for, which leaves the connection's owner as the only
    // mismatch. Returns all packets on the connection since the last take.
    std::vector<Sent> askLevel(server::ConnId conn, uint32_t userId) {
        send(conn, MDM_GR_EXCHANGE, lobbymsg::SUB_GR_USER_LEVEL_INFO,
             wire::write(kLevelInfoRequest,
                         LevelInfoRequest{userId, "0123456789ABCDEF0123456789ABCDEF", machine(userId)}));
        return net.take(conn);
    }
};

TEST_F(LevelServiceTest, AnswersTheRecordAndPaysEachLevelOnce) {
    struct Case {
        uint32_t experience;
        uint16_t level;
        uint32_t needed;
        int64_t nextReward;
        const char* notice; // "" when no level was reached
        int64_t score;      // the coins afterwards, from 1000
    };
    // The rows fit level n at 100 * n * n experience and a reward of 1000 * n. 450 lies between
    // 400 and 900, so level 2: 1000 + 2000 = 3000 is paid at once, and 1000 coins become 4000. For
    // level 60 the sum is 1000 * (60 * 61 / 2) = 1830000. That is the top: needed stays at its own
    // 360000 and the next reward is 0.
    const Case cases[] = {
        {0, 0, 100, 1000, "", 1000},
        {99, 0, 100, 1000, "", 1000},
        {450, 2, 900, 3000, "恭喜您升到2级，获得3000金币奖励", 4000},
        {360000, 60, 360000, 0, "恭喜您升到60级，获得1830000金币奖励", 1831000},
    };
    for (const Case& k : cases) {
        // Keeps the account names of the rows apart, as all of them share one store and one room.
        const std::string tag = std::to_string(k.experience);
        const uint32_t me = account("升级的" + tag);
        const server::ConnId c = enter(me);
        const server::ConnId other = enter(account("旁观的" + tag));
        // The experience goes into the store after the player has entered, so the answer cannot
        // come from what the room read at his login.
        ASSERT_TRUE(store.addExperience(me, k.experience));
        // Empties the onlooker's queue, so that the reward is the only thing he can hear from here
        // on.
        net.take(other);
        // The second ask has the same experience but must bring no notice, only the record again.
        for (int ask = 0; ask < 2; ++ask) {
            const auto got = askLevel(c, me);
            // An empty notice starts with the terminating zero, so *k.notice is false for the rows
            // that reach no level.
            const bool paid = ask == 0 && *k.notice;
            const auto notices = only(got, MDM_GR_EXCHANGE, lobbymsg::SUB_GR_LEVEL_UPGRADE);
            ASSERT_EQ(notices.size(), paid ? 1u : 0u) << k.experience << " ask " << ask;
            if (paid) {
                const auto n = readAs(lobbymsg::kLevelUpgradeNotice, notices[0]);
                // The notice carries the coins after the reward, not the reward itself: 4000 for
                // the third row, while its text names 3000.
                EXPECT_EQ(n.score, k.score) << k.experience;
                EXPECT_EQ(n.message, k.notice) << k.experience;
                const auto heard = only(net.take(other), MDM_GR_USER, SUB_GR_USER_SCORE);
                ASSERT_EQ(heard.size(), 1u) << "the room hears the reward";
                EXPECT_EQ(readAs(kUserScore, heard[0]).score, k.score);
            }
            const auto records = only(got, MDM_GR_EXCHANGE, lobbymsg::SUB_GR_LEVEL_INFO);
            ASSERT_EQ(records.size(), 1u) << k.experience;
            EXPECT_EQ(got.back().sub, lobbymsg::SUB_GR_LEVEL_INFO) << "the record comes last";
            // The size on the wire is fixed as well, because a client reads the record by its
            // layout.
            EXPECT_EQ(records[0].payload.size(), 26u);
            const auto r = readAs(lobbymsg::kLevelInfoReply, records[0]);
            EXPECT_EQ(r.level, k.level) << k.experience;
            EXPECT_EQ(r.experience, k.experience);
            EXPECT_EQ(r.experienceNeeded, k.needed) << k.experience;
            EXPECT_EQ(r.nextReward, k.nextReward) << k.experience;
        }
        // In the rows without a reward the onlooker's queue was not read in the loop, so this also
        // shows that he heard nothing at either ask.
        EXPECT_TRUE(net.take(other).empty()) << "nothing more once paid";
        // The reward must arrive in two places, the store's account and the room's own copy of the
        // user; one of them alone would leave the balances apart.
        EXPECT_EQ(store.findById(me)->score, k.score) << k.experience;
        EXPECT_EQ(room->user(me)->score, k.score) << k.experience;
    }
}

TEST_F(LevelServiceTest, RefusesAnotherUsersLevelAndShortRequests) {
    const uint32_t me = account("问别人的");
    const uint32_t victim = account("被问的");
    // Enough for level 2, with the 3000 coins still unpaid. Had the refused request settled them,
    // his score below would be 4000 and not 1000.
    ASSERT_TRUE(store.addExperience(victim, 450));
    const server::ConnId c = enter(me);

    auto got = askLevel(c, victim);
    EXPECT_EQ(failureText(got), "帐号或密码错误");
    EXPECT_TRUE(only(got, MDM_GR_EXCHANGE, lobbymsg::SUB_GR_LEVEL_INFO).empty());
    EXPECT_TRUE(logged("level info for user " + std::to_string(victim)));
    EXPECT_EQ(store.findById(victim)->score, 1000) << "nothing settled for him";

    // All three lengths go over one connection, which the refused request above did not close.
    // Each must add exactly one log line.
    for (size_t n : {size_t{0}, size_t{1}, kLevelInfoRequest.size - 1}) {
        const size_t before = logCount();
        const std::vector<uint8_t> bytes(n, 0xEE);
        room->onPacket(c, MDM_GR_EXCHANGE, lobbymsg::SUB_GR_USER_LEVEL_INFO, n ? bytes.data() : nullptr, n);
        got = net.take(c);
        EXPECT_EQ(logCount(), before + 1) << n << " bytes";
        // Another text than for a foreign user id: a short request is refused for its form, before
        // there is an id to compare.
        EXPECT_EQ(failureText(got), "请求数据错误")
            << "the request is answered all the same, " << n << " bytes";
        EXPECT_TRUE(only(got, MDM_GR_EXCHANGE, lobbymsg::SUB_GR_LEVEL_INFO).empty());
    }
}

} // namespace
