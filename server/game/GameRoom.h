// One room of the reference game server: its users, tables and seats, and its bots. It knows nothing
// about sockets: the transport feeds it connections and plain packets and sends what it hands over, in
// the order the room decided it. Every method may be called from any thread; the room's state is kept
// under one lock, and packets go out after it has been released.
//
// Nothing a client sends is taken on trust. The room login needs the dynamic password that the login
// service stored for that user, not older than its lifetime, and the room's password for a locked room;
// every later request is checked against the sender's own session: the seat he claims, table and chair
// indexes against the room's counts, table passwords, and the data block sizes inside the records. A
// request that cannot be read is dropped with a log line; a connection that keeps sending them is
// closed. Requests a player makes through the client's screens are always answered, if only with a
// refusal, so that no wait popup stays up.
//
// Coins live in the login service's store: every change of a balance is one transaction there
// (AccountStore::changeScore, or exchangeBeans for the bean exchange), and the room only reports the
// balance the store answered. In the game every shot is debited and every catch credited there as it
// happens (GameRoomSea.cpp), so a player who leaves or drops out keeps exactly what he has won.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/Log.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/RoomRecords.h"
#include "server/core/PacketServer.h"
#include "server/core/GuessGuard.h"
#include "server/core/OrderedWorker.h"
#include "server/game/GameClock.h"
#include "server/game/GameSettings.h"
#include "server/game/Sea.h"
#include "server/accounts/AccountStore.h"
#include "server/accounts/BeanExchange.h"
#include "server/accounts/RoomConfig.h"

namespace server {

class GameRoom;

// Where the packets of a room go: the packet server in production, a recorder in tests.
class GameTransport {
public:
    virtual ~GameTransport() = default;
    virtual bool send(ConnId conn, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) = 0;
    // After the packets handed over before it have been sent.
    virtual void close(ConnId conn) = 0;
    // The connection has logged into the room: it is a player's, no longer a stranger's.
    virtual void loggedIn(ConnId) {}
};

// Which room each logged-in user is in, shared by the rooms of one process so that a player is in one
// room at a time. Rooms call it while holding their own lock; it never calls a room.
class RoomPresence {
public:
    GameRoom* holder(uint32_t userId) const;
    void enter(uint32_t userId, GameRoom* room);
    // Only when `room` still holds the user.
    void leave(uint32_t userId, GameRoom* room);

private:
    mutable std::mutex _mutex;
    std::map<uint32_t, GameRoom*> _rooms;
};

class GameRoom {
public:
    // The user status byte as the server keeps it: the client's values, and two the server uses on its
    // own side of the wire.
    static constexpr uint8_t kGone = 0;     // reported when a user leaves the room
    static constexpr uint8_t kStanding = 1; // in the room, not at a table
    static constexpr uint8_t kSeated = 2;
    static constexpr uint8_t kPlaying = 5; // seated in a running game
    static constexpr uint8_t kOffline = 6; // dropped out of a running game; the seat waits for him

    // Type bits of a system message that the client only shows.
    static constexpr uint16_t kMessageShow = 0x0002;
    // ... and of one that sends it back to the login scene.
    static constexpr uint16_t kMessageClose = 0x0100;

    // After this many requests that could not be read, a connection is closed.
    static constexpr int kMaxMalformed = 16;
    // Tables a page of the client's table list shows, as asked for with one user-info request.
    static constexpr uint16_t kTablesPerPage = 3;

    struct UserView {
        uint32_t userId = 0;
        bool bot = false;
        bool online = false;
        std::string nickname;
        uint16_t faceId = 0;
        uint16_t customFaceId = 0;
        uint16_t table = 0xFFFF;
        uint16_t chair = 0xFFFF;
        uint8_t status = kStanding;
        int64_t score = 0;
    };
    struct TableView {
        bool locked = false;
        bool playing = false;
        std::vector<uint32_t> chairs; // user IDs, 0 for a free chair
    };

    GameRoom(AccountStore& store, RoomConfig room, GameSettings settings, const GameClock& clock,
             GameTransport& transport, RoomPresence* presence = nullptr, int index = 0);
    ~GameRoom();
    GameRoom(const GameRoom&) = delete;
    GameRoom& operator=(const GameRoom&) = delete;

    // Creates the room's bots (accounts of their own in the store, one of them with a custom face) and
    // seats them. Once, before the room serves.
    void addBots();

