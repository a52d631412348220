// The table list inside a game room: pages of three tables, quick start, the player's own table
// password, and the return to the room list. While shown it is the network manager's user delegate:
// the users the game server reports are drawn on the seats of the page they belong to, and the
// table-status notification redraws the locks.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

#include "DataMgrSrc/NetScreen.h"
#include "DataMgrSrc/UserItemDelegate.h"
#include "engine/2d/Scene.h"
#include "engine/ui/Widget.h"
#include "lobby/DeskCell.h"

namespace eng::ui {
class PageView;
} // namespace eng::ui
class PasswordDialog;

class DeskLayer : public NetScreen<eng::Layer>, public UserItemDelegate {
public:
    // The layer's tag in its scene.
    static constexpr int kLayerTag = 21;
    // Children of the layer.
    static constexpr int kTagQuickStart = 0;
    static constexpr int kTagEncrypt = 1;
    static constexpr int kTagPageView = 2;
    static constexpr int kTagRequestPopup = 3;
    static constexpr int kTagEncryptDialog = 4;
    static constexpr int kTagEncryptEnsure = 5; // in the own table password dialog
    static constexpr int kTagReturn = 6;
    static constexpr int kTagBottom = 7;
    static constexpr int kTagFirstIndicator = 20; // page i's indicator: kTagFirstIndicator + i
    // The own table password dialog's text, with a password set and without.
    static constexpr const char* kTablePasswordSetText =
        "你已设置了桌子密码，如要更改，请输入密码！如要解锁，请清空密码。";
    static constexpr const char* kNoTablePasswordText = "你还没有设置桌子密码，输入密码即可为桌子加密。";
    static constexpr int kTablesPerPage = 3;

    static eng::Scene* createScene();
    static DeskLayer* create();
    bool init() override;
    ~DeskLayer() override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // Pages for `tableCount` tables: three tables a page, the last one filled up with cells.
    static int pageCount(uint32_t tableCount);
    // The tables the list shows: the room's count, at most as many as the table status block holds.
    static uint32_t shownTableCount();

    // Asks the game server for the users of the current page, under a short wait popup.
    void userinfoUpdate(float delay);
    // The player's own table password dialog.
    void encryptinit();
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void pageViewEvent(eng::Ref* sender, int type);
    // "qvEvent_Desk_Status": redraws the lock of the table whose index the boxed integer holds.
    void notifyRefreshStatus(eng::Ref* object);
    // The login server's score reply (user service sub 328).
    void queryResult(const roommsg::ScoreQueryReply& reply);

    // UserItemDelegate
    void OnUserEnter(UserData* user) override;
    void OnUserStatus(UserData* user) override;

    eng::ui::PageView* getPageView() const { return m_pPageView; }
    ssize_t getCurrentPage() const { return m_nCurrentPage; }
    // The cell of table `index`, on whatever page; null for a table the list does not show.
    DeskCell* cellOfTable(int index) const;
    // Where a drawn user was drawn, or null.
    const DeskUserData* seatOf(uint32_t userID) const;
    size_t seatCount() const { return m_seatMap.size(); }
    // The own table password dialog (its edit box holds the password) while it is open, or null.
    PasswordDialog* getEncryptDialog() const;

private:
    void returnToRooms(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void encryptEnsure(PasswordDialog* dialog);
    void clearSeatOf(uint32_t userID);
    void sendScoreQuery();

    eng::ui::PageView* m_pPageView = nullptr;
    ssize_t m_nCurrentPage = 0;
    int m_nPages = 0;
    std::map<uint32_t, eng::RefPtr<DeskUserData>> m_seatMap;
};
