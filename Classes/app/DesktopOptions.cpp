/*
 * Turns the argument vector into a DesktopOptions and builds the text of --help. Each argument is
 * tried in a fixed order: a scripted input step goes to the InputScript, an option of the run to
 * its entry in kRunOptions, a deployment setting into the overrides. The first refused argument
 * ends the parse with a message; after the last one the script is finished with the final --after
 * time. The help text reads the same table as the parser, so a new entry there is both accepted
 * and listed.
 */
#include "app/DesktopOptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/FromChars.h"
#include "app/SettingsTable.h"

namespace {

// The options of the run itself; everything else is a step or a setting.
struct RunOption {
    const char* name;
    const char* arg; // null: a flag without a value
    const char* help;
    // Takes the value; false with the reason otherwise.
    bool (*take)(DesktopOptions& o, const std::string& value, std::string& why);
};

// Reads a decimal number that must fill the whole text and lie in lo to hi. The end check refuses
// trailing characters: "12x" stops at the x. A leading space or plus sign is not accepted by
// from_chars at all. out may be written even when the result is false, so callers use it only
// after true.
bool wholeNumber(const std::string& text, long long lo, long long hi, long long& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && p == end && out >= lo && out <= hi;
}

const RunOption kRunOptions[] = {
    {"--demo", nullptr, "the engine's demo screen instead of the game (needs no art and no servers)",
     [](DesktopOptions& o, const std::string&, std::string&) { return o.demo = true; }},
    {"--config", "FILE", "settings file (default: fishgame.conf in the writable directory, when it exists)",
     [](DesktopOptions& o, const std::string& v, std::string& why) {
         o.configFile = v;
         // Set before the outcome is known; the parser reads why only when take returns false.
         why = "needs a file name";
         return !v.empty();
     }},
    {"--window", "WxH", "window (or off-screen picture) size in pixels, 64 to 8192 (default 1152x648)",
     [](DesktopOptions& o, const std::string& v, std::string& why) {
         // Splits at the first x: "1152x648" gives "1152" and "648". A second x, as in
         // "800x600x2", stays in the height part and wholeNumber refuses it.
         const size_t x = v.find('x');
         long long w = 0, h = 0;
         if (x == std::string::npos || !wholeNumber(v.substr(0, x), 64, 8192, w) ||
             !wholeNumber(v.substr(x + 1), 64, 8192, h)) {
             why = "needs WIDTHxHEIGHT, each 64 to 8192";
             return false;
         }
         o.window = eng::Size(static_cast<float>(w), static_cast<float>(h));
         return true;
     }},
    {"--offscreen", nullptr, "no window even with a display (the same as --view=offscreen)",
     [](DesktopOptions& o, const std::string&, std::string&) {
         o.overrides.emplace_back("view", "offscreen");
         return true;
     }},
    {"--frames", "N", "stop after N frames",
     [](DesktopOptions& o, const std::string& v, std::string& why) {
         long long n = 0;
         why = "needs a frame count";
         if (!wholeNumber(v, 0, 100000000, n)) return false;
         o.frames = static_cast<long>(n);
         return true;
     }},
    {"--verbose", nullptr, "log more: the per-packet lines too (the same as --log_level=debug)",
     [](DesktopOptions& o, const std::string&, std::string&) {
         o.overrides.emplace_back("log_level", "debug");
         return true;
     }},
    {"--record", "FILE",
     "write the run's packets and input to FILE, with their game times (the frames keep the frame "
     "interval; HTTP requests fail)",
     [](DesktopOptions& o, const std::string& v, std::string& why) {
         o.recordFile = v;
         why = "needs a file name";
         return !v.empty();
     }},
    {"--replay", "FILE",
     "replay a recording off screen without servers; exit 1 at the first packet sent differently "
     "(only --screenshot steps may be added)",
     [](DesktopOptions& o, const std::string& v, std::string& why) {
         o.replayFile = v;
         why = "needs a file name";
         return !v.empty();
     }},
    {"--after", "S",
     "when --screenshot FILE is taken and --tap X,Y taps (halfway), in seconds of game "
     "time, 0 to 3600 (default 3)",
     [](DesktopOptions& o, const std::string& v, std::string& why) {
         double s = 0;
         const char* end = v.data() + v.size();
         // The fixed format leaves an exponent unread: for "1e3" the parse stops at the e, p is
         // not the end and the value is refused.
         auto [p, ec] = eng::fromChars(v.data(), end, s, std::chars_format::fixed);
         why = "needs seconds of game time, 0 to 3600";
         // Written as a negated range so that a NaN, for which both comparisons are false, is
         // refused as well.
         if (v.empty() || ec != std::errc() || p != end || !(s >= 0 && s <= 3600)) return false;
         o.after = s;
         return true;
     }},
};

const RunOption* findRunOption(const std::string& name) {
    for (const RunOption& r : kRunOptions)
        if (name == r.name) return &r;
    return nullptr;
}

} // namespace

