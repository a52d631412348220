// One table of the table list: its number, a lock while it has a password, and a seat button per chair
// showing the avatar and nickname of whoever sits there. Tapping a free seat sits the player down,
// asking for the table password first when the table is locked.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Ref.h"
#include "engine/ui/ImageView.h"

class UserData;

// Where the table list drew a user: a user who stands up is cleared from here, whatever his own record
// says by then.
class DeskUserData : public eng::Ref {
public:
    static DeskUserData* create(uint32_t userID, uint16_t tableID, uint16_t chairID);
    bool init(uint32_t userID, uint16_t tableID, uint16_t chairID);

    uint32_t m_dwUserID = 0;
    uint16_t m_wTableID = 0;
    uint16_t m_wChairID = 0;
};

class DeskCell : public eng::ui::ImageView {
public:
    static constexpr const char* kPicture = "room_res/desk_bg.png";
    // Children by tag: the lock, the seat of chair c (kTagFirstSeat + c), the occupant group of chair c
    // (kTagFirstOccupant + c).
    static constexpr int kTagLock = 0;
    static constexpr int kTagFirstSeat = 1;
    static constexpr int kTagFirstOccupant = 10;
    static constexpr int kTagNumber = 20;
    // Children of an occupant group.
    static constexpr int kTagAvatar = 1;
    static constexpr int kTagNickname = 2;
    // A table has at most this many chairs (the seats of a sea); a room that claims more shows these.
    static constexpr int kMaxChairs = 6;
    static constexpr float kAvatarSize = 80;
    // The table password dialog's tag in the running scene.
    static constexpr int kTagPassDialog = 30;

    static DeskCell* create(const std::string& picture, int index);
    using eng::ui::ImageView::init;
    bool init(const std::string& picture, int index);
    void initwithIndex(int index);

    // The lock icon shows while `locked` is non-zero.
    void updateStatus(int locked);
    // Draws the user on chair `chair` (ignored for a seat this table does not have).
    void userEnter(UserData* user, int chair);
    void userLeave(int chair);
    void userStatus(UserData* user, int chair) {
        (void)user;
        (void)chair;
    }
    // Clears every seat.
    void clearUser();
    // A seat: sits the player down, through the table password dialog when the table is locked.
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);

    int getIndex() const { return m_index; }
    int getChairCount() const { return m_chairs; }
    eng::ui::Widget* getSeat(int chair) const;

    // The session's lock flag of table `index`; 0 for an index the status block does not hold.
    static int lockedFlag(int index);
    // The chairs per table the session's room configuration gives, at most kMaxChairs.
    static int roomChairCount();
    // The table password dialog for chair `chair` of table `table`, added to the running scene.
    static void showTablePassword(int table, int chair);
    // Shows the wait popup and asks the game server for the seat.
    static void sitDown(int table, int chair, const std::string& password);

private:
    int m_index = 0;
    int m_chairs = 0;
};
