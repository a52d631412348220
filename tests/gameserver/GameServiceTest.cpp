// The game services on real sockets, next to the login and web services as fishserver runs them: a
// bare client logs in at the login service, takes a room from its room list, enters it, sees the bots
// seated and takes a seat; hostile streams are cut off without harm to the others. The rooms tick only
// when the test says, on a clock of its own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "protocol/LoginRecords.h"
#include "protocol/PacketCodec.h"
#include "protocol/RoomRecords.h"
#include "server/game/GameServer.h"
#include "server/login/LoginServer.h"
#include "server/web/WebService.h"
#include "support/LogCapture.h"

using namespace roommsg;
using Clock = std::chrono::steady_clock;

namespace {

// Waits that only a hung service takes.
constexpr std::chrono::seconds kHung{30};

// One decoded packet. The payload is a copy without the header, so it stays valid when the
// cutter's buffer is filled again.
struct Got {
    uint16_t main = 0, sub = 0;
    std::vector<uint8_t> payload;
};

// A client that speaks the packet format and nothing more.
class RawClient {
public:
    ~RawClient() {
        if (_fd != -1) ::close(_fd);
    }
    bool connect(uint16_t port) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return _fd != -1 && ::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    int fd() const { return _fd; }
    void sendRaw(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    void send(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
        sendRaw(server::PacketServer::buildPacket(main, sub, payload.data(), payload.size()));
    }
    // The next packet of this kind (others on the way are kept), or nullopt when the stream ends first
    // (or after `timeout`, which only a hung service takes).
    std::optional<Got> waitFor(uint16_t main, uint16_t sub, std::chrono::milliseconds timeout = kHung) {
        const auto end = Clock::now() + timeout;
        for (;;) {
            for (auto it = _got.begin(); it != _got.end(); ++it)
                if (it->main == main && it->sub == sub) {
                    Got g = std::move(*it);
                    _seen.push_back(g);
                    _got.erase(it);
                    return g;
                }
            if (!readSome(end)) return std::nullopt;
        }
    }
    // Every packet of this kind read so far: those that came before a packet waited for.
    std::vector<Got> readSoFar(uint16_t main, uint16_t sub) const {
        std::vector<Got> out;
        for (const Got& g : _seen)
            if (g.main == main && g.sub == sub) out.push_back(g);
        for (const Got& g : _got)
            if (g.main == main && g.sub == sub) out.push_back(g);
        return out;
    }
    // Whether the server ends the stream (what it sends before is kept).
    bool closes(std::chrono::milliseconds timeout = kHung) {
        const auto end = Clock::now() + timeout;
        while (!_ended && Clock::now() < end)
            readSome(end);
        return _ended;
    }

private:
    // One poll and at most one recv. True means that bytes were added, not that a packet is
    // complete.
    bool readSome(Clock::time_point end) {
        // Rounded down to whole milliseconds, so less than one counts as none. The check below
        // also keeps a negative value from `poll`, which would take it as a wait without limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || _ended) return false;
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t n = ::recv(_fd, _cutter.space(), _cutter.room(), 0);
        // Zero is an orderly end and a negative value an error such as a reset. Both count as the
        // end, because a server that closes with unread input may reset the connection.
        if (n <= 0) {
            _ended = true;
            return false;
        }
        // The bytes went straight into the cutter's free space; it must be told how many before it
        // can cut them.
        _cutter.commit(static_cast<size_t>(n));
        // One read may bring several packets or a part of one. The callback runs for the complete
        // ones, and the rest waits in the cutter. `size` includes the header, hence a payload from
        // `kHeaderSize` to `size`.
        _cutter.cut([&](const uint8_t* plain, uint16_t size) {
            const packet::Header h = packet::readHeader(plain);
            _got.push_back(
                Got{h.main, h.sub, std::vector<uint8_t>(plain + packet::kHeaderSize, plain + size)});
        });
        return true;
    }
    int _fd = -1;
    packet::PacketCutter _cutter;
    std::deque<Got> _got;
    std::vector<Got> _seen;
    bool _ended = false;
};

// A payload that does not fit the table fails the test with the reader's own line and yields a
// default record, so the checks that follow still run.
template <class Table> auto readAs(const Table& table, const Got& g) {
    wire::Drop drop;
    auto r = wire::read(table, g.payload.data(), g.payload.size(), drop);
    EXPECT_TRUE(r) << drop.line();
    return r.value_or(typename Table::Type{});
}

class GameServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.open(":memory:"));
        settings.botsPerRoom = 4;
        settings.botSeed = 3;
        settings.loginTimeout = std::chrono::seconds(1);
        server::RoomConfig open, locked;
        open.tableCount = 6;
        open.chairCount = 4;
        locked.password = "门票";
        locked.locked = true;
        games = std::make_unique<server::GameServer>(store, std::vector<server::RoomConfig>{open, locked},
                                                     settings, clock);
        ASSERT_TRUE(games->start("127.0.0.1", true, /*ticking=*/false));
        server::LoginServiceConfig config;
        config.rooms = games->announcedRooms();
        login = std::make_unique<server::LoginServer>(store, config);
        ASSERT_TRUE(login->start(0));
        web = std::make_unique<server::WebService>(store);
        ASSERT_TRUE(web->start("127.0.0.1", 0));
    }
    void TearDown() override {
        if (web) web->stop();
        if (login) login->stop();
        if (games) games->stop();
    }

    // A visitor login at the login service: its reply and the room list.
    std::pair<loginmsg::LogonSuccess, std::vector<tagGameServer>> visitorLogin() {
        RawClient c;
        EXPECT_TRUE(c.connect(login->port()));
        c.send(loginmsg::MDM_GP_LOGON, loginmsg::SUB_GP_LOGON_VISITOR,
               wire::write(loginmsg::kLogonVisitorRequest, loginmsg::LogonVisitorRequest{}));
        const auto ok = c.waitFor(loginmsg::MDM_GP_LOGON, loginmsg::SUB_GP_LOGON_SUCCESS);
        const auto list = c.waitFor(loginmsg::MDM_GP_SERVER_LIST, loginmsg::SUB_GP_LIST_SERVER);
        EXPECT_TRUE(ok && list);
        // Nothing to decode. The empty room list then fails the size check of the test that asked.
        if (!ok || !list) return {};
        wire::Drop drop;
        return {readAs(loginmsg::kLogonSuccess, *ok),
                wire::readRun(loginmsg::kGameServer, list->payload.data(), list->payload.size(), drop)};
    }
    // The user id and the dynamic password from the login reply are what ties the room login to
    // the earlier login on another connection.
    static std::vector<uint8_t> roomLogon(const loginmsg::LogonSuccess& s,
                                          const std::string& roomPassword = "") {
        RoomLogonRequest req;
        req.userId = s.userId;
        req.dynamicPassword = s.dynamicPassword;
        req.roomPassword = roomPassword;
        return wire::write(kRoomLogonRequest, req);
    }

    test::LogCapture log{/*quiet=*/true}; // before the services: it outlives them
    server::ManualGameClock clock;
    // Members are destroyed in reverse order, so the store goes after the services built on it.
    server::AccountStore store;
    server::GameSettings settings;
    std::unique_ptr<server::GameServer> games;
    std::unique_ptr<server::LoginServer> login;
    std::unique_ptr<server::WebService> web;
};

