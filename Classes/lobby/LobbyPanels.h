// Installs the makers of the bottom bar's panels (RoomBottomLayer::setPanelMaker), once at start-up.
#pragma once

void registerLobbyPanels();
