/*
 * Turns step options into a list ordered by time and plays that list against the game clock.
 * InputScript::add parses each option; one without a time waits in _untimed until finish gives it
 * a time and merges it into _steps. checkPoints reads _steps alone, so it has to run after finish
 * to cover those too. ScriptPlayer then walks a step list: each call of play first moves on the
 * touches still held, then starts the steps that have come due. _drawnSinceStep and _undrawnInput
 * tie the playing to the drawing, so that a picture or the end of the run waits for the frame that
 * shows the input.
 */
#include "app/ScriptedInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/FromChars.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/GLView.h"
#include "engine/platform/TextInput.h"
#include "engine/renderer/Image.h"
#include "engine/ui/Utf8Text.h"

namespace {

using Kind = ScriptStep::Kind;
using Typed = ScriptStep::Typed;

// Longer than any scripted run; keeps every sum of times far from float trouble.
constexpr double kLongestTime = 24 * 3600;

struct KeyName {
    const char* name;
    eng::EventKeyboard::KeyCode code;
};
// The refusal in parseWhat lists the known keys by hand, so a new entry here needs its name added
// there.
constexpr KeyName kKeys[] = {
    {"back", eng::EventKeyboard::KeyCode::KEY_BACK},
};

// A decimal number at the front of `text`, taken off it.
bool takeNumber(std::string_view& text, double& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    double v = 0;
    auto [p, ec] = eng::fromChars(begin, end, v, std::chars_format::fixed);
    // NaN has to stop here: the range checks of the callers compare with < and >, which are false
    // for NaN and would let it pass. On failure both `text` and `out` stay as they were.
    if (ec != std::errc() || p == begin || !std::isfinite(v)) return false;
    out = v;
    text.remove_prefix(static_cast<size_t>(p - begin));
    return true;
}

bool takeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// What follows the point stays in `text`, and the caller decides whether that may be nothing, a
// ':' or more. On failure `text` may already have lost its first number, while `out` is unchanged.
bool takePoint(std::string_view& text, eng::Vec2& out) {
    double x = 0, y = 0;
    if (!takeNumber(text, x) || !takeChar(text, ',') || !takeNumber(text, y)) return false;
    out = eng::Vec2(static_cast<float>(x), static_cast<float>(y));
    return true;
}

// "T" or, where a hold is allowed, "T+H".
bool parseWhen(std::string_view text, bool holdAllowed, ScriptStep& step, std::string& why) {
    const char* form = holdAllowed ? "T or T+H" : "T";
    if (!takeNumber(text, step.at)) {
        why = std::string("after @ comes the time in seconds of game time (") + form + ")";
        return false;
    }
    // Without a hold allowed the '+' is left in place and refused below: --quit@3+1 reports the
    // unexpected "+1".
    if (holdAllowed && takeChar(text, '+')) {
        if (!takeNumber(text, step.hold)) {
            why = "after + comes how long the touch is held, in seconds";
            return false;
        }
    }
    if (!text.empty()) {
        why = std::string("unexpected \"") + std::string(text) + "\" after the time (" + form + ")";
        return false;
    }
    if (step.at < 0 || step.at > kLongestTime || step.hold < 0 || step.hold > kLongestTime) {
        why = "times are seconds from 0 to 86400";
        return false;
    }
    return true;
}

bool parseTyped(std::string_view text, std::vector<Typed>& out, std::string& why) {
    const std::string whole(text);
    std::string joined;
    for (const std::string& c : eng::ui::utf8::characters(whole))
        joined += c;
    // The split characters are put together again; if that does not give back the same bytes, the
    // input did not split as UTF-8.
    if (joined != whole) {
        why = "the text is not UTF-8";
        return false;
    }
    // Neighbouring text is gathered into one piece, so a\nb with a written backslash becomes the
    // text "a", a Return and the text "b".
    auto add = [&out](Typed::What what, std::string piece = {}) {
        if (what == Typed::What::Text && !out.empty() && out.back().what == Typed::What::Text)
            out.back().text += piece;
        else
            out.push_back({what, std::move(piece)});
    };
    // Going byte by byte is enough: the special characters are all ASCII, which never occurs
    // inside a multi-byte UTF-8 character, and add joins the bytes of such a character again. A
    // carriage return followed by a line feed gives two Returns.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            add(Typed::What::Return);
        } else if (c == '\t') {
            add(Typed::What::Tab);
        } else if (c != '\\') {
            add(Typed::What::Text, std::string(1, c));
        } else if (i + 1 == text.size()) {
            why = "a lone \\ at the end (\\\\ types a backslash)";
            return false;
        } else {
            // The increment takes the letter after the backslash too, so the loop does not type it
            // as text.
            switch (text[++i]) {
            case 'n':
                add(Typed::What::Return);
                break;
            case 'b':
                add(Typed::What::Backspace);
                break;
            case 't':
                add(Typed::What::Tab);
                break;
            case '\\':
                add(Typed::What::Text, "\\");
                break;
            default:
                why = std::string("unknown escape \\") + text[i] +
                      " (\\n Return, \\t Tab, \\b Backspace, \\\\ a backslash)";
                return false;
            }
        }
    }
    if (out.empty()) {
        why = "nothing to type";
        return false;
    }
    return true;
}

