// The bank inside a room (main 5): every request acts on the connection's own user, the balances come
// from the store in one transaction, the room hears the player's new coins, and every request, a
// malformed one included, is answered on the sub command the client waits for.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "RoomFixture.h"
#include "protocol/BankRecords.h"
#include "server/accounts/BankDesk.h"
#include "server/accounts/PasswordHash.h"

using namespace gametest;
using namespace roommsg;
using namespace bankmsg;

namespace {

// Bank password digests as the client sends them.
const std::string kBank = "3A5F5C0C0E8E3B6D8A7C0C6A30D6D5F2";
// Has the same 32 characters as kBank, so a refusal comes from the mismatch and not from the shape
// of the digest. The enabling test uses it as a new password instead.
const std::string kWrong = "0123456789ABCDEF0123456789ABCDEF";

// Puts two players into one room, both with the bank password kBank. `conn` makes the requests of
// user `me`, while `watcher` belongs to `other` and shows what the rest of the room hears. A
// request goes out through ask(), or through send() followed by answers(); success() and failure()
// then pick the one expected reply out of the packets.
class BankRoomTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        // 50 per mille is 5%, so a withdrawal of 200 costs 10 and one of 100 costs 5. The balances
        // expected below rest on this.
        settings.bankFeePerMille = 50;
        makeRoom();
        me = account("me", 1000);
        other = account("other", 0);
        ASSERT_TRUE(store.setBankPassword(me, kBank));
        ASSERT_TRUE(store.setBankPassword(other, kBank));
        conn = enter(me);
        watcher = enter(other);
        // Drops what entering the room sent to the watcher, so that a later take() holds only what
        // the tests caused.
        net.take(watcher);
    }
    // Returns everything the connection received, not just the bank's reply; callers filter it by
    // sub command.
    template <class Table, class T> std::vector<Sent> ask(uint16_t sub, const Table& table, const T& req) {
        send(conn, MDM_GR_INSURE, sub, wire::write(table, req));
        return answers(conn);
    }
    // What `c` got once the room's bank has answered everything it was asked.
    std::vector<Sent> answers(server::ConnId c) {
        // Password checks run off the thread of the request, so taking the packets without
        // settling first could miss a reply that is still being worked out.
        room->settleBank();
        return net.take(c);
    }
    // Expects exactly one failure reply. When there is none it returns an empty text, so the
    // caller's comparison fails instead of f[0] being read from an empty vector. EXPECT is needed
    // here because ASSERT only works in functions that return void.
    std::string failure(const std::vector<Sent>& got) {
        const auto f = only(got, MDM_GR_INSURE, SUB_GR_USER_INSURE_FAILURE);
        EXPECT_EQ(f.size(), 1u);
        return f.empty() ? "" : readAs(kInsureFailureGR, f[0]).message;
    }
    // Works like failure(): a missing reply is reported and gives a default record, which keeps
    // the test running to its other checks.
    InsureSuccessReply success(const std::vector<Sent>& got) {
        const auto s = only(got, MDM_GR_INSURE, SUB_GR_USER_INSURE_SUCCESS);
        EXPECT_EQ(s.size(), 1u);
        return s.empty() ? InsureSuccessReply{} : readAs(kInsureSuccessGR, s[0]);
    }
    InsureTakeRequest takeOf(int64_t amount, const std::string& digest) {
        InsureTakeRequest t;
        t.amount = amount;
        t.bankDigest = digest;
        return t;
    }
    // Holds every bank password check at its start until release(); checking() waits for one to be there.
    class HeldCheck {
    public:
        // The hook is in place once the constructor returns, so build this before sending the
        // request that is to be held. The hook captures `this` and must not outlive the object.
        explicit HeldCheck(server::GameRoom& room) : _room(room) {
            _room.setBankCheckHook([this] {
                // The latch starts at 1 and must not be counted below zero, so one HeldCheck is
                // good for one password check.
                _checking.count_down();
                // A check on the thread that handed the request over would hold it up: it must not wait.
                if (std::this_thread::get_id() == _asker)
                    _onAsker = true;
                else
                    _release.wait();
            });
        }
        // The order matters. Settling before the release would wait for a check that itself waits
        // for the release, and removing the hook or freeing the latches before settling could pull
        // them from under a running check.
        ~HeldCheck() {
            release();
            _room.settleBank();
            _room.setBankCheckHook(nullptr);
        }
        // Blocks until the hook has been entered. _onAsker needs no lock: it is written only on
        // the asking thread, which is also the one that reads it here.
        void checking() {
            _checking.wait();
            EXPECT_FALSE(_onAsker) << "the check ran on the thread of the request";
        }
        void release() {
            // The destructor releases again after a test that already did, and the flag keeps the
            // latch from being counted down twice.
            if (!_released) _release.count_down();
            _released = true;
        }

    private:
        server::GameRoom& _room;
        // Taken when the object is built, so it must be built on the thread that sends the
        // requests.
        const std::thread::id _asker = std::this_thread::get_id();
        bool _onAsker = false;
        std::latch _checking{1};
        std::latch _release{1};
        bool _released = false;
    };
    uint32_t me = 0, other = 0;
    server::ConnId conn = 0, watcher = 0;
};

