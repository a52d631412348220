/*
 * Builds a paged list of tables with the users sitting at them, and keeps the drawing in step with
 * what the game server reports. Turning a page empties the seats, moves m_nCurrentPage and then
 * asks for that page's users. The answers come in through OnUserEnter, which filters by page and
 * hands on to OnUserStatus, where a user is drawn. m_seatMap remembers by user ID where a user was
 * drawn, so that a later move or stand-up clears the right chair. The layer is the network
 * manager's user delegate from the end of the entering transition until onExit.
 */
#include "lobby/DeskLayer.h"

#include <algorithm>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/RoomMessages.h"
#include "DataMgrSrc/UserData.h"
#include "common/ModeLayer.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/PageView.h"
#include "lobby/LobbyRequests.h"
#include "lobby/PasswordDialog.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/RoomLayer.h"
#include "net/ReadReply.h"
#include "protocol/RoomRecords.h"

using eng::ui::Widget;

namespace {

constexpr float kFade = 0.3f;
constexpr float kRequestPopupSeconds = 1.0f;
const char* const kEnteringGame = "正在进入游戏。。。";
const char* const kPageShown = "room_res/im_page_0.png";
const char* const kPageOther = "room_res/im_page_1.png";

} // namespace

// A layer that could not be built leaves an empty scene, so the caller has a scene to run either
// way.
eng::Scene* DeskLayer::createScene() {
    eng::Scene* scene = eng::Scene::create();
    if (DeskLayer* layer = DeskLayer::create()) scene->addChild(layer, 0, kLayerTag);
    return scene;
}

DeskLayer* DeskLayer::create() {
    return eng::createRef<DeskLayer>();
}

// Repeats the unhooking of onExit for a layer destroyed without it. The delegate is cleared just
// while it is still this layer, so one that another screen has set stays in place.
DeskLayer::~DeskLayer() {
    eng::NotificationCenter::getInstance()->removeAllObservers(this);
    NetworkMgr* net = NetworkMgr::getInstance();
    if (net->getUserItemDelegate() == this) net->setUserItemDelegate(nullptr);
}

// Rounds up without adding to the count first, so even the largest uint32_t cannot overflow. Seven
// tables give 7 / 3 = 2 full pages and one for the remainder, so 3; six give 2, and none gives 0.
int DeskLayer::pageCount(uint32_t tableCount) {
    return static_cast<int>(tableCount / kTablesPerPage + (tableCount % kTablesPerPage ? 1 : 0));
}

uint32_t DeskLayer::shownTableCount() {
    const uint32_t count = HallDataMgr::getInstance()->m_dwTableCount;
    return std::min<uint32_t>(count, roommsg::kMaxTables);
}

