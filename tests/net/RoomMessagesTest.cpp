// A room's own messages on the real path: packets from a server on loopback, delivered by the
// game-server channel to the handlers NetworkMgr registers itself; the requests it sends, as the
// server receives them.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "NetFixture.h"
#include "app/AppDelegate.h"
#include "common/ModeLayer.h"
#include "game/GameLodingLayer.h"
#include "engine/Engine.h"
#include "net/CTCPSocket.h"
#include "protocol/RoomRecords.h"
#include "support/RecordLayout.h"

using namespace nettest;
using namespace roommsg;
using test::Bytes;

namespace {

// SetUp stores this ID in m_dwUserID, so a record that carries it is the player's own and has to
// reach the session fields of HallDataMgr as well. IDs such as 42, 55 and 66 stand for other
// people in the room.
constexpr uint32_t kOwnID = 1000;

// UTF-16LE units of a text with its terminator.
std::vector<uint8_t> units(const std::u16string& text) {
    std::vector<uint8_t> out;
    // The terminator is appended by hand because iterating a u16string stops before it. Low byte
    // first, u"hi" becomes 68 00 69 00 00 00, six bytes, which makes the whole "hi" system message
    // 4 + 6 = 10 bytes long.
    for (char16_t u : text + u'\0') {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

// A user-enter record for `id` at a seat, with a nickname block.
std::vector<uint8_t> userEnter(uint32_t id, uint16_t table, uint16_t chair, uint8_t status,
                               const std::string& nick = "Nick") {
    // Face 4, custom 9, score 5000 and ingot 30 are fixed here and compared literally in
    // UserEnterFillsTheTableAndThePlayersOwnFields, so changing them here breaks that test.
    tagUserInfoHead h;
    h.dwUserID = id;
    h.wFaceID = 4;
    h.wCustomID = 9;
    h.wTableID = table;
    h.wChairID = chair;
    h.cbUserStatus = status;
    h.lScore = 5000;
    h.lIngot = 30;
    return writeUserEnter(h, nick);
}
std::vector<uint8_t> userStatus(uint32_t id, uint16_t table, uint16_t chair, uint8_t status) {
    // Written through the protocol's own record description. The size test lays the same record
    // out by hand as 4 bytes of ID, 2 of table, 2 of chair and 1 of status.
    return wire::write(kUserStatus, UserStatus{id, table, chair, status});
}

// Writes each callback down as text in order of arrival, so one comparison checks the kind, the
// user and the sequence. A "score" entry would show that a score report reached the delegate,
// which it must not.
struct RecordingDelegate : UserItemDelegate {
    std::vector<std::string> calls;
    void OnUserEnter(UserData* u) override { calls.push_back("enter " + std::to_string(u->getUserID())); }
    void OnUserStatus(UserData* u) override { calls.push_back("status " + std::to_string(u->getUserID())); }
    void OnUserScore(UserData* u) override { calls.push_back("score " + std::to_string(u->getUserID())); }
};

// Tests follow one pattern: serve() pushes a packet from the server through the client's channel,
// the assertions read HallDataMgr, the delegate, the desk posts or the popup, and requests() shows
// what the client sent back. The managers are singletons that outlive a test, so SetUp puts back
// the state these tests read before it connects.
class RoomMessagesTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        HallDataMgr* s = HallDataMgr::getInstance();
        // The list holds counted pointers. Each user is released before the entries go, since
        // clear() alone would forget the pointers and leave the objects behind.
        for (auto& [id, user] : s->m_UserList)
            user->release();
        s->m_UserList.clear();
        s->m_dwUserID = kOwnID;
        s->m_bStartGame = false;
        s->m_cbStatus = 0;
        s->m_wTableID = s->m_wChairID = 0;
        s->ownWallet().report(0);
        s->m_dwTableCount = s->m_dwChairCount = 0;
        s->clearTableStatus();
        // The delegate and both listeners are in place before the connection opens, so nothing the
        // channel delivers can slip past them.
        NetworkMgr::getInstance()->setUserItemDelegate(&delegate);
        // The posted object is an eng::Integer holding a table number. The lambda captures the
        // fixture, so it has to be removed under the same &observer key before the fixture dies.
        eng::NotificationCenter::getInstance()->addObserver(
            &observer,
            [this](eng::Ref* obj) { deskPosts.push_back(static_cast<eng::Integer*>(obj)->getValue()); },
            kDeskStatusNotification);
        leaveListener = eng::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            kRoomLeaveGameEvent, [this](eng::EventCustom*) { ++leaveEvents; });
        // ch is the client's end and conn the server's ID for the same connection. This is the
        // first connection of the test, hence index 0.
        ch = connectData();
        conn = srv.connections().at(0);
    }
    // The delegate and the lambdas point into this fixture, so they are detached first; a message
    // or event that came during the base teardown or in a later test would otherwise reach a dead
    // object.
    void TearDown() override {
        NetworkMgr::getInstance()->setUserItemDelegate(nullptr);
        eng::NotificationCenter::getInstance()->removeAllObservers(&observer);
        eng::Director::getInstance()->getEventDispatcher()->removeEventListener(leaveListener);
        // The flag lives in the singleton, so one left set would reach the base teardown and tests
        // of other fixtures, where session end could take the player for seated in a game.
        HallDataMgr::getInstance()->m_bStartGame = false;
        NetFixture::TearDown();
    }

