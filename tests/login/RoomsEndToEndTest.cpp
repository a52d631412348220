// The whole way into a room through the real scenes and services: the visitor login at the login
// service, the room list it announces, a room of the game service with its bots at the tables, quick
// start and the player drawn on his seat. Everything is done by taps, as the player would.
#include "LoginSceneFixture.h"

#include <optional>

#include "DataMgrSrc/HallDataMgr.h"
#include "common/HeaderRequest.h"
#include "engine/2d/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/PageView.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomLayer.h"
#include "protocol/LoginRecords.h"

using namespace logintest;

namespace {

class RoomsEndToEndTest : public LoginSceneTest {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        gameSettings.botsPerRoom = 4;
        gameSettings.botSeed = 23;
        // The bots keep the seats they took at start for the length of the test.
        gameSettings.botInterval = std::chrono::hours(1);
        startServers(2, /*gameServices=*/true);
    }
    RoomLayer* rooms() const { return dynamic_cast<RoomLayer*>(findByTags({RoomLayer::kLayerTag})); }
    DeskLayer* desk() const { return dynamic_cast<DeskLayer*>(findByTags({DeskLayer::kLayerTag})); }
    // The nickname drawn on a seat of the table list, if someone is drawn there with an avatar.
    std::optional<std::string> drawnAt(uint16_t table, uint16_t chair) const {
        DeskLayer* l = desk();
        DeskCell* cell = l ? l->cellOfTable(table) : nullptr;
        eng::Node* group = cell ? cell->getChildByTag(DeskCell::kTagFirstOccupant + chair) : nullptr;
        if (!group || !dynamic_cast<HeaderRequest*>(group->getChildByTag(DeskCell::kTagAvatar)))
            return std::nullopt;
        auto* nickname = dynamic_cast<eng::Label*>(group->getChildByTag(DeskCell::kTagNickname));
        if (!nickname) return std::nullopt;
        return nickname->getString();
    }
    // Shows the page of the table, as a swipe would.
    void showPageOf(uint16_t table) {
        const ssize_t page = table / DeskLayer::kTablesPerPage;
        if (desk()->getCurrentPage() == page) return;
        desk()->getPageView()->scrollToPage(page);
        advance(1.0f);
        ASSERT_EQ(desk()->getCurrentPage(), page);
    }
};

} // namespace

TEST_F(RoomsEndToEndTest, AVisitorEntersARoomSeesTheBotsAndSitsDownWithQuickStart) {
    runLoginScene();
    tapNode(findByTags({LoginLayer::kLayerTag, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor}));
    ASSERT_TRUE(stepUntil([&] { return rooms() != nullptr; }));
    advance(0.5f); // the fade into the room list

    // The room list: one button per room of the login service's list, each naming its game service.
    RoomLayer* list = rooms();
    ASSERT_NE(list, nullptr);
    for (size_t i = 0; i < 2; ++i) {
        eng::ui::Button* button = list->getRoomButton(static_cast<int>(i));
        ASSERT_NE(button, nullptr) << i;
        auto* room = static_cast<tagGameServer*>(button->getUserData());
        ASSERT_NE(room, nullptr) << i;
        EXPECT_EQ(room->wServerPort, games->service(i).port()) << i;
    }
    EXPECT_EQ(list->getRoomButton(2), nullptr);

    // Into the first room: the table list of its game service.
    tapNode(list->getRoomButton(0));
    ASSERT_TRUE(stepUntil([&] { return desk() != nullptr; })) << "the room login reaches the table list";
    advance(0.5f);
    DeskLayer* tables = desk();
    ASSERT_NE(tables, nullptr);
    HallDataMgr* s = HallDataMgr::getInstance();
    EXPECT_EQ(s->m_dwTableCount, 12u);
    EXPECT_EQ(tables->getPageView()->getPages().size(), 4u);

    // A bot, on the page of his table, with his avatar and nickname.
    const std::vector<uint32_t> bots = games->room(0).bots();
    ASSERT_EQ(bots.size(), 4u);
    std::optional<server::GameRoom::UserView> bot;
    for (uint32_t id : bots)
        if (auto u = games->room(0).user(id); u && u->table != 0xFFFF && (!bot || u->table < bot->table))
            bot = u;
    ASSERT_TRUE(bot) << "the bots sat down at start";
    showPageOf(bot->table);
    EXPECT_TRUE(stepUntil([&] { return drawnAt(bot->table, bot->chair) == bot->nickname; }))
        << bot->nickname << " on table " << bot->table << " chair " << bot->chair;
    EXPECT_NE(tables->seatOf(bot->userId), nullptr);

    // Quick start: the service picks a free seat and the player is drawn there.
    const uint32_t me = s->m_dwUserID;
    tapNode(findByTags({DeskLayer::kLayerTag, DeskLayer::kTagQuickStart}));
    ASSERT_TRUE(stepUntil([&] {
        auto u = games->room(0).user(me);
        return u && u->table != 0xFFFF;
    }));
    const auto seated = games->room(0).user(me);
    ASSERT_TRUE(seated);
    EXPECT_FALSE(seated->nickname.empty());
    ASSERT_TRUE(stepUntil([&] { return s->m_wTableID == seated->table && s->m_wChairID == seated->chair; }))
        << "the client hears where it sits";
    showPageOf(seated->table);
    EXPECT_TRUE(stepUntil([&] { return drawnAt(seated->table, seated->chair) == seated->nickname; }))
        << seated->nickname << " on table " << seated->table << " chair " << seated->chair;
    const DeskUserData* mine = tables->seatOf(me);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->m_wTableID, seated->table);
    EXPECT_EQ(mine->m_wChairID, seated->chair);
    EXPECT_EQ(desk(), tables) << "the table list stays until the game scene exists";
}
