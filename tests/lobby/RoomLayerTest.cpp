// The room list: its strip of room buttons, the room password dialog, the room login and its replies,
// the level request and the way back to the login scene.
#include "LobbyFixture.h"

#include <cstring>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ListView.h"
#include "lobby/DeskLayer.h"
#include "lobby/PasswordDialog.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/RoomLayer.h"
#include "DataMgrSrc/NetAlert.h"
#include "protocol/RoomRecords.h"

using namespace lobbytest;

namespace {

// Fixture for the room list tests. Its helpers work on whatever room layer is showing when they
// are called, so a test can run the scene again and keep using them with a room index instead of a
// stored pointer.
class RoomLayerTest : public LobbyTest {
protected:
    // Looks the layer up on every call and yields null when the room list isn't showing. The index
    // counts rooms only: room 0 is the strip's second item, because the spacer comes first.
    eng::ui::Button* roomButton(int i) const {
        RoomLayer* l = roomLayer();
        return l ? l->getRoomButton(i) : nullptr;
    }
    void chooseRoom(int i) { tapNode(roomButton(i)); }
    // The game server has accepted the channel the room opened.
    bool gameConnected() { return game.waitForConnections(1); }
    // Builds the payload of a refused room login, with code 1 and the given text. Tests send it as
    // command 1, 101.
    std::vector<uint8_t> failure(const std::string& text) {
        return wire::write(roommsg::kRoomLogonFailure, roommsg::RoomLogonFailure{1, text});
    }
    // A fade counts as running while the transition itself is the director's running scene. With
    // no scene at all the cast yields null and the answer is false.
    bool fading() const {
        return dynamic_cast<eng::TransitionFade*>(eng::Director::getInstance()->getRunningScene()) != nullptr;
    }
};

// Null covers three cases: no button, no child with the tag, or a child that isn't a label.
// Callers that don't expect null must check before they use the result.
eng::Label* labelOf(eng::Node* button, int tag) {
    return button ? dynamic_cast<eng::Label*>(button->getChildByTag(tag)) : nullptr;
}

} // namespace

TEST_F(RoomLayerTest, TheStripHoldsASpacerThenOneButtonPerRoomInListOrder) {
    tagGameServer* rooms[3] = {addRoom(1), addRoom(2), addRoom(3)};
    for (int i = 0; i < 3; ++i) {
        rooms[i]->lFirstFigure = 10 * (i + 1);
        // The second figure is larger than 32 bits can hold. Room 0 gets 5000001000, which cut to
        // 32 bits would read 705033704, so the label check fails if the value is narrowed anywhere
        // on its way to the text.
        rooms[i]->lSecondFigure = 1000 * (i + 1) + 5'000'000'000LL;
        rooms[i]->dwOnLineCount = 7 + i;
        rooms[i]->dwAndroidCount = 3;
    }
    RoomLayer* layer = runRooms();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(HallDataMgr::getInstance()->m_RoomType, Data_Load);

    const auto& items = layer->getRoomList()->getItems();
    // One spacer and three rooms make four items, so room i sits at items[i + 1].
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]->getTag(), RoomLayer::kTagSpacer);
    EXPECT_EQ(items[0]->getContentSize().width, 20);
    EXPECT_EQ(items[0]->getContentSize().height, 170);
    for (int i = 0; i < 3; ++i) {
        eng::ui::Button* button = roomButton(i);
        ASSERT_NE(button, nullptr) << i;
        EXPECT_EQ(items[i + 1], button);
        // The button carries the address of the room record itself, so this compares identity and
        // not just equal contents.
        EXPECT_EQ(button->getUserData(), rooms[i]);

        eng::Node* caption = button->getChildByTag(RoomLayer::kTagCaption);
        ASSERT_NE(caption, nullptr);
        // The three figures are placed relative to the caption: first figure 25 above it, second
        // level with it, player count 25 below. Measuring from the caption keeps the test
        // independent of the button's height.
        const float y = caption->getPositionY();
        struct Expect {
            int tag;
            std::string text;
            eng::Color3B colour;
            float y;
        };
        // The player count is online plus android: room 0 shows 7 + 3 = 10, room 2 shows 9 + 3 =
        // 12.
        const Expect figures[] = {
            {RoomLayer::kTagFirstFigure, std::to_string(10 * (i + 1)), eng::Color3B::YELLOW, y + 25},
            {RoomLayer::kTagSecondFigure, std::to_string(1000 * (i + 1) + 5'000'000'000LL),
             eng::Color3B::WHITE, y},
            {RoomLayer::kTagPlayerCount, std::to_string(10 + i), eng::Color3B::WHITE, y - 25},
        };
        for (const Expect& f : figures) {
            eng::Label* label = labelOf(button, f.tag);
            ASSERT_NE(label, nullptr) << f.tag;
            EXPECT_EQ(label->getString(), f.text);
            EXPECT_EQ(label->getColor(), f.colour);
            EXPECT_EQ(label->getPositionX(), 170);
            EXPECT_EQ(label->getPositionY(), f.y);
            EXPECT_EQ(label->getAnchorPoint(), eng::Vec2(0, 0.5f));
        }
    }
}

