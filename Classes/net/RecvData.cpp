/*
 * Gives each queued packet its own buffer, independent of the caller's, until destruction.
 */
#include "net/RecvData.h"

#include <cstring>

RecvData::RecvData(const uint8_t* bytes, uint16_t size) : m_pData(new uint8_t[size + 1u]), m_wSize(size) {
    if (size) std::memcpy(m_pData, bytes, size);
    m_pData[size] = 0;
}

RecvData::~RecvData() {
    delete[] m_pData;
}
