// The settings of the game services: the room lines' own fields and the keys of every room.
#include <gtest/gtest.h>

#include "server/ServerSettings.h"

namespace {

// One "room" line and what set() should make of it. The last three values are compared only when
// ok is true, so the zeros in the refused rows are fillers that no check reads.
struct RoomLine {
    const char* line;
    bool ok;
    uint16_t tables, chairs;
    bool locked;
};

TEST(GameSettingsTest, RoomLinesCarryTablesChairsAndPassword) {
    // Rows stand on both sides of each limit: 1 and 512 tables pass while 0 and 513 fail, chairs
    // fail at 0 and 7, and a password of 26 + 6 = 32 letters and digits passes while one more
    // fails. A line without tables or chairs gives 12 and 6. "password=" with nothing behind it is
    // refused rather than read as an open room, and locked=1 locks a room without giving any
    // password.
    const RoomLine cases[] = {
        {"port=8500", true, 12, 6, false},
        {"port=8500 tables=1 chairs=1", true, 1, 1, false},
        {"port=8500 tables=512 chairs=6", true, 512, 6, false},
        {"port=8500 password=门票", true, 12, 6, true},
        {"port=8500 password="
         "abcdefghijklmnopqrstuvwxyz012345",
         true, 12, 6, true},
        {"port=8500 locked=1", true, 12, 6, true},
        {"port=8500 tables=0", false, 0, 0, false},
        {"port=8500 tables=513", false, 0, 0, false},
        {"port=8500 chairs=0", false, 0, 0, false},
        {"port=8500 chairs=7", false, 0, 0, false},
        {"port=8500 password=", false, 0, 0, false},
        {"port=8500 password="
         "abcdefghijklmnopqrstuvwxyz0123456",
         false, 0, 0, false},
    };
    for (const RoomLine& c : cases) {
        // Fresh settings for each row, so the counts of rooms and errors below belong to this line
        // alone.
        server::ServerSettings s;
        EXPECT_EQ(s.set("room", c.line), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_TRUE(s.login.rooms.empty());
            // ASSERT rather than EXPECT, because the next line reads errors[0].
            ASSERT_EQ(s.errors.size(), 1u);
            // The text searched for is the start of the too long password, so an error line that
            // quoted the value would fail here. For the other refused rows the check holds
            // trivially.
            EXPECT_EQ(s.errors[0].find("abcdefghij"), std::string::npos) << "no password in an error line";
            continue;
        }
        ASSERT_EQ(s.login.rooms.size(), 1u) << c.line;
        EXPECT_EQ(s.login.rooms[0].tableCount, c.tables) << c.line;
        EXPECT_EQ(s.login.rooms[0].chairCount, c.chairs) << c.line;
        EXPECT_EQ(s.login.rooms[0].locked, c.locked) << c.line;
    }
}

TEST(GameSettingsTest, KeysOfEveryRoom) {
    server::ServerSettings s;
    // The settings table's defaults are the ones the services get without a settings file.
    const server::GameSettings d;
    // s has had no set() call yet, so these lines compare two sets of defaults built in different
    // places. A default changed in only one of them fails here.
    EXPECT_EQ(s.game.minClientVersion, d.minClientVersion);
    EXPECT_EQ(s.game.dynamicPasswordLifetime, d.dynamicPasswordLifetime);
    EXPECT_EQ(s.game.loginTimeout, d.loginTimeout);
    EXPECT_EQ(s.game.offlineSeatTime, d.offlineSeatTime);
    EXPECT_EQ(s.game.botsPerRoom, d.botsPerRoom);
    EXPECT_EQ(s.game.botInterval, d.botInterval);
    EXPECT_EQ(s.game.botSeed, d.botSeed);
    EXPECT_EQ(s.game.systemMessage, d.systemMessage);
    // Pinned as a number too: the comparison with d would still hold if both defaults moved
    // together.
    EXPECT_EQ(s.game.botsPerRoom, 6);
    EXPECT_TRUE(s.set("bots_per_room", "2"));
    EXPECT_TRUE(s.set("bot_interval_ms", "1500"));
    EXPECT_TRUE(s.set("bot_seed", "42"));
    // Hexadecimal with the 0x prefix is read as such; a decimal reading could not give the 0x0607
    // expected below.
    EXPECT_TRUE(s.set("room_min_client_version", "0x0607"));
    EXPECT_TRUE(s.set("dynamic_password_lifetime", "600"));
    EXPECT_TRUE(s.set("room_login_timeout", "5"));
    // Zero is a valid time for a kept seat, unlike the login timeout and the dynamic password's
    // lifetime, which refuse "0" further down.
    EXPECT_TRUE(s.set("offline_seat_time", "0"));
    // The space inside the value has to survive; the comparison below is with the whole text.
    EXPECT_TRUE(s.set("system_message", "欢迎 光临"));
    EXPECT_EQ(s.game.botsPerRoom, 2);
    // The key counts milliseconds, while the timeouts below count seconds. Swapping the units of a
    // key would fail the matching line.
    EXPECT_EQ(s.game.botInterval, std::chrono::milliseconds(1500));
    EXPECT_EQ(s.game.botSeed, 42u);
    EXPECT_EQ(s.game.minClientVersion, 0x0607);
    EXPECT_EQ(s.game.dynamicPasswordLifetime, std::chrono::seconds(600));
    EXPECT_EQ(s.game.loginTimeout, std::chrono::seconds(5));
    EXPECT_EQ(s.game.offlineSeatTime, std::chrono::seconds(0));
    EXPECT_EQ(s.game.systemMessage, "欢迎 光临");
    // Values outside the range of each key. 86401 is a day of 86400 seconds plus one. A refusal is
    // set() returning false, with no exception expected.
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"bots_per_room", "-1"},
                                                          {"bots_per_room", "501"},
                                                          {"bot_interval_ms", "99"},
                                                          {"dynamic_password_lifetime", "0"},
                                                          {"room_login_timeout", "0"},
                                                          {"offline_seat_time", "86401"}})
        EXPECT_FALSE(s.set(key, value)) << key << "=" << value;
    // Both bots_per_room values of the loop, -1 and 501, came after the "2" was stored, so a set()
    // that wrote first and checked later would leave one of them here.
    EXPECT_EQ(s.game.botsPerRoom, 2) << "a refused value keeps the last good one";
}

} // namespace
