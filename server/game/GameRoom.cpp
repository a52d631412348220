/*
 * Runs one game room: who is connected, who sits where, which tables are locked, and what everyone
 * is told about it. Entry points such as onPacket, onDisconnect and tick change this state under
 * _mutex and only queue packets; drain sends them once that lock is released. A connection must
 * log in through roomLogon before its other requests are routed, by command number, to their
 * handlers. Users are kept by user ID apart from their connections, so a player can drop out of a
 * running game and return to his seat. Bots are users without a connection, moved by tick.
 */
#include "server/game/GameRoom.h"

#include <algorithm>
#include <cstdio>

#include "protocol/RoomRecords.h"
#include "protocol/WireText.h"
#include "server/game/BotFaces.h"
#include "server/accounts/PasswordHash.h"

namespace server {

using namespace roommsg;

namespace {

// The frame's game status byte while a game runs.
constexpr uint8_t kGameStatusPlaying = 100;
// How long after his entry a player gets the room's system message: the table list is up by then.
constexpr std::chrono::milliseconds kWelcomeDelay{2000};
// The answer to a try of a password whose tries wait after too many wrong ones.
constexpr const char* kTooManyTries = "密码错误次数过多，请稍后再试";
// The longest text a system message carries, in bytes: well inside one packet.
constexpr size_t kMaxMessageBytes = 4000;
// The most units a table password may have: the sit-down request carries it in 33 units, one of them
// the terminator.
constexpr size_t kMaxTablePasswordUnits = 32;
// A table password block holds the UTF-8 length + 1 units; 32 characters take at most 4 bytes each.
constexpr size_t kMaxTablePasswordBlock = 2 * (4 * kMaxTablePasswordUnits + 1);

const char* const kBotNames[] = {
    "海上漂",   "金鲨鱼", "渔夫老王", "小丑鱼", "深海猎人", "珊瑚礁", "大白鲨", "浪里白条",
    "捕鱼达人", "龙虾哥", "蓝鲸",     "海豚湾", "章鱼哥",   "灯笼鱼", "海星星", "老船长",
    "鱼跃龙门", "破浪者", "渔歌唱晚", "海之子", "潮汐",     "旗鱼",   "锦鲤",   "金枪鱼",
};
constexpr size_t kBotNameCount = sizeof kBotNames / sizeof kBotNames[0];
// System faces of the face sheet.
constexpr uint16_t kSystemFaces = 40;

// The first `max` bytes of `text` without cutting a character in two.
std::string cutUtf8(const std::string& text, size_t max) {
    // For longer texts text[n] is the first byte left out; while it is a continuation byte, the
    // cut moves back to the start of its character. With max 5, one ASCII letter and two 3-byte
    // characters give n = 5, then 4, where the second character starts, so 4 bytes stay.
    if (text.size() <= max) return text;
    size_t n = max;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

tagTableStatus tableRecord(bool locked, bool playing) {
    tagTableStatus t;
    t.cbTableLock = locked ? 1 : 0;
    t.cbRest[0] = playing ? 1 : 0;
    return t;
}

} // namespace

// --- presence ---

GameRoom* RoomPresence::holder(uint32_t userId) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _rooms.find(userId);
    return it == _rooms.end() ? nullptr : it->second;
}

void RoomPresence::enter(uint32_t userId, GameRoom* room) {
    std::lock_guard<std::mutex> lock(_mutex);
    _rooms[userId] = room;
}

void RoomPresence::leave(uint32_t userId, GameRoom* room) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _rooms.find(userId);
    // The user may have entered another room meanwhile, whose enter() replaced the entry; a late
    // leave from the old room must not remove the new one.
    if (it != _rooms.end() && it->second == room) _rooms.erase(it);
}

// --- the room ---

GameRoom::GameRoom(AccountStore& store, RoomConfig room, GameSettings settings, const GameClock& clock,
                   GameTransport& transport, RoomPresence* presence, int index)
    : _store(store), _room(std::move(room)), _settings(std::move(settings)), _clock(clock),
      _transport(transport), _presence(presence), _index(index), _name("room " + std::to_string(_room.port)),
      _guesses(_settings.guessing) {
    // At least one table and one chair exist whatever the configuration says; enterRoom, seatBot
    // and addBots read _tables[0] without a check.
    const uint16_t tables = std::clamp<uint16_t>(_room.tableCount, 1, kMaxTables);
    const uint16_t chairs = std::clamp<uint16_t>(_room.chairCount, 1, kMaxChairs);
    _tables.resize(tables);
    for (Table& t : _tables)
        t.chairs.assign(chairs, 0);
    // A configured seed makes the bots' choices repeatable, and adding the index lets the rooms
    // still differ from each other. Seed 0 means a random one. The tables' seas draw their seeds
    // from this generator, so it has to be seeded before them.
    _rng.seed(_settings.botSeed ? _settings.botSeed + static_cast<uint32_t>(index) : std::random_device{}());
    for (Table& t : _tables)
        t.sea = Sea(static_cast<uint32_t>(_rng()));
    if (_room.locked && _room.password.empty())
        log(eng::Warn, "locked, but no password is configured: nobody can enter");
}

// Takes this room's users out of the shared presence, which would otherwise go on handing out a
// pointer to a room that no longer exists.
GameRoom::~GameRoom() {
    if (!_presence) return;
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto& [id, u] : _users)
        _presence->leave(id, this);
}

void GameRoom::log(eng::LogLevel level, const std::string& line) const {
    eng::log(level, "game", "%s: %s", _name.c_str(), line.c_str());
}

GameRoom::User* GameRoom::findUser(uint32_t userId) {
    auto it = _users.find(userId);
    return it == _users.end() ? nullptr : &it->second;
}

const GameRoom::User* GameRoom::findUser(uint32_t userId) const {
    auto it = _users.find(userId);
    return it == _users.end() ? nullptr : &it->second;
}

// --- packets out ---

void GameRoom::queue(ConnId conn, uint16_t main, uint16_t sub, std::vector<uint8_t> payload) {
    // Connection 0 stands for a bot or a player who is offline, so callers may pass u.conn without
    // asking first.
    if (conn == 0) return;
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.push_back(Out{conn, main, sub, std::move(payload), false});
}

// The close travels in the same queue as the packets, so a message queued just before it is still
// handed to the transport first.
void GameRoom::queueClose(ConnId conn) {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.push_back(Out{conn, 0, 0, {}, true});
}