// For --help it returns true at once: later arguments are not looked at and the script is not
// finished, so the caller must test help before using the rest.
bool parseDesktopOptions(int argc, char** argv, DesktopOptions& out, std::string& error) {
    out = DesktopOptions{};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            return true;
        }
        // rfind at position 0 is a prefix test. A bare "--" passes it and is refused by its size.
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            error = "unexpected argument \"" + arg + "\"";
            return false;
        }
        const size_t eq = arg.find('=');
        // Only the first = splits, so "--config=a=b" gives the value "a=b". Without one, eq is
        // npos and substr takes the whole argument.
        const std::string name = arg.substr(0, eq);
        const bool inline_ = eq != std::string::npos;
        std::string value = inline_ ? arg.substr(eq + 1) : "";
        // Uses the joined value, or takes the next argument and moves i on so that the loop does
        // not read it again. The next argument is taken whatever it looks like: after --config,
        // "--demo" is a file name.
        auto takeValue = [&]() {
            if (inline_) return true;
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };

        if (InputScript::isStepOption(name)) {
            // takeValue sets its own message when it fails, so the check below adds one only for a
            // value joined to an option that has none.
            if (InputScript::takesValue(name) ? !takeValue() : inline_) {
                if (error.empty()) error = name + " takes no value";
                return false;
            }
            if (!out.script.add(name, value, error)) return false;
        } else if (const RunOption* r = findRunOption(name)) {
            if (r->arg ? !takeValue() : inline_) {
                if (error.empty()) error = name + " takes no value";
                return false;
            }
            std::string why;
            if (!r->take(out, value, why)) {
                error = name + " " + value + ": " + why;
                return false;
            }
        } else if (findDeploymentSetting(name.substr(2))) {
            if (!takeValue()) return false;
            out.overrides.emplace_back(name.substr(2), value);
        } else if (name == "--quit") {
            error = "--quit needs its time joined to it: --quit@T";
            return false;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    if (!out.recordFile.empty() && !out.replayFile.empty()) {
        error = "--record and --replay do not go together";
        return false;
    }
    // Done after the loop because --after may stand behind the steps whose time depends on it:
    // "--tap 5,5 --after 4" taps at 2 seconds.
    return out.script.finish(out.after, error);
}

std::string desktopUsage() {
    std::string u = "usage: fishgame [OPTION]... [--SETTING=VALUE]...\n"
                    "The fishing game: the login scene in a window, or off screen when there is no display.\n"
                    "\n"
                    "Options:\n";
    u += helpColumn("-h, --help", "print this help and exit");
    // Options with a value show its placeholder, as in "--frames N"; a null arg leaves the name
    // alone.
    for (const RunOption& r : kRunOptions)
        u += helpColumn(std::string(r.name) + (r.arg ? std::string(" ") + r.arg : ""), r.help);
    u += "\n"
         "Scripted input, for the window and the off-screen view alike. X,Y are design points (origin\n"
         "bottom left) of the design area: 1152x648 at the default window size; a wider or narrower\n"
         "window keeps the height 648 and takes the width from its aspect (864x648 at 4:3), a portrait\n"
         "one keeps the width 1152; the demo's is always 1152x648. T is the time in seconds of the\n"
         "game's clock since the start (the clock its animations and timers run on), the same for\n"
         "every option and for --after.\n"
         "Steps are given in time order; the run ends after the last one.\n";
    // The steps are written out by hand, since InputScript and not kRunOptions knows them; a new
    // kind of step needs its own line here.
    u += helpColumn("--touch X,Y@T", "tap at T (repeatable, as is every step)");
    u += helpColumn("--touch X,Y@T+H", "a touch held for H seconds");
    u += helpColumn("--drag X1,Y1:X2,Y2@T+H",
                    "a touch moved from the first point to the second over H seconds");
    u += helpColumn("--key back@T", "the back key");
    u += helpColumn("--wheel X,Y:N@T",
                    "the mouse wheel turned N steps over the point (positive: away from you)");
    u += helpColumn("--type TEXT@T", "TEXT into the focused edit box as an input method commits it (Chinese "
                                     "too); \\n is Return, \\t Tab, \\b Backspace, \\\\ a backslash");
    u += helpColumn("--screenshot FILE@T", "a PNG picture of the frame at T");
    u += helpColumn("--quit@T", "end the run at T");
    u += helpColumn("--screenshot FILE", "a PNG picture at --after seconds");
    u += helpColumn("--tap X,Y", "tap halfway through --after");
    u += "\n"
         "Example: register an account (the game logs in with it) and take a picture of the rooms:\n"
         "  fishgame --touch 576,78@1 --touch 616,484@1.5 --type '海豚player'@2 --touch 616,399@2.5 \\\n"
         "           --type 'secret1'@3 --touch 576,94@3.5 --screenshot /tmp/rooms.png@5.5\n"
         "\n"
         "Settings (in the settings file as key = value; here as --key=VALUE or --key VALUE; dashes\n"
         "and underscores are the same):\n";
    u += Settings::helpText();
    u += "\n"
         "Exit status: 0 when the run ended, 1 when a screenshot or the recording could not be written\n"
         "or a replay differed from its recording, 2 for a refused command line, settings file or\n"
         "recording (nothing was started).\n";
    return u;
}