    // Sends one packet and has the channel deliver that one, so callers can check the resulting
    // state on the next line. It relies on ch and conn naming the same live connection.
    void serve(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
        srv.send(conn, main, sub, payload.data(), payload.size());
        deliver(ch, 1);
    }
    // The requests the server received with this main and sub, once a fence request sent after
    // everything else has arrived: what is not there by then was never sent.
    std::vector<server::Packet> requests(uint16_t main, uint16_t sub) {
        // One connection keeps its packets in order, so when the server has this one it has
        // everything sent before it. Main 0x7777 is used by no request in these tests, so it can't
        // be mistaken for a real one.
        NetworkMgr::getInstance()->sendData(0x7777, 1, nullptr, 0);
        // An EXPECT, because the ASSERT macros can't be used in a function that returns a value.
        // If the fence never comes, the packets received so far are still returned.
        EXPECT_TRUE(srv.waitUntil([](const std::vector<server::Packet>& got) {
            for (const auto& p : got)
                if (p.main == 0x7777) return true;
            return false;
        }));
        std::vector<server::Packet> out;
        for (const auto& p : srv.received())
            if (p.main == main && p.sub == sub) out.push_back(p);
        // Clears the fence too; a stale one would end the next call's wait at once. Packets of
        // other kinds are dropped as well, so a second call for another main and sub finds only
        // what was sent after this one.
        srv.clearReceived();
        return out;
    }

    // Both ends go stale together when the data connection is closed. A test that reconnects has
    // to renew the two of them before it calls serve() again.
    CTCPSocket* ch = nullptr;
    server::ConnId conn = 0;
    RecordingDelegate delegate;
    // An object without behaviour of its own; its address is the key under which the notification
    // is added and later removed.
    struct Observer : eng::Ref {
    } observer;
    // Table numbers in the order they were posted, repeats included: locking and then unlocking
    // table 511 leaves {511, 511}.
    std::vector<int> deskPosts;
    eng::EventListenerCustom* leaveListener = nullptr;
    int leaveEvents = 0;
};

// --- accepted sizes ---