bool DeskLayer::init() {
    if (!eng::Layer::init()) return false;
    HallDataMgr* s = HallDataMgr::getInstance();
    // ExchangeLayer copies this type in its init and picks the connection for its requests by it,
    // so a panel opened over the table list talks to the game server.
    s->m_RoomType = Data_Room;
    listen(roommsg::kScoreQueryResultGP,
           [this](const roommsg::ScoreQueryReply& reply) { queryResult(reply); });

    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    const eng::Vec2 centre(origin.x + visible.width / 2, origin.y + visible.height / 2);
    if (eng::Sprite* bg = eng::Sprite::create("room_res/room_bg.png")) {
        bg->setPosition(centre);
        addChild(bg);
    }

    eng::ui::Button* back = eng::ui::Button::create("login_res/bt_return_0.png", "login_res/bt_return_1.png");
    back->setPosition(eng::Vec2(origin.x + 80, origin.y + visible.height - 50));
    back->addTouchEventListener(
        [this](eng::Ref* sender, Widget::TouchEventType type) { returnToRooms(sender, type); });
    addChild(back, 1, kTagReturn);

    auto handler = [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); };
    eng::ui::Button* quick = eng::ui::Button::create("room_res/bt_quick_begin.png");
    quick->setPosition(eng::Vec2(centre.x - 420, centre.y + 70));
    quick->addTouchEventListener(handler);
    addChild(quick, 1, kTagQuickStart);
    eng::ui::Button* encrypt = eng::ui::Button::create("room_res/bt_desk_encrypt.png");
    encrypt->setPosition(eng::Vec2(centre.x - 420, centre.y - 70));
    encrypt->addTouchEventListener(handler);
    addChild(encrypt, 1, kTagEncrypt);

    m_pPageView = eng::ui::PageView::create();
    m_pPageView->setContentSize(eng::Size(770, 390));
    m_pPageView->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    m_pPageView->setPosition(eng::Vec2(centre.x + 40, centre.y + 8));
    m_pPageView->setCustomScrollThreshold(200);
    m_pPageView->addEventListener([this](eng::Ref* sender, eng::ui::PageView::EventType type) {
        pageViewEvent(sender, static_cast<int>(type));
    });
    addChild(m_pPageView, 1, kTagPageView);

    m_nCurrentPage = 0;
    m_nPages = pageCount(shownTableCount());
    const eng::Size pageSize = m_pPageView->getContentSize();
    for (int i = 0; i < m_nPages; ++i) {
        // Page 0 starts with the lit picture to match m_nCurrentPage = 0; from then on
        // pageViewEvent swaps the two pictures as pages turn.
        eng::ui::ImageView* indicator = eng::ui::ImageView::create(i == 0 ? kPageShown : kPageOther);
        indicator->setPosition(eng::Vec2(centre.x - 305 + 36.0f * i, origin.y + 120));
        addChild(indicator, 1, kTagFirstIndicator + i);

        eng::ui::Layout* page = eng::ui::Layout::create();
        page->setContentSize(pageSize);
        // The last page gets its full three cells as well: 7 tables make 3 pages with cells 0 to
        // 8, so cells 7 and 8 stand for tables beyond the count.
        for (int j = 0; j < kTablesPerPage; ++j) {
            DeskCell* cell = DeskCell::create(DeskCell::kPicture, kTablesPerPage * i + j);
            if (!cell) continue;
            const float cellHeight = cell->getContentSize().height;
            // Cells stack down from the page's top edge, the half placing a cell by its middle.
            // With cells 130 high in the page of 390, the middles lie at 325, 195 and 65.
            cell->setPosition(eng::Vec2(pageSize.width / 2, pageSize.height - (j + 0.5f) * cellHeight));
            // The tag is the place on the page, not the table's index; cellOfTable relies on this
            // when it looks up index % kTablesPerPage.
            page->addChild(cell, 0, j);
        }
        m_pPageView->addPage(page);
    }

    addChild(RoomBottomLayer::create(), 1, kTagBottom);
    return true;
}

void DeskLayer::onEnter() {
    NetScreen::onEnter();
    eng::NotificationCenter::getInstance()->addObserver(
        this, [this](eng::Ref* object) { notifyRefreshStatus(object); }, kDeskStatusNotification);
}

void DeskLayer::onEnterTransitionDidFinish() {
    NetScreen::onEnterTransitionDidFinish();
    // The delegate has to be set before userinfoUpdate asks for the users, or an answer could
    // arrive with nobody to draw it.
    NetworkMgr::getInstance()->setUserItemDelegate(this);
    userinfoUpdate(0);
    sendScoreQuery();
}

void DeskLayer::onExit() {
    NetworkMgr* net = NetworkMgr::getInstance();
    if (net->getUserItemDelegate() == this) net->setUserItemDelegate(nullptr);
    m_seatMap.clear();
    eng::NotificationCenter::getInstance()->removeObserver(this, kDeskStatusNotification);
    NetScreen::onExit();
}

void DeskLayer::sendScoreQuery() {
    LobbyRequests::sendUserService(roommsg::kScoreQueryGP, roommsg::scoreQueryRequest());
}

void DeskLayer::queryResult(const roommsg::ScoreQueryReply& reply) {
    // An invalid reply leaves all figures as they were. The bottom bar is told through the
    // session's pointer, which may be null.
    if (reply.valid) {
        HallDataMgr* s = HallDataMgr::getInstance();
        s->ownWallet().report(reply.score);
        s->m_UserIngot = reply.ingots;
        s->m_Bean = reply.beans;
        if (s->m_pRoomBottom) s->m_pRoomBottom->scorechange();
    }
}

// Undoes the numbering of init: table 7 is page 7 / 3 = 2, tag 7 % 3 = 1. Negative indexes need
// their own test because -1 / 3 is 0 in C++ and would pass as page 0.
DeskCell* DeskLayer::cellOfTable(int index) const {
    if (!m_pPageView || index < 0 || index / kTablesPerPage >= m_nPages) return nullptr;
    Widget* page = m_pPageView->getPage(index / kTablesPerPage);
    return page ? dynamic_cast<DeskCell*>(page->getChildByTag(index % kTablesPerPage)) : nullptr;
}

const DeskUserData* DeskLayer::seatOf(uint32_t userID) const {
    auto it = m_seatMap.find(userID);
    return it == m_seatMap.end() ? nullptr : it->second.get();
}

