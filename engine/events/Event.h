// Events, listeners and touches.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Node;

// One finger (or the mouse). Locations are in design points, y upwards.
class Touch : public Ref {
public:
    Touch() = default;
    int getID() const { return _id; }
    Vec2 getLocation() const { return _point; }
    Vec2 getPreviousLocation() const { return _prevPoint; }
    Vec2 getStartLocation() const { return _startPoint; }
    Vec2 getDelta() const { return _point - _prevPoint; }
    // The old _point must be saved before it is overwritten. A first call with (10,10) sets all
    // three points, so the delta is zero; a second with (13,10) leaves the start alone, makes the
    // previous point (10,10) and the delta (3,0).
    void setTouchInfo(int id, const Vec2& p) {
        _id = id;
        _prevPoint = _started ? _point : p;
        if (!_started) _startPoint = p;
        _point = p;
        _started = true;
    }

private:
    int _id = 0;
    Vec2 _point, _prevPoint, _startPoint;
    // Tells the first setTouchInfo() from later ones. It is not reset, so a new press needs a new
    // Touch to get a new start point.
    bool _started = false;
};

class Event : public Ref {
public:
    enum class Type { TOUCH, KEYBOARD, CUSTOM };
    // The type must match the concrete class, because dispatchEvent() picks its static_cast by it.
    explicit Event(Type t) : _type(t) {}
    Type getType() const { return _type; }
    // Only sets a flag, which the dispatcher reads when the callback returns: the current listener
    // finishes, the later ones are skipped.
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }
    // The node of the listener being called (scene-graph listeners), else nullptr.
    Node* getCurrentTarget() const { return _currentTarget; }
    // The dispatcher calls this before each listener, so the value is right only inside the
    // callback.
    void setCurrentTarget(Node* n) { _currentTarget = n; }

private:
    Type _type;
    bool _stopped = false;
    Node* _currentTarget = nullptr;
};

class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };
    explicit EventTouch(EventCode c) : Event(Type::TOUCH), _code(c) {}
    EventCode getEventCode() const { return _code; }

private:
    EventCode _code;
};

class EventKeyboard : public Event {
public:
    enum class KeyCode {
        KEY_NONE,
        KEY_BACK,
        KEY_ESCAPE,
        KEY_BACKSPACE,
        KEY_ENTER,
        KEY_TAB,
        KEY_SPACE,
        KEY_MENU,
        KEY_LEFT_ARROW,
        KEY_RIGHT_ARROW,
        KEY_UP_ARROW,
        KEY_DOWN_ARROW,
        KEY_DELETE,
        KEY_HOME,
        KEY_END,
        KEY_0,
        KEY_1,
        KEY_2,
        KEY_3,
        KEY_4,
        KEY_5,
        KEY_6,
        KEY_7,
        KEY_8,
        KEY_9,
        KEY_A,
        KEY_B,
        KEY_C,
        KEY_D,
        KEY_E,
        KEY_F,
        KEY_G,
        KEY_H,
        KEY_I,
        KEY_J,
        KEY_K,
        KEY_L,
        KEY_M,
        KEY_N,
        KEY_O,
        KEY_P,
        KEY_Q,
        KEY_R,
        KEY_S,
        KEY_T,
        KEY_U,
        KEY_V,
        KEY_W,
        KEY_X,
        KEY_Y,
        KEY_Z,
        KEY_F1,
        KEY_F2,
        KEY_F3,
        KEY_F4,
        KEY_F5,
        KEY_F6,
        KEY_F7,
        KEY_F8,
        KEY_F9,
        KEY_F10,
        KEY_F11,
        KEY_F12,
    };
    EventKeyboard(KeyCode k, bool pressed) : Event(Type::KEYBOARD), _key(k), _pressed(pressed) {}
    KeyCode getKeyCode() const { return _key; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _key;
    bool _pressed;
};

// The name chooses which listeners are called; it must equal theirs exactly.
class EventCustom : public Event {
public:
    explicit EventCustom(std::string name) : Event(Type::CUSTOM), _name(std::move(name)) {}
    const std::string& getEventName() const { return _name; }
    // A plain pointer that the event neither owns nor frees. Sender and listeners must agree on
    // the type behind it.
    void setUserData(void* d) { _userData = d; }
    void* getUserData() const { return _userData; }

private:
    std::string _name;
    void* _userData = nullptr;
};

// Holds the registration state that EventDispatcher, as a friend, writes. One listener can be
// registered once at a time, since there is room for a single node and priority.
class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, KEYBOARD, CUSTOM };
    Type getType() const { return _type; }
    // Checked just before each call, so switching a listener off from another callback works
    // within the same dispatch. The listener keeps its registration.
    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }
    // The node a scene-graph listener is bound to, else nullptr.
    Node* getAssociatedNode() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }
    bool isRegistered() const { return _registered; }

protected:
    explicit EventListener(Type t) : _type(t) {}

private:
    friend class EventDispatcher;
    Type _type;
    bool _enabled = true;
    // Cleared as soon as the listener is removed, though its bucket may hold it until the running
    // dispatch ends.
    bool _registered = false;
    // Not retained here, and read on every dispatch, so the listener has to be removed before the
    // node is destroyed.
    Node* _node = nullptr;
    int _fixedPriority = 0;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    // A swallowing listener that claims a touch ends the walk, so listeners behind it never see
    // that touch begin and cannot claim it. Without a claim it swallows nothing.
    void setSwallowTouches(bool on) { _swallow = on; }
    bool isSwallowTouches() const { return _swallow; }

    // Answer true to claim the touch: only the claimant hears its moves, end or cancel.
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;
    // The mouse wheel turned by `notches` (positive: away from the player, towards the content's top or
    // left) with the pointer at `point`. Answer true when the listener stands there: it took the turn,
    // or it would take a touch there and so hides what lies behind it. Without it, a listener that
    // swallows touches stops the wheel (a modal shield), one that does not lets it go on.
    std::function<bool(const Vec2& point, float notches)> onMouseScroll;

private:
    friend class EventDispatcher;
    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}
    bool _swallow = false;
    // Touches whose start this listener accepted, matched by address. Several fingers can be
    // claimed at once.
    std::vector<Touch*> _claimed;
};

// Keys have no claims: a listener hears a release even if it did not hear the press.
class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Type::KEYBOARD) {}
};

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       std::function<void(EventCustom*)> callback);
    const std::string& getEventName() const { return _eventName; }

private:
    friend class EventDispatcher;
    EventListenerCustom() : EventListener(Type::CUSTOM) {}
    // Set once in create(). The bucket key is derived from it, so it must not change while the
    // listener is registered.
    std::string _eventName;
    std::function<void(EventCustom*)> _callback;
};

} // namespace eng