TEST_F(RoomMessagesTest, EachReplyIsTakenOnlyAtTheSizesItAccepts) {
    HallDataMgr* s = HallDataMgr::getInstance();
    struct Case {
        const char* name;
        uint16_t main, sub;
        std::vector<uint8_t> payload;
        bool taken;
        std::function<bool()> effect; // whether the reply changed anything
    };
    // Each payload is built whole, then cut or padded to the size of the case.
    auto sized = [](std::vector<uint8_t> bytes, size_t n) {
        // resize() cuts the tail or appends zero bytes. An 11-byte configuration therefore holds
        // the same good fields as the 10-byte one, and its length alone can be the cause of a
        // refusal.
        bytes.resize(n);
        return bytes;
    };
    auto config = [sized](size_t n) { return sized(Bytes(10).put(0, 40, 2).put(2, 6, 2), n); };
    // A whole score record is 4 bytes of ID, 8 of score and five 4-byte values, 32 in all. The
    // values stay zero, as the score is enough to show whether the record was taken.
    auto score = [sized](size_t n) { return sized(Bytes(32).put(0, kOwnID, 4).put(4, 777, 8), n); };
    // 0xFFFF for table and chair means no seat. Status 1 differs from the 0 the loop sets before
    // each case, so m_cbStatus tells whether the report was applied.
    auto status = [sized](size_t n) {
        return sized(Bytes(9).put(0, kOwnID, 4).put(4, 0xFFFF, 2).put(6, 0xFFFF, 2).put(8, {1}), n);
    };
    auto enter = [sized](size_t n) { return sized(userEnter(42, 0xFFFF, 0xFFFF, 1), n); };
    auto tableStatus = [sized](size_t n) { return sized(Bytes(8).put(0, 2, 2).put(2, {1}), n); };
    // put() at offset 4 grows the four-byte head to ten. Cut back to 4 there is a head without
    // text, which still has to show a popup; cut to 3 the head itself is broken.
    auto system = [sized](size_t n) {
        return sized(Bytes(4).put(0, kSystemMessageShowBit, 2).put(4, units(u"hi")), n);
    };
    auto configTaken = [s] { return s->m_dwTableCount == 40; };
    auto scoreTaken = [s] { return s->ownCoins() == 777; };
    auto ownStanding = [s] { return s->m_cbStatus == 1; };
    auto userAdded = [s] { return s->getUserData(42) != nullptr; };
    auto tableLocked = [s] { return s->tableLocked(2); };
    auto popup = [this] { return ensurePopupShown(); };
    // The game status leads to the loading scene; the scene record starts the game state.
    auto loadingNext = [] {
        // A replaced scene may still be waiting as the next one or already be running, and either
        // may be wrapped in a transition. The search goes to the scene being faded in and looks
        // for the loading layer among its children.
        eng::Director* d = eng::Director::getInstance();
        eng::Scene* scene = d->getNextScene() ? d->getNextScene() : d->getRunningScene();
        if (auto* fade = dynamic_cast<eng::TransitionScene*>(scene)) scene = fade->getInScene();
        if (!scene) return false;
        for (eng::Node* child : scene->getChildren())
            if (dynamic_cast<GameLodingLayer*>(child)) return true;
        return false;
    };
    auto gameStarted = [] { return GameDataMgr::getInstance()->getGameMessage() != nullptr; };
    // Around each accepted size stand its neighbours. Table status, user enter and system message
    // also accept longer payloads, while the others want the exact size. For user enter, 57 + 4 +
    // 10 leaves ten bytes for "Nick" and its terminator, five UTF-16 units. The rows with another
    // sub send a payload of good size that must still be ignored.
    const Case cases[] = {
        {"ConfigServer 9", 2, 101, config(9), false, configTaken},
        {"ConfigServer 10", 2, 101, config(10), true, configTaken},
        {"ConfigServer 11", 2, 101, config(11), false, configTaken},
        {"ConfigServer other sub", 2, 102, config(10), false, configTaken},
        {"UserScore 31", 3, 101, score(31), false, scoreTaken},
        {"UserScore 32", 3, 101, score(32), true, scoreTaken},
        {"UserScore 33", 3, 101, score(33), false, scoreTaken},
        {"UserStatus 8", 3, 102, status(8), false, ownStanding},
        {"UserStatus 9", 3, 102, status(9), true, ownStanding},
        {"UserStatus 10", 3, 102, status(10), false, ownStanding},
        {"UserEnter 56", 3, 100, enter(56), false, userAdded},
        {"UserEnter 57", 3, 100, enter(57), true, userAdded},
        {"UserEnter with nickname", 3, 100, enter(57 + 4 + 10), true, userAdded},
        {"user command 105", 3, 105, enter(57), false, userAdded},
        {"TableStatus 7", 4, 101, tableStatus(7), false, tableLocked},
        {"TableStatus 8", 4, 101, tableStatus(8), true, tableLocked},
        {"TableStatus 9", 4, 101, tableStatus(9), true, tableLocked},
        {"GameStatus 1", 100, 100, Bytes(1).bytes(), false, loadingNext},
        {"GameStatus 2", 100, 100, Bytes(2).bytes(), true, loadingNext},
        {"GameStatus 3", 100, 100, Bytes(3).bytes(), false, loadingNext},
        {"GameScene 2026", 100, 101, Bytes(2026).bytes(), false, gameStarted},
        {"GameScene 2027", 100, 101, Bytes(2027).bytes(), true, gameStarted},
        {"GameScene 2028", 100, 101, Bytes(2028).bytes(), false, gameStarted},
        {"SystemMessage 3", 1000, 1, system(3), false, popup},
        {"SystemMessage 4", 1000, 1, system(4), true, popup},
        {"SystemMessage 10", 1000, 1, system(10), true, popup},
        {"system command 2", 1000, 2, system(10), false, popup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every value that an effect reads goes back to its untaken state here; otherwise a
        // refused case would look taken because of the accepted one before it.
        s->m_dwTableCount = 0;
        s->ownWallet().report(0);
        s->clearTableStatus();
        for (auto& [id, user] : s->m_UserList)
            user->release();
        s->m_UserList.clear();
        // A status for someone who is not in the user table only leads to a request for that user,
        // so the player has to be there before the status cases run.
        s->getOrAddUserData(kOwnID);
        s->m_cbStatus = 0;
        // MODE_CLOSE takes down a popup that an earlier case left open. Without it the refused
        // "system command 2" would still see the popup of "SystemMessage 10".
        s->AddpopLayer("", "", MODE_CLOSE);
        // The accepted scene record leaves a game message behind. It has to go before the
        // 2028-byte case, which expects none.
        GameDataMgr::getInstance()->clearGameData();
        serve(c.main, c.sub, c.payload);
        EXPECT_EQ(c.effect(), c.taken);
        // An accepted game status does change the scene, so this case skips the check below that
        // the scene stays.
        if (c.taken && c.main == 100 && c.sub == 100) {
            runScene(); // back to a plain scene for the cases that follow
            continue;
        }
        eng::Scene* running = eng::Director::getInstance()->getRunningScene();
        // A scene change is held as the next scene until the director takes a step, so comparing
        // without one would miss a change just asked for.
        step();
        EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), running) << "the scene stays";
    }
}

