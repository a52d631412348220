#include "DataMgrSrc/UserData.h"

#include <algorithm>
#include <cstring>

#include "common/QVHelpers.h"
#include "engine/base/Log.h"
#include "protocol/LittleEndian.h"

UserData* UserData::create() {
    return eng::createRef<UserData>();
}

void UserData::UpdateData(const void* record, size_t size) {
    if (!record) return;
    const auto* p = static_cast<const uint8_t*>(record);
    if (size < kHeadSize) {
        eng::log("user record of %zu bytes is shorter than the user head", size);
        std::memcpy(&m_head, p, size);
        return;
    }
    std::memcpy(&m_head, p, kHeadSize);
    // Block header after the head: u16 length at 57, u16 kind at 59, the bytes from 61.
    constexpr size_t kBlockData = kHeadSize + 4;
    if (size < kBlockData) return;
    const auto blockLength = static_cast<uint16_t>(le::read(p + kHeadSize, 2));
    const auto blockKind = static_cast<uint16_t>(le::read(p + kHeadSize + 2, 2));
    if (blockKind != kNicknameBlock) return;
    size_t take = std::min<size_t>(blockLength, kNicknameMaxBytes);
    if (take > size - kBlockData) {
        eng::log("user record cut inside its nickname block (%zu of %u bytes)", size - kBlockData,
                 static_cast<unsigned>(blockLength));
        take = size - kBlockData;
    }
    m_nickname = QVConverUnicodeBytesToUtf8(p + kBlockData, take);
}