// Sends what has been queued, in order, until the queue is empty. _sendMutex is held throughout:
// otherwise a second thread could take a later batch and send it ahead of the first. The queue's
// own lock is held only for the swap, so packets can be queued while others go out. Callers let go
// of _mutex first, so that a slow send does not hold up the room.
void GameRoom::drain() {
    std::lock_guard<std::mutex> sending(_sendMutex);
    for (;;) {
        std::deque<Out> batch;
        {
            std::lock_guard<std::mutex> lock(_queueMutex);
            batch.swap(_queue);
        }
        if (batch.empty()) return;
        for (const Out& o : batch) {
            if (o.close)
                _transport.close(o.conn);
            else
                _transport.send(o.conn, o.main, o.sub, o.payload);
        }
    }
}

void GameRoom::toRoom(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload, ConnId except) {
    for (const auto& [id, u] : _users)
        if (u.conn && u.conn != except) queue(u.conn, main, sub, payload);
}

void GameRoom::sendUserEnter(ConnId conn, const User& u) {
    tagUserInfoHead head;
    head.dwGameID = u.userId;
    head.dwUserID = u.userId;
    head.wFaceID = u.faceId;
    head.wCustomID = u.customFaceId;
    // The gender has no field of its own in this record and goes in the first reserved byte.
    head.cbReserved[0] = u.gender;
    head.wTableID = u.table;
    head.wChairID = u.chair;
    head.cbUserStatus = u.status;
    head.lScore = u.score;
    head.lIngot = u.ingots;
    queueWritten(conn, kUserEnter, writeUserEnter(head, u.nickname));
}

void GameRoom::reportStatus(const User& u) {
    toRoom(kUserStatus, UserStatus{u.userId, u.table, u.chair, u.status});
}

void GameRoom::reportScore(const User& u) {
    UserScore s;
    s.userId = u.userId;
    s.score = u.score;
    toRoom(kUserScore, s);
}

void GameRoom::reportTable(uint16_t table) {
    const Table& t = _tables[table];
    toRoom(kTableStatus, TableStatus{table, tableRecord(t.locked, tablePlaying(table))});
}

void GameRoom::failure(ConnId conn, const std::string& message) {
    queue(conn, kRequestFailure, RequestFailure{0, message});
}

void GameRoom::sendSystemMessage(ConnId conn, const std::string& text, uint16_t type) {
    queue(conn, kSystemMessage, SystemMessage{type, cutUtf8(text, kMaxMessageBytes)});
}

// Counts requests that could not be taken, per connection, and closes it at the limit. The entry
// stays in _conns until the disconnect, so requests already on their way still count.
void GameRoom::malformed(ConnId conn, const std::string& why) {
    auto it = _conns.find(conn);
    if (it == _conns.end()) return;
    const int count = ++it->second.malformed;
    log(eng::Warn, "connection " + std::to_string(conn) + ": " + why + ", dropped");
    // Equality, not "at least": requests that arrive after the limit raise the count further but
    // do not queue a second close.
    if (count == kMaxMalformed) {
        log(eng::Warn, "connection " + std::to_string(conn) + ": " + std::to_string(count) +
                           " requests that could not be taken, closing");
        queueClose(conn);
    }
}

// The key joins purpose and user, such as "table password 1234", so tries at a room password and
// at a table password wait separately, and a new connection does not start the count afresh. This
// only asks; failedTry does the counting.
bool GameRoom::mayTry(uint32_t userId, const char* what) {
    return _guesses.admits(std::string(what) + " " + std::to_string(userId), _clock.now());
}

// A wrong password counts twice: for the account, where it can make later tries wait, and for the
// connection, where it can lead to a close.
void GameRoom::failedTry(ConnId conn, uint32_t userId, const char* what) {
    if (_guesses.failed(std::string(what) + " " + std::to_string(userId), _clock.now()))
        logTriesWait(userId, what);
    failedTry(conn);
}

void GameRoom::logTriesWait(uint32_t userId, const char* what) const {
    const GuessLimits& limits = _guesses.limits();
    log(eng::Warn, "user " + std::to_string(userId) + ": " + std::to_string(limits.perAccount) + " wrong " +
                       what + " tries, the next wait " + std::to_string(limits.delay.count()) + " s");
}

void GameRoom::failedTry(ConnId conn) {
    auto it = _conns.find(conn);
    // The count goes up inside the condition, and only for a connection that is still known.
    if (it == _conns.end() || !_guesses.closes(++it->second.failedTries)) return;
    log(eng::Warn, "connection " + std::to_string(conn) + ": " + std::to_string(it->second.failedTries) +
                       " wrong passwords, closing");
    // Nothing it still sends is heard; its user leaves at the disconnect.
    it->second.closed = true;
    queueClose(conn);
}

// --- connections ---

void GameRoom::onConnect(ConnId conn) {
    std::lock_guard<std::mutex> lock(_mutex);
    // User ID 0 marks a connection that has not logged in; tick measures the login timeout from
    // the time stored here.
    _conns[conn] = Conn{_clock.now(), 0, 0};
}

// Forgets the connection and decides what becomes of its user. One who is playing keeps his seat
// for offlineSeatTime, if that is above zero; anyone else leaves at once. Connections the room has
// replaced or dropped itself are no longer in _conns and end at the first check, so they cannot
// take a returned player out of his seat.
void GameRoom::onDisconnect(ConnId conn) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _conns.find(conn);
        if (it == _conns.end()) return;
        const uint32_t userId = it->second.userId;
        _conns.erase(it);
        User* u = findUser(userId);
        if (u && u->conn == conn) {
            if (u->status == kPlaying && _settings.offlineSeatTime.count() > 0)
                goOffline(*u);
            else
                leaveRoom(*u);
        }
    }
    drain();
}

// Registers a handler under its command number. The stored function reads the packet with the
// command's table and calls the handler even when the read fails, with an empty request and the
// reason in `drop`, because some handlers owe the client an answer in that case too. The table is
// captured by reference, so it must live as long as the routes.
template <class R, class T>
void GameRoom::route(std::map<uint32_t, RequestRoute>& routes,
                     const wire::Command<R, wire::Way::Request>& table,
                     void (GameRoom::*handler)(User&, const std::optional<T>&, const wire::Drop&)) {
    static_assert(std::is_same_v<T, typename R::Type>, "a request is read with its own table");
    routes[commandKey(table.main(), table.sub())] = [&table, handler](GameRoom& room, User& u,
                                                                      const uint8_t* p, size_t n) {
        wire::Drop drop;
        const std::optional<T> req = wire::read(table, p, n, drop);
        (room.*handler)(u, req, drop);
    };
}