PasswordDialog* DeskLayer::getEncryptDialog() const {
    return dynamic_cast<PasswordDialog*>(getChildByTag(kTagEncryptDialog));
}

void DeskLayer::returnToRooms(eng::Ref*, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(kFade, RoomLayer::createScene()));
    NetworkMgr::getInstance()->Disconnect(Socket_Data);
    // The block of the room just left is replaced by an empty one, so its lock flags do not show
    // up on the tables of the next room.
    HallDataMgr::getInstance()->m_Tablestatus = tagTableStatusBlock{};
}

void DeskLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    switch (node->getTag()) {
    case kTagQuickStart:
        HallDataMgr::getInstance()->AddpopLayer("", kEnteringGame, MODE_WAIT_TEXT);
        // Quick start names neither a table nor a chair, unlike a tap on a seat, and sends no
        // table password.
        NetworkMgr::getInstance()->sendSitDown(roommsg::kNoTable, roommsg::kNoChair, "");
        break;
    case kTagEncrypt:
        encryptinit();
        break;
    case kTagEncryptEnsure:
        // The same step as the dialog's own callback in encryptinit; without an open dialog the
        // tap does nothing.
        if (PasswordDialog* dialog = getEncryptDialog()) encryptEnsure(dialog);
        break;
    default:
        break;
    }
}

void DeskLayer::encryptinit() {
    // An earlier dialog goes first, so that at most one child carries the tag getEncryptDialog
    // searches for.
    removeChildByTag(kTagEncryptDialog);
    PasswordDialog::Layout layout;
    layout.frameHeight = 300;
    const std::string& current = HallDataMgr::getInstance()->m_pAccountData.m_TablePass;
    // Only a table that has a password can be told how to change or clear it.
    layout.text = current.empty() ? kNoTablePasswordText : kTablePasswordSetText;
    layout.textFromTop = 80;
    layout.textBox = eng::Size(380, 55);
    layout.caption = "桌子密码：";
    layout.captionFromTop = 140;
    layout.ensureFromTop = 240;
    layout.initialText = current;
    layout.ensureTag = kTagEncryptEnsure;
    PasswordDialog* dialog = PasswordDialog::create(layout, [this](PasswordDialog* d) { encryptEnsure(d); });
    if (!dialog) return;
    addChild(dialog, 1, kTagEncryptDialog);
}

void DeskLayer::encryptEnsure(PasswordDialog* dialog) {
    // Taken as a copy, because the text is still needed after the dialog has been removed and may
    // be gone.
    const std::string text = dialog->getText();
    // Empty text is allowed here since it is how the player clears the password. A text that fails
    // the check leaves the dialog open for another try.
    if (!checkPassword(text, /*emptyAllowed=*/true)) return;
    dialog->removeFromParent();
    // The session's copy is changed right after sending, without waiting for a reply; encryptinit
    // fills the dialog from that copy the next time.
    NetworkMgr::getInstance()->sendEncrypt(text);
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_TablePass = text;
    s->saveTablepass(text);
}

void DeskLayer::pageViewEvent(eng::Ref*, int) {
    if (!m_pPageView) return;
    const ssize_t page = m_pPageView->getCurrentPageIndex();
    // An event that ends on the page already shown must stop here, or it would wipe the seats and
    // ask for the same users again.
    if (page < 0 || page == m_nCurrentPage) return;
    const ssize_t old = m_nCurrentPage;
    if (auto* shown =
            dynamic_cast<eng::ui::ImageView*>(getChildByTag(kTagFirstIndicator + static_cast<int>(page))))
        shown->loadTexture(kPageShown);
    if (auto* left =
            dynamic_cast<eng::ui::ImageView*>(getChildByTag(kTagFirstIndicator + static_cast<int>(old))))
        left->loadTexture(kPageOther);
    // Handles both pages in one pass: going from page 0 to page 2 clears tables 0 to 2 and 6 to 8,
    // and redraws the locks of 6 to 8.
    for (int j = 0; j < kTablesPerPage; ++j) {
        if (DeskCell* cell = cellOfTable(static_cast<int>(old) * kTablesPerPage + j)) cell->clearUser();
        if (DeskCell* cell = cellOfTable(static_cast<int>(page) * kTablesPerPage + j)) {
            // Users drawn here while another page was shown are no longer followed once the seat map is
            // emptied: the server's answer for this page draws them again.
            cell->clearUser();
            cell->updateStatus(DeskCell::lockedFlag(cell->getIndex()));
        }
    }
    m_seatMap.clear();
    // Must come before userinfoUpdate, which works out the first table to ask for from
    // m_nCurrentPage, and before the answers, which OnUserEnter compares with it.
    m_nCurrentPage = page;
    userinfoUpdate(0);
}