    void onConnect(ConnId conn);
    void onDisconnect(ConnId conn);
    void onPacket(ConnId conn, uint16_t main, uint16_t sub, const uint8_t* payload, size_t size);
    // Moves the bots that are due, closes connections that did not log in in time, frees the seats of
    // players who stayed away too long and sends the entry messages that are due.
    void tick();

    // A message to every player in the room: kMessageShow shows it, kMessageClose also sends the
    // players back to the login scene.
    void systemMessage(const std::string& text, uint16_t type = kMessageShow);
    // Adds `delta` to a user's game coins in the store and reports the new balance to the room;
    // nullopt when the store refuses (unknown user, not enough coins).
    std::optional<int64_t> changeScore(uint32_t userId, int64_t delta, LedgerKind kind = LedgerKind::kAdjust);
    // Removes the user from this room for his login into another one: his connection here gets a
    // message and is closed. False, with the user left as he is, while he is in a running game here.
    bool releaseForOtherRoom(uint32_t userId);

    // One line of the log, system "game", headed by the room's name.
    void log(eng::LogLevel level, const std::string& line) const;
    const std::string& name() const { return _name; }

    // State, for tests and the console.
    const RoomConfig& config() const { return _room; }
    // A fish that stays at (x, y) in a running sea of the table, unannounced; its index, or 0.
    int32_t placeFish(uint16_t table, uint8_t type, double x, double y, bool bomb = false);
    std::optional<UserView> user(uint32_t userId) const;
    std::vector<UserView> users() const;
    std::optional<TableView> table(uint16_t index) const;
    std::vector<uint32_t> bots() const;
    size_t playerCount() const; // logged-in players, bots not counted
    // For tests: `hook` runs on the bank's own thread before each bank password check; settleBank
    // returns once the bank requests received before it are answered.
    void setBankCheckHook(std::function<void()> hook);
    void settleBank() { _bankClerk.settle(); }

private:
    struct User {
        uint32_t userId = 0;
        bool bot = false;
        ConnId conn = 0; // 0: a bot, or a player who dropped out of a running game
        std::string nickname;
        uint16_t faceId = 0;
        uint16_t customFaceId = 0;
        uint8_t gender = 0;
        uint16_t table = 0xFFFF;
        uint16_t chair = 0xFFFF;
        uint8_t status = kStanding;
        int64_t score = 0;
        int64_t ingots = 0;
        double beans = 0;
        // Bet coins times experience_per_1000_coins not yet worth a whole point of experience.
        uint64_t experienceCarry = 0;
        std::string tablePassword; // the password the player's own table gets
        // The machine ID of his room login when it is the one his login was bound to, else empty: the
        // requests here that carry a machine ID and move coins must carry this one (sameMachine).
        std::string machineId;
        GameClock::time_point offlineSince{};
        GameClock::time_point welcomeAt{}; // zero: nothing to send
        GameClock::time_point nextMove{};  // bots
    };
    struct Table {
        std::vector<uint32_t> chairs;
        bool locked = false;
        std::string password;
        uint32_t lockOwner = 0; // who set the password, while he sits here
        Sea sea;                // runs while a player plays here
    };
    struct Conn {
        GameClock::time_point since{};
        uint32_t userId = 0; // 0 until the room login has succeeded
        int malformed = 0;
        int bankPending = 0; // bank requests handed to the clerk, not answered yet
        int failedTries = 0; // of passwords: the room's, tables', the bank's
        bool closed = false; // closed for them: nothing it sends is heard any more
    };
    struct Out {
        ConnId conn = 0;
        uint16_t main = 0;
        uint16_t sub = 0;
        std::vector<uint8_t> payload;
        bool close = false;
    };
    using Lock = std::unique_lock<std::mutex>;