TEST_F(RoomLayerTest, PlayerCountsAddWithoutWrapping) {
    tagGameServer* room = addRoom();
    // 4294967295 + 2 must be added in a type wider than 32 bits. A 32-bit sum would wrap round and
    // show 1.
    room->dwOnLineCount = 0xFFFFFFFFu;
    room->dwAndroidCount = 2;
    runRooms();
    EXPECT_EQ(labelOf(roomButton(0), RoomLayer::kTagPlayerCount)->getString(), "4294967297");
}

TEST_F(RoomLayerTest, GradesOutsideOneToSixShowTheFirstTitle) {
    // Pairs of room grade and title picture expected. Both ends of the range are probed: 0 and 7
    // lie just outside and fall back to 1, while 6 is the last grade with its own title.
    const std::pair<uint16_t, int> grades[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {6, 6}, {7, 1}, {0xFFFF, 1}};
    for (const auto& [grade, shown] : grades)
        addRoom(grade);
    runRooms();
    int i = 0;
    for (const auto& [grade, shown] : grades) {
        // The buttons follow the order in which the rooms were added, so i walks the strip in step
        // with the table.
        eng::Node* title = roomButton(i++)->getChildByTag(RoomLayer::kTagTitle);
        EXPECT_TRUE(shows(title, "room_res/txt_room_" + std::to_string(shown) + ".png")) << "grade " << grade;
    }
}

TEST_F(RoomLayerTest, EachVariantHasItsNormalAndPressedPicture) {
    tagGameServer* room = addRoom();
    RoomLayer* layer = runRooms();
    for (int v = 0; v < RoomLayer::kVariants; ++v) {
        eng::ui::Button* button = layer->roominitwithinfo(room, v);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(shows(button, "room_res/bt_room" + std::to_string(v) + "_0.png")) << v;
        // The picture is compared by texture pointer, which relies on the cache handing out the
        // same object for the same path.
        eng::Texture2D* pressed =
            eng::TextureCache::getInstance()->addImage("room_res/bt_room" + std::to_string(v) + "_1.png");
        ASSERT_NE(button->getRendererClicked(), nullptr);
        EXPECT_EQ(button->getRendererClicked()->getTexture(), pressed) << v;
    }
    // Without a variant one of the three is drawn.
    for (int n = 0; n < 12; ++n) {
        // The choice isn't known beforehand, so each of the twelve draws may show any of the three
        // pictures. The loop doesn't demand that all of them turn up.
        eng::ui::Button* button = layer->roominitwithinfo(room);
        EXPECT_TRUE(shows(button, "room_res/bt_room0_0.png") || shows(button, "room_res/bt_room1_0.png") ||
                    shows(button, "room_res/bt_room2_0.png"));
    }
}

TEST_F(RoomLayerTest, TheBottomBarIsTheSessionsCurrentBarWhileItLives) {
    addRoom();
    RoomLayer* layer = runRooms();
    auto* bar = dynamic_cast<RoomBottomLayer*>(layer->getChildByTag(RoomLayer::kTagBottom));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(HallDataMgr::getInstance()->m_pRoomBottom, bar);
    // Running another scene takes the room list down, and the step lets the change happen. From
    // here on bar may point to a destroyed object, so only the session's own pointer is looked at.
    runScene();
    step();
    EXPECT_EQ(HallDataMgr::getInstance()->m_pRoomBottom, nullptr) << "no pointer to a bar that is gone";
}

