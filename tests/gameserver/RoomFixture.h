// A game room without sockets: its packets land in a recorder, its clock stands still until the test
// moves it, its accounts live in an in-memory store. Players log in with dynamic passwords stored the
// way the login service stores them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/RoomRecords.h"
#include "server/game/GameClock.h"
#include "server/game/GameRoom.h"
#include "server/accounts/AccountStore.h"
#include "support/LogCapture.h"

namespace gametest {

struct Sent {
    server::ConnId conn = 0;
    uint16_t main = 0;
    uint16_t sub = 0;
    std::vector<uint8_t> payload;
};

class RecordingTransport : public server::GameTransport {
public:
    bool send(server::ConnId conn, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) override;
    void close(server::ConnId conn) override;

    // The packets to `conn` since the last take, in order.
    std::vector<Sent> take(server::ConnId conn);
    bool closed(server::ConnId conn) const;

private:
    mutable std::mutex _mutex;
    std::vector<Sent> _sent;
    std::set<server::ConnId> _closed;
};

// The packets of one kind among `packets`.
std::vector<Sent> only(const std::vector<Sent>& packets, uint16_t main, uint16_t sub);
// A record read through its table; the test fails when it cannot be read.
template <class Table> auto readAs(const Table& table, const Sent& s) {
    wire::Drop drop;
    auto r = wire::read(table, s.payload.data(), s.payload.size(), drop);
    EXPECT_TRUE(r) << drop.line();
    return r.value_or(typename Table::Type{});
}
// The nickname of a UserEnter record.
std::string nicknameOf(const Sent& userEnter);

class RoomTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A room of `tables` tables with `chairs` chairs (created anew by every call).
    void makeRoom(uint16_t tables = 6, uint16_t chairs = 4, int bots = 0);
    // A player account with a fresh dynamic password; returns its user ID.
    uint32_t account(const std::string& nickname, int64_t score = 1000);
    const std::string& token(uint32_t userId) { return _tokens[userId]; }
    // The machine ID the account's login was bound to, which its room login and requests carry.
    static std::string machine(uint32_t userId) { return "MACHINE-" + std::to_string(userId); }

    server::ConnId connect();
    void send(server::ConnId conn, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload);
    // Sends the room login; the packets it brought.
    std::vector<Sent> logon(server::ConnId conn, uint32_t userId, const std::string& token,
                            const std::string& roomPassword = "", uint16_t version = 0x0606);
    // Connects and logs in; the test fails unless the login finished.
    server::ConnId enter(uint32_t userId);

    std::vector<Sent> sitDown(server::ConnId conn, uint16_t table, uint16_t chair,
                              const std::string& password = "");
    std::vector<Sent> standUp(server::ConnId conn, uint16_t table, uint16_t chair);
    std::vector<Sent> tablePass(server::ConnId conn, const std::string& password);
    // The RequestFailure message among `packets`, or empty.
    static std::string failureText(const std::vector<Sent>& packets);
    // A warning of the room holding `part`; how many lines the rooms wrote.
    bool logged(const std::string& part) const;
    size_t logCount() const;

    server::AccountStore store;
    server::ManualGameClock clock;
    RecordingTransport net;
    server::RoomConfig config;
    server::GameSettings settings;
    std::unique_ptr<server::GameRoom> room;
    test::LogCapture log{/*quiet=*/true};

private:
    std::map<uint32_t, std::string> _tokens;
    server::ConnId _nextConn = 1;
};

} // namespace gametest
