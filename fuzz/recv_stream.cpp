// The receive path on arbitrary input: the fuzz data is a byte stream together with the places where
// the socket would split it. Every packet the cutter accepts goes through a queued copy and the network
// manager's routing to handlers that read their payload, exactly as received packets do.
//
// Input: repeated [u16 piece length][piece bytes]; a piece is cut short by the end of the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DataMgrSrc/NetworkMgr.h"
#include "engine/Engine.h"
#include "net/CTCPSocket.h"
#include "net/RecvData.h"
#include "protocol/PacketCodec.h"

namespace {

struct Harness {
    CTCPSocket* channel = nullptr;
    uint64_t checksum = 0;
    Harness() {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        channel = CTCPSocket::create();
        channel->retain();
        NetworkMgr* mgr = NetworkMgr::getInstance();
        // Handlers that touch every payload byte they are given, so a wrong size shows up as a bad read.
        auto touch = [this](uint16_t sub, void* data, uint16_t size) {
            const auto* p = static_cast<const uint8_t*>(data);
            for (uint16_t i = 0; i < size; ++i)
                checksum += p[i];
            checksum += sub;
        };
        for (int main : {0, 1, 2, 100, 101, 200})
            mgr->registerloadfunction(main, touch);
        mgr->registeruserfunction(120, [this](void* data, uint16_t size) {
            if (size) checksum += static_cast<const uint8_t*>(data)[size - 1];
        });
    }
};

Harness& harness() {
    static Harness* h = new Harness();
    return *h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = harness();
    packet::PacketCutter cutter;
    size_t off = 0;
    while (off + 2 <= size) {
        size_t piece = static_cast<size_t>(data[off] | (data[off + 1] << 8)) % (packet::kMaxPacketSize + 1);
        off += 2;
        piece = std::min(piece, size - off);
        if (cutter.room() == 0) break; // the channel stops receiving here
        off += cutter.append(data + off, std::min(piece, cutter.room()));
        cutter.cut([&](const uint8_t* plain, uint16_t n) {
            if (n < packet::kHeaderSize || n > packet::kMaxPacketSize || packet::readU16(plain + 2) != n)
                std::abort();
            auto* d = new RecvData(plain, n);
            if (d->getData()[n] != 0) std::abort();
            NetworkMgr::getInstance()->SocketDelegateWithRecvData(h.channel, d->getData(), d->getSize(),
                                                                  false);
            d->release();
        });
    }
    return 0;
}
