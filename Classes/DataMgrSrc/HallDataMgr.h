// The session: everything that outlives a single screen. Who is logged in, what the player owns, the
// settings saved between runs, the room list, the users and tables of the open game-server room and
// the popup on screen. One process-wide instance, used on the main thread only; the in-background flag
// is the one field that the network receive threads read as well.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DataMgrSrc/UserData.h"
#include "DataMgrSrc/Wallet.h"
#include "engine/base/Ref.h"
#include "protocol/LobbyRecords.h"
#include "protocol/LoginRecords.h"
#include "protocol/RoomRecords.h"

namespace eng {
class Texture2D;
}
class ModeLayer;
class RoomBottomLayer;

// Login kinds (HallDataMgr::m_loadtype).
enum LoadType : int32_t {
    Load_Normal = 0,
    Load_Sina = 2,
    Load_Visitor = 4,
    Load_KQ = 5,
    Load_P360 = 6,
};
// What a visitor is told wherever a bank would open, before anything is typed.
inline constexpr const char* kVisitorBankRefusal = "游客禁止操作银行，请注册帐号";

// Connection modes (HallDataMgr::m_RoomType): which server the lobby panels talk to.
enum RoomConnectMode : int32_t {
    Data_Load = 1, // room list: login server, main 3
    Data_Room = 2, // table list: game server, mains 5 and 7
};

// The account texts of the session (all UTF-8).
class CAccountData {
public:
    std::string m_Accounts; // login account name
    std::string m_Password; // MD5 text of the login password, never the password itself
    std::string m_Nickname;
    std::string m_Dynamicpass; // from the login reply, for the room login
    std::string m_TablePass;   // last password entered for a locked table
    std::string m_MachineID;   // the installation's (common/MachineId.h), from the first login on
};

// The table status block of the open room, as the table info fills it.
struct tagTableStatusBlock {
    uint16_t wTableCount = 0;
    tagTableStatus TableStatusArray[roommsg::kMaxTables];
};
static_assert(sizeof(tagTableStatusBlock) == 3074, "table status block is 3074 bytes");

class HallDataMgr : public eng::Ref {
public:
    static HallDataMgr* getInstance();

    // Saved settings (the engine's key-value store).
    void readConfig();
    void saveConfig();
    // The table password of the current user ID, kept protected on disk.
    void readTablepass();
    void saveTablepass(const std::string& text);

    // Frees every room record and empties the list.
    void roomlistclear();

    // Replaces the popup on screen with a new one of `type` (ModeType); type 5 only closes the current
    // one and returns null. The caller may attach callbacks to the returned popup.
    ModeLayer* AddpopLayer(const std::string& title, const std::string& text, int type);

    // The user of the open room with this ID, or null.
    UserData* getUserData(uint32_t userID) const;
    // Adds the user to the user table (retaining it) or returns the entry already there; null, with a
    // log line, when the table already holds kMaxUsers others.
    UserData* getOrAddUserData(uint32_t userID);
    // Forgets every user: they belonged to the room the player has left.
    void clearUserList();
    // More than a room's every seat (512 tables of 6 chairs) and standing users besides; a server
    // that sends user records of ever new IDs cannot grow the table past it.
    static constexpr size_t kMaxUsers = 4096;

    // A user's game coins (the wallet is made on first use), and the player's own.
    Wallet& wallet(uint32_t userID) { return m_wallets.try_emplace(userID, userID).first->second; }
    Wallet& ownWallet() { return wallet(m_dwUserID); }
    int64_t coinsOf(uint32_t userID) const {
        const auto it = m_wallets.find(userID);
        return it == m_wallets.end() ? 0 : it->second.coins();
    }
    int64_t ownCoins() const { return coinsOf(m_dwUserID); }
    // Whether the server may tell of this user's coins: the player, or a user of the open room.
    bool knowsUser(uint32_t userID) const { return userID == m_dwUserID || getUserData(userID); }
    // Some wallet has an amount under way (coins flying, a shot waiting to be shown).
    bool anyUnderWay() const {
        for (const auto& [id, w] : m_wallets)
            if (w.underWay()) return true;
        return false;
    }
    // Every wallet shows what it still has under way (the scene that was to show it has gone).
    void landAllWallets() {
        for (auto& [id, w] : m_wallets)
            w.landAll();
    }