// The same for a handler that also needs the raw bytes: tablePassword reads its packet a second
// time with a shorter length.
template <class R, class T>
void GameRoom::route(std::map<uint32_t, RequestRoute>& routes,
                     const wire::Command<R, wire::Way::Request>& table,
                     void (GameRoom::*handler)(User&, const std::optional<T>&, const wire::Drop&,
                                               const uint8_t*, size_t)) {
    static_assert(std::is_same_v<T, typename R::Type>, "a request is read with its own table");
    routes[commandKey(table.main(), table.sub())] = [&table, handler](GameRoom& room, User& u,
                                                                      const uint8_t* p, size_t n) {
        wire::Drop drop;
        const std::optional<T> req = wire::read(table, p, n, drop);
        (room.*handler)(u, req, drop, p, n);
    };
}

// Built once, at the first request, and shared by all rooms; that is why a route takes the room as
// an argument instead of capturing it.
const std::map<uint32_t, GameRoom::RequestRoute>& GameRoom::requestRoutes() {
    static const std::map<uint32_t, RequestRoute> routes = [] {
        std::map<uint32_t, RequestRoute> r;
        route(r, kTablePassRequest, &GameRoom::tablePassword);
        route(r, kSitDownRequest, &GameRoom::sitDownRequest);
        route(r, kStandUpRequest, &GameRoom::standUpRequest);
        route(r, kUserInfoRequest, &GameRoom::userInfoRequest);
        route(r, kChairUserInfoRequest, &GameRoom::chairUserInfoRequest);
        route(r, kGameOptionRequest, &GameRoom::gameOption);
        route(r, kScoreQueryGR, &GameRoom::scoreQuery);
        route(r, kLevelInfoRequestGR, &GameRoom::levelInfo);
        route(r, exchangemsg::kExchangeParameterGR, &GameRoom::exchangeParameter);
        route(r, exchangemsg::kExchangeBeanGR, &GameRoom::exchangeBean);
        route(r, gamemsg::kUserFire, &GameRoom::userFire);
        route(r, gamemsg::kCatchFishRequest, &GameRoom::catchFish);
        route(r, gamemsg::kChangeMultiple, &GameRoom::changeMultiple);
        route(r, gamemsg::kBeginLaser, &GameRoom::beginLaser);
        route(r, gamemsg::kLaserRequest, &GameRoom::fireLaser);
        return r;
    }();
    return routes;
}

// The room login goes first and without the lock, since roomLogon takes _mutex itself, in several
// stages, and the mutex cannot be locked twice by one thread. Everything else runs under one lock
// from the look at the connection to the end of its handler.
void GameRoom::onPacket(ConnId conn, uint16_t main, uint16_t sub, const uint8_t* p, size_t n) {
    if (main == MDM_GR_LOGON && sub == SUB_GR_LOGON_USERID) {
        roomLogon(conn, p, n);
        drain();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _conns.find(conn);
        if (it == _conns.end() || it->second.closed) return; // gone meanwhile, or going
        // Answered before the login as well, but it does not move the connection's start time, so
        // it does not put off the login timeout.
        if (main == 0 && sub == 1) {
            // The client counts the answer as traffic; without any it gives up after 60 s.
            queue(conn, 0, 1, {});
        } else if (it->second.userId == 0) {
            malformed(conn, "command " + std::to_string(main) + "/" + std::to_string(sub) +
                                " before the room login");
        } else if (User* u = findUser(it->second.userId); !u || u->conn != conn) {
            // Replaced by a newer login of the same user; its close is on the way.
        } else if (auto route = requestRoutes().find(commandKey(main, sub)); route != requestRoutes().end()) {
            // Handlers run with _mutex held. They may queue packets, but must not call functions
            // that lock it again, such as changeScore, systemMessage or logonFailure.
            route->second(*this, *u, p, n);
        } else if (main == MDM_GR_INSURE || main == MDM_GR_EXCHANGE) {
            accountService(*u, main, sub, p, n);
        } else if (main == gamemsg::MDM_GF_GAME) {
            malformed(u->conn, "unknown game command " + std::to_string(sub));
        } else {
            malformed(conn, "unknown command " + std::to_string(main) + "/" + std::to_string(sub));
        }
    }
    drain();
}

// --- room login ---

void GameRoom::logonFailure(ConnId conn, const std::string& message) {
    // Takes the lock itself, so it is for the stretches of roomLogon that run without it; the
    // locked ones queue their failure directly.
    std::lock_guard<std::mutex> lock(_mutex);
    queue(conn, kRoomLogonFailure, RoomLogonFailure{0, message});
}