TEST_F(RoomMessagesTest, ConfigurationFillsTheCurrentRoom) {
    serve(2, 101, Bytes(10).put(0, 61, 2).put(2, 4, 2).put(4, 3, 2).put(6, 0x200010, 4));
    HallDataMgr* s = HallDataMgr::getInstance();
    EXPECT_EQ(s->m_dwTableCount, 61u);
    EXPECT_EQ(s->m_dwChairCount, 4u);
    EXPECT_EQ(s->m_wServerType, 3);
    EXPECT_EQ(s->m_dwServerRule, 0x200010u);
    // The counts are exclusive bounds: with 61 tables of 4 chairs the last seat is table 60, chair
    // 3, while table 61 and chair 4 are already outside.
    EXPECT_TRUE(s->seatExists(60, 3));
    EXPECT_FALSE(s->seatExists(61, 0));
    EXPECT_FALSE(s->seatExists(0, 4));
}

// --- users ---

TEST_F(RoomMessagesTest, UserEnterFillsTheTableAndThePlayersOwnFields) {
    HallDataMgr* s = HallDataMgr::getInstance();
    serve(3, 100, userEnter(kOwnID, 7, 2, 2, "Me"));
    serve(3, 100, userEnter(55, 7, 3, 2, "Other"));
    // A record with kUserIgnored is dropped whole: the delegate hears nothing of it and no entry
    // is made in the table.
    serve(3, 100, userEnter(56, 7, 4, kUserIgnored, "Ignored"));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"enter 1000", "enter 55"}));
    EXPECT_EQ(s->getUserData(56), nullptr);
    ASSERT_NE(s->getUserData(55), nullptr);
    EXPECT_EQ(s->getUserData(55)->m_nickname, "Other");
    EXPECT_EQ(s->getUserData(kOwnID)->m_nickname, "Me");
    EXPECT_EQ(s->m_cbStatus, 2);
    EXPECT_EQ(s->m_wTableID, 7);
    // The record of user 55 came later with chair 3. The 2 here shows that another user's record
    // leaves the player's own seat alone.
    EXPECT_EQ(s->m_wChairID, 2);
    EXPECT_EQ(s->m_wFaceID, 4);
    EXPECT_EQ(s->m_wCustomID, 9);
    EXPECT_EQ(s->ownCoins(), 5000);
    EXPECT_EQ(s->m_UserIngot, 30);
    // Reported again: updated in place, the same record.
    UserData* other = s->getUserData(55);
    serve(3, 100, userEnter(55, 8, 0, 2, "Renamed"));
    // The pointer has to stay the same, since code that kept a UserData from the first report
    // would otherwise hold an outdated or released one.
    EXPECT_EQ(s->getUserData(55), other);
    EXPECT_EQ(other->m_nickname, "Renamed");
    EXPECT_EQ(other->m_head.wTableID, 8);
    // A seat that cannot exist is not taken at all.
    delegate.calls.clear();
    // Tables run from 0 to 511 and chairs from 0 to 5. Both records are refused as a whole, so
    // user 55 keeps table 8 from the previous report and user 57 is never added.
    serve(3, 100, userEnter(55, 512, 0, 2));
    serve(3, 100, userEnter(57, 1, 6, 2));
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(other->m_head.wTableID, 8);
    EXPECT_EQ(s->getUserData(57), nullptr);
    EXPECT_TRUE(logged(eng::Warn, "protocol", "UserInfoHead: field wTableID is 512"));
    EXPECT_TRUE(logged(eng::Warn, "protocol", "UserInfoHead: field wChairID is 6"));
}

