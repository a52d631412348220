// Downloaded avatar pictures as the client decodes them: any bytes, any size, told apart by their
// first bytes; a broken or forged PNG, JPEG or GIF gives null, never a read past the bytes or a huge
// allocation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/HeaderRequest.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/renderer/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        return true;
    }();
    (void)quiet;
    // Its own buffer of exactly the input's size, so that a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
    if (eng::Texture2D* t = HeaderRequest::CreatewithImageData(p, bytes.size())) (void)t->getPixels().size();
    // Later images of a GIF go through the skipping path.
    if (size >= 3 && std::memcmp(data, "GIF", 3) == 0) {
        int w = 0, h = 0;
        (void)HeaderRequest::DecodeMemoryGIF(p, bytes.size(), w, h, 1).size();
    }
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
