#include "lobby/LobbyPanels.h"

#include "lobby/LobbyPanel.h"
#include "lobby/RoomBottomLayer.h"

// Each panel's file offers a register function of its own; they are called here, one line each.
void registerLobbyPanels() {}
