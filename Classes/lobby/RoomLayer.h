// The room list, the first lobby scene: one button per game room in a horizontally scrolling strip,
// with the bottom bar beneath. Choosing a room connects to its game server, asks for the room password
// when the room has one, and sends the room login; the reply leads on to the table list, or back into
// the game the player is still seated in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "DataMgrSrc/NetScreen.h"
#include "engine/2d/Scene.h"
#include "engine/ui/Widget.h"

struct tagGameServer;
namespace eng::ui {
class Button;
class ListView;
} // namespace eng::ui
class PasswordDialog;
class CTCPSocket;

class RoomLayer : public NetScreen<eng::Layer> {
public:
    // The layer's tag in its scene.
    static constexpr int kLayerTag = 20;
    // Children of the layer.
    static constexpr int kTagReturn = 1;
    static constexpr int kTagRoomList = 2;
    static constexpr int kTagPassDialog = 3;
    static constexpr int kTagBottom = 4;
    // The list's items: the spacer, then room i's button with tag kTagFirstRoom + i.
    static constexpr int kTagSpacer = 99;
    static constexpr int kTagFirstRoom = 100;
    // Children of a room button.
    static constexpr int kTagCaption = 1;
    static constexpr int kTagFirstFigure = 2;
    static constexpr int kTagSecondFigure = 3;
    static constexpr int kTagPlayerCount = 4;
    static constexpr int kTagTitle = 5;

    // Rooms whose password bit (value 2 of the flags' low byte) is set ask for a room password.
    static constexpr uint16_t kPasswordFlag = 0x0002;
    static constexpr int kVariants = 3;

    static eng::Scene* createScene();
    static RoomLayer* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;

    // One room's button; `variant` (0..2) picks its pictures, -1 a random one.
    eng::ui::Button* roominitwithinfo(tagGameServer* room, int variant = -1);
    // The room password dialog, over the room list.
    void roompassinit();
    // A room button: connects to its game server and logs in, or asks for the password first.
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void sendRoomLogin(const std::string& password);
    // The game server's room-login replies (main 1).
    void roomloginResult(uint16_t sub, void* data, uint16_t size);
    // Opens the login-server connection and asks for the player's level.
    void sendPacketWithUserLevelInfo();

    // The room's grade as its title picture shows it: 1..6, anything else 1.
    static int roomGrade(const tagGameServer& room);

    eng::ui::ListView* getRoomList() const { return m_pRoomList; }
    eng::ui::Button* getRoomButton(int index) const;
    PasswordDialog* getPassDialog() const;

private:
    void roomLogonFinish();
    void closeGameConnectionLater(float delay);
    // The "正在进入房间" wait; closing it gives the room login up.
    void showEnteringRoom();
    // Drops `channel` if it is still the game connection.
    static std::function<void()> dropGameConnectionOf(CTCPSocket* channel);
    void returnToLogin(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void passwordEnsure(PasswordDialog* dialog);

    eng::ui::ListView* m_pRoomList = nullptr;
    RecordRoutes m_logonRoutes{wire::Peer::Game, roommsg::MDM_GR_LOGON};
};