// The argument is not used. A popup from an earlier request is removed first, so the new one
// starts its own full second.
void DeskLayer::userinfoUpdate(float) {
    removeChildByTag(kTagRequestPopup);
    if (ModeLayer* popup = ModeLayer::createBytype("", "请求数据中。。。", MODE_WAIT_TEXT)) {
        addChild(popup, 10, kTagRequestPopup);
        // Each request's popup times itself out: a page without users gets no answer at all, and a
        // second request within the second must not lean on the first one's timer.
        popup->runAction(
            eng::Sequence::create(eng::DelayTime::create(kRequestPopupSeconds), eng::RemoveSelf::create()));
    }
    // The request starts at the first table of the page: page 2 asks from table 2 * 3 = 6.
    NetworkMgr::getInstance()->sendRequestUserInfo(0xFFFF,
                                                   static_cast<uint16_t>(m_nCurrentPage * kTablesPerPage));
}

void DeskLayer::OnUserEnter(UserData* user) {
    // Any user reported counts as the answer to the request, so the popup goes even when that user
    // is then filtered out below.
    removeChildByTag(kTagRequestPopup);
    if (!user) return;
    const tagUserInfoHead& head = user->m_head;
    // While page 2 is shown, table 7 passes because 7 / 3 = 2, and table 3 is dropped because it
    // belongs to page 1.
    if (head.cbUserStatus == roommsg::kUserStanding || head.wTableID == roommsg::kNoTable ||
        head.wTableID / kTablesPerPage != m_nCurrentPage)
        return;
    OnUserStatus(user);
}

// Works from the recorded place, since the user's own record may already name another table or
// none. The entry is erased even if the cell cannot be found; an unknown user changes nothing.
void DeskLayer::clearSeatOf(uint32_t userID) {
    auto it = m_seatMap.find(userID);
    if (it == m_seatMap.end()) return;
    if (DeskCell* cell = cellOfTable(it->second->m_wTableID)) cell->userLeave(it->second->m_wChairID);
    m_seatMap.erase(it);
}

void DeskLayer::OnUserStatus(UserData* user) {
    if (!user) return;
    const tagUserInfoHead& head = user->m_head;
    // Status 0 is ignored altogether: neither the drawing nor the seat map changes.
    if (head.cbUserStatus == 0) return;
    if (head.cbUserStatus == roommsg::kUserStanding) {
        clearSeatOf(head.dwUserID);
        return;
    }
    DeskCell* cell = cellOfTable(head.wTableID);
    // Table and chair come from the server, so both are checked before anything is drawn or
    // recorded; m_seatMap therefore holds places that had a seat when they were entered.
    if (!cell || !cell->getSeat(head.wChairID)) {
        eng::log(eng::Warn, "DeskLayer",
                 "table list: user %u on table %u chair %u, which the list does not show", head.dwUserID,
                 head.wTableID, head.wChairID);
        return;
    }
    // A user drawn elsewhere before moves; one drawn on this seat before is no longer there.
    clearSeatOf(head.dwUserID);
    // If the former occupant's entry stayed, his later stand-up would clear the chair under the
    // newcomer. With user A recorded on table 4 chair 1 and B reported there, A's entry goes, and
    // a later report that A stands finds nothing to clear.
    for (auto it = m_seatMap.begin(); it != m_seatMap.end();) {
        if (it->second->m_wTableID == head.wTableID && it->second->m_wChairID == head.wChairID)
            it = m_seatMap.erase(it);
        else
            ++it;
    }
    cell->userEnter(user, head.wChairID);
    // The map entry shares ownership of the record through RefPtr, so the record lives until the
    // entry is erased or replaced.
    m_seatMap[head.dwUserID] =
        eng::RefPtr<DeskUserData>(DeskUserData::create(head.dwUserID, head.wTableID, head.wChairID));
}

void DeskLayer::notifyRefreshStatus(eng::Ref* object) {
    auto* boxed = dynamic_cast<eng::Integer*>(object);
    if (!boxed) return;
    // Locks are redrawn on whatever page the table lies, not just the one shown; an index outside
    // the list finds no cell and is ignored.
    if (DeskCell* cell = cellOfTable(boxed->getValue()))
        cell->updateStatus(DeskCell::lockedFlag(boxed->getValue()));
}
