// The desktop runs of the game and of the engine demo: what can still refuse a run before it starts,
// the view it draws on, and the frame loop that plays the scripted input.
#pragma once

#include <string>

#include "app/DesktopOptions.h"

namespace eng {
class GLView;
}
class RunSession;

// The command line: false when the program ends here with `status` (after --help, 0; after a refused
// option, 2 with the message on stderr).
bool readDesktopCommandLine(int argc, char** argv, DesktopOptions& o, int& status);
// The settings (file, then overrides), the log threshold and the script's points against the design
// area. False (with the reason on stderr) when the run must not start.
bool prepareDesktopRun(const DesktopOptions& o, const eng::Size& design);
// With no display, no script, no frame limit and no wish for off-screen, there is nothing to show and
// nowhere to show it: prints how to take a screenshot instead and returns true.
bool explainNoDisplay(const DesktopOptions& o);
// The window when the settings want one and a display is reachable, else the off-screen view.
eng::GLView* createRunView(const DesktopOptions& o, const std::string& title);
// Frames until the game ends, the window closes, the frame limit or the end of the script. A stepped
// clock advances every frame by the frame interval at once (off-screen pictures that do not depend on
// the machine's speed); otherwise frames follow real time. Returns the exit status: 1 when a
// screenshot failed, else 0. A recorded or replayed run's session (app/RunRecording.h) sees every
// frame start and the end, may pace the stepped frames to real time, gives the script's steps and adds
// its status.
int runDesktopLoop(eng::GLView* view, const DesktopOptions& o, bool steppedClock,
                   RunSession* session = nullptr);

// The game: the art folder, the application delegate with its surface, then the loop. The second form
// parses a command line first (and answers --help).
int runDesktopGame(const DesktopOptions& o);
int runDesktopGame(int argc, char** argv);