// Logs a connection in by stages. The request and the connection are checked under the lock, the
// account and its dynamic password without it, then the room password under the lock again, then a
// possible other room without it. Only the last stage changes the room's users. As the lock is let
// go in between, nothing learned about the connection in one stage may be relied on in the next.
void GameRoom::roomLogon(ConnId conn, const uint8_t* p, size_t n) {
    wire::Drop drop;
    const auto req = wire::read(kRoomLogonRequest, p, n, drop);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _conns.find(conn);
        if (it == _conns.end() || it->second.closed) return;
        if (!req) {
            malformed(conn, drop.line());
            queue(conn, kRoomLogonFailure, RoomLogonFailure{0, "请求数据错误"});
            return;
        }
        if (it->second.userId != 0) {
            malformed(conn, "a second room login on one connection");
            return;
        }
        if (req->version < _settings.minClientVersion) {
            log(eng::Warn, "connection " + std::to_string(conn) + ": client version " +
                               std::to_string(req->version) + " is too old");
            // The connection stays open and not logged in, so it may send another login until the
            // timeout in tick.
            queue(conn, kRoomUpdateNotify, wire::Empty{});
            return;
        }
    }
    // The store is asked without the room's lock: a slow disk holds up this login only.
    const uint32_t userId = req->userId;
    const std::optional<int64_t> issued = _store.dynamicPasswordIssued(userId, req->dynamicPassword);
    std::optional<AccountRecord> account = issued ? _store.findById(userId) : std::nullopt;
    // A wrong password, a missing account and a bot's account get the same answer, so the reply
    // does not tell which it was.
    if (!issued || !account || account->kind == AccountRecord::kBot) {
        log(eng::Warn, "user " + std::to_string(userId) + ": room login with a wrong dynamic password");
        return logonFailure(conn, "登录信息有误，请重新登录");
    }
    const int64_t age = _clock.wallSeconds() - *issued;
    // The age counts in seconds, and the limit itself still passes: with a lifetime of 600, an age
    // of 600 gets in and 601 does not. An issue time of zero or less counts as expired.
    if (*issued <= 0 || age > _settings.dynamicPasswordLifetime.count()) {
        log(eng::Warn, "user " + std::to_string(userId) + ": room login with an expired dynamic password");
        return logonFailure(conn, "登录信息已过期，请重新登录");
    }
    if (_room.locked) {
        std::lock_guard<std::mutex> lock(_mutex);
        // Asked before the comparison, so that even the right password is turned down while the
        // tries of this user wait.
        if (!mayTry(userId, "room password")) {
            queue(conn, kRoomLogonFailure, RoomLogonFailure{0, kTooManyTries});
            return;
        }
        // Without the check for an empty password, a locked room with none configured would open
        // to an empty try.
        if (_room.password.empty() || !sameSecret(req->roomPassword, _room.password)) {
            log(eng::Warn, "user " + std::to_string(userId) + ": wrong room password");
            queue(conn, kRoomLogonFailure, RoomLogonFailure{0, "房间密码错误，请重新输入"});
            failedTry(conn, userId, "room password");
            return;
        }
    }
    // One room at a time. The other room is asked without this one's lock, so that two rooms never
    // wait for each other.
    if (GameRoom* other = _presence ? _presence->holder(userId) : nullptr;
        other && other != this && !other->releaseForOtherRoom(userId)) {
        log(eng::Warn, "user " + std::to_string(userId) + ": still in a game in another room");
        return logonFailure(conn, "您正在其他房间的游戏中，请稍后再进入本房间");
    }
    // Its age was the dynamic password's to check; here only whether it is the login's machine.
    const bool boundMachine = _store.loginMachineMatches(userId, req->machineId, INT64_MAX);
    std::lock_guard<std::mutex> lock(_mutex);
    // Looked up again, because the connection may have closed, or another login on it may have
    // finished, while the lock was free.
    auto it = _conns.find(conn);
    if (it == _conns.end() || it->second.userId != 0) return; // closed, or logged in meanwhile
    // A machine ID that does not match does not stop the entry. The user gets an empty one
    // instead, and sameMachine then refuses him later.
    enterRoom(conn, *account, boundMachine ? req->machineId : std::string());
}

bool GameRoom::sameMachine(const User& u, const std::string& machineId, const char* what) const {
    // An empty stored ID fails even against an empty one from the request; it means the room login
    // did not prove the machine.
    if (!u.machineId.empty() && sameSecret(u.machineId, machineId)) return true;
    log(eng::Warn, "user " + std::to_string(u.userId) + ": " + what + " without his login's machine ID");
    return false;
}

// Ties a connection to its user and brings both sides up to date. A new user gets a fresh record.
// A known one, whether still connected elsewhere or offline, keeps his record with table, chair
// and status, while name, faces and balances are taken anew from the account. Needs _mutex held.
void GameRoom::enterRoom(ConnId conn, const AccountRecord& a, const std::string& machineId) {
    User* u = findUser(a.userId);
    const bool known = u != nullptr;
    if (!u) {
        User fresh;
        fresh.userId = a.userId;
        u = &_users.emplace(a.userId, fresh).first->second;
    } else if (u->conn && u->conn != conn) {
        // The same player from elsewhere: the newer connection takes his place, seat and game.
        const ConnId old = u->conn;
        log(eng::Info, "user " + std::to_string(a.userId) + ": logged in again, connection " +
                           std::to_string(old) + " closed");
        // The message is queued before the close so that the old client still gets it. Erasing the
        // entry makes the old connection's later disconnect a no-op; otherwise the user could be
        // taken to have left.
        sendSystemMessage(old, "您的帐号在别处登录，您已被迫下线", kMessageClose);
        queueClose(old);
        _conns.erase(old);
    }
    u->conn = conn;
    u->machineId = machineId;
    u->nickname = a.nickname;
    u->faceId = a.faceId;
    u->customFaceId = a.customFaceId;
    u->gender = a.gender;
    u->score = a.score;
    u->ingots = a.ingots;
    u->beans = a.beans;
    // No table report is needed, since tablePlaying counts an offline player as playing; the
    // others learn his new status from the record sent to them below.
    if (u->status == kOffline) u->status = kPlaying; // back into his running game
    _conns[conn].userId = a.userId;
    _transport.loggedIn(conn);
    if (_presence) _presence->enter(a.userId, this);
    // Only sets the time; tick sends the message once it has come and then clears it.
    if (!_settings.systemMessage.empty()) u->welcomeAt = _clock.now() + kWelcomeDelay;

    ConfigServer config;
    config.tableCount = static_cast<uint16_t>(_tables.size());
    config.chairCount = static_cast<uint16_t>(_tables[0].chairs.size());
    config.serverType = _room.serverType;
    config.serverRule = _room.serverRule;
    queue(conn, kConfigServer, config);
    // His own record first: the client takes its own status from it before the login finishes.
    sendUserEnter(conn, *u);
    for (const auto& [id, other] : _users)
        if (id != u->userId) sendUserEnter(conn, other);
    TableInfo info;
    info.tableCount = static_cast<uint16_t>(_tables.size());
    for (uint16_t t = 0; t < _tables.size(); ++t)
        info.tables.push_back(tableRecord(_tables[t].locked, tablePlaying(t)));
    queue(conn, kTableInfo, info);
    queue(conn, kRoomLogonFinish, wire::Empty{});

    for (const auto& [id, other] : _users)
        if (other.conn && other.conn != conn) sendUserEnter(other.conn, *u);
    log(eng::Info, "user " + std::to_string(u->userId) + (known ? " is back" : " entered") +
                       (u->table != kNoTable ? " at table " + std::to_string(u->table) : std::string()));
}

// Called from another room's login, without that room's lock, to free the user for it. Refuses
// while his game here runs or waits for his return; a user who is not here, or only sits or
// stands, is free to go. It drains itself, since the caller's drain sends only its own room's
// queue.
bool GameRoom::releaseForOtherRoom(uint32_t userId) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        User* u = findUser(userId);
        if (!u) return true;
        if (u->status == kPlaying || u->status == kOffline) return false;
        if (const ConnId conn = u->conn) {
            sendSystemMessage(conn, "您已进入其他房间", kMessageClose);
            queueClose(conn);
            // Gone before the transport reports the disconnect, which then finds nothing left to
            // do.
            _conns.erase(conn);
        }
        leaveRoom(*u);
    }
    drain();
    return true;
}

