// The desktop command line on arbitrary input: options, scripted steps and setting overrides as a
// user (or a bug report) would type them. Whatever is accepted is checked against a design area and
// played into a director with no scene, with the clock jumping far ahead, so that every step runs.
//
// Input: the arguments, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/DesktopOptions.h"
#include "app/ScriptedInput.h"
#include "engine/base/Director.h"
#include "support/QuietLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLog();
    std::vector<std::string> args = {"fishgame"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());

    DesktopOptions o;
    std::string error;
    if (!parseDesktopOptions(static_cast<int>(argv.size()), argv.data(), o, error)) return 0;
    if (!o.script.checkPoints(eng::Size(1152, 648), error)) return 0;
    double last = 0;
    for (const ScriptStep& s : o.script.steps()) {
        // The parser promises steps in time order with finite, bounded times.
        if (!(s.at >= last && s.at <= 86400 && s.hold >= 0 && s.hold <= 86400)) __builtin_trap();
        last = s.at;
    }
    // No view: screenshots are refused without touching the file system.
    ScriptPlayer player(o.script.steps());
    for (double clock : {0.0, 0.5, last, last + 0.01, 2 * 86400.0}) {
        player.play(clock, nullptr);
        player.frameDrawn();
    }
    eng::Director::getInstance()->reset();
    return 0;
}
