// The room's bots on the room's clock, and the coins of the store: changes as single transactions, the
// score query and the reports.
#include "RoomFixture.h"

#include <atomic>
#include <set>
#include <thread>

#include "server/game/BotFaces.h"

using namespace roommsg;
using namespace gametest;
using server::GameRoom;

namespace {

// Adds nothing to RoomTest; it only groups the bot tests under a name of their own.
class BotsTest : public RoomTest {};

TEST_F(BotsTest, BotsHaveNamesFacesCoinsAndSeats) {
    settings.botInterval = std::chrono::milliseconds(1000);
    // Six tables of four chairs, and five bots.
    makeRoom(6, 4, 5);
    const auto bots = room->bots();
    ASSERT_EQ(bots.size(), 5u);
    int customFaces = 0;
    std::set<std::string> names;
    for (uint32_t id : bots) {
        const auto b = room->user(id);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->bot);
        EXPECT_FALSE(b->nickname.empty());
        names.insert(b->nickname);
        EXPECT_LT(b->faceId, 40) << "a face of the face sheet";
        EXPECT_GT(b->score, 0);
        EXPECT_EQ(b->status, GameRoom::kSeated) << "seated from the start";
        // The seat is recorded twice, with the user and at the table, and both must agree.
        EXPECT_EQ(room->table(b->table)->chairs[b->chair], id);
        const auto account = store.findById(id);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->kind, server::AccountRecord::kBot);
        EXPECT_EQ(account->score, b->score) << "the bot's coins are the store's";
        if (b->customFaceId) {
            ++customFaces;
            const auto face = store.loadCustomFace(id, b->customFaceId);
            ASSERT_TRUE(face);
            // 48 by 48 pixels of 4 bytes each, 9216 bytes in all.
            EXPECT_EQ(face->size(), 48u * 48u * 4u) << "served by the web service like an uploaded face";
        }
    }
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(customFaces, 1);
    // A second start finds the same bots in the store and draws no second face.
    makeRoom(6, 4, 5);
    // Compares the ids in order, so the second room must reuse the accounts and not create five
    // new ones.
    EXPECT_EQ(room->bots(), bots);
    EXPECT_EQ(store.findById(bots[0])->customFaceId, room->user(bots[0])->customFaceId);
}

TEST_F(BotsTest, BotsMoveOnlyWhenTheRoomsClockMoves) {
    settings.botInterval = std::chrono::milliseconds(2000);
    makeRoom(8, 4, 6);
    const server::ConnId watcher = enter(account("看客"));
    // However often the room ticks, no time passes here, so no bot may become due.
    for (int i = 0; i < 50; ++i)
        room->tick();
    EXPECT_TRUE(only(net.take(watcher), MDM_GR_USER, SUB_GR_USER_STATUS).empty()) << "the clock stood still";

    size_t moves = 0;
    std::set<uint32_t> movers;
    for (int step = 0; step < 60; ++step) {
        // 60 steps of 500 ms make 30 s, in steps well below the bot interval of 2 s.
        clock.advance(std::chrono::milliseconds(500));
        room->tick();
        for (const Sent& s : only(net.take(watcher), MDM_GR_USER, SUB_GR_USER_STATUS)) {
            ++moves;
            movers.insert(readAs(kUserStatus, s).userId);
        }
    }
    // 30 s with a move every 1 to 3 s: every bot does something, and the table list keeps changing.
    EXPECT_GE(moves, 20u);
    EXPECT_EQ(movers.size(), 6u);
}

