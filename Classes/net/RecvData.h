// One queued packet of a channel: a received packet waiting for the next frame, or a request waiting
// for the connection.
#pragma once

#include <cstdint>

#include "engine/base/Ref.h"

enum NetDataType {
    Data_Send = 0, // an outgoing packet waiting for the connection
    Data_Recv = 1, // a received packet
};

class RecvData : public eng::Ref {
public:
    // Keeps a copy of the `size` bytes, followed by one zero byte.
    RecvData(const uint8_t* bytes, uint16_t size);
    ~RecvData() override;

    virtual bool getIsInBack() const { return m_bInBack; }
    virtual void setIsInBack(bool on) { m_bInBack = on; }
    virtual NetDataType getdataType() const { return m_dataType; }
    virtual void setdataType(NetDataType type) { m_dataType = type; }

    uint8_t* getData() const { return m_pData; }
    uint16_t getSize() const { return m_wSize; }

private:
    uint8_t* m_pData;
    uint16_t m_wSize;
    bool m_bInBack = false;
    NetDataType m_dataType = Data_Recv;
};
