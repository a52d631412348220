// Fuzz targets log nothing: a refused input gives log lines by design, and they would drown the
// fuzzer's own output.
#pragma once

#include <string>

#include "engine/base/Log.h"

inline void quietLog() {
    static const bool once = [] {
        eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
        return true;
    }();
    (void)once;
}
