/*
 * Drives a server::GameRoom in-process: helpers encode requests through the wire tables and hand
 * them to the room's onPacket, and RecordingTransport keeps whatever the room sends. Helpers that
 * return packets send first and then take everything recorded for that connection, including
 * anything left from before the request. Packets for other connections stay recorded until someone
 * takes them. SetUp opens the store before it builds the first room, and accounts must exist
 * before they log on.
 */
#include "RoomFixture.h"

#include <algorithm>
#include <cstdio>

#include "protocol/WireText.h"

namespace gametest {

using namespace roommsg;

bool RecordingTransport::send(server::ConnId conn, uint16_t main, uint16_t sub,
                              const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> lock(_mutex);
    _sent.push_back(Sent{conn, main, sub, payload});
    // Reports success even for a connection that was closed; the packet is still recorded.
    return true;
}

void RecordingTransport::close(server::ConnId conn) {
    std::lock_guard<std::mutex> lock(_mutex);
    _closed.insert(conn);
}

std::vector<Sent> RecordingTransport::take(server::ConnId conn) {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<Sent> out, rest;
    // Each packet is moved to one of two lists in recording order, so both the result and what
    // stays behind keep their order.
    for (Sent& s : _sent)
        (s.conn == conn ? out : rest).push_back(std::move(s));
    _sent = std::move(rest);
    return out;
}

bool RecordingTransport::closed(server::ConnId conn) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _closed.count(conn) > 0;
}

std::vector<Sent> only(const std::vector<Sent>& packets, uint16_t main, uint16_t sub) {
    std::vector<Sent> out;
    std::copy_if(packets.begin(), packets.end(), std::back_inserter(out),
                 [&](const Sent& s) { return s.main == main && s.sub == sub; });
    return out;
}

std::string nicknameOf(const Sent& s) {
    wire::Drop drop;
    // The min makes the length 0 for a payload shorter than kUserEnterBlockAt, where a plain
    // subtraction would wrap to a huge size.
    const auto block = wire::read(kDataBlockHead, s.payload.data() + kUserEnterBlockAt,
                                  s.payload.size() - std::min(s.payload.size(), kUserEnterBlockAt), drop);
    EXPECT_TRUE(block && block->kind == kBlockNickname);
    // EXPECT_TRUE does not end the function, so a missing block, or one whose text would run past
    // the payload, has to stop here.
    if (!block || s.payload.size() < kUserEnterNicknameAt + block->size) return {};
    return wire::readText(s.payload.data() + kUserEnterNicknameAt, block->size);
}

void RoomTest::SetUp() {
    ASSERT_TRUE(store.open(":memory:"));
    store.setPasswordHashCost(server::PasswordHashCost::kMinimum);
    config.port = 8500;
    settings.botsPerRoom = 0;
    settings.botSeed = 7;
    makeRoom();
}

void RoomTest::TearDown() {
    // The log capture is declared after the room and would be destroyed before it; resetting here
    // ends the room while the log still exists.
    room.reset();
}

void RoomTest::makeRoom(uint16_t tables, uint16_t chairs, int bots) {
    // The old room goes before its successor is built on the same store, clock and transport.
    // Accounts, tokens and recorded packets outlive the change.
    room.reset();
    config.tableCount = tables;
    config.chairCount = chairs;
    settings.botsPerRoom = bots;
    room = std::make_unique<server::GameRoom>(store, config, settings, clock, net);
    if (bots) room->addBots();
}

uint32_t RoomTest::account(const std::string& nickname, int64_t score) {
    server::AccountRecord a;
    a.kind = server::AccountRecord::kAccount;
    a.account = "acc_" + nickname;
    a.nickname = nickname;
    a.score = score;
    EXPECT_EQ(store.create(a), server::AccountStore::Result::kOk);
    char head[9];
    // Eight hex digits of the user ID plus 24 fixed ones make a distinct token per account: ID 26
    // gives 0000001A followed by the fixed digits.
    std::snprintf(head, sizeof head, "%08X", a.userId);
    const std::string t = head + std::string("0123456789ABCDEF01234567"); // 32 digits, like the login's
    EXPECT_TRUE(store.setDynamicPassword(a.userId, t, machine(a.userId)));
    _tokens[a.userId] = t;
    return a.userId;
}

server::ConnId RoomTest::connect() {
    // Numbers keep rising across makeRoom calls, so packets or closes recorded for an earlier
    // room's connection cannot be mistaken for a new one's.
    const server::ConnId c = _nextConn++;
    room->onConnect(c);
    return c;
}

void RoomTest::send(server::ConnId conn, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
    room->onPacket(conn, main, sub, payload.data(), payload.size());
}

std::vector<Sent> RoomTest::logon(server::ConnId conn, uint32_t userId, const std::string& token,
                                  const std::string& roomPassword, uint16_t version) {
    RoomLogonRequest req;
    req.userId = userId;
    req.dynamicPassword = token;
    req.roomPassword = roomPassword;
    req.version = version;
    req.machineId = machine(userId);
    send(conn, MDM_GR_LOGON, SUB_GR_LOGON_USERID, wire::write(kRoomLogonRequest, req));
    return net.take(conn);
}

server::ConnId RoomTest::enter(uint32_t userId) {
    const server::ConnId c = connect();
    const auto got = logon(c, userId, token(userId), config.password);
    EXPECT_EQ(only(got, MDM_GR_LOGON, SUB_GR_LOGON_FINISH).size(), 1u) << "user " << userId;
    return c;
}

std::vector<Sent> RoomTest::sitDown(server::ConnId conn, uint16_t table, uint16_t chair,
                                    const std::string& password) {
    send(conn, MDM_GR_USER, SUB_GR_USER_SITDOWN,
         wire::write(kSitDownRequest, SitDownRequest{table, chair, password}));
    return net.take(conn);
}

std::vector<Sent> RoomTest::standUp(server::ConnId conn, uint16_t table, uint16_t chair) {
    send(conn, MDM_GR_USER, SUB_GR_USER_STANDUP,
         wire::write(kStandUpRequest, StandUpRequest{table, chair, 1}));
    return net.take(conn);
}

std::vector<Sent> RoomTest::tablePass(server::ConnId conn, const std::string& password) {
    send(conn, MDM_GR_USER, SUB_GR_USER_TABLE_PASS, writeTablePassRequest(password));
    return net.take(conn);
}

std::string RoomTest::failureText(const std::vector<Sent>& packets) {
    const auto f = only(packets, MDM_GR_USER, SUB_GR_REQUEST_FAILURE);
    if (f.empty()) return {};
    // With several failures, the last one counts.
    return readAs(kRequestFailure, f.back()).message;
}

bool RoomTest::logged(const std::string& part) const {
    return log.has(eng::Warn, "game", part);
}

size_t RoomTest::logCount() const {
    size_t n = 0;
    // Counts entries of every level, whereas logged looks only at warnings.
    for (const eng::LogEntry& e : log.entries())
        n += e.system == "game";
    return n;
}

} // namespace gametest
