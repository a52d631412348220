/*
 * Builds the room-choosing scene from the session's room list and carries a choice through to the
 * table list. A tapped button opens the Socket_Data connection, stores the room's type and rule in
 * the HallDataMgr session, and then either sends the login at once or lets the password dialog
 * send it. Replies under MDM_GR_LOGON go through m_logonRoutes to the handlers for failure, finish
 * and update notice. The finish handler reads the rule stored at the tap, so a login has to follow
 * a choice made through touchEvent.
 */
#include "lobby/RoomLayer.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/LoginMessages.h"
#include "DataMgrSrc/NetAlert.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/RoomMessages.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "lobby/DeskLayer.h"
#include "lobby/LobbyRequests.h"
#include "lobby/PasswordDialog.h"
#include "lobby/RoomBottomLayer.h"
#include "net/CTCPSocket.h"
#include "net/ReadReply.h"
#include "protocol/RoomRecords.h"

using eng::ui::Widget;

namespace {

constexpr float kFade = 0.3f;
const char* const kEnteringRoom = "正在进入房间。。。。";

// The anchor at the left middle makes x the left edge of the text, so numbers of different lengths
// start in one column and grow to the right.
eng::Label* figure(const std::string& text, const eng::Color3B& colour, float x, float y) {
    eng::Label* label = eng::Label::createWithSystemFont(text, "Arial", 18);
    label->setAnchorPoint(eng::Vec2(0, 0.5f));
    label->setColor(colour);
    label->setPosition(x, y);
    return label;
}

} // namespace

eng::Scene* RoomLayer::createScene() {
    eng::Scene* scene = eng::Scene::create();
    // When the layer cannot be made the caller still gets a scene, only an empty one.
    if (RoomLayer* layer = RoomLayer::create()) scene->addChild(layer, 0, kLayerTag);
    return scene;
}

RoomLayer* RoomLayer::create() {
    return eng::createRef<RoomLayer>();
}

bool RoomLayer::init() {
    if (!eng::Layer::init()) return false;
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_RoomType = Data_Load;
    // A refusal the client cannot read is still a refusal: the player is told and may choose again.
    m_logonRoutes.on(roommsg::kRoomLogonFailure, [](const std::optional<roommsg::RoomLogonFailure>& failure) {
        HallDataMgr::getInstance()->AddpopLayer(
            "系统提示", failure ? failure->message : std::string("进入房间失败"), MODE_ENSURE);
        // The refused connection is of no more use: the next choice of a room connects anew in
        // touchEvent.
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
    });
    m_logonRoutes.on(roommsg::kRoomLogonFinish, [this] { roomLogonFinish(); });
    m_logonRoutes.on(roommsg::kRoomUpdateNotify, [this] {
        HallDataMgr::getInstance()->AddpopLayer("系统提示", "当前版本不是最新版本，请升级到最新版本",
                                                MODE_ENSURE);
        closeGameConnectionLater(0.1f);
    });
    // Registered after the routes above are filled, so a reply that reaches roomloginResult finds
    // its handler in place.
    listenRoom(roommsg::MDM_GR_LOGON,
               [this](uint16_t sub, void* data, uint16_t size) { roomloginResult(sub, data, size); });

    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    if (eng::Sprite* bg = eng::Sprite::create("room_res/room_bg.png")) {
        bg->setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
        addChild(bg);
    }

    eng::ui::Button* back = eng::ui::Button::create("login_res/bt_return_0.png", "login_res/bt_return_1.png");
    back->setPosition(eng::Vec2(origin.x + 80, origin.y + visible.height - 50));
    back->addTouchEventListener(
        [this](eng::Ref* sender, Widget::TouchEventType type) { returnToLogin(sender, type); });
    addChild(back, 1, kTagReturn);

    m_pRoomList = eng::ui::ListView::create();
    m_pRoomList->setDirection(eng::ui::ScrollView::Direction::HORIZONTAL);
    m_pRoomList->setBounceEnabled(true);
    m_pRoomList->setContentSize(eng::Size(visible.width, 350));
    m_pRoomList->setAnchorPoint(eng::Vec2(0.5f, 0));
    m_pRoomList->setPosition(eng::Vec2(origin.x + visible.width / 2, origin.y + 170));
    m_pRoomList->setItemsMargin(20);
    addChild(m_pRoomList, 1, kTagRoomList);

    // An empty item ahead of the first button keeps it off the left edge. It also shifts the list
    // positions by one, so a room's button is looked up by tag and not by position.
    eng::ui::Layout* spacer = eng::ui::Layout::create();
    spacer->setContentSize(eng::Size(20, 170));
    spacer->setTag(kTagSpacer);
    m_pRoomList->pushBackCustomItem(spacer);
    for (size_t i = 0; i < s->m_roomList.size(); ++i) {
        eng::ui::Button* button = roominitwithinfo(s->m_roomList[i]);
        if (!button) continue;
        // The tag follows the index in m_roomList even when an entry was skipped: with a null
        // entry 1, rooms 0 and 2 still get tags 100 and 102.
        button->setTag(kTagFirstRoom + static_cast<int>(i));
        m_pRoomList->pushBackCustomItem(button);
    }

    // Z-order 2 puts the bar over the back button and the list at 1; the password dialog goes in
    // at 3, above them all.
    addChild(RoomBottomLayer::create(), 2, kTagBottom);
    return true;
}

