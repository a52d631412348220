// Scripted input of a desktop run: taps, held touches, drags, keys, typed text and screenshots at
// given times, played into the running game through the same entry points the window uses, so a run
// can be scripted ("do this, then that") for the window and the off-screen view alike.
//
// Points are design points (origin bottom left). Times are seconds of the game's clock since the
// start: the sum of the frame times the director has advanced, the clock every animation and timer of
// the game runs on. Steps come in time order; steps due at the same time play in the order given, and
// a screenshot always shows the effect of every step before it (it waits for the next frame when
// needed). The step values are command-line text, outside input: anything malformed is refused with a
// message that names the option and what is wrong.
//
//   --touch X,Y@T             tap at T            --touch X,Y@T+H   touch held for H seconds
//   --drag X1,Y1:X2,Y2@T+H    a touch moved from one point to the other over H seconds
//   --key back@T              the back key        --type TEXT@T     text into the focused edit box
//   --wheel X,Y:N@T           the mouse wheel turned N steps over a point (positive: away)
//   --screenshot FILE@T       a picture of the frame at T       --quit@T   the run ends at T
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/InputTap.h"
#include "engine/base/Types.h"
#include "engine/events/Event.h"

namespace eng {
class Director;
class GLView;
} // namespace eng

struct ScriptStep {
    // Recorded: one input as it entered the engine, from a run's recording (never from options).
    enum class Kind { Touch, Drag, Key, Type, Screenshot, Quit, Recorded };
    // What --type delivers, piece by piece: text as an input method commits it, Return, Tab, Backspace.
    struct Typed {
        enum class What { Text, Return, Tab, Backspace };
        What what = What::Text;
        std::string text;
        bool operator==(const Typed&) const = default;
    };
    Kind kind = Kind::Touch;
    double at = 0;   // game seconds since the start
    double hold = 0; // touches and drags: how long the finger stays down
    eng::Vec2 from, to;
    eng::EventKeyboard::KeyCode key = eng::EventKeyboard::KeyCode::KEY_NONE;
    std::vector<Typed> typed;
    std::string file;
    eng::InputEvent input; // Recorded
    std::string source;    // the option as given, for messages
};

class InputScript {
public:
    // The options that are steps ("--touch", "--quit@T", ...), for the command-line parser. All but
    // "--quit@T" take a value.
    static bool isStepOption(std::string_view option);
    static bool takesValue(std::string_view option) { return option.rfind("--quit@", 0) != 0; }

    // One option and its value ("--touch", "100,200@1.5"; "--quit@3" has none). False with a message
    // for a malformed step, a time earlier than the step before it, or a step after --quit. The forms
    // without a time, "--tap X,Y" and "--screenshot FILE", are placed by finish().
    bool add(std::string_view option, std::string_view value, std::string& error);
    // Once `after` is known: "--tap X,Y" taps halfway through it, "--screenshot FILE" is taken at it;
    // they take their place among the timed steps by time. False when one would follow --quit.
    bool finish(double after, std::string& error);
    // Every point inside the design area (0..width, 0..height). False with a message naming the step.
    bool checkPoints(const eng::Size& design, std::string& error) const;

    const std::vector<ScriptStep>& steps() const { return _steps; }
    bool empty() const { return _steps.empty() && _untimed.empty(); }

private:
    std::vector<ScriptStep> _steps;
    std::vector<ScriptStep> _untimed; // their times come from finish()
};

// Plays a script into the director as the game's clock advances. The loop calls play() before every
// frame with the game time reached so far, and frameDrawn() after each frame the director drew.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptStep> steps);

    // Input and pictures whose time has come. Screenshots are of the view's last frame.
    void play(double clock, eng::GLView* view);
    void frameDrawn() {
        _drawnSinceStep = true;
        _undrawnInput = false;
    }
    // Every step played, every touch lifted and its effect drawn (or --quit reached).
    bool finished() const;
    // Pictures that could not be taken or written.
    int failures() const { return _failures; }

private:
    struct Held {
        ScriptStep step;
        int id;
    };
    void start(const ScriptStep& step, eng::Director* d);
    // Moves a dragged touch on and lifts a touch whose time is up; true once lifted.
    bool advanceHeld(Held& held, double clock, eng::Director* d);
    void shoot(const ScriptStep& step, double clock, eng::GLView* view);

    std::vector<ScriptStep> _steps;
    size_t _next = 0;
    std::vector<Held> _held;
    int _nextTouchId = 1; // the window's mouse is touch 0
    // A picture waits for a frame drawn after the steps before it; the run's end for one drawn after
    // the last input of any kind.
    bool _drawnSinceStep = false;
    bool _undrawnInput = false;
    bool _quit = false;
    int _failures = 0;
};
