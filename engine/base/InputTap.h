// One watcher of the input as it enters the engine: touches, the wheel and keys at the director, typed text
// at the text input, whoever delivered them (a window, a script, a test). A run's recording keeps them to
// play them again at the same frames. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Types.h"
#include "engine/events/Event.h"

namespace eng {

struct InputEvent {
    enum class Kind {
        TouchBegan,
        TouchMoved,
        TouchEnded,
        TouchCancelled,
        KeyPressed,
        KeyReleased,
        Text,
        Backspace,
        Return,
        Tab,
        Wheel
    };
    Kind kind = Kind::TouchBegan;
    int id = 0;        // touches
    Vec2 point;        // touches and the wheel, in design points
    float notches = 0; // the wheel: positive away from the player
    EventKeyboard::KeyCode key = EventKeyboard::KeyCode::KEY_NONE;
    std::string text; // Text: committed UTF-8
};

// Replaces the watcher; an empty function removes it.
void setInputTap(std::function<void(const InputEvent&)> tap);
// Called by the entry points.
void tapInput(const InputEvent& e);
// Delivers the event through the entry point of its kind (which tells the watcher again).
void playInput(const InputEvent& e);

} // namespace eng
