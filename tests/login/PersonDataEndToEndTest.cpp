// The personal data panel against the real services, by taps as the player would: a new nickname that
// the bar follows, a new login password that the saved account list takes so that the next login from
// the list uses it, and an avatar picked through the desktop host that the bar shows at once and the
// table list shows from the web service (as every other player's client would fetch it).
#include "LoginSceneFixture.h"

#include <cstring>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/LoginRequests.h"
#include "app/DesktopHostBridge.h"
#include "app/Settings.h"
#include "common/HeaderRequest.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/backend/OffscreenView.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/PageView.h"
#include "lobby/DeskCell.h"
#include "lobby/DeskLayer.h"
#include "lobby/LobbyPanels.h"
#include "lobby/PersonDataLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/RoomLayer.h"
#include "login/CFramList.h"
#include "support/Pixels.h"

using namespace logintest;
using Panel = PersonDataLayer;
using test::near;
using test::pixelAt;
using test::Px;

namespace {

const Px kOrange{255, 140, 0};
const Px kTeal{0, 150, 150};

class PersonDataEndToEndTest : public LoginSceneTest {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        registerLobbyPanels();
        server::AccountRecord r;
        r.account = "person01";
        r.nickname = "oldnick01";
        r.passwordMd5 = MD5Encrypt("secret1");
        ASSERT_EQ(store.create(r), server::AccountStore::Result::kOk);
        userId = r.userId;
    }
    void TearDown() override {
        RoomBottomLayer::setPanelMaker(RoomBottomLayer::kPanelPersonData, nullptr);
        LoginSceneTest::TearDown();
    }
    // The account panel with typed texts, or the first saved account when `typed` is false.
    void logIn(const std::string& password, bool typed) {
        LoginLayer* l = runLoginScene();
        l->logininit();
        step();
        if (typed) {
            l->getLoginAccountBox()->setText("");
            l->getLoginPasswordBox()->setText("");
            typeInto(l->getLoginAccountBox(), "person01");
            typeInto(l->getLoginPasswordBox(), password);
        } else {
            ASSERT_TRUE(l->isSavedPassword());
            ASSERT_EQ(l->getLoginAccountBox()->getText(), "person01");
        }
        tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnLogin}));
        ASSERT_TRUE(stepUntil([&] { return onRoomScene(); })) << popupTexts().size();
        advance(0.5f);
    }
    RoomBottomLayer* bar() const { return HallDataMgr::getInstance()->m_pRoomBottom; }
    Panel* openPanel() {
        tapNode(bar()->getButton(RoomBottomLayer::kTagAvatar));
        advance(0.5f);
        return dynamic_cast<Panel*>(bar()->getChildByTag(RoomBottomLayer::kPanelPersonData));
    }
    eng::Node* infoChild(Panel* p, int tag) const {
        return p->getChildByTag(Panel::kTagInfoView)->getChildByTag(tag);
    }
    bool waitForPopup(const std::string& text) {
        return stepUntil([&] { return popupShows(text); });
    }
    // Where a node's centre is on screen.
    static eng::Vec2 centreOf(eng::Node* n) {
        return n->convertToWorldSpace(
            eng::Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2));
    }

    uint32_t userId = 0;
};

TEST_F(PersonDataEndToEndTest, ANewNicknameReachesTheBarAndANewPasswordTheSavedListAndTheNextLogin) {
    startServers(1);
    logIn("secret1", true);
    Panel* p = openPanel();
    ASSERT_NE(p, nullptr);

    auto* box = dynamic_cast<eng::ui::EditBox*>(infoChild(p, Panel::kTagNickname));
    ASSERT_NE(box, nullptr);
    box->openKeyboard();
    box->setText("新的昵称newnick");
    box->pressReturn();
    ASSERT_TRUE(waitForPopup("个人资料修改成功"));
    EXPECT_EQ(bar()->getNicknameLabel()->getString(), "新的昵称newnick");
    EXPECT_EQ(store.findById(userId)->nickname, "新的昵称newnick");
    closePopup();

    // The password view; the old password is checked by the service.
    tapNode(p->getChildByTag(Panel::kTagPassTab));
    auto typePass = [&](int tag, const std::string& t) {
        eng::ui::EditBox* b = p->getPasswordBox(tag);
        ASSERT_NE(b, nullptr);
        typeInto(b, t);
    };
    eng::Node* save = p->getChildByTag(Panel::kTagPassView)->getChildByTag(Panel::kTagSaveLogin);
    typePass(Panel::kTagLoginOld, "wrongold");
    typePass(Panel::kTagLoginNew, "newpass1");
    typePass(Panel::kTagLoginConfirm, "newpass1");
    tapNode(save);
    ASSERT_TRUE(waitForPopup("原密码输入有误，请重新输入"));
    EXPECT_TRUE(popupShows("错误提示"));
    closePopup();
    p->getPasswordBox(Panel::kTagLoginOld)->setText("");
    typePass(Panel::kTagLoginOld, "secret1");
    tapNode(save);
    ASSERT_TRUE(waitForPopup("登录密码修改成功"));
    closePopup();
    CFramList* list = CFramList::getInstance();
    list->readAccountList();
    EXPECT_EQ(list->getAccountListWithIndex(0).accountText(), "person01");
    EXPECT_EQ(list->getAccountListWithIndex(0).passwordText(), MD5Encrypt("newpass1"));

    // Back at the login: the saved entry logs in with the new password.
    login->packets().clearReceived();
    logIn("", false);
    std::string sent;
    for (const auto& packet : login->packets().received())
        if (packet.main == 100 && packet.sub == 2)
            sent = QVConverUnicodeBytesToUtf8(packet.payload.data() + 7, 66);
    EXPECT_EQ(sent, MD5Encrypt("newpass1"));
    EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Nickname, "新的昵称newnick");
    EXPECT_EQ(bar()->getNicknameLabel()->getString(), "新的昵称newnick");
}