// Takes a user out for good: off his chair first, which may also unlock the table, then a last
// report with the status kGone. The record is destroyed at the end, so the reference is dead
// afterwards, and callers must not be in the middle of a loop over _users.
void GameRoom::leaveRoom(User& u) {
    u.conn = 0; // the reports are for those who stay
    if (u.table != kNoTable) standUp(u);
    const uint32_t userId = u.userId;
    u.status = kGone;
    reportStatus(u);
    if (_presence) _presence->leave(userId, this);
    _users.erase(userId);
}

// Table and chair stay as they are, which keeps the seat taken. enterRoom ends this state when he
// returns, tick when he stays away too long.
void GameRoom::goOffline(User& u) {
    u.conn = 0;
    u.status = kOffline;
    u.offlineSince = _clock.now();
    reportStatus(u);
    log(eng::Info,
        "user " + std::to_string(u.userId) + " dropped out of his game at table " + std::to_string(u.table));
}

// --- tables and seats ---

bool GameRoom::tablePlaying(uint16_t table) const {
    // Chairs hold user IDs, with 0 for a free one. An offline player counts too, since his game is
    // still open.
    for (uint32_t id : _tables[table].chairs)
        if (const User* u = id ? findUser(id) : nullptr;
            u && (u->status == kPlaying || u->status == kOffline))
            return true;
    return false;
}

bool GameRoom::hasPlayers(uint16_t table) const {
    for (uint32_t id : _tables[table].chairs)
        if (const User* u = id ? findUser(id) : nullptr; u && !u->bot) return true;
    return false;
}

// Seats at locked tables do not count, because quick start will not offer them.
size_t GameRoom::freeSeats() const {
    size_t n = 0;
    for (const Table& t : _tables)
        if (!t.locked) n += static_cast<size_t>(std::count(t.chairs.begin(), t.chairs.end(), 0u));
    return n;
}

// Works out the lock again from who sits at the table, so callers must have updated the chairs and
// the user's table before. An empty table loses lock, password and owner. If the owner has left
// while others stay, only the ownership ends. It reports nothing: callers compare t.locked before
// and after.
void GameRoom::updateTableLock(uint16_t table) {
    Table& t = _tables[table];
    const bool empty = std::all_of(t.chairs.begin(), t.chairs.end(), [](uint32_t id) { return id == 0; });
    if (empty) {
        t.locked = false;
        t.password.clear();
        t.lockOwner = 0;
        return;
    }
    // The password of the table is its owner's own table password while he sits there.
    const User* owner = t.lockOwner ? findUser(t.lockOwner) : nullptr;
    if (!owner || owner->table != table) {
        t.lockOwner = 0;
        return; // the lock stays as it was until the table is empty
    }
    t.password = owner->tablePassword;
    // In a room that takes no table passwords the table stays open whatever its owner has set.
    t.locked = !t.password.empty() && !(_room.serverRule & kRuleNoTablePassword);
}

// Finds the lowest open table where someone else sits and a chair is free. With table 0 empty,
// table 1 full and table 2 holding one player, it notes 0, skips 1 and settles on 2. The user
// himself is not company, so his own table does not count when he is alone there.
bool GameRoom::findSeat(const User& u, uint16_t& table, uint16_t& chair) {
    // Quick start joins company before it opens an empty table; it never picks a locked table, whose
    // password the player did not give.
    int best = -1;
    for (uint16_t i = 0; i < _tables.size(); ++i) {
        const Table& t = _tables[i];
        if (t.locked) continue;
        const auto free = std::count(t.chairs.begin(), t.chairs.end(), 0u);
        if (free == 0) continue;
        const bool company =
            std::any_of(t.chairs.begin(), t.chairs.end(), [&](uint32_t id) { return id && id != u.userId; });
        if (company) {
            best = i;
            break;
        }
        // The first table with a free chair but no company is only the fallback if no better one
        // turns up.
        if (best < 0) best = i;
    }
    if (best < 0) return false;
    table = static_cast<uint16_t>(best);
    const auto& chairs = _tables[table].chairs;
    // A free chair is certain here, as full tables were skipped above and the lock is held since.
    chair = static_cast<uint16_t>(std::find(chairs.begin(), chairs.end(), 0u) - chairs.begin());
    return true;
}

// Returns an empty string when the user sits, otherwise the text to show him. Every refusal comes
// before standUp, so a player who is turned away keeps the seat he had. A running game has to be
// left before he can change seats.
std::string GameRoom::sitDown(User& u, uint16_t table, uint16_t chair, const std::string& password) {
    if (u.status == kPlaying) return "您正在游戏中，不能更换座位";
    // No table named means quick start, which picks the chair as well and overrides the one in the
    // request.
    if (table == kNoTable) {
        if (!findSeat(u, table, chair)) return "暂时没有空闲的座位，请稍后再试";
    } else {
        if (table >= _tables.size()) return "该桌子不存在，请选择其他桌子";
        const Table& t = _tables[table];
        if (chair == kNoChair) {
            const auto free = std::find(t.chairs.begin(), t.chairs.end(), 0u);
            if (free == t.chairs.end()) return "该桌子已经坐满，请选择其他桌子";
            chair = static_cast<uint16_t>(free - t.chairs.begin());
        } else if (chair >= t.chairs.size()) {
            return "该座位不存在，请选择其他座位";
        }
        const uint32_t occupant = t.chairs[chair];
        // Already his own chair: his client just gets the status again, with no standing up in
        // between.
        if (occupant == u.userId) {
            reportStatus(u);
            return {};
        }
        if (occupant) return "该座位已经有人了，请选择其他座位";
        if (t.locked && t.lockOwner != u.userId) {
            // As with the room password, waiting is checked first, so a right guess made too early
            // is not confirmed.
            if (!mayTry(u.userId, "table password")) return kTooManyTries;
            if (!sameSecret(password, t.password)) {
                log(eng::Warn, "user " + std::to_string(u.userId) + ": wrong password for table " +
                                   std::to_string(table));
                if (!u.bot) failedTry(u.conn, u.userId, "table password");
                return "桌子密码错误，请重新输入";
            }
        }
    }
    // May change the very table he is about to join. A player alone at his own locked table who
    // picks another chair empties it, which removes the lock; below he becomes its owner again and
    // his password locks it anew. So wasLocked and wasEmpty have to be read after this call.
    if (u.table != kNoTable) standUp(u);
    Table& t = _tables[table];
    const bool wasLocked = t.locked;
    const bool wasEmpty = std::all_of(t.chairs.begin(), t.chairs.end(), [](uint32_t id) { return id == 0; });
    t.chairs[chair] = u.userId;
    u.table = table;
    u.chair = chair;
    u.status = kSeated;
    // The first player at an empty table owns its lock. A bot never does, so a table opened by a
    // bot has no owner when a player joins it.
    if (wasEmpty && !u.bot) t.lockOwner = u.userId;
    // Only now, because the lock depends on the chairs and on the owner's own table, both set just
    // above.
    updateTableLock(table);
    reportStatus(u);
    if (t.locked != wasLocked) reportTable(table);
    return {};
}

