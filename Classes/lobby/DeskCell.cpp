/*
 * Draws one table of the list and turns a tap on a seat into a request to sit. Seats and occupants
 * are children found by tag, so the chair number is added to a base tag on the way in and
 * subtracted again when a tap arrives. Lock flags and the chair count come from the session in
 * HallDataMgr: the flag is read afresh at each tap, the count once when the cell is built. The
 * cell does not remember who sits where; whoever calls userEnter and userLeave has to keep track
 * of that.
 */
#include "lobby/DeskCell.h"

#include <algorithm>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "common/HeaderRequest.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/ui/Button.h"
#include "lobby/PasswordDialog.h"

using eng::ui::Widget;

namespace {

const char* const kEnteringGame = "正在进入游戏。。。";

// Chair 0 lies at 150 and chair 5 at 150 + 5 * 104 = 670. Seat buttons and occupant groups both
// use this, which keeps them in line.
float seatX(int chair) {
    return 150.0f + 104.0f * static_cast<float>(chair);
}

} // namespace

DeskUserData* DeskUserData::create(uint32_t userID, uint16_t tableID, uint16_t chairID) {
    return eng::createRef<DeskUserData>(userID, tableID, chairID);
}

bool DeskUserData::init(uint32_t userID, uint16_t tableID, uint16_t chairID) {
    m_dwUserID = userID;
    m_wTableID = tableID;
    m_wChairID = chairID;
    return true;
}

DeskCell* DeskCell::create(const std::string& picture, int index) {
    return eng::createRef<DeskCell>(picture, index);
}

bool DeskCell::init(const std::string& picture, int index) {
    // The picture has to be loaded first, because initwithIndex places the children by the content
    // size.
    if (!eng::ui::ImageView::init(picture)) return false;
    initwithIndex(index);
    return true;
}

// The index is checked against the array itself, with the negative case first because the cast to
// size_t would turn it into a huge number.
int DeskCell::lockedFlag(int index) {
    const tagTableStatusBlock& block = HallDataMgr::getInstance()->m_Tablestatus;
    if (index < 0 || static_cast<size_t>(index) >= std::size(block.TableStatusArray)) return 0;
    return block.TableStatusArray[index].cbTableLock;
}

int DeskCell::roomChairCount() {
    const uint32_t chairs = HallDataMgr::getInstance()->m_dwChairCount;
    // The minimum is taken while the count is still unsigned, so a count of 4000000000 becomes 6
    // and not a negative int. The limit also keeps seat tags at 1 to 6 and occupant tags at 10 to
    // 15, clear of each other and of the number's tag 20.
    return static_cast<int>(std::min<uint32_t>(chairs, kMaxChairs));
}

void DeskCell::initwithIndex(int index) {
    m_index = index;
    const eng::Size size = getContentSize();
    eng::Label* number = eng::Label::createWithCharMap("room_res/num_desk.png", 34, 47, '0');
    // Tables count from 0 in the code and from 1 on screen: index 0 shows as 1.
    number->setString(std::to_string(index + 1));
    number->setPosition(60, size.height / 2);
    addChild(number, 1, kTagNumber);

    if (const int locked = lockedFlag(index)) updateStatus(locked);

    // Fixed from here on: getSeat and touchEvent check chairs against this value, so it has to
    // match the buttons made below.
    m_chairs = roomChairCount();
    for (int c = 0; c < m_chairs; ++c) {
        eng::ui::Button* seat = eng::ui::Button::create("room_res/desk_seat.png");
        seat->setPressedActionEnabled(false);
        seat->setPosition(eng::Vec2(seatX(c), size.height / 2 + 10));
        seat->addTouchEventListener(
            [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); });
        addChild(seat, 1, kTagFirstSeat + c);
    }
}

// The range check also keeps a wrong chair off the other children: chair -1 would give tag 0, the
// lock, and chair 9 would give tag 10, the occupant group of chair 0.
eng::ui::Widget* DeskCell::getSeat(int chair) const {
    if (chair < 0 || chair >= m_chairs) return nullptr;
    return dynamic_cast<Widget*>(getChildByTag(kTagFirstSeat + chair));
}

