// The body outline reader on arbitrary files: any XML, any element layout, any point text. Every
// outline read is made into a physics body, as a fish or bullet would be given one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DataMgrSrc/GameDataMgr.h"
#include "engine/Engine.h"
#include "engine/physics/PhysicsBody.h"
#include "support/QuietLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    GameDataMgr::BodyMap bodies;
    GameDataMgr::readBodyPlistContent(text, "fuzz.plist", bodies);
    for (const auto& [name, polygons] : bodies)
        (void)GameDataMgr::makeBody(polygons);
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
