// Every reply the personal data panel reads, on arbitrary payloads: the success and failure of a change
// and the faces after an upload, handed to the panel's handlers as a received packet would be; then the
// panel's records read and written back, and the nickname change read as the login service takes it
// (its nickname never from outside its text area). The first byte picks what is fed; the rest is the
// payload, in a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "engine/Engine.h"
#include "lobby/PersonDataLayer.h"
#include "net/ReadReply.h"
#include "protocol/LoginRecords.h"
#include "protocol/PersonDataRecords.h"
#include "protocol/WireText.h"
#include "support/Rewrite.h"

namespace {

constexpr int kHandlerCount = 4;

void readIndividual(const uint8_t* p, size_t size) {
    wire::Drop drop;
    const auto r = personmsg::readAlterIndividual(p, size, drop);
    if (!r) {
        (void)drop.line();
        return;
    }
    // The nickname holds no more units than its area has room for.
    if (wire::toUtf16(r->nickname).size() > r->textSize / 2) std::abort();
    const auto bytes = personmsg::buildAlterIndividual(r->gender, r->userId, r->passwordDigest, r->nickname);
    if (bytes.empty()) return;
    const auto again = personmsg::readAlterIndividual(bytes.data(), bytes.size(), drop);
    if (!again || again->nickname != r->nickname) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PersonDataLayer* panel = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        PersonDataLayer* p = PersonDataLayer::create();
        if (p) p->retain();
        return p;
    }();
    if (size == 0 || !panel) return 0;
    const int which = data[0] % (kHandlerCount + personmsg::kRecordCount + 2);
    std::vector<uint8_t> payload(data + 1, data + size);
    uint8_t* p = payload.empty() ? nullptr : payload.data();
    if (payload.size() > 0xFFFF) return 0;
    const auto n = static_cast<uint16_t>(payload.size());
    switch (which) {
    case 0:
        replyHandler(loginmsg::kOperateSuccess, [](const std::optional<loginmsg::OperateReply>& r) {
            panel->operatesuccessResult(r);
        })(p, n);
        break;
    case 1:
        replyHandler(loginmsg::kOperateFailure, [](const std::optional<loginmsg::OperateReply>& r) {
            panel->operatefailureResult(r);
        })(p, n);
        break;
    case 2:
        replyHandler(loginmsg::kUserFaceInfoReply, [](const std::optional<loginmsg::UserFaceInfoReply>& r) {
            panel->userFaceinfoResult(r);
        })(p, n);
        break;
    case 3:
        readIndividual(p, payload.size());
        break;
    case 4:
        fuzzsupport::readAndRewrite(loginmsg::kOperateReply, p, payload.size());
        break;
    case 5:
        fuzzsupport::readAndRewrite(loginmsg::kUserFaceInfoReply, p, payload.size());
        break;
    default: {
        int index = kHandlerCount + 2;
        personmsg::forEachRecord([&](const auto& table) {
            if (index++ == which) fuzzsupport::readAndRewrite(table, p, payload.size());
        });
        break;
    }
    }
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
