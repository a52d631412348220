// Every login-server record as the two ends read it: any bytes, any size, no read past the payload. The
// first byte picks the record (0 LogonSuccess, 1 LogonFailure, 2 the room list, then the others in the
// order of loginmsg::forEachRecord); the rest is the payload. What is read must write back to a record
// that reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DataMgrSrc/LoginMessages.h"
#include "engine/base/Log.h"
#include "support/Rewrite.h"

using fuzzsupport::readAndRewrite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    // The payload gets a buffer of exactly its size, so that a read past it is caught.
    const int which = data[0] % loginmsg::kRecordCount;
    std::vector<uint8_t> payload(data + 1, data + size);
    const uint8_t* p = payload.empty() ? nullptr : payload.data();
    // The client's readers, with their log lines.
    switch (which) {
    case 0:
        if (auto s = loginmsg::readLogonSuccess(p, payload.size())) (void)s->account.size();
        break;
    case 1:
        if (auto f = loginmsg::readLogonFailure(p, payload.size())) (void)f->message.size();
        break;
    case 2:
        for (const tagGameServer& room : loginmsg::readRoomList(p, payload.size()))
            (void)loginmsg::roomHostAddress(room).size();
        break;
    default:
        break;
    }
    int index = 0;
    loginmsg::forEachRecord([&](const auto& table) {
        if (index++ == which) readAndRewrite(table, p, payload.size());
    });
    return 0;
}