TEST_F(BotsTest, BotsKeepAwayFromPlayersAndLockedTablesAndLeaveSeatsFree) {
    settings.botInterval = std::chrono::milliseconds(500);
    makeRoom(5, 2, 20);
    // Twenty bots are asked for, but five tables of two chairs hold ten. Two seats are kept back
    // for players, which leaves eight bots.
    ASSERT_EQ(room->bots().size(), 8u) << "10 seats: a table's worth stays free";
    const uint32_t p = account("锁桌的"), q = account("随便坐的");
    const server::ConnId cp = enter(p), cq = enter(q);
    // Sets the password before he has a seat; the table he takes later is then locked, as the end
    // of the test checks.
    tablePass(cp, "lock");
    // Counts empty chairs at unlocked tables only, since an empty chair at a locked table is no
    // use to a player without the password.
    auto freeSeats = [&] {
        size_t n = 0;
        for (uint16_t t = 0; t < 5; ++t) {
            const auto table = room->table(t);
            if (!table->locked)
                for (uint32_t id : table->chairs)
                    n += id == 0;
        }
        return n;
    };
    size_t botSits = 0;
    for (int step = 0; step < 400; ++step) {
        clock.advance(std::chrono::milliseconds(250));
        room->tick();
        // Thrown away to keep the queue short; the status reports are read from the other player's
        // connection.
        net.take(cq);
        for (const Sent& s : only(net.take(cp), MDM_GR_USER, SUB_GR_USER_STATUS)) {
            const UserStatus st = readAs(kUserStatus, s);
            // Looks only at bots that have just sat down. Reports of bots standing up and of the
            // two players are skipped.
            if (st.status != GameRoom::kSeated || !room->user(st.userId)->bot) continue;
            ++botSits;
            const auto table = room->table(st.tableId);
            EXPECT_FALSE(table->locked) << "a bot at a locked table";
            // The chairs include the bot's own, so each chair must be empty or hold a bot. The
            // room is read after the tick, before either player sits down in this step.
            for (uint32_t id : table->chairs)
                EXPECT_TRUE(!id || room->user(id)->bot) << "a bot joined a player";
            EXPECT_GE(freeSeats(), 2u) << "a bot took the players' reserve";
        }
        // The players take what the bots leave: the one with a password an empty table, the other any seat.
        for (uint16_t t = 0; t < 5 && room->user(p)->table == kNoTable; ++t) {
            const std::vector<uint32_t> chairs = room->table(t)->chairs;
            // Tables have two chairs here, so these two tests mean that the whole table is empty.
            if (chairs[0] == 0 && chairs[1] == 0) sitDown(cp, t, 0);
        }
        // Without a table or chair named, the room picks the seat.
        if (room->user(q)->table == kNoTable) sitDown(cq, kNoTable, kNoChair);
    }
    // Without enough sittings the checks inside the loop would pass by never running.
    EXPECT_GT(botSits, 20u);
    ASSERT_NE(room->user(p)->table, kNoTable) << "an empty table came up";
    EXPECT_TRUE(room->table(room->user(p)->table)->locked);
    EXPECT_NE(room->user(q)->table, kNoTable);
}

class CoinsTest : public RoomTest {};

TEST_F(CoinsTest, EveryChangeIsOneTransactionInTheStore) {
    const uint32_t a = account("算账的", 1000);
    // He has to be in the room, because changeScore() refuses users who are not.
    enter(a);
    constexpr int kThreads = 8, kEach = 50;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                if (!room->changeScore(a, t % 2 ? 3 : -1)) ++refused;
        });
    for (auto& t : threads)
        t.join();
    // The four even threads take 4 * 50 = 200 at most, so the balance cannot fall below 800 in any
    // order, and no change has a reason to be refused.
    EXPECT_EQ(refused.load(), 0);
    // Four threads add 3 and four take 1, fifty times each: 1000 + 600 - 200 = 1400. A lost update
    // would show as another sum.
    const int64_t expected = 1000 + kEach * (kThreads / 2) * 3 - kEach * (kThreads / 2);
    EXPECT_EQ(store.findById(a)->score, expected);
    // The room's own figure must end at the same value, in whatever order the threads finished.
    EXPECT_EQ(room->user(a)->score, expected);
    const server::LedgerCheck ledger = store.checkLedger();
    EXPECT_TRUE(ledger.ok);
    EXPECT_GE(ledger.rows, kThreads * kEach) << "a row for every change";
}

