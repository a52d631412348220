// What the screen that shows a room hears about its users, and the events the room's messages raise.
#pragma once

class UserData;

// Told about the users of the open room; the network manager calls the one set last. Each operation
// does nothing unless overridden.
class UserItemDelegate {
public:
    virtual ~UserItemDelegate() = default;
    virtual void OnUserEnter(UserData* user) { (void)user; }
    virtual void OnUserStatus(UserData* user) { (void)user; }
    virtual void OnUserScore(UserData* user) { (void)user; }
};

// Posted through the notification centre with an eng::Integer holding a table index whenever that
// table's status changes.
constexpr const char* kDeskStatusNotification = "qvEvent_Desk_Status";
// Dispatched as a custom event without data when the player, seated in a running game, stands again.
constexpr const char* kRoomLeaveGameEvent = "qvNd_Room_LeaveGame";
