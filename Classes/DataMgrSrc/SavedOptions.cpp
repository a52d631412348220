#include "DataMgrSrc/SavedOptions.h"

#include "DataMgrSrc/HallDataMgr.h"

namespace {

using namespace settingchecks;
constexpr unsigned kSaved = SettingDef::kSaved;

// clang-format off
// Where a value lives: a field of the session.
#define SESSION(field) +[](HallDataMgr& s) -> auto& { return s.field; }
// clang-format on

} // namespace

const std::vector<SettingDef>& savedOptionRows() {
    // clang-format off
    static const std::vector<SettingDef> rows = {
        // Player options saved between runs in the key-value store. `value` is what a missing key
        // reads as, `start` the session's value until the store is read.
        {"load_remember", "", "false", boolean, SESSION(m_bRemember), "remember the account login's password",
         kSaved, "true"},
        {"load_autoload", "", "false", boolean, SESSION(m_bAutomatic), "log in automatically", kSaved},
        {"load_cancel", "", "false", boolean, SESSION(m_bcancel), "login-cancel flag", kSaved},
        {"opt_shake", "", "false", boolean, SESSION(m_bOptionShake), "vibration", kSaved},
        {"opt_mute", "", "false", boolean, SESSION(m_bOptionMute), "mute (wins over the volumes)", kSaved},
        {"load_type", "", "0", oneOf("0|2|4|5|6"), SESSION(m_loadtype),
         "login kind: 0 account, 2 Sina, 4 visitor, 5 KQ, 6 P360", kSaved},
        {"user_faceid", "", "0", any, SESSION(m_wFaceID), "face ID (an integer cut to 16 bits)", kSaved},
        {"user_customid", "", "0", any, SESSION(m_wCustomID), "custom face ID (an integer cut to 16 bits)", kSaved},
        {"opt_music", "", "0", real(0, 100), SESSION(m_fOptionMusic), "music volume, percent", kSaved, "100"},
        {"opt_sound", "", "0", real(0, 100), SESSION(m_fOptionSound), "effects volume, percent", kSaved, "100"},
    };
    // clang-format on
    return rows;
}

#undef SESSION