TEST_F(GameServiceTest, PlayerFromTheLoginServiceEntersARoomSeesTheBotsAndSitsDown) {
    const auto [me, rooms] = visitorLogin();
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0].wServerPort, games->service(0).port()) << "the room list names the port that listens";
    EXPECT_EQ(rooms[1].wServerFlags & 2, 2);

    RawClient c;
    ASSERT_TRUE(c.connect(rooms[0].wServerPort));
    c.send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, roomLogon(me));
    const auto config = c.waitFor(MDM_GR_CONFIG, SUB_GR_CONFIG_SERVER);
    ASSERT_TRUE(config);
    EXPECT_EQ(readAs(kConfigServer, *config).tableCount, 6);
    ASSERT_TRUE(c.waitFor(MDM_GR_LOGON, SUB_GR_LOGON_FINISH));
    const auto enters = c.readSoFar(MDM_GR_USER, SUB_GR_USER_ENTER);
    ASSERT_EQ(enters.size(), 5u) << "himself and four bots";
    EXPECT_EQ(readAs(kUserInfoHead, enters[0]).dwUserID, me.userId);
    uint32_t botWithFace = 0;
    uint16_t customFace = 0;
    for (size_t i = 1; i < enters.size(); ++i) {
        const tagUserInfoHead h = readAs(kUserInfoHead, enters[i]);
        EXPECT_GE(h.cbUserStatus, 2) << "bots are seated";
        EXPECT_LT(h.wTableID, 6);
        if (h.wCustomID) botWithFace = h.dwUserID, customFace = h.wCustomID;
    }
    ASSERT_NE(botWithFace, 0u);
    ASSERT_TRUE(c.waitFor(MDM_GR_STATUS, SUB_GR_TABLE_INFO));

    // The bot's custom face, from the web service as the avatar code asks for it.
    httplib::Client http("127.0.0.1", web->port());
    const auto face = http.Get("/CustomFace.aspx?UserID=" + std::to_string(botWithFace) +
                               "&CustomID=" + std::to_string(customFace));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->status, 200);
    EXPECT_EQ(face->body.size(), 9216u);

    c.send(MDM_GR_USER, SUB_GR_USER_SITDOWN,
           wire::write(kSitDownRequest, SitDownRequest{kNoTable, kNoChair, ""}));
    std::optional<UserStatus> mine;
    while (!mine) {
        const auto s = c.waitFor(MDM_GR_USER, SUB_GR_USER_STATUS);
        ASSERT_TRUE(s) << "no report of his own seat";
        if (const UserStatus u = readAs(kUserStatus, *s); u.userId == me.userId) mine = u;
    }
    EXPECT_EQ(mine->status, server::GameRoom::kSeated);
    EXPECT_LT(mine->tableId, 6);
    EXPECT_LT(mine->chairId, 4);
    const auto view = games->room(0).user(me.userId);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->table, mine->tableId);

    // Keep-alives are answered.
    c.send(0, 1, std::vector<uint8_t>(16376, 0));
    EXPECT_TRUE(c.waitFor(0, 1));
}

