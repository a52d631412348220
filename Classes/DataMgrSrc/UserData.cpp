/*
 * Fills a user from a server record in two stages: the head, then the nickname if a block of that
 * kind follows.
 */
#include "DataMgrSrc/UserData.h"

#include <algorithm>

#include "net/ReadReply.h"

UserData* UserData::create() {
    return eng::createRef<UserData>();
}

bool UserData::UpdateData(const void* record, size_t size) {
    if (!record) return false;
    std::optional<tagUserInfoHead> head = readReply(roommsg::kUserInfoHead, record, size);
    if (!head) return false;
    m_head = *head;
    wire::Drop drop;
    const wire::RecordReader r(record, size);
    const auto block = wire::read(roommsg::kDataBlockHead, r.bytes(roommsg::kUserEnterBlockAt, 4), 4, drop);
    // The head is already stored here, so a record without a nickname block counts as taken and
    // keeps the earlier nickname.
    if (!block || block->kind != kNicknameBlock) return true;
    const size_t there = size - roommsg::kUserEnterNicknameAt;
    size_t take = std::min<size_t>(block->size, kNicknameMaxBytes);
    if (take > there) {
        eng::log(eng::Warn, "UserData", "user record cut inside its nickname block (%zu of %u bytes)", there,
                 static_cast<unsigned>(block->size));
        take = there;
    }
    // The length goes over in two-byte units: 10 bytes give 5.
    m_nickname = r.text(roommsg::kUserEnterNicknameAt, take / 2);
    return true;
}
