// The bank through the real scenes and services, by taps and typing as the player does it: an account
// logs in, sets its bank password, deposits, withdraws with the fee and gives coins to another account
// named by game ID, all from the room list over the login service; then, inside a room, deposits over
// the game connection. Every balance is checked in the store.
#include "LoginSceneFixture.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Text.h"
#include "lobby/BankLayer.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/RoomLayer.h"
#include "server/accounts/BankDesk.h"
#include "support/BankForms.h"

using namespace logintest;
using Bar = RoomBottomLayer;

namespace {

class BankEndToEndTest : public test::LobbyBankForms<LoginSceneTest> {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        registerBankPanel();
        gameSettings.botsPerRoom = 0;
        startServers(1, /*gameServices=*/true);
        giver = make("giver01", "送礼的人", 10000);
        receiver = make("taker01", "接收者", 0);
    }
    uint32_t make(const std::string& account, const std::string& nickname, int64_t score) {
        server::AccountRecord r;
        r.account = account;
        r.nickname = nickname;
        r.passwordMd5 = MD5Encrypt("secret1");
        r.score = score;
        EXPECT_EQ(store.create(r), server::AccountStore::Result::kOk);
        return r.userId;
    }
    std::pair<int64_t, int64_t> wealth(uint32_t id) {
        auto a = store.findById(id);
        return a ? std::make_pair(a->score, a->insure) : std::make_pair(int64_t{-1}, int64_t{-1});
    }
    // Taps a button of a view and waits for the popup that answers it.
    bool tapAndAwait(int view, int tag, const std::string& text) {
        return tapAndAwait(bank()->part(view, tag), text);
    }
    bool tapAndAwait(eng::Node* node, const std::string& text) {
        tapNode(node);
        const bool shown = stepUntil([&] { return popupShows(text); });
        closePopup();
        return shown;
    }
    uint32_t giver = 0, receiver = 0;
};

TEST_F(BankEndToEndTest, DepositWithdrawWithTheFeeAndGiveByGameIdFromTheRoomListThenDepositInARoom) {
    LoginLayer* l = runLoginScene();
    l->logininit();
    step();
    l->getLoginAccountBox()->setText("");
    l->getLoginPasswordBox()->setText("");
    typeInto(l->getLoginAccountBox(), "giver01");
    typeInto(l->getLoginPasswordBox(), "secret1");
    tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnLogin}));
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
    advance(0.5f);
    HallDataMgr* s = HallDataMgr::getInstance();
    ASSERT_EQ(s->m_dwUserID, giver);
    ASSERT_EQ(s->m_cbInsureEnable, 0);

    // The bank password first.
    BankLayer* b = openBank();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->view(BankLayer::kTagOpenView), nullptr);
    type(BankLayer::kTagOpenView, BankLayer::kTagNewPassword, "bank01");
    type(BankLayer::kTagOpenView, BankLayer::kTagConfirmPassword, "bank01");
    tapNode(b->part(BankLayer::kTagOpenView, BankLayer::kTagOpen));
    ASSERT_TRUE(stepUntil([&] { return b->view(BankLayer::kTagAccessView) != nullptr; }));
    EXPECT_TRUE(store.findById(giver)->hasBankPassword);
    EXPECT_TRUE(store.checkBankPassword(giver, MD5Encrypt("bank01")));
    // The balance query brings the fee of the service's setting.
    ASSERT_TRUE(stepUntil([&] { return b->getInfoBlock().feePerMille == 10; }));

    // Deposit 4000.
    type(BankLayer::kTagAccessView, BankLayer::kTagAmount, "4000");
    ASSERT_TRUE(tapAndAwait(BankLayer::kTagAccessView, BankLayer::kTagSave, "存款成功"));
    EXPECT_EQ(wealth(giver), std::make_pair(int64_t{6000}, int64_t{4000}));
    EXPECT_EQ(s->ownCoins(), 6000);
    EXPECT_EQ(s->m_UserInsure, 4000);

    // Withdraw 1000: the bank gives 1000, the player gets 990.
    type(BankLayer::kTagAccessView, BankLayer::kTagAmount, "1000");
    type(BankLayer::kTagAccessView, BankLayer::kTagBankPassword, "bank01");
    ASSERT_TRUE(tapAndAwait(BankLayer::kTagAccessView, BankLayer::kTagTake, "取款成功，扣除手续费10金币"));
    EXPECT_EQ(wealth(giver), std::make_pair(int64_t{6990}, int64_t{3000}));

    // A wrong bank password moves nothing.
    type(BankLayer::kTagAccessView, BankLayer::kTagBankPassword, "wrong1");
    ASSERT_TRUE(
        tapAndAwait(BankLayer::kTagAccessView, BankLayer::kTagTake, server::BankDesk::kWrongBankPassword));
    EXPECT_EQ(wealth(giver), std::make_pair(int64_t{6990}, int64_t{3000}));

    // Give 500 to the receiver's game ID: the service names him, the gift goes by his nickname.
    tapNode(b->view(BankLayer::kTagPresentedTab));
    ASSERT_NE(b->view(BankLayer::kTagPresentedView), nullptr);
    type(BankLayer::kTagPresentedView, BankLayer::kTagReceiver, std::to_string(receiver));
    type(BankLayer::kTagPresentedView, BankLayer::kTagGiveAmount, "500");
    type(BankLayer::kTagPresentedView, BankLayer::kTagGivePassword, "bank01");
    tapNode(b->part(BankLayer::kTagPresentedView, BankLayer::kTagEnsure));
    ASSERT_TRUE(popupShows("确认赠送500游戏币给ID为" + std::to_string(receiver) + "的玩家？"));
    ASSERT_TRUE(tapAndAwait(HallDataMgr::getInstance()->m_popLayer->getEnsureButton(), "赠送成功"));
    EXPECT_EQ(wealth(giver), std::make_pair(int64_t{6990}, int64_t{2500}));
    EXPECT_EQ(wealth(receiver), std::make_pair(int64_t{0}, int64_t{500}));
    EXPECT_EQ(dynamic_cast<eng::ui::Text*>(b->part(BankLayer::kTagPresentedView, BankLayer::kTagInsureText))
                  ->getString(),
              "2500");

    // Into the room; its bank works on the game connection.
    tapNode(b->getChildByTag(LobbyPanel::kTagReturn));
    advance(0.6f);
    auto* rooms = dynamic_cast<RoomLayer*>(findByTags({RoomLayer::kLayerTag}));
    ASSERT_NE(rooms, nullptr);
    tapNode(rooms->getRoomButton(0));
    ASSERT_TRUE(stepUntil([&] { return findByTags({DeskLayer::kLayerTag}) != nullptr; }));
    advance(0.5f);
    if (auto* desk = dynamic_cast<DeskLayer*>(findByTags({DeskLayer::kLayerTag})))
        desk->removeChildByTag(DeskLayer::kTagRequestPopup);
    step();
    b = openBank();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getMode(), Data_Room);
    ASSERT_TRUE(stepUntil([&] { return b->getInfoBlock().insure == 2500; }));
    type(BankLayer::kTagAccessView, BankLayer::kTagAmount, "990");
    ASSERT_TRUE(tapAndAwait(BankLayer::kTagAccessView, BankLayer::kTagSave, "存款成功"));
    EXPECT_EQ(wealth(giver), std::make_pair(int64_t{6000}, int64_t{3490}));
    EXPECT_EQ(games->room(0).user(giver)->score, 6000);
}

} // namespace