TEST_F(RoomLayerTest, ChoosingAnOpenRoomSendsTheRoomLoginAndWaits) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // A recognisable value, so the first two bytes of the login can be traced back to this field.
    // It is set back to 0 at the end because the session object is shared.
    s->m_wRoomLoginWord = 0x1234;
    s->m_pAccountData.m_MachineID = "MACHINE-9";
    // The third argument is the room's rule. Choosing the room must copy it to the session, where
    // it is checked as m_dwServerRule.
    addRoom(1, 0, 0x40);
    runRooms();
    chooseRoom(0);
    ASSERT_TRUE(gameAwaits(1, 2));
    EXPECT_EQ(s->m_wServerType, 9);
    EXPECT_EQ(s->m_dwServerRule, 0x40u);
    EXPECT_TRUE(popupShows("正在进入房间。。。。"));
    EXPECT_TRUE(logged(eng::Info, "RoomLayer", "房间登录"));

    const std::vector<uint8_t> p = gameGot(1, 2).at(0).payload;
    // The fixed part takes 15 bytes (2 + 2 + 2 + 1 + 2 + 2 + 4). Three texts of 33 two-byte units
    // follow, 66 bytes each, starting at 15, 81 and 147 and ending at 213.
    ASSERT_EQ(p.size(), 213u);
    EXPECT_EQ(u16At(p, 0), 0x1234);
    EXPECT_EQ(u16At(p, 2), 3);
    EXPECT_EQ(u16At(p, 4), 0x0606);
    EXPECT_EQ(p[6], 64);
    EXPECT_EQ(u16At(p, 7), 1);
    EXPECT_EQ(u16At(p, 9), 3);
    EXPECT_EQ(u32At(p, 11), 7001u);
    EXPECT_EQ(textAt(p, 15, 33), "DYN-PASS-1");
    // This field carries the room password. It is empty here because the room asks for none; a
    // typed password is expected at the same offset in the password test.
    EXPECT_EQ(textAt(p, 81, 33), "");
    EXPECT_EQ(textAt(p, 147, 33), "MACHINE-9");
    // Behind each text its field is zero.
    for (size_t at = 15 + 2 * 10; at < 81; ++at)
        EXPECT_EQ(p[at], 0) << at;
    // The empty password field must be zero over its whole 66 bytes, not just in its first unit.
    for (size_t at = 81; at < 147; ++at)
        EXPECT_EQ(p[at], 0) << at;
    // "MACHINE-9" takes 9 units or 18 bytes, so the zeros begin at 165.
    for (size_t at = 147 + 2 * 9; at < 213; ++at)
        EXPECT_EQ(p[at], 0) << at;
    s->m_wRoomLoginWord = 0;
}

TEST_F(RoomLayerTest, APasswordRoomAsksFirstAndClosingTheDialogSendsNothingAndDropsTheConnection) {
    addRoom(1, RoomLayer::kPasswordFlag);
    RoomLayer* layer = runRooms();
    chooseRoom(0);
    PasswordDialog* dialog = layer->getPassDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getFrame()->getContentSize(), eng::Size(500, 280));
    const auto texts = textsUnder(dialog);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "该房间已设置进入密码，请输入密码"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "房间密码："), texts.end());
    ASSERT_TRUE(gameConnected()) << "the connection opens while the player types";
    // -1 stands for no popup: the waiting message must not appear until a password has been
    // accepted.
    EXPECT_EQ(popupType(), -1);

    tapNode(dialog->getCloseButton());
    EXPECT_EQ(layer->getPassDialog(), nullptr);
    // Something that must not be sent can't be waited for, so time is allowed to pass before the
    // check that no login arrived.
    advance(0.2f);
    EXPECT_TRUE(gameGot(1, 2).empty());
    // Nothing else would use it: left open and silent, it ended the session a minute later.
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
    EXPECT_TRUE(stepUntil([&] { return game.connectionCount() == 0; }));
}

TEST_F(RoomLayerTest, TheBackKeyClosesThePasswordDialogFirstAndOnlyThenLeavesForTheLoginScene) {
    addRoom(1, RoomLayer::kPasswordFlag);
    RoomLayer* layer = runRooms();
    chooseRoom(0);
    ASSERT_TRUE(gameConnected());
    ASSERT_NE(layer->getPassDialog(), nullptr);

    // A popup over the dialog hears it before the dialog.
    layer->getPassDialog()->getEditBox()->setText("");
    // Confirming an empty password raises the error popup, which puts two layers over the room
    // list. Each back key press below must remove just the topmost one: popup, then dialog, then
    // the scene.
    tapNode(layer->getPassDialog()->getEnsureButton());
    ASSERT_EQ(popupType(), MODE_ENSURE);
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(popupType(), -1);
    ASSERT_NE(layer->getPassDialog(), nullptr);

    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    step();
    EXPECT_EQ(layer->getPassDialog(), nullptr);
    EXPECT_FALSE(fading()) << "the player is still logged in";
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr) << "closed as by the close button";
    advance(0.2f);
    EXPECT_TRUE(gameGot(1, 2).empty());

    // With neither popup nor dialog left, the same key now starts the way back to the login scene.
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    step();
    EXPECT_TRUE(fading());
}

