// The login server's replies as the client reads them: any bytes, any size, no read past the payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DataMgrSrc/LoginMessages.h"
#include "engine/base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        eng::setLogHook([](const std::string&) {}, /*quiet=*/true);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    // The payload gets a buffer of exactly its size, so that a read past it is caught.
    const uint8_t which = data[0];
    std::vector<uint8_t> payload(data + 1, data + size);
    const uint8_t* p = payload.empty() ? nullptr : payload.data();
    switch (which % 3) {
    case 0:
        if (auto s = loginmsg::readLogonSuccess(p, payload.size())) (void)s->account.size();
        break;
    case 1:
        if (auto f = loginmsg::readLogonFailure(p, payload.size())) (void)f->message.size();
        break;
    default:
        for (const tagGameServer& room : loginmsg::readRoomList(p, payload.size()))
            (void)loginmsg::roomHostAddress(room).size();
        break;
    }
    return 0;
}
