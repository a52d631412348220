// The command line of the desktop program (fishgame), for the game and the engine demo alike: how
// the run goes (window size, frames, off screen, demo), the scripted input (app/ScriptedInput.h) and
// the overrides of the deployment settings (app/Settings.h). Conventions: `--help` prints the options
// and exits 0; an unknown option or a bad value is refused with a message and exit status 2 before
// anything runs.
#pragma once

#include <string>

#include "app/ScriptedInput.h"
#include "app/Settings.h"
#include "engine/base/Types.h"

struct DesktopOptions {
    bool help = false;
    bool demo = false;
    long frames = -1;              // stop after this many frames; -1: no limit
    eng::Size window{1152, 648};   // window or off-screen size in pixels
    double after = 3;              // game seconds: when "--screenshot FILE" is taken
    InputScript script;            // finished: every step has its time
    std::string configFile;        // empty: the default settings file when it exists
    std::string recordFile;        // --record: the run's recording (app/RunRecording.h)
    std::string replayFile;        // --replay: the recording this run replays
    Settings::Overrides overrides; // in the order given; --verbose and --offscreen are two of them
};

// False with `error` (naming the option) for an unknown option, a missing or bad value, or a bad step.
bool parseDesktopOptions(int argc, char** argv, DesktopOptions& out, std::string& error);

// The text `--help` prints.
std::string desktopUsage();