TEST_F(CoinsTest, ChangesTheStoreRefusesLeaveTheBalanceAsItWas) {
    const uint32_t a = account("穷的", 10);
    const server::ConnId c = enter(a);
    const uint32_t w = account("看着的");
    const server::ConnId cw = enter(w);
    net.take(c);
    // An empty balance stands for a change that must be refused.
    struct Case {
        int64_t delta;
        std::optional<int64_t> balance;
    } cases[] = {
        {-11, std::nullopt}, {-10, 0}, {-1, std::nullopt}, {INT64_MAX, INT64_MAX}, {1, std::nullopt}};
    // The cases build on each other, starting from 10: -11 is refused, -10 leaves 0, -1 is
    // refused, INT64_MAX fits exactly on top of 0, and 1 more would overflow and is refused.
    // Reordering them changes the expected results.
    for (const Case& k : cases) {
        EXPECT_EQ(room->changeScore(a, k.delta), k.balance) << k.delta;
        // Emptied in every round, so a report counts for the change just made.
        const auto reports = only(net.take(cw), MDM_GR_USER, SUB_GR_USER_SCORE);
        if (k.balance) {
            ASSERT_EQ(reports.size(), 1u);
            const UserScore s = readAs(kUserScore, reports[0]);
            EXPECT_EQ(s.userId, a);
            EXPECT_EQ(s.score, *k.balance) << "everyone in the room hears the store's balance";
            EXPECT_EQ(reports[0].payload.size(), 32u);
        } else {
            // A refused change is not announced to the room.
            EXPECT_TRUE(reports.empty());
        }
    }
    EXPECT_EQ(store.findById(a)->score, INT64_MAX);
    EXPECT_FALSE(room->changeScore(account("不在房间的"), 5)) << "only users of the room";
}

TEST_F(CoinsTest, ScoreQueryAnswersFromTheStoreAndTellsTheRoomAboutChanges) {
    const uint32_t a = account("查分的", 500);
    const server::ConnId c = enter(a);
    const server::ConnId w = enter(account("看着的"));
    // Written past the room, which still holds the 500 coins from his entry until the query makes
    // it look at the store.
    ASSERT_TRUE(store.setWealth(a, 800, 7, 0, 2.5)); // the lobby's bank moved coins meanwhile
    net.take(w);
    send(c, MDM_GR_EXCHANGE, SUB_GR_QUERY_SCORE,
         wire::write(kScoreQueryRequest, ScoreQueryRequest{a, machine(a)}));
    const auto got = net.take(c);
    const auto replies = only(got, MDM_GR_EXCHANGE, SUB_GR_QUERY_SCORE_RESULT);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].payload.size(), 25u);
    const ScoreQueryReply r = readAs(kScoreQueryReply, replies[0]);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.score, 800);
    EXPECT_EQ(r.ingots, 7);
    EXPECT_DOUBLE_EQ(r.beans, 2.5);
    // The query has a second effect: the balance differs from what the room knew, so the others
    // are told as well.
    const auto reports = only(net.take(w), MDM_GR_USER, SUB_GR_USER_SCORE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(readAs(kUserScore, reports[0]).score, 800);
}

TEST(BotFacesTest, PicturesAreOpaqueFacesOfTheUploadFormat) {
    const auto a = server::botFacePixels(0), b = server::botFacePixels(1);
    // 48 * 48 pixels of 4 bytes, the same size as the custom face in the store.
    ASSERT_EQ(a.size(), 9216u);
    EXPECT_NE(a, b) << "another ground";
    // Steps through the fourth byte of each pixel, at 3, 7, 11 and so on, which is its opacity.
    // ASSERT stops at the first bad one and spares a flood of failures.
    for (size_t i = 3; i < a.size(); i += 4)
        ASSERT_EQ(a[i], 255);
}

} // namespace