TEST_F(RoomMessagesTest, TheUserTableHasABoundAndGoesWithTheRoom) {
    HallDataMgr* s = HallDataMgr::getInstance();
    NetworkMgr* net = NetworkMgr::getInstance();
    // A server that announces users of ever new IDs.
    const uint32_t sent = static_cast<uint32_t>(HallDataMgr::kMaxUsers) + 50;
    // The records go straight to the handler, which spares a round trip over loopback for each of
    // the many users. The 100 is the sub that serve() would have sent.
    for (uint32_t id = 1; id <= sent; ++id) {
        std::vector<uint8_t> p = userEnter(id, 1, 0, 2);
        net->networkGRUser(100, p.data(), static_cast<uint16_t>(p.size()));
    }
    EXPECT_EQ(s->m_UserList.size(), HallDataMgr::kMaxUsers);
    // Fifty users are turned away but the log gets one line, so a server that keeps announcing
    // users can't flood it.
    EXPECT_EQ(loggedCount(eng::Warn, "HallDataMgr", "user table full"), 1);
    EXPECT_EQ(s->getUserData(sent), nullptr);
    // Those it holds are still kept up to date.
    std::vector<uint8_t> again = userEnter(1, 3, 1, 2, "Again");
    net->networkGRUser(100, again.data(), static_cast<uint16_t>(again.size()));
    ASSERT_NE(s->getUserData(1), nullptr);
    EXPECT_EQ(s->getUserData(1)->m_nickname, "Again");

    // Leaving the room leaves its users behind.
    net->Disconnect(Socket_Data);
    EXPECT_TRUE(s->m_UserList.empty());
    // The same record is taken again after the disconnect, which shows that the emptied table
    // accepts users and is not stuck as full.
    net->networkGRUser(100, again.data(), static_cast<uint16_t>(again.size()));
    EXPECT_NE(s->getUserData(1), nullptr) << "the next room fills it again";
}