    // Requests, with the room locked unless said otherwise.
    void roomLogon(ConnId conn, const uint8_t* p, size_t n); // takes the lock itself
    // The requests after the room login, each read through its table (nullopt and the drop when it
    // cannot be); routed by requestRoutes() under the command the table names.
    void tablePassword(User& u, const std::optional<roommsg::TablePassRequest>& req, const wire::Drop& drop,
                       const uint8_t* p, size_t n);
    void sitDownRequest(User& u, const std::optional<roommsg::SitDownRequest>& req, const wire::Drop& drop);
    void standUpRequest(User& u, const std::optional<roommsg::StandUpRequest>& req, const wire::Drop& drop);
    void userInfoRequest(User& u, const std::optional<roommsg::UserInfoRequest>& req, const wire::Drop& drop);
    void chairUserInfoRequest(User& u, const std::optional<roommsg::ChairUserInfoRequest>& req,
                              const wire::Drop& drop);
    void gameOption(User& u, const std::optional<roommsg::GameOptionRequest>& req, const wire::Drop& drop);
    void scoreQuery(User& u, const std::optional<roommsg::ScoreQueryRequest>& req, const wire::Drop& drop);
    // The lobby's account services on mains 5 (bank) and 7 (exchange, rewards, personal data, level),
    // one area per file (GameRoomAccounts*.cpp). Called under the room's lock.
    void accountService(User& u, uint16_t main, uint16_t sub, const uint8_t* p, size_t n);
    // Level (GameRoomAccountsLevel.cpp): the level record (sub 301), after the upgrade notice (302)
    // when levels were reached since the last settlement.
    void levelInfo(User& u, const std::optional<roommsg::LevelInfoRequest>& req, const wire::Drop& drop);
    // The bank, main 5 (GameRoomAccountsBank.cpp): the user is always the connection's own. False for a
    // sub command that is not the bank's. A request that checks or sets the bank password, and every
    // later one of that connection until it is answered, goes to the clerk, which checks without the
    // room's lock and then answers with it (bankAnswer).
    struct BankCall;
    bool bankRequest(User& u, uint16_t sub, const uint8_t* p, size_t n);
    void bankCheck(BankCall& call);
    void bankAnswer(User& u, BankCall& call);
    // Exchange (GameRoomAccountsExchange.cpp): the rate, and beans into the player's own coins.
    void exchangeParameter(User& u, const std::optional<wire::Empty>& req, const wire::Drop& drop);
    void exchangeBean(User& u, const std::optional<exchangemsg::ExchangeBeanRequest>& req,
                      const wire::Drop& drop);

    // The room's rules.
    std::string sitDown(User& u, uint16_t table, uint16_t chair, const std::string& password);
    bool findSeat(const User& u, uint16_t& table, uint16_t& chair);
    void standUp(User& u);
    void enterRoom(ConnId conn, const AccountRecord& account, const std::string& machineId);
    bool sameMachine(const User& u, const std::string& machineId, const char* what) const;
    void leaveRoom(User& u);
    void goOffline(User& u);
    void updateTableLock(uint16_t table);
    bool tablePlaying(uint16_t table) const;
    size_t freeSeats() const;
    bool hasPlayers(uint16_t table) const;
    void moveBot(User& bot);
    bool seatBot(User& bot);
    GameClock::time_point nextBotMove();

