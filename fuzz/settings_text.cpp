// The settings files of the client and of the reference servers on arbitrary text: every line is
// parsed and checked, refused lines only give messages.
//
// Input: one byte choosing the program (even: client, odd: servers), then the file's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/Settings.h"
#include "support/QuietLog.h"
#include "server/ServerSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLog();
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        Settings* s = Settings::getInstance();
        s->loadText(text, "fuzz.conf");
        (void)s->resolvedArtDir();
        s->resetToDefaults();
    } else {
        server::ServerSettings s;
        s.loadText(text, "fuzz.conf");
        for (const auto& room : s.login.rooms)
            if (room.port == 0) __builtin_trap(); // a room always has its port
    }
    return 0;
}
