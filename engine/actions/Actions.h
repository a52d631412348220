// The concrete actions: moves, curves, scale, rotation, fades, tints, timing and composition.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/actions/Action.h"

namespace eng {

// Shifts a node by an offset over the duration. _delta is fixed at creation while _start belongs
// to one run, so clone and reverse carry over the first and leave the second behind.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override { return create(_duration, _delta); }
    MoveBy* reverse() const override { return create(_duration, -_delta); }

protected:
    Vec2 _delta, _start;
};

// Moves to a fixed position. It declares no update, so MoveBy::update drives it through the
// inherited _delta and _start, which startWithTarget has to prepare for the new target.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    MoveTo* clone() const override { return create(_duration, _end); }
    // Without this override the inherited version would return a MoveBy with the negated _delta.
    // The position to go back to is not known before a start, so the same move is returned.
    MoveTo* reverse() const override { return clone(); }

protected:
    Vec2 _end;
};

class BezierBy : public ActionInterval {
public:
    static BezierBy* create(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    BezierBy* clone() const override { return create(_duration, _config); }
    BezierBy* reverse() const override;

protected:
    BezierConfig _config; // relative to the start
    Vec2 _start;
};

class BezierTo : public BezierBy {
public:
    static BezierTo* create(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;
    BezierTo* clone() const override { return create(_duration, _absolute); }
    BezierTo* reverse() const override { return clone(); }

protected:
    // Kept apart from the relative _config so that clone hands on the points as given, not offsets
    // tied to the start of one run.
    BezierConfig _absolute;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float s) { return create(duration, s, s); }
    static ScaleTo* create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override { return create(_duration, _endX, _endY); }
    ScaleTo* reverse() const override { return clone(); }

protected:
    float _startX = 1, _startY = 1, _endX = 1, _endY = 1, _deltaX = 0, _deltaY = 0;
};

// Multiplies the scale by the given factors. clone and reverse read _endX and _endY as those
// factors, so startWithTarget must not overwrite them with a resulting scale.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float s) { return create(duration, s, s); }
    static ScaleBy* create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override { return create(_duration, _endX, _endY); }
    // The inverse factor undoes the scaling: 4 turns into 0.25. A factor of 0 has no finite
    // inverse, so reversing needs non-zero factors.
    ScaleBy* reverse() const override { return create(_duration, 1 / _endX, 1 / _endY); }
};

class RotateTo : public ActionInterval {
public:
    // Turns the shorter way to the given clockwise angle.
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override { return create(_duration, _dst); }
    RotateTo* reverse() const override { return clone(); }

protected:
    // _dst keeps the requested angle for clone; _start and _diff describe one run. From 350 to 10
    // degrees the shorter way is 20 forward, not 340 back.
    float _dst = 0, _start = 0, _diff = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaDegrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override { return create(_duration, _delta); }
    RotateBy* reverse() const override { return create(_duration, -_delta); }

protected:
    float _delta = 0, _start = 0;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override { return create(_duration, _to); }
    FadeTo* reverse() const override { return clone(); }

protected:
    uint8_t _from = 255, _to = 255;
};

// A FadeTo that needs just a duration. It overrides clone because the inherited one would return a
// plain FadeTo and lose this class's reverse.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override { return create(_duration); }
    // Typed as FadeTo, the base shared with FadeOut, because a sibling class could not be returned
    // as a FadeIn.
    FadeTo* reverse() const override;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override { return create(_duration); }
    FadeTo* reverse() const override;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintTo* clone() const override { return create(_duration, _to.r, _to.g, _to.b); }
    TintTo* reverse() const override { return clone(); }

protected:
    Color3B _from, _to;
};

// Shifts each channel by a signed amount. A channel change spans -255 to 255, which uint8_t cannot
// hold: from 200 to 150 is -50.
class TintBy : public ActionInterval {
public:
    static TintBy* create(float duration, int16_t dr, int16_t dg, int16_t db);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintBy* clone() const override { return create(_duration, _dr, _dg, _db); }
    TintBy* reverse() const override {
        return create(_duration, static_cast<int16_t>(-_dr), static_cast<int16_t>(-_dg),
                      static_cast<int16_t>(-_db));
    }

protected:
    int16_t _dr = 0, _dg = 0, _db = 0;
    Color3B _from;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override { return create(_duration); }
    // A wait has no direction, so its reverse is a wait of the same length.
    DelayTime* reverse() const override { return create(_duration); }
};