// A room connection holds its place once it has logged in: keep-alives (which the room answers) do not
// count, so such connections make room for a player behind the same address.
TEST_F(GameServiceTest, ConnectionsThatOnlySendKeepAlivesMakeRoomForAPlayer) {
    const auto [me, rooms] = visitorLogin();
    ASSERT_EQ(rooms.size(), 2u);
    games->service(0).packets().setMaxConnectionsPerPeer(3);
    RawClient idle[3];
    for (RawClient& c : idle) {
        ASSERT_TRUE(c.connect(rooms[0].wServerPort));
        c.send(0, 1, {});
        ASSERT_TRUE(c.waitFor(0, 1));
    }
    RawClient player;
    ASSERT_TRUE(player.connect(rooms[0].wServerPort));
    player.send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, roomLogon(me));
    EXPECT_TRUE(player.waitFor(MDM_GR_LOGON, SUB_GR_LOGON_FINISH));
    EXPECT_TRUE(idle[0].closes());
}

// A player who never reads what the room sends him: the room's sends and ticks never wait for him; he
// is reset once his backlog passes the bound, and the others play on.
TEST_F(GameServiceTest, APlayerWhoReadsNothingIsResetAndTheRoomGoesOn) {
    const auto [deafUser, rooms] = visitorLogin();
    const auto other = visitorLogin().first;
    ASSERT_EQ(rooms.size(), 2u);
    games->service(0).packets().setMaxBacklog(256 * 1024);
    RawClient deaf, player;
    ASSERT_TRUE(deaf.connect(rooms[0].wServerPort));
    const int small = 4096;
    ::setsockopt(deaf.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    deaf.send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, roomLogon(deafUser));
    ASSERT_TRUE(player.connect(rooms[0].wServerPort));
    player.send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, roomLogon(other));
    ASSERT_TRUE(player.waitFor(MDM_GR_LOGON, SUB_GR_LOGON_FINISH));
    // Messages of 4000 bytes to everyone in the room, far more than the deaf one's buffers hold; the
    // player reads his as they come.
    auto deafIn = [&, deafId = deafUser.userId] {
        const auto u = games->room(0).user(deafId);
        return u && u->online;
    };
    auto resetLogged = [&] { return log.has(eng::Warn, "PacketServer", "the peer reads nothing"); };
    for (int i = 0; i < 2000 && !resetLogged(); ++i) {
        for (int m = 0; m < 8; ++m)
            games->systemMessage(std::string(3990, 'x'));
        for (int m = 0; m < 8; ++m)
            ASSERT_TRUE(player.waitFor(MDM_CM_SYSTEM, SUB_CM_SYSTEM_MESSAGE)) << "batch " << i;
    }
    EXPECT_TRUE(resetLogged());
    // The reset reaches the room through the I/O thread.
    const auto end = Clock::now() + kHung;
    while (deafIn() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(deafIn());
    player.send(0, 1, {});
    EXPECT_TRUE(player.waitFor(0, 1));
}