void RoomLayer::onEnterTransitionDidFinish() {
    // Asked for once the transition into the scene has ended; a visitor session sends no level
    // request.
    if (HallDataMgr::getInstance()->m_loadtype != Load_Visitor) sendPacketWithUserLevelInfo();
    NetScreen::onEnterTransitionDidFinish();
}

int RoomLayer::roomGrade(const tagGameServer& room) {
    // The result becomes part of a picture name, so it has to stay within 1..6: grades 0 and 7
    // both give 1.
    return room.wServerGrade >= 1 && room.wServerGrade <= 6 ? room.wServerGrade : 1;
}

eng::ui::Button* RoomLayer::roominitwithinfo(tagGameServer* room, int variant) {
    if (!room) return nullptr;
    // The default of -1 arrives here, as does any other value outside 0..2. lrand48 never returns
    // a negative number, so the remainder is a valid picture number.
    if (variant < 0 || variant >= kVariants) variant = static_cast<int>(lrand48() % kVariants);
    char normal[64], pressed[64];
    std::snprintf(normal, sizeof normal, "room_res/bt_room%d_0.png", variant);
    std::snprintf(pressed, sizeof pressed, "room_res/bt_room%d_1.png", variant);
    eng::ui::Button* button = eng::ui::Button::create(normal, pressed);
    // The button keeps only the plain pointer and does not own the record, so the room must stay
    // in memory as long as its button can be tapped.
    button->setUserData(room);
    button->addTouchEventListener(
        [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); });
    const eng::Size size = button->getContentSize();

    // The three figures hang on this height: 150 puts them at 175, 150 and 125. The starting value
    // keeps the rows in place when the caption picture cannot be loaded.
    float captionY = 150;
    if (eng::Sprite* caption = eng::Sprite::create("room_res/txt_room.png")) {
        caption->setPosition(size.width / 2, captionY);
        button->addChild(caption, 0, kTagCaption);
        captionY = caption->getPositionY();
    }
    // Large enough for either 64-bit format below: the longest value takes 20 characters, and the
    // terminator one more.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, room->lFirstFigure);
    button->addChild(figure(text, eng::Color3B::YELLOW, 170, captionY + 25), 1, kTagFirstFigure);
    std::snprintf(text, sizeof text, "%" PRId64, room->lSecondFigure);
    button->addChild(figure(text, eng::Color3B::WHITE, 170, captionY), 1, kTagSecondFigure);
    // Summed wide: two large counts neither wrap nor print as a negative number.
    std::snprintf(text, sizeof text, "%" PRIu64,
                  static_cast<uint64_t>(room->dwOnLineCount) + room->dwAndroidCount);
    button->addChild(figure(text, eng::Color3B::WHITE, 170, captionY - 25), 1, kTagPlayerCount);

    char title[64];
    std::snprintf(title, sizeof title, "room_res/txt_room_%d.png", roomGrade(*room));
    if (eng::Sprite* picture = eng::Sprite::create(title)) {
        picture->setPosition(size.width / 2, 75);
        button->addChild(picture, 0, kTagTitle);
    }
    return button;
}

eng::ui::Button* RoomLayer::getRoomButton(int index) const {
    if (!m_pRoomList) return nullptr;
    // Compares tags and so passes over the spacer; an index whose entry got no button ends in
    // null.
    for (Widget* item : m_pRoomList->getItems())
        if (item->getTag() == kTagFirstRoom + index) return dynamic_cast<eng::ui::Button*>(item);
    return nullptr;
}

PasswordDialog* RoomLayer::getPassDialog() const {
    return dynamic_cast<PasswordDialog*>(getChildByTag(kTagPassDialog));
}

void RoomLayer::returnToLogin(eng::Ref*, Widget::TouchEventType type) {
    // The earlier touch phases arrive here too; acting only on the release makes one tap one
    // action.
    if (type != Widget::TouchEventType::ENDED) return;
    NetworkMgr::getInstance()->Disconnect(Socket_Once);
    // A room login given up on the way (its password dialog or wait still up) has nothing left to do.
    NetworkMgr::getInstance()->Disconnect(Socket_Data);
    if (eng::Scene* login = newLoginScene())
        eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(kFade, login));
}

void RoomLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* button = dynamic_cast<eng::ui::Button*>(sender);
    auto* room = button ? static_cast<tagGameServer*>(button->getUserData()) : nullptr;
    if (!room) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    const std::string host = loginmsg::roomHostAddress(*room);
    // The connection is opened before any password question, because the dialog's close handler
    // and the wait's cancel callback both take hold of the current data socket when they are
    // created.
    NetworkMgr::getInstance()->doConnect(host.c_str(), room->wServerPort, Socket_Data);
    s->m_wServerType = room->wServerType;
    // Kept for roomLogonFinish, which checks it before sending the table password.
    s->m_dwServerRule = room->dwServerRule;
    // Only this one bit counts: flags 0x0006 ask for a password, flags 0x0004 do not. With the bit
    // set the login is left to passwordEnsure, hence the early return.
    if (room->wServerFlags & kPasswordFlag) {
        roompassinit();
        return;
    }
    sendRoomLogin("");
    showEnteringRoom();
}

