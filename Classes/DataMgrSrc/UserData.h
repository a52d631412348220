// One user of the open game-server room: the user head exactly as the server sent it, and the nickname.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Ref.h"

#pragma pack(push, 1)
// The 57-byte user head of the game server's user records (packed, little-endian).
struct tagUserInfoHead {
    uint32_t dwGameID; // stored unchanged
    uint32_t dwUserID; // the key of the session's user table
    uint16_t wFaceID;
    uint16_t wCustomID;
    uint8_t cbReserved[4]; // stored unchanged
    uint16_t wTableID;
    uint16_t wChairID;
    uint8_t cbUserStatus;
    int64_t lScore; // game coins
    int64_t lIngot;
    uint32_t dwScoreInfo[5]; // replaced by the score report
};
#pragma pack(pop)
static_assert(sizeof(tagUserInfoHead) == 57, "user head is 57 bytes on the wire");

class UserData : public eng::Ref {
public:
    static constexpr size_t kHeadSize = sizeof(tagUserInfoHead);
    // Block kind that marks a nickname after the head, and the most nickname bytes taken.
    static constexpr uint16_t kNicknameBlock = 10;
    static constexpr size_t kNicknameMaxBytes = 64;

    static UserData* create();
    bool init() { return true; }

    // Refreshes the user from a user-enter record of `size` bytes: the head (the first 57 bytes), then a
    // nickname block when one follows. Nothing beyond `size` is read: a record that ends early keeps
    // what it has and cuts the nickname to the bytes that are there.
    void UpdateData(const void* record, size_t size);

    uint32_t getUserID() const { return m_head.dwUserID; }

    tagUserInfoHead m_head{};
    std::string m_nickname;
};