    // The face picture cached for a user, or null.
    eng::Texture2D* getHeadTexture(uint32_t userID) const;
    // Caches the picture for the user (one reference), replacing an earlier one.
    void setHeadTexture(uint32_t userID, eng::Texture2D* texture);
    // Lets every cached face go.
    void clearHeadTextures();

    // Applies the saved sound settings to the audio engine (mute wins over the volumes).
    void applySoundSettings();

    // The settings key of the current user's table password.
    std::string tablePassKey() const;

    // The in-background flag, shared with the receive threads.
    bool isBackground() const { return m_bBackground.load(std::memory_order_acquire); }
    void setBackground(bool on) { m_bBackground.store(on, std::memory_order_release); }

    // The lock flag of a table in the status block; false for a table the block does not hold.
    bool tableLocked(size_t table) const {
        return table < roommsg::kMaxTables && m_Tablestatus.TableStatusArray[table].cbTableLock != 0;
    }
    // Empties the table status block (leaving a room).
    void clearTableStatus() { m_Tablestatus = tagTableStatusBlock{}; }
    // Whether the open room has this seat: a table below its table count and a chair below its chair
    // count, both inside what the client holds.
    bool seatExists(uint32_t table, uint32_t chair) const {
        return table < m_dwTableCount && table < roommsg::kMaxTables && chair < m_dwChairCount &&
               chair < roommsg::kMaxChairs;
    }

    // The level record, kept as the bytes it came in and read and written only through its table: the
    // blank record when the bytes cannot be read.
    lobbymsg::LevelInfoReply levelRecord() const;
    void setLevelRecord(const lobbymsg::LevelInfoReply& level);
    // The experience the next level needs.
    uint32_t levelExperienceNeeded() const;

    // --- fields, in the session's order ---
    CAccountData m_pAccountData;
    char m_MobilePhone[24] = {};
    uint8_t m_cbDevice = 64;
    uint16_t m_wChairID = 0;
    uint16_t m_wTableID = 0;
    uint32_t m_dwUserID = 0;
    uint32_t m_dwKindID = 507; // module ID; overwritten by the login reply
    uint16_t m_wRoomLoginWord = 0;
    uint8_t m_cbStatus = 0;
    uint16_t m_wFaceID = 0;
    uint16_t m_wCustomID = 0;
    uint8_t m_cbGender = 0;
    int64_t m_UserIngot = 0;
    double m_Bean = 0;
    int64_t m_UserInsure = 0;
    // The game coins are in the wallets (ownWallet()).
    std::map<uint32_t, Wallet> m_wallets;
    // The saved options (these and the flags, login kind and face values below) start with the values
    // of the client's settings table (app/SettingsTable.cpp); readConfig and saveConfig walk it.
    float m_fOptionSound = 0; // effects volume, percent
    float m_fOptionMusic = 0; // music volume, percent
    bool m_bOptionMute = false;
    bool m_bOptionShake = false;
    std::map<int, eng::Texture2D*> m_Headlist; // face pictures by key, one reference each (avatar code)
    std::vector<tagGameServer*> m_roomList;    // owned
    std::map<int, UserData*> m_UserList;       // one reference each
    bool m_bUserListFull = false;              // its bound was reached (logged once)
    uint8_t m_levelData[lobbymsg::kLevelRecordSize] = {};
    bool m_bRemember = false;
    bool m_bAutomatic = false;
    bool m_bStartGame = false;                // seated in a running game
    RoomBottomLayer* m_pRoomBottom = nullptr; // not owned
    int32_t m_loadtype = Load_Normal;
    bool m_bcancel = false;
    uint8_t m_cbInsureEnable = 0;
    uint16_t m_wServerType = 0;
    uint32_t m_dwServerRule = 0;
    uint32_t m_dwTableCount = 0;
    uint32_t m_dwChairCount = 0;
    int32_t m_RoomType = 0; // RoomConnectMode
    tagTableStatusBlock m_Tablestatus{};
    std::string m_customFacePath;
    std::atomic<bool> m_bBackground{false};
    ModeLayer* m_popLayer = nullptr; // one reference held

    // Resets the level record to its starting value (zero, experience needed 1).
    void resetLevelData();

private:
    HallDataMgr();
};
