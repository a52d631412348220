// One user of the open game-server room: the user head exactly as the server sent it, and the nickname.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Ref.h"
#include "protocol/RoomRecords.h"

class UserData : public eng::Ref {
public:
    static constexpr size_t kHeadSize = roommsg::kUserEnterHeadSize;
    // Block kind that marks a nickname after the head, and the most nickname bytes taken.
    static constexpr uint16_t kNicknameBlock = roommsg::kBlockNickname;
    static constexpr size_t kNicknameMaxBytes = roommsg::kNicknameMaxBytes;

    static UserData* create();
    bool init() { return true; }

    // Refreshes the user from a user-enter record of `size` bytes: the head (the first 57 bytes), then a
    // nickname block when one follows. Nothing beyond `size` is read: a nickname block that ends early
    // gives the nickname the bytes that are there. A record the head table cannot read (shorter than
    // the head, or a table or chair that cannot exist) changes nothing and is logged.
    // Returns whether the record was taken.
    bool UpdateData(const void* record, size_t size);

    uint32_t getUserID() const { return m_head.dwUserID; }

    // As received; its coins are the figure of that moment, told to the user's wallet.
    tagUserInfoHead m_head{};
    std::string m_nickname;
};
