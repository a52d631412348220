// The player's options that the session saves between runs in the engine's key-value store: rows of
// the client's one settings table (app/SettingsTable.h), kept beside the session whose fields they fill.
#pragma once

#include <vector>

#include "app/SettingsTable.h"

const std::vector<SettingDef>& savedOptionRows();