TEST_F(PersonDataEndToEndTest, AnUploadedAvatarShowsOnTheBarAtOnceAndAtTheTableForEveryone) {
    eng::OffscreenView* view = eng::OffscreenView::create("persondata", eng::Size(1152, 648));
    ASSERT_NE(view, nullptr);
    eng::Director::getInstance()->setOpenGLView(view);
    gameSettings.botsPerRoom = 0;
    startServers(1, /*gameServices=*/true);

    // The picked picture: orange above, teal below, at twice the face's size.
    std::vector<uint8_t> rgba(96 * 96 * 4);
    for (size_t i = 0; i < rgba.size() / 4; ++i) {
        const Px c = i / 96 < 48 ? kOrange : kTeal;
        rgba[4 * i] = static_cast<uint8_t>(c.r), rgba[4 * i + 1] = static_cast<uint8_t>(c.g);
        rgba[4 * i + 2] = static_cast<uint8_t>(c.b), rgba[4 * i + 3] = 255;
    }
    eng::RefPtr<eng::Image> picture(eng::Image::create());
    ASSERT_TRUE(picture->initWithPixels(rgba, 96, 96));
    const std::string file = tempDir() + "/picked.png";
    ASSERT_TRUE(picture->saveToFile(file));
    HostBridge::setInstance(std::make_unique<DesktopHostBridge>());
    host = nullptr;
    LoginRequests::installHostHandlers();

    logIn("secret1", true);
    Settings::getInstance()->photoFile = file;
    Panel* p = openPanel();
    ASSERT_NE(p, nullptr);
    tapNode(infoChild(p, Panel::kTagUpload));
    HallDataMgr* s = HallDataMgr::getInstance();
    ASSERT_TRUE(stepUntil([&] { return s->m_wCustomID != 0; }));
    EXPECT_EQ(store.findById(userId)->customFaceId, s->m_wCustomID);
    EXPECT_EQ(s->m_customFacePath, file);
    ASSERT_NE(s->getHeadTexture(userId), nullptr);
    EXPECT_EQ(bar()->getAvatar()->getTexture(), s->getHeadTexture(userId));

    p->close();
    advance(0.6f);
    step();
    eng::Image* shot = view->captureImage();
    ASSERT_NE(shot, nullptr);
    const std::string barShot = std::string(FISH_BINARY_DIR) + "/persondata_bar.png";
    EXPECT_TRUE(view->saveScreenshot(barShot));
    const eng::Vec2 a = centreOf(bar()->getAvatar());
    EXPECT_TRUE(near(pixelAt(shot, a.x, a.y + 25), kOrange)) << "see " << barShot;
    EXPECT_TRUE(near(pixelAt(shot, a.x, a.y - 25), kTeal)) << "see " << barShot;

    // Another player's client has nothing cached: the seat fetches the face from the web service.
    HallDataMgr::getInstance()->clearHeadTextures();
    auto* rooms = dynamic_cast<RoomLayer*>(findByTags({RoomLayer::kLayerTag}));
    ASSERT_NE(rooms, nullptr);
    tapNode(rooms->getRoomButton(0));
    auto desk = [&] { return dynamic_cast<DeskLayer*>(findByTags({DeskLayer::kLayerTag})); };
    ASSERT_TRUE(stepUntil([&] { return desk() != nullptr; }));
    // The user query's popup takes the touches for a moment.
    ASSERT_TRUE(stepUntil([&] { return desk()->getChildByTag(DeskLayer::kTagRequestPopup) == nullptr; }));
    // Seated, the client would ask for the game and leave the table list: here it stays to be looked at.
    s->m_bStartGame = true;
    tapNode(findByTags({DeskLayer::kLayerTag, DeskLayer::kTagQuickStart}));
    ASSERT_TRUE(stepUntil([&] { return desk()->seatOf(userId) != nullptr; }));
    const uint16_t table = s->m_wTableID, chair = s->m_wChairID;
    if (desk()->getCurrentPage() != table / DeskLayer::kTablesPerPage) {
        desk()->getPageView()->scrollToPage(table / DeskLayer::kTablesPerPage);
        advance(1.0f);
    }
    // The seat's avatar as drawn now: the table list may draw its users again at any frame.
    auto seatAvatar = [&]() -> HeaderRequest* {
        DeskCell* cell = desk()->cellOfTable(table);
        eng::Node* group = cell ? cell->getChildByTag(DeskCell::kTagFirstOccupant + chair) : nullptr;
        return group ? dynamic_cast<HeaderRequest*>(group->getChildByTag(DeskCell::kTagAvatar)) : nullptr;
    };
    ASSERT_TRUE(stepUntil([&] {
        HeaderRequest* seat = seatAvatar();
        return seat && s->getHeadTexture(userId) && seat->getTexture() == s->getHeadTexture(userId);
    })) << "the seat's avatar downloads the new face";
    step();
    shot = view->captureImage();
    const std::string deskShot = std::string(FISH_BINARY_DIR) + "/persondata_desk.png";
    EXPECT_TRUE(view->saveScreenshot(deskShot));
    HeaderRequest* seat = seatAvatar();
    ASSERT_NE(seat, nullptr);
    EXPECT_EQ(seat->getTexture(), s->getHeadTexture(userId));
    const eng::Vec2 c = centreOf(seat);
    EXPECT_TRUE(near(pixelAt(shot, c.x, c.y + 20), kOrange)) << "see " << deskShot;
    EXPECT_TRUE(near(pixelAt(shot, c.x, c.y - 20), kTeal)) << "see " << deskShot;
}

} // namespace