// The step of one option without its time, from the part before the last '@'.
bool parseWhat(std::string_view option, std::string_view what, ScriptStep& step, std::string& why) {
    if (option == "--touch" || option == "--tap") {
        step.kind = Kind::Touch;
        if (!takePoint(what, step.from) || !what.empty()) {
            why = "the point is X,Y in design points";
            return false;
        }
        // A touch ends at `to`, so a touch that stays in place needs both points set.
        step.to = step.from;
    } else if (option == "--drag") {
        step.kind = Kind::Drag;
        if (!takePoint(what, step.from) || !takeChar(what, ':') || !takePoint(what, step.to) ||
            !what.empty()) {
            why = "the points are X1,Y1:X2,Y2 in design points";
            return false;
        }
    } else if (option == "--key") {
        step.kind = Kind::Key;
        for (const KeyName& k : kKeys)
            if (what == k.name) step.key = k.code;
        // KEY_NONE means that no name matched, which relies on a new step starting with that key.
        if (step.key == eng::EventKeyboard::KeyCode::KEY_NONE) {
            why = "unknown key \"" + std::string(what) + "\" (known: back)";
            return false;
        }
    } else if (option == "--wheel") {
        // The wheel has no step of its own: it plays as the input a recording would hold.
        step.kind = Kind::Recorded;
        double notches = 0;
        if (!takePoint(what, step.from) || !takeChar(what, ':') || !takeNumber(what, notches) ||
            !what.empty() || notches == 0 || std::fabs(notches) > 100) {
            why = "X,Y:N, a design point and the wheel's steps (from -100 to 100, not 0; positive: away)";
            return false;
        }
        step.to = step.from;
        step.input.kind = eng::InputEvent::Kind::Wheel;
        // Playing hands over step.input alone, so the point has to be copied into it.
        step.input.point = step.from;
        step.input.notches = static_cast<float>(notches);
    } else if (option == "--type") {
        step.kind = Kind::Type;
        if (!parseTyped(what, step.typed, why)) return false;
    } else if (option == "--screenshot") {
        step.kind = Kind::Screenshot;
        step.file = std::string(what);
        if (step.file.empty()) {
            why = "no file name";
            return false;
        }
    } else {
        why = "not a step";
        return false;
    }
    return true;
}

std::string seconds(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", t);
    return buf;
}

} // namespace

// The time of --quit is part of the option itself, hence the prefix match. The other names must
// agree with those parseWhat knows.
bool InputScript::isStepOption(std::string_view option) {
    for (const char* name : {"--touch", "--tap", "--drag", "--key", "--wheel", "--type", "--screenshot"})
        if (option == name) return true;
    return option.rfind("--quit@", 0) == 0;
}

