/*
 * Keeps one process-wide watcher and replays recorded events. Live input passes through tapInput
 * on its way in, while playInput sends an event to the director or the text input as if a device
 * had produced it.
 */
#include "engine/base/InputTap.h"

#include "engine/base/Director.h"
#include "engine/platform/TextInput.h"

namespace eng {

namespace {
// A function-local static is built on first use, so the watcher can be set or told during static
// initialisation.
std::function<void(const InputEvent&)>& watcher() {
    static std::function<void(const InputEvent&)> tap;
    return tap;
}
} // namespace

void setInputTap(std::function<void(const InputEvent&)> tap) {
    watcher() = std::move(tap);
}

void tapInput(const InputEvent& e) {
    // An empty function tests false, so without a watcher the event is simply not reported.
    if (const auto& tap = watcher()) tap(e);
}

void playInput(const InputEvent& e) {
    Director* d = Director::getInstance();
    TextInput* input = TextInput::getInstance();
    using Kind = InputEvent::Kind;
    switch (e.kind) {
    case Kind::TouchBegan:
        d->touchBegan(e.id, e.point);
        break;
    case Kind::TouchMoved:
        d->touchMoved(e.id, e.point);
        break;
    case Kind::TouchEnded:
        d->touchEnded(e.id, e.point);
        break;
    case Kind::TouchCancelled:
        d->touchCancelled(e.id, e.point);
        break;
    case Kind::KeyPressed:
        d->keyPressed(e.key);
        break;
    case Kind::KeyReleased:
        d->keyReleased(e.key);
        break;
    case Kind::Text:
        input->insertText(e.text);
        break;
    case Kind::Backspace:
        input->deleteBackward();
        break;
    case Kind::Return:
        input->returnPressed();
        break;
    case Kind::Tab:
        input->tabPressed();
        break;
    case Kind::Wheel:
        d->mouseScrolled(e.point, e.notches);
        break;
    }
}

} // namespace eng
