/*
 * Fills a user from a user-enter record: a head, then optionally a block with the nickname.
 * UpdateData returns false just when the head cannot be read, and then changes nothing.
 */
#include "DataMgrSrc/UserData.h"

#include <algorithm>

#include "net/ReadReply.h"

UserData* UserData::create() {
    return eng::createRef<UserData>();
}

bool UserData::UpdateData(const void* record, size_t size) {
    if (!record) return false;
    std::optional<tagUserInfoHead> head = readReply(roommsg::kUserEnter, record, size);
    if (!head) return false;
    m_head = *head;
    if (size == roommsg::kUserEnterBlockAt) return true; // no block follows
    // The block's head first: it says how far its text reaches.
    const auto* rest = static_cast<const uint8_t*>(record) + roommsg::kUserEnterBlockAt;
    const size_t restSize = size - roommsg::kUserEnterBlockAt;
    const auto block = readReply(roommsg::kDataBlockHead, rest, restSize);
    // Another kind of block is no failure; the head is already stored and the earlier nickname
    // stays.
    if (!block || block->kind != kNicknameBlock) return true;
    const size_t there = restSize - roommsg::kDataBlockHead.size;
    size_t take = std::min<size_t>(block->size, kNicknameMaxBytes);
    // If the block claims 20 bytes, within the nickname limit, but 12 arrived, 12 are read.
    if (take > there) {
        eng::log(eng::Warn, "UserData", "user record cut inside its nickname block (%zu of %u bytes)", there,
                 static_cast<unsigned>(block->size));
        take = there;
    }
    if (const auto nickname = readReply(roommsg::kNicknameBlock, rest, roommsg::kDataBlockHead.size + take))
        m_nickname = nickname->nickname;
    return true;
}