TEST_F(RoomMessagesTest, ScoreReportUpdatesUserAndSessionWithoutTellingTheDelegate) {
    HallDataMgr* s = HallDataMgr::getInstance();
    auto report = [](uint32_t id, int64_t score) {
        UserScore u{id, score, {1, 2, 3, 4, 5}};
        return wire::write(kUserScore, u);
    };
    serve(3, 101, report(kOwnID, 123)); // the player, not in the user table
    EXPECT_EQ(s->ownCoins(), 123);
    // The player's own score goes to the session's coins even without an entry in the user table,
    // and the report must not create such an entry.
    EXPECT_EQ(s->getUserData(kOwnID), nullptr);
    serve(3, 100, userEnter(55, 1, 1, 2));
    delegate.calls.clear();
    // Scores are signed, so a negative one has to come through as -8. The player's 123 stays, as
    // this report is about someone else.
    serve(3, 101, report(55, -8));
    EXPECT_EQ(s->coinsOf(55), -8);
    EXPECT_EQ(s->getUserData(55)->m_head.dwScoreInfo[0], 1u);
    EXPECT_EQ(s->getUserData(55)->m_head.dwScoreInfo[4], 5u);
    EXPECT_EQ(s->ownCoins(), 123);
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(RoomMessagesTest, StatusOfAnUnknownUserAsksForHimOnceAndTellsNoOne) {
    serve(3, 102, userStatus(66, 12, 1, 2));
    const auto asked = requests(3, 9);
    ASSERT_EQ(asked.size(), 1u);
    // The request carries the unknown user's ID, 66, in four bytes and the reported table, 12, in
    // two. Chair and status of the report are not sent back.
    EXPECT_EQ(asked[0].payload, Bytes(6).put(0, 66, 4).put(4, 12, 2).bytes());
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(HallDataMgr::getInstance()->getUserData(66), nullptr);
}

TEST_F(RoomMessagesTest, OwnStatusDrivesTheInGameFlag) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // The player is entered first, standing without a seat, so the status reports below find a
    // user to update and do not merely ask for one.
    serve(3, 100, userEnter(kOwnID, 0xFFFF, 0xFFFF, 1));
    // Seated in a running game: one game option, however often it is reported.
    serve(3, 102, userStatus(kOwnID, 3, 1, 5));
    serve(3, 102, userStatus(kOwnID, 3, 1, 5));
    const auto options = requests(100, 1);
    ASSERT_EQ(options.size(), 1u);
    // Nine bytes, a zero and eight 0xFF, written out literally so that a change in the record's
    // size or defaults shows here.
    EXPECT_EQ(options[0].payload, (std::vector<uint8_t>{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(s->m_bStartGame);
    EXPECT_EQ(s->m_cbStatus, 5);
    EXPECT_EQ(s->m_wTableID, 3);
    EXPECT_EQ(s->m_wChairID, 1);
    EXPECT_EQ(leaveEvents, 0);
    // Standing again: the game is left once.
    serve(3, 102, userStatus(kOwnID, 0xFFFF, 0xFFFF, 1));
    serve(3, 102, userStatus(kOwnID, 0xFFFF, 0xFFFF, 1));
    // Two identical standing reports give one event. The first ends the game and clears
    // m_bStartGame; the second finds no game to leave.
    EXPECT_EQ(leaveEvents, 1);
    EXPECT_FALSE(s->m_bStartGame);
    EXPECT_TRUE(requests(100, 1).empty());
    // Another user's status changes nothing of the player's.
    serve(3, 100, userEnter(55, 0xFFFF, 0xFFFF, 1));
    serve(3, 102, userStatus(55, 4, 0, 2));
    EXPECT_FALSE(s->m_bStartGame);
    EXPECT_EQ(s->getUserData(55)->m_head.wTableID, 4);
    // User 55 sat down at table 4, yet the player's own table is still the 0xFFFF of the last
    // report about the player.
    EXPECT_EQ(s->m_wTableID, 0xFFFF);
    EXPECT_TRUE(requests(100, 1).empty());
    EXPECT_EQ(delegate.calls.back(), "status 55");
}

TEST_F(RoomMessagesTest, RefusalShowsItsMessageEvenWhenItCannotBeRead) {
    struct Case {
        std::vector<uint8_t> payload;
        std::string text;
    };
    const Case cases[] = {
        {Bytes(4).put(4, units(u"桌子已满")).bytes(), "桌子已满"},
        {Bytes(2).bytes(), ""},
    };
    for (const Case& c : cases) {
        // Stands for the waiting popup of a player who has asked for a seat. The refusal has to
        // replace it even when its two bytes are too short to hold a text; otherwise the player
        // would go on waiting.
        HallDataMgr::getInstance()->AddpopLayer("", "正在进入游戏。。。", MODE_WAIT_TEXT);
        serve(3, 103, c.payload);
        EXPECT_TRUE(ensurePopupShown());
        EXPECT_EQ(popupTexts(), (std::vector<std::string>{"提示", c.text}));
    }
}

// --- tables ---

TEST_F(RoomMessagesTest, TableInfoPostsEachLockedTableOnce) {
    Bytes info(2);
    // Two bytes of count, then six per table at offsets 2, 8 and 14. Of the three, the middle
    // entry alone starts with a nonzero lock byte, so table 1 is the single post expected.
    info.put(0, 3, 2).put(2, {0, 0, 0, 0, 0, 0}).put(8, {1, 2, 3, 4, 5, 6}).put(14, {0, 0, 0, 0, 0, 0});
    serve(4, 100, info);
    EXPECT_EQ(deskPosts, (std::vector<int>{1}));
    const tagTableStatusBlock& block = HallDataMgr::getInstance()->m_Tablestatus;
    EXPECT_EQ(block.wTableCount, 3);
    // Entry 1 is {1, 2, 3, 4, 5, 6}: the lock byte takes the 1 and cbRest the other five, so
    // cbRest[4] is the last byte, 6. A wrong stride or offset would show here.
    EXPECT_EQ(block.TableStatusArray[1].cbRest[4], 6);
}

TEST_F(RoomMessagesTest, TableStatusStoresOnlyTablesTheBlockHolds) {
    serve(4, 101, Bytes(8).put(0, 511, 2).put(2, {1, 9}));
    EXPECT_EQ(deskPosts, (std::vector<int>{511}));
    EXPECT_TRUE(HallDataMgr::getInstance()->tableLocked(511));
    EXPECT_EQ(HallDataMgr::getInstance()->m_Tablestatus.TableStatusArray[511].cbRest[0], 9);
    // The block holds 512 tables, so 511 above is the last index. Table 512 and 0xFFFF must be
    // neither stored nor posted, and asking about table 512 answers unlocked.
    serve(4, 101, Bytes(8).put(0, 512, 2).put(2, {1}));
    serve(4, 101, Bytes(8).put(0, 0xFFFF, 2).put(2, {1}));
    EXPECT_EQ(deskPosts, (std::vector<int>{511}));
    EXPECT_FALSE(HallDataMgr::getInstance()->tableLocked(512));
    serve(4, 101, Bytes(8).put(0, 511, 2).put(2, {0}));
    // A single status posts on unlocking too, unlike the table info, which posts locked tables
    // alone; a desk on screen could not otherwise drop its lock.
    EXPECT_EQ(deskPosts, (std::vector<int>{511, 511}));
    EXPECT_FALSE(HallDataMgr::getInstance()->tableLocked(511));
}

// --- system messages ---

TEST_F(RoomMessagesTest, SystemMessagesShowAndTheClosingOnesLeaveTheRoom) {
    struct Case {
        uint16_t type;
        bool onLogin;
        bool popup;
        int loginScenes;    // made when the ensure button is tapped
        bool dataConnected; // afterwards
    };
    // Types 0x0100, 0x0200 and 0x0400 close the room after the tap, but 0x0200 on the login scene
    // changes nothing, as the player is there already. In 0x0402 the closing bit wins over 0x0002,
    // which by itself just shows the text. Types 0x0001 and 0x0000 show nothing.
    const Case cases[] = {
        {0x0200, true, true, 0, true},   {0x0200, false, true, 1, false}, {0x0100, false, true, 1, false},
        {0x0400, false, true, 1, false}, {0x0402, false, true, 1, false}, {0x0002, false, true, 0, true},
        {0x0002, true, true, 0, true},   {0x0001, false, false, 0, true}, {0x0000, false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + (c.onLogin ? " on the login scene" : " elsewhere"));
        int made = 0;
        // Each case counts into a fresh variable, so login scenes made by an earlier case don't
        // add up.
        countLoginScenes(made);
        runScene(c.onLogin ? loginSceneStandIn() : nullptr);
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        // A closing case before this one dropped the data connection. Both ends are renewed, and
        // back() picks the newest connection because the server may still list older ones.
        if (!NetworkMgr::getInstance()->getSocketData()) {
            ch = connectData();
            conn = srv.connections().back();
        }
        serve(1000, 1, Bytes(4).put(0, c.type, 2).put(4, units(u"维护")).bytes());
        ASSERT_EQ(ensurePopupShown(), c.popup);
        if (!c.popup) continue;
        EXPECT_EQ(popupTexts(), (std::vector<std::string>{"系统提示", "维护"}));
        tapEnsure();
        advance(0.5f);
        EXPECT_EQ(made, c.loginScenes);
        EXPECT_EQ(NetworkMgr::getInstance()->getSocketData() != nullptr, c.dataConnected);
        step();
    }
}

// --- requests ---

TEST_F(RoomMessagesTest, RequestsGoOutAtTheirExactSizes) {
    HallDataMgr* s = HallDataMgr::getInstance();
    NetworkMgr* net = NetworkMgr::getInstance();
    // The two bytes differ, so the stand-up request shows the byte order: table 0x0102 has to go
    // out as 2, 1.
    s->m_wTableID = 0x0102;
    s->m_wChairID = 3;
    struct Case {
        const char* name;
        std::function<void()> send;
        uint16_t main, sub;
        std::vector<uint8_t> payload;
    };
    // Two bytes of table, two of chair and a fixed password field of 33 UTF-16 units: 4 + 66 = 70
    // bytes. The quick start has the same size with both numbers 0xFFFF and the password all zero.
    std::vector<uint8_t> sit = Bytes(70).put(0, 2, 2).put(2, 5, 2).put(4, test::utf16("pw", 33)).bytes();
    std::vector<uint8_t> quick = Bytes(70).put(0, 0xFFFF, 2).put(2, 0xFFFF, 2).bytes();
    // After 13 zero bytes comes the size of the text in bytes, 8 for "abc" with its terminator,
    // then a 1 and the text itself, 25 bytes in all.
    std::vector<uint8_t> pass = Bytes(13).put(13, 8, 2).put(15, 1, 2).put(17, test::utf16("abc", 4)).bytes();
    const Case cases[] = {
        {"GameOptionRequest",
         [net] { net->sendGameOption(); },
         100,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"TablePassRequest", [net] { net->sendEncrypt("abc"); }, 3, 1, pass},
        {"SitDownRequest", [net] { net->sendSitDown(2, 5, "pw"); }, 3, 3, sit},
        {"quick start", [net] { net->sendSitDown(kNoTable, kNoChair, ""); }, 3, 3, quick},
        {"StandUpRequest", [net] { net->sendLeaveGame(); }, 3, 4, {2, 1, 3, 0, 1}},
        {"UserInfoRequest",
         [net] { net->sendRequestUserInfo(kUsersOfTables, 6); },
         3,
         9,
         {0xFF, 0xFF, 0, 0, 6, 0}},
        {"ChairUserInfoRequest", [net] { net->sendRequestChairUserInfo(9, 4); }, 3, 11, {9, 0, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        const auto got = requests(c.main, c.sub);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].payload, c.payload);
    }
    // The flag is read after all the cases, so it also shows that sending the stand-up request,
    // further down the list, does not clear it.
    EXPECT_TRUE(s->m_bStartGame) << "the game option sets the in-game flag";
}

TEST_F(RoomMessagesTest, ADroppedGameConnectionLeavesNoInGameFlagBehind) {
    HallDataMgr* s = HallDataMgr::getInstance();
    serve(3, 100, userEnter(kOwnID, 0xFFFF, 0xFFFF, 1));
    serve(3, 102, userStatus(kOwnID, 3, 1, 5));
    // Without this precondition the check after the disconnect would pass even if the flag had
    // never been set.
    ASSERT_TRUE(s->m_bStartGame);
    // Seated when the connection went: once back in a room, sitting down must ask for the game again.
    NetworkMgr::getInstance()->Disconnect(Socket_Data);
    EXPECT_FALSE(s->m_bStartGame);
}

TEST_F(RoomMessagesTest, SessionEndWhileSeatedInAGameSendsTheStandUpOnTheRealPath) {
    AppDelegate::setLeaveGameSender(nullptr); // the real sender
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_bStartGame = true;
    s->m_wTableID = 4;
    s->m_wChairID = 2;
    AppDelegate app;
    app.backruntimeover();
    // The client's channel is gone as soon as the call returns, yet the wait below still expects
    // the stand-up. It must therefore have been written out before the close and not left in a
    // queue.
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
    ASSERT_TRUE(srv.waitUntil([](const std::vector<server::Packet>& got) {
        for (const auto& p : got)
            if (p.main == 3 && p.sub == 4) return true;
        return false;
    }));
    for (const auto& p : srv.received()) {
        if (p.main == 3 && p.sub == 4) {
            EXPECT_EQ(p.payload, (std::vector<uint8_t>{4, 0, 2, 0, 1}));
        }
    }
    step();
}

} // namespace