    // Packets, queued under the lock.
    void queue(ConnId conn, uint16_t main, uint16_t sub, std::vector<uint8_t> payload);
    void queueClose(ConnId conn);
    void toRoom(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload, ConnId except = 0);
    // A reply written through its table, as the command the table names.
    template <class R, class V>
    void queue(ConnId conn, const wire::Command<R, wire::Way::Reply>& table, const V& record) {
        static_assert(std::is_same_v<V, typename R::Type>, "a record is written with its own table");
        queue(conn, table.main(), table.sub(), wire::write(table, record));
    }
    // Bytes written through the table's own writer: a run of its records, a text sized by its block.
    template <class R>
    void queueWritten(ConnId conn, const wire::Command<R, wire::Way::Reply>& table,
                      std::vector<uint8_t> bytes) {
        queue(conn, table.main(), table.sub(), std::move(bytes));
    }
    template <class R, class V>
    void toRoom(const wire::Command<R, wire::Way::Reply>& table, const V& record, ConnId except = 0) {
        static_assert(std::is_same_v<V, typename R::Type>, "a record is written with its own table");
        toRoom(table.main(), table.sub(), wire::write(table, record), except);
    }
    void sendUserEnter(ConnId conn, const User& u);
    void reportStatus(const User& u);
    void reportScore(const User& u);
    void reportTable(uint16_t table);
    void failure(ConnId conn, const std::string& message);
    void logonFailure(ConnId conn, const std::string& message); // takes the lock itself
    void sendSystemMessage(ConnId conn, const std::string& text, uint16_t type);
    // Counts a request that could not be read; closes the connection at the limit.
    void malformed(ConnId conn, const std::string& why);
    // Guessing: whether a try of the password `what` by `userId` may be checked now, and the count of a
    // failed one (closes the connection at the limit).
    bool mayTry(uint32_t userId, const char* what);
    void failedTry(ConnId conn, uint32_t userId, const char* what);
    // ... of the connection alone (the bank's checks count per account themselves).
    void failedTry(ConnId conn);
    void logTriesWait(uint32_t userId, const char* what) const;
    // The game of main 200 (GameRoomSea.cpp), under the room's lock: a player's requests, his entry into
    // his table's game when his client asks for the game option, and the seas' step on every tick.
    using RequestRoute = std::function<void(GameRoom&, User&, const uint8_t*, size_t)>;
    static uint32_t commandKey(uint16_t main, uint16_t sub) { return uint32_t{main} << 16 | sub; }
    static const std::map<uint32_t, RequestRoute>& requestRoutes();
    template <class R, class T>
    static void route(std::map<uint32_t, RequestRoute>& routes,
                      const wire::Command<R, wire::Way::Request>& table,
                      void (GameRoom::*handler)(User&, const std::optional<T>&, const wire::Drop&));
    template <class R, class T>
    static void route(std::map<uint32_t, RequestRoute>& routes,
                      const wire::Command<R, wire::Way::Request>& table,
                      void (GameRoom::*handler)(User&, const std::optional<T>&, const wire::Drop&,
                                                const uint8_t*, size_t));
    void seaJoin(User& u);
    void seaTick(GameClock::time_point now);
    SeaSettings seaSettings() const;
    // The seat of a player in his table's running game, or null.
    Sea::Seat* seaSeat(const User& u);
    void userFire(User& u, const std::optional<CMD_C_UserFire>& req, const wire::Drop& drop);
    void catchFish(User& u, const std::optional<CMD_C_CatchFish>& req, const wire::Drop& drop);
    void changeMultiple(User& u, const std::optional<CMD_C_ChangeMultiple>& req, const wire::Drop& drop);
    void botStep(User& bot, uint16_t table, uint32_t t);
    void beginLaser(User& u, const std::optional<CMD_C_BeginLaser>& req, const wire::Drop& drop);
    void fireLaser(User& u, const std::optional<CMD_C_Laser>& req, const wire::Drop& drop);
    // Pays the catches of one shot of `bet` (a net's, or a weapon's of award kind `kind`), bomb fish
    // taking their kind along, opens the supply boxes among them and announces the big wins.
    void payCatches(User& u, std::vector<Sea::Catch> caught, int32_t bet, int32_t kind = gamemsg::kAwardFish);
    void openBox(User& u, int32_t bet);
    void awardTip(const User& u, uint8_t type, int32_t multiple, int64_t score, int32_t kind);
    // Logs a claim the room does not take; its sender is not heard again until the next tick.
    void refuse(const User& u, Sea::Seat* seat, const std::string& why);
    void announceFish(uint16_t table, const std::vector<CMD_S_FishCreate>& fish, ConnId only = 0);
    // To the players at a table who are in its game.
    void toTable(uint16_t table, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload,
                 ConnId except = 0);
    template <class R, class V>
    void toTable(uint16_t table, const wire::Command<R, wire::Way::Reply>& command, const V& record,
                 ConnId except = 0) {
        static_assert(std::is_same_v<V, typename R::Type>, "a record is written with its own table");
        toTable(table, command.main(), command.sub(), wire::write(command, record), except);
    }
    template <class R>
    void toTableWritten(uint16_t table, const wire::Command<R, wire::Way::Reply>& command,
                        const std::vector<uint8_t>& bytes) {
        toTable(table, command.main(), command.sub(), bytes);
    }

    // Sends what was queued; called without the lock.
    void drain();

    User* findUser(uint32_t userId);
    const User* findUser(uint32_t userId) const;
    UserView view(const User& u) const;

    AccountStore& _store;
    const RoomConfig _room;
    const GameSettings _settings;
    const GameClock& _clock;
    GameTransport& _transport;
    RoomPresence* _presence;
    const int _index;
    const std::string _name; // for log lines

    mutable std::mutex _mutex;
    std::map<ConnId, Conn> _conns;
    std::map<uint32_t, User> _users;
    std::vector<Table> _tables;
    std::mt19937 _rng;

    std::mutex _queueMutex;
    std::deque<Out> _queue;
    std::mutex _sendMutex; // one sender at a time, so packets leave in the order they were queued

    std::function<void()> _bankCheckHook; // under _mutex
    GuessGuard _guesses;
    // Last, so that its work ends before anything it uses goes.
    OrderedWorker _bankClerk;
};

} // namespace server