TEST_F(BankRoomTest, SaveAndTakeWithTheFeeAndTheRoomHearsTheNewCoins) {
    InsureSaveRequest s;
    s.amount = 600;
    const auto saved = success(ask(SUB_GR_SAVE_SCORE_REQUEST, kInsureSaveGR, s));
    EXPECT_EQ(saved.score, 400);
    EXPECT_EQ(saved.insure, 600);
    // The watcher was emptied in SetUp, so this report can only stem from the save.
    const auto heard = only(net.take(watcher), MDM_GR_USER, SUB_GR_USER_SCORE);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(readAs(kUserScore, heard[0]).userId, me);
    EXPECT_EQ(readAs(kUserScore, heard[0]).score, 400);
    EXPECT_EQ(room->user(me)->score, 400);

    // The fee on 200 is 200 * 50 / 1000 = 10. The bank loses the full 200 (600 to 400) and the
    // player gets 190 (400 to 590), so the fee comes out of the amount withdrawn.
    const auto taken = success(ask(SUB_GR_TAKE_SCORE_REQUEST, kInsureTakeGR, takeOf(200, kBank)));
    EXPECT_EQ(taken.score, 400 + 200 - 10); // 50 per mille
    EXPECT_EQ(taken.insure, 400);
    EXPECT_EQ(store.findById(me)->score, 590);
    EXPECT_EQ(store.findById(me)->insure, 400);

    const auto query = ask(SUB_GR_QUERY_INSURE_INFO, kInsureQueryGR, InsureQueryRequest{});
    const auto info = only(query, MDM_GR_INSURE, SUB_GR_USER_INSURE_INFO);
    ASSERT_EQ(info.size(), 1u);
    // Checks the record's size on the wire, apart from the values decoded below.
    EXPECT_EQ(info[0].payload.size(), 34u);
    const auto block = readAs(kInsureInfoGR, info[0]).block;
    EXPECT_EQ(block.feePerMille, 50);
    EXPECT_EQ(block.score, 590);
    EXPECT_EQ(block.insure, 400);
}

TEST_F(BankRoomTest, RefusalsCarryTheirMessageAndMoveNothing) {
    struct Case {
        const char* what;
        std::vector<Sent> got;
        std::string message;
    };
    InsureSaveRequest tooMuch;
    tooMuch.amount = 1001;
    InsureTransferRequest toNobody;
    // The bank of `me` is empty, so even 1 is more than he has. The expected text is still the one
    // for a missing receiver, which therefore takes precedence over the short balance.
    toNobody.amount = 1;
    toNobody.bankDigest = kBank;
    toNobody.nickname = "nobody";
    // A braced list is evaluated from left to right, so the four requests run one after another
    // and each `got` holds the answers to its own. All of them have run before the first text is
    // compared.
    const Case cases[] = {
        {"save above the coins", ask(SUB_GR_SAVE_SCORE_REQUEST, kInsureSaveGR, tooMuch),
         server::BankDesk::refusalText(server::BankResult::kShortCoins)},
        {"take, wrong password", ask(SUB_GR_TAKE_SCORE_REQUEST, kInsureTakeGR, takeOf(1, kWrong)),
         server::BankDesk::kWrongBankPassword},
        {"take above the bank", ask(SUB_GR_TAKE_SCORE_REQUEST, kInsureTakeGR, takeOf(1, kBank)),
         server::BankDesk::refusalText(server::BankResult::kShortBank)},
        {"give to nobody", ask(SUB_GR_TRANSFER_SCORE_REQUEST, kInsureTransferGR, toNobody),
         server::BankDesk::refusalText(server::BankResult::kNoReceiver)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.got), c.message) << c.what;
    EXPECT_EQ(store.findById(me)->score, 1000);
    EXPECT_EQ(store.findById(me)->insure, 0);
}