// Runs its actions one after the other.
class Sequence : public ActionInterval {
public:
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    // Lets callers list actions directly. The braces gather the pointers into a vector, converting
    // each to FiniteTimeAction*, so a type not derived from it fails to compile. A closing nullptr
    // fails too, because A* cannot be deduced from it; the list needs no terminator.
    template <typename... A> static Sequence* create(FiniteTimeAction* first, A*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    ~Sequence() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Sequence* clone() const override;
    Sequence* reverse() const override;

protected:
    std::vector<FiniteTimeAction*> _actions;
    std::vector<float> _starts;
    size_t _current = 0;
    bool _currentStarted = false;
};

// Runs its actions together; it lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <typename... A> static Spawn* create(FiniteTimeAction* first, A*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    ~Spawn() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Spawn* clone() const override;
    Spawn* reverse() const override;

protected:
    std::vector<FiniteTimeAction*> _actions;
    // One flag per action is needed because the actions may differ in length: with 1 s and 3 s,
    // the first is done while the spawn runs on.
    std::vector<bool> _finished;
};

// Runs an action `times` times in a row.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    // Clones the inner action too, since it holds the state of its own run and two repeats sharing
    // it would disturb each other.
    Repeat* clone() const override { return create(_inner->clone(), _times); }
    // Each round runs backwards and the count stays: three rounds of A then B become three rounds
    // of B then A.
    Repeat* reverse() const override { return create(_inner->reverse(), _times); }

protected:
    FiniteTimeAction* _inner = nullptr;
    unsigned int _times = 1, _completed = 0;
};

// Eases: progress passes through a curve before it reaches the inner action.
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    // Passes the curve's value on as progress: if ease(0.5) returns 0.3, the inner action stands
    // at 30 percent at half time. _inner must be set before the first update.
    void update(float t) override { _inner->update(ease(t)); }
    virtual float ease(float t) const = 0;
    ActionInterval* getInnerAction() const { return _inner; }
    bool initWithAction(ActionInterval* inner);

protected:
    ActionInterval* _inner = nullptr;
};

class EaseSineIn : public ActionEase {
public:
    static EaseSineIn* create(ActionInterval* inner);
    float ease(float t) const override;
    EaseSineIn* clone() const override { return create(_inner->clone()); }
    // Returns the base type so that the result may use another curve: an ease-in played backwards
    // is an ease-out.
    ActionEase* reverse() const override;
};

class EaseSineOut : public ActionEase {
public:
    static EaseSineOut* create(ActionInterval* inner);
    float ease(float t) const override;
    EaseSineOut* clone() const override { return create(_inner->clone()); }
    ActionEase* reverse() const override;
};

class EaseSineInOut : public ActionEase {
public:
    static EaseSineInOut* create(ActionInterval* inner);
    float ease(float t) const override;
    EaseSineInOut* clone() const override { return create(_inner->clone()); }
    // The sine in-out curve is symmetric about its midpoint, so played backwards it keeps its
    // shape and just the inner action is reversed.
    EaseSineInOut* reverse() const override { return create(_inner->reverse()); }
};

// ---- instant actions

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn);
    void update(float t) override;
    // Copies the std::function with its captures; objects captured by reference or pointer stay
    // shared between both actions.
    CallFunc* clone() const override { return create(_fn); }
    CallFunc* reverse() const override { return clone(); }

protected:
    std::function<void()> _fn;
};

class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> fn);
    void update(float t) override;
    CallFuncN* clone() const override { return create(_fn); }
    CallFuncN* reverse() const override { return clone(); }

protected:
    std::function<void(Node*)> _fn;
};

// Removes the node from its parent (with cleanup by default).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float t) override;
    RemoveSelf* clone() const override { return create(_cleanup); }
    // Nothing is kept with which to put the node back, so the reverse removes it too.
    RemoveSelf* reverse() const override { return clone(); }

protected:
    bool _cleanup = true;
};

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
    Show* clone() const override { return create(); }
    // ActionInstant is the base shared with Hide, which is declared below and so cannot be used
    // inline here.
    ActionInstant* reverse() const override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
    Hide* clone() const override { return create(); }
    ActionInstant* reverse() const override;
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& p);
    void update(float t) override;
    Place* clone() const override { return create(_pos); }
    // The earlier position is not stored, so the reverse places the node at the same point.
    Place* reverse() const override { return clone(); }

protected:
    Vec2 _pos;
};

} // namespace eng
