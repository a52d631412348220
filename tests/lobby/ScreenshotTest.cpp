// Off-screen pictures of the lobby screens over the generated art: the room list, its password dialog
// and a table page with seated players. The pictures are written to the build folder to be looked at;
// the checks make sure the parts are where they belong.
#include "LobbyFixture.h"

#include <cstdlib>
#include <cstring>

#include "DataMgrSrc/HallDataMgr.h"
#include "engine/backend/OffscreenView.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ListView.h"
#include "lobby/DeskLayer.h"
#include "lobby/PasswordDialog.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/RoomLayer.h"
#include "protocol/LobbyRecords.h"
#include "support/Pixels.h"

using namespace lobbytest;

namespace {

using test::differs;
using test::pixelAt;
using test::Px;

class LobbyScreenshotTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        view = eng::OffscreenView::create("lobby", eng::Size(1152, 648));
        ASSERT_NE(view, nullptr);
        eng::Director::getInstance()->setOpenGLView(view);
    }
    eng::Image* shoot(const std::string& name) {
        step();
        eng::Image* shot = view->captureImage();
        path = std::string(FISH_BINARY_DIR) + "/" + name;
        EXPECT_TRUE(view->saveScreenshot(path));
        return shot;
    }
    eng::OffscreenView* view = nullptr;
    std::string path;
};

} // namespace

TEST_F(LobbyScreenshotTest, TheRoomListAndItsPasswordDialog) {
    HallDataMgr::getInstance()->m_loadtype = Load_Visitor;
    const uint16_t grades[3] = {1, 2, 3};
    for (uint16_t g : grades)
        addRoom(g, g == 3 ? RoomLayer::kPasswordFlag : 0);
    RoomLayer* layer = runRooms();
    advance(0.5f);
    eng::Image* rooms = shoot("lobby_rooms.png");
    ASSERT_NE(rooms, nullptr);
    // Each room button covers the sea background at its centre; the space beside the strip does not.
    const Px sea = pixelAt(rooms, 1100, 400);
    for (int i = 0; i < 3; ++i) {
        eng::Node* button = layer->getRoomButton(i);
        const eng::Vec2 c = button->convertToWorldSpace(
            eng::Vec2(button->getContentSize().width / 2, button->getContentSize().height - 20));
        EXPECT_TRUE(differs(pixelAt(rooms, c.x, c.y), sea)) << "room " << i << ", see " << path;
    }

    layer->roompassinit();
    eng::Image* dialog = shoot("lobby_roompass.png");
    ASSERT_NE(dialog, nullptr);
    PasswordDialog* d = layer->getPassDialog();
    ASSERT_NE(d, nullptr);
    const eng::Vec2 box = d->getEditBox()->convertToWorldSpace(eng::Vec2(125, 30));
    const eng::Vec2 frame = d->getFrame()->convertToWorldSpace(eng::Vec2(30, 30));
    EXPECT_TRUE(differs(pixelAt(dialog, box.x, box.y), pixelAt(dialog, frame.x, frame.y), 10))
        << "the edit box stands out of its frame, see " << path;
}

TEST_F(LobbyScreenshotTest, ATablePageWithSeatedPlayers) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_Tablestatus.TableStatusArray[1].cbTableLock = 1;
    DeskLayer* layer = runDesk(7, 6);
    const char* names[] = {"渔夫老王", "海盗船长", "小丑鱼", "深海猎人"};
    const uint16_t seats[][2] = {{0, 0}, {0, 3}, {1, 1}, {2, 5}};
    std::vector<eng::RefPtr<UserData>> users;
    for (int i = 0; i < 4; ++i) {
        users.emplace_back(makeUser(500 + i, seats[i][0], seats[i][1], 2, names[i]));
        users.back()->m_head.wFaceID = static_cast<uint16_t>(3 * i + 1);
        layer->OnUserStatus(users.back().get());
    }
    advance(1.2f); // the request popup has gone
    eng::Image* shot = shoot("lobby_tables.png");
    ASSERT_NE(shot, nullptr);
    // A seated player's avatar covers the free seat's picture.
    DeskCell* first = layer->cellOfTable(0);
    const eng::Vec2 taken =
        first->convertToWorldSpace(eng::Vec2(150, first->getContentSize().height / 2 + 12));
    const eng::Vec2 free =
        first->convertToWorldSpace(eng::Vec2(254, first->getContentSize().height / 2 + 12));
    EXPECT_TRUE(differs(pixelAt(shot, taken.x, taken.y), pixelAt(shot, free.x, free.y))) << "see " << path;

    // The own table password dialog: its two lines of text stay inside the frame, above the caption.
    s->m_pAccountData.m_TablePass = "secret";
    layer->encryptinit();
    ASSERT_NE(shoot("lobby_tablepass.png"), nullptr);
    PasswordDialog* d = layer->getEncryptDialog();
    ASSERT_NE(d, nullptr);
    for (eng::Node* child : d->getFrame()->getChildren()) {
        if (child == d->getCloseButton()) continue; // sits on the corner
        const eng::Rect box = child->getBoundingBox();
        EXPECT_GE(box.getMinX(), 0) << "see " << path;
        EXPECT_LE(box.getMaxX(), d->getFrame()->getContentSize().width) << "see " << path;
    }
}

TEST_F(LobbyScreenshotTest, TheRoomListWithTheBottomBarAndItsLevelBox) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_Nickname = "渔夫老王";
    s->m_wFaceID = 4;
    s->ownWallet().report(1234567890123);
    s->m_Bean = 12.5;
    lobbymsg::LevelInfoReply level;
    level.level = 59, level.experience = 700, level.experienceNeeded = 900, level.nextReward = 5000;
    const auto record = wire::write(lobbymsg::kLevelInfoReply, level);
    std::memcpy(s->m_levelData, record.data(), record.size());
    for (uint16_t g : {1, 2, 3})
        addRoom(g);
    runRooms();
    advance(0.5f);
    RoomBottomLayer* bar = s->m_pRoomBottom;
    ASSERT_NE(bar, nullptr);
    eng::Image* shot = shoot("lobby_bar.png");
    ASSERT_NE(shot, nullptr);
    // The avatar fills its circle; just outside the circle the bar's own picture shows.
    eng::Node* panel = bar->getPanel();
    const eng::Vec2 face = panel->convertToWorldSpace(eng::Vec2(112, 92));
    const eng::Vec2 outside = panel->convertToWorldSpace(eng::Vec2(112 + 60, 92 + 60));
    EXPECT_TRUE(differs(pixelAt(shot, face.x, face.y), pixelAt(shot, outside.x, outside.y)))
        << "see " << path;
    // The shortened coins text: twelve glyphs of the digit picture, as wide as their box.
    EXPECT_EQ(bar->getCoinsLabel()->getString().size(), 12u);
    EXPECT_FLOAT_EQ(bar->getCoinsLabel()->getTextWidth(), bar->getCoinsLabel()->getDimensions().width);

    bar->showLevelInfo(true);
    ASSERT_NE(shoot("lobby_bar_level.png"), nullptr);
    eng::Node* box = bar->getChildByTag(RoomBottomLayer::kTagLevelBox);
    ASSERT_NE(box, nullptr);
    for (eng::Node* child : box->getChildren())
        EXPECT_LE(child->getBoundingBox().getMaxX(), box->getContentSize().width) << "see " << path;
}