void GameRoom::standUp(User& u) {
    const uint16_t table = u.table;
    if (table >= _tables.size() || u.chair >= _tables[table].chairs.size()) {
        u.table = u.chair = kNoTable;
        return;
    }
    Table& t = _tables[table];
    // Both are taken before the chair is cleared, to tell at the end whether the table's record
    // changed.
    const bool wasLocked = t.locked, wasPlaying = tablePlaying(table);
    t.sea.seat(u.chair) = {}; // his shots in flight end with his game
    t.chairs[u.chair] = 0;
    u.table = kNoTable;
    u.chair = kNoChair;
    u.status = kStanding;
    // Comes after u.table is reset, so that an owner who gets up is seen to be gone.
    updateTableLock(table);
    reportStatus(u);
    // The playing mark can go out here without any change of the lock, when the last player with a
    // running game gets up.
    if (t.locked != wasLocked || tablePlaying(table) != wasPlaying) reportTable(table);
}

// --- requests ---

void GameRoom::tablePassword(User& u, const std::optional<TablePassRequest>& req, const wire::Drop& readDrop,
                             const uint8_t* p, size_t n) {
    // A copy, because the second read below writes its own reason into it.
    wire::Drop drop = readDrop;
    if (!req) return malformed(u.conn, drop.line());
    // The block says how long it is; it must be what the packet carries, and no longer than a
    // password of the longest kind the client lets through.
    const size_t carried = n - kTablePassRequest.size;
    // The text comes in two-byte units, so an odd size cannot be right. The upper limit is 2 * (4
    // * 32 + 1) = 258 bytes. The block may be shorter than what the packet carries, but not
    // longer.
    if (req->block.kind != kBlockTablePassword || req->block.size % 2 != 0 || req->block.size > carried ||
        req->block.size > kMaxTablePasswordBlock)
        return malformed(u.conn, "TablePassRequest with a block of kind " + std::to_string(req->block.kind) +
                                     " and " + std::to_string(req->block.size) + " bytes in " +
                                     std::to_string(carried));
    // The text through the same table, read no further than the block reaches.
    const auto text = wire::read(kTablePassRequest, p, kTablePassRequest.size + req->block.size, drop);
    if (!text) return malformed(u.conn, drop.line());
    const std::string& password = text->password;
    // The block's size is only a rough limit, so the length is checked again on the text. 40 ASCII
    // letters fit a block of 2 * 41 = 82 bytes, but are 40 units and refused here.
    if (wire::toUtf16(password).size() > kMaxTablePasswordUnits)
        return malformed(u.conn, "table password longer than 32 units");
    if (_room.serverRule & kRuleNoTablePassword) {
        log(eng::Warn, "user " + std::to_string(u.userId) + ": table password refused, the room takes none");
        return;
    }
    // Kept with the user even while he stands; it takes effect when he next becomes the owner of a
    // table.
    u.tablePassword = password;
    if (u.table == kNoTable) return;
    Table& t = _tables[u.table];
    // He sits here himself, so with 4 chairs and 3 free he must be the only one. A bot beside him
    // counts as company.
    const bool alone =
        std::count(t.chairs.begin(), t.chairs.end(), 0u) == static_cast<std::ptrdiff_t>(t.chairs.size() - 1);
    // Someone who is neither the owner nor alone keeps his password for later, but does not change
    // this table's lock.
    if (t.lockOwner != u.userId && !alone) return;
    t.lockOwner = u.userId;
    const bool wasLocked = t.locked;
    updateTableLock(u.table);
    // An owner can unlock the table this way too, with an empty password. Replacing one password
    // by another leaves the lock as it is, so nothing is reported.
    if (t.locked != wasLocked) reportTable(u.table);
}

void GameRoom::sitDownRequest(User& u, const std::optional<SitDownRequest>& req, const wire::Drop& drop) {
    if (!req) {
        malformed(u.conn, drop.line());
        // The player waits in front of "正在进入游戏".
        return failure(u.conn, "请求数据错误，请重新选择座位");
    }
    const std::string refused = sitDown(u, req->tableId, req->chairId, req->password);
    if (!refused.empty()) failure(u.conn, refused);
}

void GameRoom::standUpRequest(User& u, const std::optional<StandUpRequest>& req, const wire::Drop& drop) {
    if (!req) return malformed(u.conn, drop.line());
    if (u.table == kNoTable) {
        // Already standing: the report tells his client so.
        const ConnId conn = u.conn;
        queue(conn, kUserStatus, UserStatus{u.userId, u.table, u.chair, u.status});
        return;
    }
    if (req->tableId != u.table || req->chairId != u.chair)
        return malformed(u.conn, "stand-up from table " + std::to_string(req->tableId) + " chair " +
                                     std::to_string(req->chairId) + ", but the user sits at table " +
                                     std::to_string(u.table) + " chair " + std::to_string(u.chair));
    // Unlike a lost connection, getting up ends a running game at once and frees the chair.
    standUp(u);
}

void GameRoom::userInfoRequest(User& u, const std::optional<UserInfoRequest>& req, const wire::Drop& drop) {
    if (!req) return malformed(u.conn, drop.line());
    // One special user ID asks for everyone at a page of tables, counted from tablePosition; any
    // other asks for that one user, and gets no answer if he is not in the room.
    if (req->userId != kUsersOfTables) {
        if (const User* other = findUser(req->userId)) sendUserEnter(u.conn, *other);
        return;
    }
    if (req->tablePosition >= _tables.size())
        return malformed(u.conn, "user info of table " + std::to_string(req->tablePosition) + " of " +
                                     std::to_string(_tables.size()));
    // Cut off at the last table, so that the last page may be shorter.
    const size_t end = std::min<size_t>(_tables.size(), req->tablePosition + size_t{kTablesPerPage});
    for (size_t t = req->tablePosition; t < end; ++t)
        for (uint32_t id : _tables[t].chairs)
            if (const User* other = id ? findUser(id) : nullptr) sendUserEnter(u.conn, *other);
}

