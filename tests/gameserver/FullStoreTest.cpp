// A store that cannot write (a full disk, a read-only file) while a player shoots: the log says what
// the store said, not that the player lacked the coins, and his seat is not taken for a cheat's.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "RoomFixture.h"
#include "protocol/GameCommands.h"

namespace gametest {
namespace {

using namespace roommsg;

class FullStoreTest : public RoomTest {
protected:
    void fire(server::ConnId c, uint32_t bullet) {
        CMD_C_UserFire f;
        f.unMagic = gamemsg::kUserFireMagic;
        f.unBulletIndex = bullet;
        f.nAimX = 640;
        f.nAimY = 400;
        send(c, gamemsg::MDM_GF_GAME, gamemsg::SUB_C_USER_FIRE, wire::write(gamemsg::kUserFire, f));
    }
};

TEST_F(FullStoreTest, AShotTheStoreCannotTakeLogsTheStoresOwnError) {
    const uint32_t id = account("满盘的", 1000);
    const server::ConnId c = enter(id);
    sitDown(c, 0, 0);
    send(c, MDM_GF_FRAME, SUB_GF_GAME_OPTION, wire::write(kGameOptionRequest, GameOptionRequest{}));
    clock.advance(std::chrono::seconds(1));
    fire(c, 1);
    ASSERT_EQ(store.findById(id)->score, 999) << "a shot the store takes";
    ASSERT_EQ(sqlite3_exec(store.db(), "PRAGMA query_only = ON", nullptr, nullptr, nullptr), SQLITE_OK);
    clock.advance(std::chrono::seconds(1));
    fire(c, 2);
    EXPECT_TRUE(log.has(eng::Error, "game", "a shot of 1 not stored: attempt to write a readonly database"));
    EXPECT_FALSE(logged("without the coins"));
    ASSERT_EQ(sqlite3_exec(store.db(), "PRAGMA query_only = OFF", nullptr, nullptr, nullptr), SQLITE_OK);
    // His next shot is taken: a store's failure is not the player's.
    clock.advance(std::chrono::seconds(1));
    fire(c, 3);
    EXPECT_EQ(store.findById(id)->score, 998);
    EXPECT_TRUE(store.checkLedger().ok);
}

} // namespace
} // namespace gametest