void RoomLayer::showEnteringRoom() {
    ModeLayer* wait = HallDataMgr::getInstance()->AddpopLayer("", kEnteringRoom, MODE_WAIT_TEXT);
    // The callback is tied to the socket current at this moment, so it must be set after doConnect
    // has run for the chosen room.
    if (wait) wait->setCancelCallback(dropGameConnectionOf(NetworkMgr::getInstance()->getSocketData()));
}

// The returned function holds a counted reference to the socket. That keeps the object alive, so a
// later socket cannot turn up at the same address and pass the comparison by chance. A null
// channel makes the function do nothing.
std::function<void()> RoomLayer::dropGameConnectionOf(CTCPSocket* channel) {
    // Nothing else uses the connection opened for this room: left open, it would be silent until the
    // 60 s rule ended the session. Only this one: a room chosen again meanwhile has its own.
    return [held = eng::RefPtr<CTCPSocket>(channel)] {
        NetworkMgr* net = NetworkMgr::getInstance();
        if (held && net->getSocketData() == held.get()) net->Disconnect(Socket_Data);
    };
}

void RoomLayer::roompassinit() {
    // Removes a dialog left from an earlier choice, so that the tag stands for one dialog and its
    // close handler belongs to the present connection.
    removeChildByTag(kTagPassDialog);
    PasswordDialog* dialog =
        PasswordDialog::create(PasswordDialog::entryLayout("该房间已设置进入密码，请输入密码", "房间密码："),
                               [this](PasswordDialog* d) { passwordEnsure(d); });
    if (!dialog) return;
    dialog->setCloseHandler(dropGameConnectionOf(NetworkMgr::getInstance()->getSocketData()));
    addChild(dialog, 3, kTagPassDialog);
}

void RoomLayer::passwordEnsure(PasswordDialog* dialog) {
    const std::string password = dialog->getText();
    // A refused password leaves the dialog open for another try, with the connection untouched.
    if (!checkPassword(password, /*emptyAllowed=*/false)) return;
    // The text was copied out above, so it remains usable when the removal frees the dialog.
    dialog->removeFromParent();
    sendRoomLogin(password);
    showEnteringRoom();
}

void RoomLayer::sendRoomLogin(const std::string& password) {
    NetworkMgr::getInstance()->send(roommsg::kRoomLogonRequest, roommsg::roomLogonRequest(password));
    eng::log(eng::Info, "RoomLayer", "房间登录");
}

void RoomLayer::roomloginResult(uint16_t sub, void* data, uint16_t size) {
    m_logonRoutes.deliver(sub, data, size);
}

void RoomLayer::roomLogonFinish() {
    HallDataMgr* s = HallDataMgr::getInstance();
    NetworkMgr* net = NetworkMgr::getInstance();
    s->readTablepass();
    const std::string& tablePass = s->m_pAccountData.m_TablePass;
    // Goes out before the status is looked at, so it precedes both the game option and the change
    // of scene. An empty password or the room's kRuleNoTablePassword bit holds it back.
    if (!tablePass.empty() && !(s->m_dwServerRule & roommsg::kRuleNoTablePassword))
        net->sendEncrypt(tablePass);
    switch (s->m_cbStatus) {
    case 3:
    case 5:
        // In these two states the player returns to a running game, so this handler does not open
        // the table list; it sends the game option and sets m_bStartGame.
        net->sendGameOption();
        s->m_bStartGame = true;
        break;
    default:
        // Not in a running game, whether standing, seated, looking on or in a state this client does
        // not know: the room is entered all the same, and the table list shows where the service has
        // the player. Nothing else would end the wait.
        eng::Director::getInstance()->replaceScene(
            eng::TransitionFade::create(kFade, DeskLayer::createScene()));
        break;
    }
}

void RoomLayer::closeGameConnectionLater(float delay) {
    // Only the connection that carried the notice: a room chosen again meanwhile has opened a new one.
    eng::RefPtr<CTCPSocket> channel(NetworkMgr::getInstance()->getSocketData());
    if (!channel) return;
    // The captured reference keeps the socket object alive until the timer fires, which makes the
    // pointer comparison inside reliable.
    scheduleOnce(
        [channel](float) {
            NetworkMgr* net = NetworkMgr::getInstance();
            if (net->getSocketData() == channel.get()) net->Disconnect(Socket_Data);
        },
        delay, "close_game_connection");
}

void RoomLayer::sendPacketWithUserLevelInfo() {
    // This layer does not handle the answer itself; the level belongs to the bottom bar.
    LobbyRequests::sendUserService(roommsg::kLevelInfoRequest, roommsg::levelInfoRequest());
}