void GameRoom::chairUserInfoRequest(User& u, const std::optional<ChairUserInfoRequest>& req,
                                    const wire::Drop& drop) {
    if (!req) return malformed(u.conn, drop.line());
    // No chair named: whoever sits anywhere at the table (the game scene asks so for its cannons).
    const bool everyChair = req->chairId == kNoChair;
    if (req->tableId >= _tables.size() ||
        (!everyChair && req->chairId >= _tables[req->tableId].chairs.size()))
        return malformed(u.conn, "user info of table " + std::to_string(req->tableId) + " chair " +
                                     std::to_string(req->chairId) + ", which the room does not have");
    const std::vector<uint32_t>& chairs = _tables[req->tableId].chairs;
    for (size_t chair = 0; chair < chairs.size(); ++chair)
        if (everyChair || chair == req->chairId)
            if (const uint32_t id = chairs[chair])
                if (const User* other = findUser(id)) sendUserEnter(u.conn, *other);
}

void GameRoom::gameOption(User& u, const std::optional<GameOptionRequest>& req, const wire::Drop& drop) {
    if (!req) return malformed(u.conn, drop.line());
    if (u.table == kNoTable) {
        log(eng::Warn, "user " + std::to_string(u.userId) + ": game option while standing, ignored");
        return;
    }
    // The first such request after sitting down starts the player's game. One who is already
    // playing, for example back from a lost connection, changes no status and only gets the game
    // state again. The table is reported only when nobody at it played before.
    if (u.status != kPlaying) {
        const bool wasPlaying = tablePlaying(u.table);
        u.status = kPlaying;
        reportStatus(u);
        if (!wasPlaying) reportTable(u.table);
    }
    GameStatus status;
    status.bytes = {kGameStatusPlaying, 0};
    queue(u.conn, kGameStatus, status);
    seaJoin(u);
}

// Every path ends in a reply, so the client is not left waiting; after a refusal it is the
// untouched default record.
void GameRoom::scoreQuery(User& u, const std::optional<ScoreQueryRequest>& req, const wire::Drop& drop) {
    ScoreQueryReply reply;
    if (!req) {
        malformed(u.conn, drop.line());
    } else if (req->userId != u.userId) {
        // Nobody reads another player's purse.
        log(eng::Warn,
            "user " + std::to_string(u.userId) + ": score query for user " + std::to_string(req->userId));
    } else if (!sameMachine(u, req->machineId, "score query")) {
    } else if (auto a = _store.findById(u.userId)) {
        reply = ScoreQueryReply{1, a->score, a->ingots, a->beans};
        u.ingots = a->ingots;
        u.beans = a->beans;
        if (a->score != u.score) {
            // Changed outside the room (the lobby's bank, another process): the room hears it too.
            u.score = a->score;
            // Sent after u.score is set, as the report reads the balance from the user.
            reportScore(u);
        }
    }
    queue(u.conn, kScoreQueryResultGR, reply);
}

// --- coins ---

std::optional<int64_t> GameRoom::changeScore(uint32_t userId, int64_t delta, LedgerKind kind) {
    // Changes the balance in the store first and tells the room only what the store returned. Both
    // happen under _mutex, so that of two changes the later balance is also the later report.
    // Returns nothing if the user is not in the room or the store refuses; the room's copy then
    // stays as it was.
    std::optional<int64_t> balance;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        User* u = findUser(userId);
        if (!u) return std::nullopt;
        balance = _store.changeScore(userId, delta, kind);
        if (!balance) {
            log(eng::Warn,
                "user " + std::to_string(userId) + ": coin change of " + std::to_string(delta) + " refused");
            return std::nullopt;
        }
        u->score = *balance;
        reportScore(*u);
    }
    drain();
    return balance;
}

// --- messages ---

void GameRoom::systemMessage(const std::string& text, uint16_t type) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& [id, u] : _users)
            if (u.conn) sendSystemMessage(u.conn, text, type);
    }
    drain();
}

// --- time ---

GameClock::time_point GameRoom::nextBotMove() {
    const int64_t ms = _settings.botInterval.count();
    // Spreads the moves from half to one and a half times the interval, 2 to 6 seconds for 4000
    // ms, so that the bots do not all move in the same tick.
    std::uniform_int_distribution<int64_t> spread(ms / 2, ms + ms / 2);
    return _clock.now() + std::chrono::milliseconds(spread(_rng));
}

// Does all that depends on time: closes connections that never logged in, sends due welcome
// messages, gives up the seats of players who stayed away, moves the bots and runs the sea. It has
// to be called regularly, since nothing else here watches these deadlines.
void GameRoom::tick() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const GameClock::time_point now = _clock.now();
        for (auto it = _conns.begin(); it != _conns.end();) {
            if (it->second.userId == 0 && now - it->second.since >= _settings.loginTimeout) {
                log(eng::Warn, "connection " + std::to_string(it->first) + ": no room login in " +
                                   std::to_string(_settings.loginTimeout.count()) + " s, closing");
                queueClose(it->first);
                // erase returns the next entry, so the loop must not step on by itself here.
                // Without the entry, later packets of this connection are ignored.
                it = _conns.erase(it);
            } else {
                ++it;
            }
        }
        // Only IDs are gathered in the loop, because leaveRoom erases from _users and would break
        // the iteration. No ID is in both lists: bots have no connection to lose and so never go
        // offline, which is why the bots in `due` are still there after the first list is done.
        std::vector<uint32_t> away, due;
        for (auto& [id, u] : _users) {
            if (u.status == kOffline && now - u.offlineSince >= _settings.offlineSeatTime) away.push_back(id);
            // A default time point means that no message is pending. An offline player is passed
            // over and gets a new time when he returns.
            if (u.conn && u.welcomeAt != GameClock::time_point{} && now >= u.welcomeAt) {
                u.welcomeAt = {};
                sendSystemMessage(u.conn, _settings.systemMessage, kMessageShow);
            }
            if (u.bot && now >= u.nextMove) due.push_back(id);
        }
        for (uint32_t id : away) {
            log(eng::Info, "user " + std::to_string(id) + " did not come back, his seat is free again");
            leaveRoom(*findUser(id));
        }
        for (uint32_t id : due) {
            User& bot = *findUser(id);
            moveBot(bot);
            bot.nextMove = nextBotMove();
        }
        seaTick(now);
    }
    drain();
}

