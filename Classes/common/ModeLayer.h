// The one popup of the client: wait spinners, messages and confirmations. Screens do not create it
// themselves; HallDataMgr::AddpopLayer keeps exactly one alive and replaces it on every call.
//
// Except for the self-closing reminder, the popup takes every touch with a listener of fixed priority
// -2, ahead of everything ordered by the scene graph including its own buttons, and hands touches to
// its buttons itself. The back key goes the same way: whatever scene runs, the popup hears it before
// the scene's panels do and answers as one of its buttons would — cancel where it has one, else its
// ensure or close button (a waiting text's close button gives the wait up: its cancel callback runs);
// a wait spinner holds the key and does nothing. A spinner ends by the code that showed it or, when no
// answer comes, by its time-out, which runs its time-out callback and shows kWaitTimedOut in its place.
// The reminder lets the key through, as it does touches.
#pragma once

#include <functional>
#include <string>

#include "engine/2d/Scene.h"
#include "engine/ui/Widget.h"

namespace eng {
class EventListenerTouchOneByOne;
class EventListenerKeyboard;
class Touch;
class Event;
} // namespace eng
namespace eng::ui {
class Button;
}

// A registered listener of the back key (Esc on the desktop) at this fixed priority, which holds every
// back key event it hears; `onBack` runs on a release whose press it heard too (a release whose press
// went elsewhere before the listener was up is held but not acted on). Retained: its owner removes and
// releases it.
eng::EventListenerKeyboard* listenForBackKey(int priority, std::function<void()> onBack);

enum ModeType {
    MODE_WAIT = 0,          // dimmed screen, spinning wait icon, no buttons
    MODE_WAIT_TEXT = 1,     // framed text with a wait icon and a close button
    MODE_ENSURE = 2,        // title, message, ensure button
    MODE_ENSURE_CANCEL = 3, // title, message, ensure and cancel buttons
    MODE_REMIND = 4,        // message that goes away by itself after 1.2 s; touches pass beneath
    MODE_CLOSE = 5,         // AddpopLayer only: close the current popup
};

class ModeLayer : public eng::Layer {
public:
    using Callback = std::function<void()>;

    // Seconds of frame time a spinner waits for its answer: longer than a connection's own connect
    // and reply time-outs, so that their messages come first when they apply.
    static constexpr float kWaitLimit = 40.0f;
    static constexpr const char* kWaitTimedOut = "服务器没有响应，请稍后重试";

    static ModeLayer* create();
    static ModeLayer* createBytype(const std::string& title, const std::string& text, int type);
    bool init() override;
    ~ModeLayer() override;

    void WaitInit();
    void WaitTextInit(const std::string& text);
    void TextInit(const std::string& title, const std::string& text);
    void EnsureInit();
    void EnsuercancelInit();
    void RemindInit(const std::string& text);

    void setEnsureCallback(Callback callback) { m_ensureCallback = std::move(callback); }
    void setCancelCallback(Callback callback) { m_cancelCallback = std::move(callback); }
    // Runs when a spinner's wait times out, before the message replaces it.
    void setTimeoutCallback(Callback callback) { m_timeoutCallback = std::move(callback); }
    void waitTimedOut();

    // Closes a reminder: runs 1.2 s after it was built.
    void RemindCallback();

    // The ensure (tag 0) and cancel (tag 1) buttons: on release, the matching callback runs, then the
    // popup takes itself off the screen.
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    // The back key's release, when its press reached this popup too.
    void backKeyReleased();

    void onEnter() override;
    void onExit() override;

    int getType() const { return m_type; }
    eng::Node* getFrame() const { return m_pFrame; }
    eng::ui::Button* getEnsureButton() const { return m_ensureButton; }
    // The cancel button, or the close button of a waiting text.
    eng::ui::Button* getSecondButton() const { return m_secondButton; }

private:
    bool onTouchBegan(eng::Touch* touch, eng::Event* event);
    void onTouchMoved(eng::Touch* touch, eng::Event* event);
    void onTouchEnded(eng::Touch* touch, eng::Event* event);
    void onTouchCancelled(eng::Touch* touch, eng::Event* event);
    // Runs the callback of button `tag` (0 ensure, 1 cancel), then takes the popup off the screen.
    void buttonReleased(int tag);
    void addBackdrop();
    // The nine-slice frame of the given size at `position`; an empty node of that size when the picture
    // is missing, so that the layout holds.
    void addFrame(const eng::Size& size, const eng::Vec2& position);
    void popIn();
    eng::ui::Button* makeButton(const std::string& normal, const std::string& pressed, int tag,
                                const eng::Vec2& position);
    void addSpinner(eng::Node* parent, const eng::Vec2& position);

    eng::EventListenerTouchOneByOne* m_listener = nullptr; // retained while registered
    eng::EventListenerKeyboard* m_keyListener = nullptr;   // retained while registered
    eng::ui::Button* m_ensureButton = nullptr;
    eng::ui::Button* m_secondButton = nullptr; // cancel (MODE_ENSURE_CANCEL) or close (MODE_WAIT_TEXT)
    eng::ui::Widget* m_touchTarget = nullptr;
    eng::Node* m_pFrame = nullptr;
    int m_type = 0;
    Callback m_ensureCallback;
    Callback m_cancelCallback;
    Callback m_timeoutCallback;
};
