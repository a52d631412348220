// The recording file of fishgame --replay, which a bug report brings from another machine: whatever
// the parser accepts is written back and read again, and must come out the same (times in order,
// packets whole, every event of an opened connection).
//
// Input: the file's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/RunRecording.h"
#include "protocol/PacketCodec.h"
#include "support/QuietLog.h"

namespace {
std::string written(const Recording& r) {
    std::string text = formatRecordingHeader(r);
    for (const RecordedEvent& e : r.events)
        text += formatRecordedEvent(e);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLog();
    Recording first;
    std::string error;
    if (!parseRecording(std::string_view(reinterpret_cast<const char*>(data), size), first, error)) return 0;
    int64_t last = 0;
    for (const RecordedEvent& e : first.events) {
        if (e.at < last) __builtin_trap();
        last = e.at;
        const bool carriesPacket = e.kind == RecordedEvent::Kind::Recv || e.kind == RecordedEvent::Kind::Send;
        if (carriesPacket &&
            (e.packet.size() < packet::kHeaderSize || e.packet.size() > packet::kMaxPacketSize))
            __builtin_trap();
    }
    const std::string text = written(first);
    Recording second;
    if (!parseRecording(text, second, error)) __builtin_trap();
    if (written(second) != text) __builtin_trap();
    return 0;
}