// --- bots ---

bool GameRoom::seatBot(User& bot) {
    // Bots leave a table's worth of seats free for the players, and keep away from tables with players
    // and from locked ones.
    const size_t chairs = _tables[0].chairs.size();
    // With 4 chairs per table, 4 free seats are left to the players; from 5 on a bot may sit down.
    if (freeSeats() <= chairs) return false;
    std::vector<uint16_t> candidates;
    for (uint16_t i = 0; i < _tables.size(); ++i) {
        const Table& t = _tables[i];
        // Leaving out the bot's present table makes a move a real change of table.
        if (t.locked || hasPlayers(i) || i == bot.table) continue;
        if (std::count(t.chairs.begin(), t.chairs.end(), 0u) > 0) candidates.push_back(i);
    }
    if (candidates.empty()) return false;
    // Each candidate has a free chair and the list is not empty, so neither upper bound of the two
    // draws can wrap below zero.
    const uint16_t table = candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(_rng)];
    std::vector<uint16_t> free;
    for (uint16_t c = 0; c < _tables[table].chairs.size(); ++c)
        if (_tables[table].chairs[c] == 0) free.push_back(c);
    const uint16_t chair = free[std::uniform_int_distribution<size_t>(0, free.size() - 1)(_rng)];
    // sitDown takes the bot off its old chair itself. No password is needed, as locked tables were
    // left out.
    return sitDown(bot, table, chair, {}).empty();
}

void GameRoom::moveBot(User& bot) {
    if (bot.table == kNoTable) {
        seatBot(bot);
        return;
    }
    // Company for the players of its table: it stays while they play.
    if (hasPlayers(bot.table)) return;
    // Rolls 0 to 3 stand up (40 %), 4 to 6 change tables (30 %), and 7 to 9 stay put (30 %).
    const int roll = std::uniform_int_distribution<int>(0, 9)(_rng);
    if (roll < 4)
        standUp(bot);
    else if (roll < 7)
        seatBot(bot); // changes tables, or stays when no other table will do
}

void GameRoom::addBots() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const size_t chairs = _tables[0].chairs.size();
        // All seats but one table's worth: 10 tables of 4 give 40 - 4 = 36. A room with a single
        // table gets no bots.
        const size_t room = _tables.size() * chairs > chairs ? _tables.size() * chairs - chairs : 0;
        const size_t count = std::min(static_cast<size_t>(std::max(_settings.botsPerRoom, 0)), room);
        for (size_t i = 0; i < count; ++i) {
            // Names are unique across the rooms of the process: the store keys bots by nickname.
            const size_t slot = static_cast<size_t>(_index) * static_cast<size_t>(_settings.botsPerRoom) + i;
            // The slot counts on through the rooms, by the configured number rather than the
            // capped one, so rooms of different sizes do not share slots. With 10 bots per room,
            // bot 3 of room 2 has slot 23, the last of the 24 names; slot 24 starts over with the
            // first name and a "2" behind it.
            std::string base = kBotNames[slot % kBotNameCount];
            if (slot >= kBotNameCount) base += std::to_string(slot / kBotNameCount + 1);
            // 7 and 40 have no common factor, so 40 slots in a row get 40 different faces.
            const uint16_t face = static_cast<uint16_t>((slot * 7 + 3) % kSystemFaces);
            const int64_t coins = std::uniform_int_distribution<int64_t>(20000, 200000)(_rng);
            std::optional<AccountRecord> a;
            std::string name = base;
            // Tries the plain name, then "_2" to "_8", eight names in all, and stops at the first
            // for which the store gives an account.
            for (int k = 2; k < 10 && !(a = _store.ensureBot(name, face, static_cast<uint8_t>(i % 2), coins));
                 ++k)
                name = base + "_" + std::to_string(k); // a player has the name
            if (!a) {
                log(eng::Error, "no account for bot " + base);
                continue;
            }
            // The first bot of a room shows a custom face, fetched from the web service like a
            // player's uploaded one.
            if (i == 0 && a->customFaceId == 0) {
                // Done only while the account has no custom face, so a face stored at an earlier
                // start is used again.
                if (auto id = _store.saveCustomFace(a->userId, botFacePixels(static_cast<uint32_t>(slot))))
                    a->customFaceId = *id;
            }
            User bot;
            bot.userId = a->userId;
            bot.bot = true;
            bot.nickname = a->nickname;
            bot.faceId = a->faceId;
            bot.customFaceId = a->customFaceId;
            bot.gender = a->gender;
            bot.score = a->score;
            bot.ingots = a->ingots;
            // From here on the record inside the map is used, not the local copy: sitting down has
            // to change the user that the rest of the room sees.
            User& b = _users.emplace(bot.userId, bot).first->second;
            seatBot(b);
            b.nextMove = nextBotMove();
        }
        log(eng::Info, std::to_string(count) + " bots");
    }
    drain();
}

// --- views ---

GameRoom::UserView GameRoom::view(const User& u) const {
    // The values are matched to the fields of UserView by position, so their order here must
    // follow its declaration.
    return UserView{u.userId,       u.bot,   u.conn != 0, u.nickname, u.faceId,
                    u.customFaceId, u.table, u.chair,     u.status,   u.score};
}

// The views return copies made under the lock, so a caller may keep them while the room goes on
// changing.
std::optional<GameRoom::UserView> GameRoom::user(uint32_t userId) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const User* u = findUser(userId);
    if (!u) return std::nullopt;
    return view(*u);
}

std::vector<GameRoom::UserView> GameRoom::users() const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<UserView> out;
    for (const auto& [id, u] : _users)
        out.push_back(view(u));
    return out;
}

std::optional<GameRoom::TableView> GameRoom::table(uint16_t index) const {
    std::lock_guard<std::mutex> lock(_mutex);
    if (index >= _tables.size()) return std::nullopt;
    return TableView{_tables[index].locked, tablePlaying(index), _tables[index].chairs};
}

std::vector<uint32_t> GameRoom::bots() const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<uint32_t> out;
    for (const auto& [id, u] : _users)
        if (u.bot) out.push_back(id);
    return out;
}

// Counts the players who are offline but still hold their seat, too.
size_t GameRoom::playerCount() const {
    std::lock_guard<std::mutex> lock(_mutex);
    size_t n = 0;
    for (const auto& [id, u] : _users)
        if (!u.bot) ++n;
    return n;
}

} // namespace server