// On success the step is in _steps or _untimed; on failure neither list changes and `error` starts
// with the option as it was given.
bool InputScript::add(std::string_view option, std::string_view value, std::string& error) {
    ScriptStep step;
    step.source = std::string(option) + (value.empty() ? "" : " " + std::string(value));
    auto refuse = [&](const std::string& why) {
        error = step.source + ": " + why;
        return false;
    };
    std::string why;
    // Quit therefore stays the last entry of _steps, which finish relies on.
    if (!_steps.empty() && _steps.back().kind == Kind::Quit)
        return refuse("nothing can follow " + _steps.back().source);
    if (option.rfind("--quit@", 0) == 0) {
        step.kind = Kind::Quit;
        // Skips the seven characters of "--quit@".
        if (!parseWhen(option.substr(7), false, step, why)) return refuse(why);
    } else {
        const size_t at = value.rfind('@');
        if (at == std::string_view::npos) {
            // The forms of earlier versions: their time comes from --after.
            if (option != "--tap" && option != "--screenshot")
                return refuse("needs @T, the time in seconds of game time");
            if (!parseWhat(option, value, step, why)) return refuse(why);
            _untimed.push_back(std::move(step));
            return true;
        }
        if (!parseWhat(option, value.substr(0, at), step, why)) return refuse(why);
        const bool holds = step.kind == Kind::Touch || step.kind == Kind::Drag;
        if (!parseWhen(value.substr(at + 1), holds, step, why)) return refuse(why);
    }
    // Equal times are accepted and keep the order in which they were given.
    if (!_steps.empty() && step.at < _steps.back().at)
        return refuse("at " + seconds(step.at) + ", before the step given before it (" +
                      _steps.back().source + "); steps come in time order");
    _steps.push_back(std::move(step));
    return true;
}

// Gives the untimed steps their times and sorts them in: with `after` 4, a tap comes at 2 seconds
// and a screenshot at 4. After a failure some of them may already have moved to _steps, so the
// script should not be used further.
bool InputScript::finish(double after, std::string& error) {
    for (ScriptStep& step : _untimed) {
        step.at = step.kind == Kind::Touch ? after / 2 : after;
        // upper_bound finds the place behind all steps of the same time, so an untimed step plays
        // after the timed ones it ties with.
        auto pos = std::upper_bound(_steps.begin(), _steps.end(), step.at,
                                    [](double t, const ScriptStep& s) { return t < s.at; });
        if (pos != _steps.begin() && std::prev(pos)->kind == Kind::Quit) {
            const ScriptStep& quit = *std::prev(pos);
            if (step.at > quit.at) {
                error = step.source + ": at " + seconds(step.at) + " (from --after) it would follow " +
                        quit.source;
                return false;
            }
            // At the same time as the quit the step goes in front of it; behind it, it would never
            // play.
            pos = std::prev(pos);
        }
        _steps.insert(pos, std::move(step));
    }
    _untimed.clear();
    return true;
}

// Points on the edges count as inside. Steps other than touches and drags are not checked, and the
// first bad point ends the search.
bool InputScript::checkPoints(const eng::Size& design, std::string& error) const {
    auto inside = [&](const eng::Vec2& p) {
        return p.x >= 0 && p.y >= 0 && p.x <= design.width && p.y <= design.height;
    };
    for (const ScriptStep& s : _steps) {
        if (s.kind != Kind::Touch && s.kind != Kind::Drag) continue;
        for (const eng::Vec2& p : {s.from, s.to}) {
            if (inside(p)) continue;
            char buf[160];
            std::snprintf(buf, sizeof buf, ": the point %g,%g is outside the design area (0..%g, 0..%g)", p.x,
                          p.y, design.width, design.height);
            error = s.source + buf;
            return false;
        }
    }
    return true;
}

// --- playing ---

ScriptPlayer::ScriptPlayer(std::vector<ScriptStep> steps) : _steps(std::move(steps)) {}

void ScriptPlayer::play(double clock, eng::GLView* view) {
    eng::Director* d = eng::Director::getInstance();
    // Held touches go first, so one that is due to end is lifted before a new step begins, and a
    // touch begun in this call gets its first advance in the next.
    for (auto it = _held.begin(); it != _held.end();)
        it = advanceHeld(*it, clock, d) ? _held.erase(it) : std::next(it);
    // Several steps can start in one call, so after a long frame all that are due catch up in
    // order.
    while (!_quit && _next < _steps.size() && _steps[_next].at <= clock) {
        const ScriptStep& step = _steps[_next];
        if (step.kind == Kind::Screenshot) {
            // Leaving the loop without advancing _next makes a later call try again. The steps
            // behind the picture wait as well, so a quit cannot overtake it.
            if (!_drawnSinceStep) break; // the picture shows what the steps before it did
            shoot(step, clock, view);
        } else if (step.kind == Kind::Quit) {
            _quit = true;
        } else {
            start(step, d);
            // The first flag holds back a following screenshot, the second keeps finished() false
            // until the input has been drawn.
            _drawnSinceStep = false;
            _undrawnInput = true;
        }
        ++_next;
    }
}