void DeskCell::updateStatus(int locked) {
    // Removing the old icon first lets this be called again for a table that stays locked without
    // stacking icons.
    removeChildByTag(kTagLock);
    if (!locked) return;
    if (eng::Sprite* lock = eng::Sprite::create("room_res/im_lock.png")) {
        lock->setPosition(60, getContentSize().height / 2 - 40);
        addChild(lock, 2, kTagLock);
    }
}

void DeskCell::userEnter(UserData* user, int chair) {
    Widget* seat = getSeat(chair);
    if (!user || !seat) return;
    // An occupied seat takes no taps until userLeave turns them on again. Any group already on the
    // chair is dropped, so drawing over an earlier occupant needs no userLeave before it.
    seat->setTouchEnabled(false);
    removeChildByTag(kTagFirstOccupant + chair);

    eng::Node* group = eng::Node::create();
    group->setContentSize(eng::Size(90, 112));
    group->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    group->setPosition(seatX(chair), getContentSize().height / 2);
    const tagUserInfoHead& head = user->m_head;
    // Without an avatar the group is still added with the nickname, so the seat does not look
    // free.
    if (HeaderRequest* avatar =
            HeaderRequest::createwithFaceID(head.wFaceID, head.wCustomID, head.dwUserID)) {
        avatar->setHeadSize(kAvatarSize);
        avatar->setPosition(45, 112 - 44);
        group->addChild(avatar, 0, kTagAvatar);
    }
    eng::Label* nickname = eng::Label::createWithSystemFont(user->m_nickname, "Arial", 18, eng::Size(92, 22),
                                                            eng::TextHAlignment::CENTER);
    nickname->setColor(eng::Color3B::GREEN);
    nickname->setPosition(45, 15);
    group->addChild(nickname, 1, kTagNickname);
    addChild(group, 2, kTagFirstOccupant + chair);
}

// Clears whoever is drawn on the chair without asking who it is; the caller must know that the
// chair still shows the user who left.
void DeskCell::userLeave(int chair) {
    removeChildByTag(kTagFirstOccupant + chair);
    if (Widget* seat = getSeat(chair)) seat->setTouchEnabled(true);
}

void DeskCell::clearUser() {
    for (int c = 0; c < kMaxChairs; ++c)
        if (getSeat(c)) userLeave(c);
}

void DeskCell::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* seat = dynamic_cast<eng::Node*>(sender);
    if (!seat) return;
    // The reverse of the tag given in initwithIndex: tag 3 is chair 2.
    const int chair = seat->getTag() - kTagFirstSeat;
    if (chair < 0 || chair >= m_chairs) return;
    // The flag is read at the tap and not taken from the icon, so the way to the seat follows the
    // session's current state.
    if (lockedFlag(m_index))
        showTablePassword(m_index, chair);
    else
        sitDown(m_index, chair, "");
}

// Needs no cell, which lets the password dialog call it after the table list has changed.
void DeskCell::sitDown(int table, int chair, const std::string& password) {
    HallDataMgr::getInstance()->AddpopLayer("", kEnteringGame, MODE_WAIT_TEXT);
    NetworkMgr::getInstance()->sendSitDown(static_cast<uint16_t>(table), static_cast<uint16_t>(chair),
                                           password);
}

void DeskCell::showTablePassword(int table, int chair) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return;
    // A dialog left from an earlier tap goes first, so the new one does not end up beside it under
    // the same tag.
    scene->removeChildByTag(kTagPassDialog);
    // The dialog keeps the seat as numbers: it needs nothing of the cell, which may go while it is up.
    PasswordDialog* dialog =
        PasswordDialog::create(PasswordDialog::entryLayout("该桌子已设置进入密码，请输入密码", "桌子密码："),
                               [table, chair](PasswordDialog* d) {
                                   const std::string password = d->getText();
                                   // A refused password returns before the dialog is removed, so
                                   // the player can correct it and try again.
                                   if (!checkPassword(password, /*emptyAllowed=*/false)) return;
                                   d->removeFromParent();
                                   sitDown(table, chair, password);
                               });
    if (dialog) scene->addChild(dialog, 1, kTagPassDialog);
}
