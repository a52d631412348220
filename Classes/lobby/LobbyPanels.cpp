#include "lobby/LobbyPanels.h"

#include "lobby/BankLayer.h"
#include "lobby/ExchangeLayer.h"
#include "lobby/HelpLayer.h"
#include "lobby/LobbyPanel.h"
#include "lobby/PersonDataLayer.h"
#include "lobby/RewardLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "lobby/SettingLayer.h"
#include "lobby/ShareLayout.h"

// Each panel's file offers a register function of its own; they are called here, one line each.
void registerLobbyPanels() {
    registerSettingPanel();
    registerSharePanel();
    registerHelpPanel();
    registerPersonDataPanel();
    registerBankPanel();
    registerExchangePanel();
    registerRewardPanel();
}