// A quit ends the run at once, even with touches still held. Otherwise all steps must have
// started, every held touch must be up and the last input drawn.
bool ScriptPlayer::finished() const {
    return _quit || (_next == _steps.size() && _held.empty() && !_undrawnInput);
}

void ScriptPlayer::start(const ScriptStep& step, eng::Director* d) {
    switch (step.kind) {
    case Kind::Touch:
    case Kind::Drag: {
        // Each touch gets a new id, so touches that overlap in time stay apart.
        const int id = _nextTouchId++;
        d->touchBegan(id, step.from);
        // A held touch is moved and ended by advanceHeld in later calls; without a hold the whole
        // touch happens within this one.
        if (step.hold > 0) {
            _held.push_back({step, id});
        } else {
            if (step.kind == Kind::Drag) d->touchMoved(id, step.to);
            d->touchEnded(id, step.to);
        }
        break;
    }
    case Kind::Key:
        d->keyPressed(step.key);
        d->keyReleased(step.key);
        break;
    case Kind::Type: {
        eng::TextInput* input = eng::TextInput::getInstance();
        // This is a warning and not a failure: the pieces are still passed on and the script
        // continues.
        if (!input->isActive())
            eng::log(eng::Warn, "ScriptedInput", "%s: no edit box has the focus, the text goes nowhere",
                     step.source.c_str());
        for (const Typed& t : step.typed) {
            if (t.what == Typed::What::Text)
                input->insertText(t.text);
            else if (t.what == Typed::What::Return)
                input->returnPressed();
            else if (t.what == Typed::What::Tab)
                input->tabPressed();
            else
                input->deleteBackward();
        }
        break;
    }
    case Kind::Recorded:
        eng::playInput(step.input);
        break;
    case Kind::Screenshot:
    // play handles these two kinds itself and does not pass them here.
    case Kind::Quit:
        break;
    }
}

// Returns true once the touch has ended, which tells play to drop it from _held.
bool ScriptPlayer::advanceHeld(Held& held, double clock, eng::Director* d) {
    const ScriptStep& s = held.step;
    const bool up = clock >= s.at + s.hold;
    if (s.kind == Kind::Drag) {
        // The point moves in a straight line with time: a drag 100,100:300,100@2+4 is a quarter
        // done at 3 seconds, at x 150. At the end t is exactly 1, so the last move reaches `to`
        // before the touch ends. The division needs a hold above 0, which start ensures by holding
        // no other steps.
        const float t = up ? 1.0f : static_cast<float>(std::clamp((clock - s.at) / s.hold, 0.0, 1.0));
        d->touchMoved(held.id, s.from + (s.to - s.from) * t);
        _undrawnInput = true;
    }
    if (!up) return false;
    d->touchEnded(held.id, s.to);
    _undrawnInput = true;
    return true;
}

// A failed picture is logged and counted in _failures, and the script goes on. The printed time is
// the clock of the frame, which can be later than the step's own time.
void ScriptPlayer::shoot(const ScriptStep& step, double clock, eng::GLView* view) {
    eng::Image* picture = view ? view->captureImage() : nullptr;
    if (picture && picture->saveToFile(step.file)) {
        std::printf("screenshot written to %s (%.2f s of game time)\n", step.file.c_str(), clock);
        // Brings the line out at once even when stdout is a pipe or a file and therefore buffered.
        std::fflush(stdout);
        return;
    }
    eng::log(eng::Error, "ScriptedInput", "%s: could not write the screenshot%s", step.source.c_str(),
             picture ? "" : " (this view draws nothing)");
    ++_failures;
}