TEST_F(RoomLayerTest, RoomPasswordChecksKeepTheDialogUntilAPasswordPasses) {
    addRoom(1, RoomLayer::kPasswordFlag);
    RoomLayer* layer = runRooms();
    chooseRoom(0);
    ASSERT_TRUE(gameConnected());
    struct Refused {
        std::string typed;
        const char* message;
    };
    // Length is tested on both sides of the limit: 33 characters are refused here and 32 are
    // accepted below. The wire field has 33 units, so 32 characters leave one for the closing
    // zero.
    const Refused refused[] = {{"", "密码为空，请输入密码"},
                               {std::string(33, 'p'), "密码过长，请重新输入"},
                               {"pass word", "密码中不能有空格，请重新输入"}};
    for (const Refused& r : refused) {
        // The dialog is fetched anew on each pass, which also proves that the previous refusal
        // left it open.
        PasswordDialog* dialog = layer->getPassDialog();
        ASSERT_NE(dialog, nullptr) << r.typed;
        dialog->getEditBox()->setText(r.typed);
        tapNode(dialog->getEnsureButton());
        EXPECT_EQ(popupType(), MODE_ENSURE) << r.typed;
        EXPECT_TRUE(popupShows("提示"));
        EXPECT_TRUE(popupShows(r.message)) << r.typed;
        // Takes the popup down, so that the next pass sees the one raised by its own input and not
        // a leftover.
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    }
    advance(0.2f);
    EXPECT_TRUE(gameGot(1, 2).empty());

    // The longest password allowed. It must close the dialog, start the wait and arrive uncut in
    // the login at offset 81.
    const std::string good(32, 'p');
    layer->getPassDialog()->getEditBox()->setText(good);
    tapNode(layer->getPassDialog()->getEnsureButton());
    EXPECT_EQ(layer->getPassDialog(), nullptr);
    EXPECT_TRUE(popupShows("正在进入房间。。。。"));
    ASSERT_TRUE(gameAwaits(1, 2));
    EXPECT_EQ(textAt(gameGot(1, 2).at(0).payload, 81, 33), good);
}

TEST_F(RoomLayerTest, ARefusedRoomLoginShowsTheServersTextAndDropsTheConnection) {
    addRoom();
    runRooms();
    chooseRoom(0);
    ASSERT_TRUE(gameAwaits(1, 2));
    ASSERT_TRUE(toClient(1, 101, failure("房间人数已满")));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_TRUE(popupShows("房间人数已满"));
    // The connection is dropped by the client on reading the refusal; the test server doesn't
    // close it.
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
    EXPECT_NE(roomLayer(), nullptr) << "the player stays on the room list";
}

TEST_F(RoomLayerTest, ARefusalTooShortToReadStillEndsTheWait) {
    addRoom();
    runRooms();
    chooseRoom(0);
    ASSERT_TRUE(gameAwaits(1, 2));
    // Two bytes are too few for a refusal record, so reading it fails and a warning is logged. The
    // popup must still replace the waiting message and the connection must still be dropped, or
    // the player would be stuck.
    ASSERT_TRUE(toClient(1, 101, {1, 0}));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
    EXPECT_TRUE(logged(eng::Warn, "protocol", "RoomLogonFailure"));
}

TEST_F(RoomLayerTest, TheUpdateNoticeShowsAndClosesTheConnectionATenthOfASecondLater) {
    addRoom();
    runRooms();
    chooseRoom(0);
    ASSERT_TRUE(gameAwaits(1, 2));
    ASSERT_TRUE(toClient(1, 200));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("当前版本不是最新版本，请升级到最新版本"));
    // Must be checked straight after the popup appears: the connection is still open at that
    // moment and goes only after the delay. The 0.15 seconds that follow reach just past the tenth
    // of a second.
    EXPECT_NE(NetworkMgr::getInstance()->getSocketData(), nullptr);
    advance(0.15f);
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketData(), nullptr);
}