TEST_F(BankRoomTest, EnablingIsForTheConnectionsOwnUserOnly) {
    const uint32_t third = account("third", 0);
    const server::ConnId c3 = enter(third);
    InsureEnableRequest r;
    r.userId = other; // someone else's account
    // Here this is the password to be set. Had the request been carried out for `other`, the check
    // of kBank below would fail.
    r.bankDigest = kWrong;
    send(c3, MDM_GR_INSURE, SUB_GR_ENABLE_INSURE_REQUEST, wire::write(kInsureEnableGR, r));
    auto got = only(answers(c3), MDM_GR_INSURE, SUB_GR_USER_INSURE_ENABLE_RESULT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(readAs(kInsureEnableResultGR, got[0]).result, 0);
    EXPECT_TRUE(logged("bank password for user"));
    EXPECT_TRUE(store.checkBankPassword(other, kBank));

    // The same request with his own user and machine id goes through, which shows that the refusal
    // above did not block the connection.
    r.userId = third;
    r.machineId = machine(third);
    send(c3, MDM_GR_INSURE, SUB_GR_ENABLE_INSURE_REQUEST, wire::write(kInsureEnableGR, r));
    got = only(answers(c3), MDM_GR_INSURE, SUB_GR_USER_INSURE_ENABLE_RESULT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(readAs(kInsureEnableResultGR, got[0]).result, kEnabled);
    EXPECT_TRUE(store.checkBankPassword(third, kWrong));
}

TEST_F(BankRoomTest, GiftsByNicknameAndTheReceiverByGameId) {
    // Moves the coins directly in the store, so that there is something to give: 500 in hand and
    // 500 in the bank.
    ASSERT_TRUE(store.bankSave(me, 500));
    InsureUserQueryRequest q;
    // The receiver field is text, and the id is looked up as a game id; the account's user id
    // serves as one here.
    q.receiver = std::to_string(other);
    const auto named = only(ask(SUB_GR_QUERY_USER_INFO_REQUEST, kInsureUserQueryGR, q), MDM_GR_INSURE,
                            SUB_GR_USER_TRANSFER_USER_INFO);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(readAs(kInsureUserInfoGR, named[0]).nickname, "other");
    EXPECT_EQ(readAs(kInsureUserInfoGR, named[0]).userId, other);

    InsureTransferRequest t;
    t.amount = 300;
    t.bankDigest = kBank;
    t.nickname = "other";
    const auto given = success(ask(SUB_GR_TRANSFER_SCORE_REQUEST, kInsureTransferGR, t));
    // 500 - 300 leaves 200, and the receiver's bank grows by the full 300: a gift carries no fee,
    // although the room charges 50 per mille on withdrawals.
    EXPECT_EQ(given.insure, 200);
    EXPECT_EQ(store.findById(other)->insure, 300);
    EXPECT_EQ(store.findById(me)->insure, 200);
}

TEST_F(BankRoomTest, MalformedRequestsAreCountedAndStillAnswered) {
    const std::vector<uint8_t> few(3, 0);
    for (uint16_t sub : {SUB_GR_QUERY_INSURE_INFO, SUB_GR_SAVE_SCORE_REQUEST, SUB_GR_TAKE_SCORE_REQUEST,
                         SUB_GR_TRANSFER_SCORE_REQUEST, SUB_GR_QUERY_USER_INFO_REQUEST}) {
        send(conn, MDM_GR_INSURE, sub, few);
        // Taken without settling the bank: a request that cannot be read is answered before send()
        // returns.
        EXPECT_EQ(failure(net.take(conn)), server::BankDesk::kBadRequest) << sub;
    }
    // Kept out of the loop because enabling is answered on its own result sub command, with result
    // 0, and not with the failure record.
    send(conn, MDM_GR_INSURE, SUB_GR_ENABLE_INSURE_REQUEST, few);
    const auto enable = only(net.take(conn), MDM_GR_INSURE, SUB_GR_USER_INSURE_ENABLE_RESULT);
    ASSERT_EQ(enable.size(), 1u);
    EXPECT_EQ(readAs(kInsureEnableResultGR, enable[0]).result, 0);
    EXPECT_TRUE(logged("InsureTakeRequest"));
    EXPECT_EQ(store.findById(me)->score, 1000);
}

TEST_F(BankRoomTest, TheRoomServesOthersWhileABankPasswordIsChecked) {
    ASSERT_TRUE(store.bankSave(me, 500));
    {
        HeldCheck held(*room);
        send(conn, MDM_GR_INSURE, SUB_GR_TAKE_SCORE_REQUEST, wire::write(kInsureTakeGR, takeOf(100, kBank)));
        // Sent on the same connection right behind the withdrawal, this query needs no password,
        // yet its answer must wait so that it shows the balance after the withdrawal.
        send(conn, MDM_GR_INSURE, SUB_GR_QUERY_INSURE_INFO,
             wire::write(kInsureQueryGR, InsureQueryRequest{}));
        held.checking();
        // The request came back while its check waits: the room takes the next one, another player's.
        send(watcher, MDM_GR_INSURE, SUB_GR_QUERY_INSURE_INFO,
             wire::write(kInsureQueryGR, InsureQueryRequest{}));
        EXPECT_EQ(only(net.take(watcher), MDM_GR_INSURE, SUB_GR_USER_INSURE_INFO).size(), 1u);
        // A tick must not bring the waiting answer out early either.
        room->tick();
        EXPECT_TRUE(only(net.take(conn), MDM_GR_INSURE, SUB_GR_USER_INSURE_INFO).empty())
            << "his query waits behind his withdrawal";
        held.release();
    }
    std::vector<uint16_t> subs;
    for (const Sent& s : answers(conn))
        if (s.main == MDM_GR_INSURE) subs.push_back(s.sub);
    // The order is the point: the withdrawal's reply comes first and the query's second.
    EXPECT_EQ(subs, (std::vector<uint16_t>{SUB_GR_USER_INSURE_SUCCESS, SUB_GR_USER_INSURE_INFO}));
    // The save left 500 in hand. Taking 100 costs 5, which gives 595, and the bank falls from 500
    // to 400.
    EXPECT_EQ(store.findById(me)->score, 500 + 100 - 5);
    EXPECT_EQ(store.findById(me)->insure, 400);
    EXPECT_EQ(room->user(me)->score, 595);
}

TEST_F(BankRoomTest, ACheckedWithdrawalMovesNothingForAConnectionGoneMeanwhile) {
    enum Meanwhile { kNothing, kLeaves, kLogsInAgain };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
    };
    for (const Case& c :
         {Case{"stays", kNothing}, Case{"leaves", kLeaves}, Case{"logs in again", kLogsInAgain}}) {
        SCOPED_TRACE(c.name);
        // Each case gets an account of its own, so no balance carries over from the case before.
        const uint32_t id = account(std::string("saver ") + c.name, 1000);
        ASSERT_TRUE(store.setBankPassword(id, kBank));
        ASSERT_TRUE(store.bankSave(id, 500));
        const server::ConnId first = enter(id);
        server::ConnId second = 0;
        {
            HeldCheck held(*room);
            send(first, MDM_GR_INSURE, SUB_GR_TAKE_SCORE_REQUEST,
                 wire::write(kInsureTakeGR, takeOf(100, kBank)));
            // Makes sure the check has begun before the connection changes; otherwise the player
            // might be gone before the request got that far.
            held.checking();
            if (c.meanwhile == kLeaves) room->onDisconnect(first);
            // Enters the same user on a new connection. The withdrawal belongs to the first one
            // and must not be carried out for the second.
            if (c.meanwhile == kLogsInAgain) second = enter(id);
        }
        // HeldCheck has released and settled by now, so the outcome is final. Only the player who
        // stayed gets 500 + 100 - 5 = 595; in the other cases both balances stay at 500.
        const bool moved = c.meanwhile == kNothing;
        EXPECT_EQ(only(answers(first), MDM_GR_INSURE, SUB_GR_USER_INSURE_SUCCESS).size(), moved ? 1u : 0u);
        if (second) {
            EXPECT_TRUE(only(net.take(second), MDM_GR_INSURE, SUB_GR_USER_INSURE_SUCCESS).empty());
        }
        EXPECT_EQ(store.findById(id)->score, moved ? 595 : 500);
        EXPECT_EQ(store.findById(id)->insure, moved ? 400 : 500);
    }
}

} // namespace