TEST_F(GameServiceTest, LockedRoomWantsItsPassword) {
    const auto [me, rooms] = visitorLogin();
    ASSERT_EQ(rooms.size(), 2u);
    // Nothing, the first half and the whole password: a matching beginning must not open the room.
    // The same login data serves all three tries, so it must still be good after two refusals.
    for (const char* password : {"", "门", "门票"}) {
        RawClient c;
        ASSERT_TRUE(c.connect(rooms[1].wServerPort));
        c.send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, roomLogon(me, password));
        const bool right = std::string(password) == "门票";
        // Waits for the one answer that fits this password; the other answer would let the wait
        // run out.
        EXPECT_EQ(c.waitFor(MDM_GR_LOGON, right ? SUB_GR_LOGON_FINISH : SUB_GR_LOGON_FAILURE).has_value(),
                  true)
            << password;
    }
}

TEST_F(GameServiceTest, StreamWithABadCheckCodeIsCutOffAndTheRoomGoesOn) {
    RawClient bad;
    ASSERT_TRUE(bad.connect(games->service(0).port()));
    std::vector<uint8_t> p = server::PacketServer::buildPacket(MDM_GR_USER, SUB_GR_USER_SITDOWN, nullptr, 0);
    p[1] = static_cast<uint8_t>(p[1] + 1);
    bad.sendRaw(p);
    // At once: the room's clock stands still, so its login time-out cannot have closed it.
    EXPECT_TRUE(bad.closes());

    RawClient garbage;
    ASSERT_TRUE(garbage.connect(games->service(0).port()));
    garbage.sendRaw({1, 0, 4, 0, 0, 0, 0, 0, 9, 9}); // a size field shorter than the header
    EXPECT_TRUE(garbage.closes());
    EXPECT_EQ(log.count(eng::Warn, "PacketServer", "malformed packet"), 2);

    const auto [me, rooms] = visitorLogin();
    RawClient good;
    ASSERT_TRUE(good.connect(games->service(0).port()));
    good.send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, roomLogon(me));
    EXPECT_TRUE(good.waitFor(MDM_GR_LOGON, SUB_GR_LOGON_FINISH));
}

TEST_F(GameServiceTest, ConnectionWithoutARoomLoginIsClosedAfterTheLoginTimeout) {
    RawClient idle;
    ASSERT_TRUE(idle.connect(games->service(0).port()));
    // Keep-alives are answered, and do not count as a login; the answer also says the room has the
    // connection.
    idle.send(0, 1, {});
    ASSERT_TRUE(idle.waitFor(0, 1));
    clock.advance(settings.loginTimeout - std::chrono::milliseconds(1));
    games->tick();
    idle.send(0, 1, {});
    EXPECT_TRUE(idle.waitFor(0, 1)) << "closed before the time-out";
    clock.advance(std::chrono::milliseconds(1));
    games->tick();
    EXPECT_TRUE(idle.closes());
    EXPECT_EQ(log.count(eng::Warn, "game", "no room login in 1 s, closing"), 1);
}

TEST_F(GameServiceTest, OperatorMessageReachesPlayersOfEveryRoom) {
    const auto [me, rooms] = visitorLogin();
    RawClient c;
    ASSERT_TRUE(c.connect(rooms[0].wServerPort));
    c.send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, roomLogon(me));
    ASSERT_TRUE(c.waitFor(MDM_GR_LOGON, SUB_GR_LOGON_FINISH));
    // Sent after LOGON_FINISH, when the player is surely in the room and can be reached.
    games->systemMessage("停服维护");
    const auto m = c.waitFor(MDM_CM_SYSTEM, SUB_CM_SYSTEM_MESSAGE);
    ASSERT_TRUE(m);
    EXPECT_EQ(readAs(kSystemMessage, *m).text, "停服维护");
}

} // namespace