TEST_F(RoomLayerTest, TheFinishedRoomLoginGoesOnByTheOwnStatus) {
    captureLog(eng::Debug); // the delivery of each packet is a debug line
    struct Case {
        uint8_t status;
        bool toTables;
        bool gameOption;
    };
    // Any status but a running game's enters the table list: a wait left up for 2, 4 or 6 had no end.
    const Case cases[] = {{0, true, false}, {1, true, false}, {2, true, false}, {3, false, true},
                          {4, true, false}, {5, false, true}, {6, true, false}, {9, true, false}};
    addRoom();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_bStartGame = false;
        // Without this the login of the previous pass would satisfy the wait below before the new
        // one was sent.
        game.clearReceived();
        runRooms();
        chooseRoom(0);
        ASSERT_TRUE(gameAwaits(1, 2));
        // The status has to be in place before the finish message goes out, because the client
        // chooses where to go when it handles that message.
        s->m_cbStatus = c.status;
        ASSERT_TRUE(toClient(1, 102));
        ASSERT_TRUE(stepUntil([&] { return logged(eng::Debug, "NetworkMgr", "MainCmdID:1,SubCmdID:102"); }));
        advance(0.5f);
        EXPECT_EQ(deskLayer() != nullptr, c.toTables);
        EXPECT_EQ(roomLayer() != nullptr, !c.toTables);
        if (c.gameOption)
            EXPECT_TRUE(gameAwaits(100, 1));
        else
            EXPECT_TRUE(gameGot(100, 1).empty());
        EXPECT_EQ(s->m_bStartGame, c.gameOption);
        // Each pass ends by dropping its connection and resetting the status. The log is cleared
        // too, since the wait for the delivery line would otherwise be met at once by the line
        // from the pass before.
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
        s->m_cbStatus = 0;
        clearLog();
    }
}

TEST_F(RoomLayerTest, ASavedTablePasswordIsSentOnlyWhenTheRoomTakesIt) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->saveTablepass("mytable1");
    // Only the copy in memory is emptied. When it reads "mytable1" again later, the password must
    // have come from what was saved.
    s->m_pAccountData.m_TablePass.clear();
    // With rule 0 the saved password is sent as (3, 1). With 0x200000 it is still loaded into the
    // session but not sent.
    for (uint32_t rule : {0u, 0x200000u}) {
        SCOPED_TRACE(rule);
        // Empties the list so that the room added next, with this pass's rule, is the one at index
        // 0.
        s->roomlistclear();
        addRoom(1, 0, rule);
        game.clearReceived();
        runRooms();
        chooseRoom(0);
        ASSERT_TRUE(gameAwaits(1, 2));
        s->m_cbStatus = 5; // stays on the room list: the game follows
        ASSERT_TRUE(toClient(1, 102));
        // Waiting for the loaded password shows that the finish message was handled, so the check
        // that nothing was sent in the second pass isn't made too early.
        ASSERT_TRUE(stepUntil([&] { return s->m_pAccountData.m_TablePass == "mytable1"; }));
        advance(0.2f);
        if (rule == 0)
            EXPECT_TRUE(gameAwaits(3, 1));
        else
            EXPECT_TRUE(gameGot(3, 1).empty());
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
        s->m_pAccountData.m_TablePass.clear();
        s->m_cbStatus = 0;
    }
}

TEST_F(RoomLayerTest, TheLevelRequestGoesToTheLoginServerUnlessThePlayerIsAVisitor) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_MachineID = "MID";
    addRoom();
    runRooms();
    ASSERT_TRUE(loginAwaits(3, 300));
    const std::vector<uint8_t> p = loginGot(3, 300).at(0).payload;
    // A 4-byte user id, then two texts of 66 bytes each at 4 and 70: 4 + 66 + 66 = 136.
    ASSERT_EQ(p.size(), 136u);
    EXPECT_EQ(u32At(p, 0), 7001u);
    EXPECT_EQ(textAt(p, 4, 33), s->m_pAccountData.m_Password);
    EXPECT_EQ(textAt(p, 70, 33), "MID");

    // The first half left an open login connection and a recorded request. Both must go, or the
    // checks for the visitor would find them and fail.
    NetworkMgr::getInstance()->Disconnect(Socket_Once);
    login.clearReceived();
    s->m_loadtype = Load_Visitor;
    runRooms();
    advance(0.3f);
    EXPECT_TRUE(loginGot(3, 300).empty());
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
}

TEST_F(RoomLayerTest, TheReturnButtonClosesTheLoginConnectionAndFadesToTheLoginScene) {
    addRoom();
    RoomLayer* layer = runRooms();
    // The connection has to exist before the tap, otherwise finding it gone afterwards would prove
    // nothing.
    ASSERT_NE(NetworkMgr::getInstance()->getSocketOnce(), nullptr) << "opened by the level request";
    tapNode(layer->getChildByTag(RoomLayer::kTagReturn));
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
    // Checked without a step in between: the tap itself starts the fade. The login layer is looked
    // for only after half a second has passed.
    EXPECT_TRUE(fading());
    advance(0.5f);
    EXPECT_NE(findByTags({kLoginLayerTag}), nullptr);
}
