/*
 * Holds the concrete actions: moves, scales, rotations, fades and tints, the composites that run
 * other actions, the eases and the instant actions. A create() stores the parameters,
 * startWithTarget reads the node's present state, and update(t) computes the new value from that
 * starting state, so rounding does not add up over the frames. Composites and eases retain the
 * actions given to them and release them in their destructors. A call into a child can stop the
 * composite itself, which shows as a null _target, so they test it before going on.
 */
#include "engine/actions/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/Node.h"

namespace eng {
namespace {
// Common end of the factories: a negative duration becomes 0, and the new action is handed out
// autoreleased, so the caller must retain it or give it to something that does.
template <typename T> T* finish(T* a, float duration) {
    a->setDuration(duration > 0 ? duration : 0);
    a->autorelease();
    return a;
}
// Cubic Bézier in one coordinate: t = 0 gives a and t = 1 gives d. At t = 0.5 the four weights are
// 0.125, 0.375, 0.375 and 0.125.
float bezierAt(float a, float b, float c, float d, float t) {
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}
// The difference is computed as int and may be negative: from 200 to 100 at t = 0.25 gives 175.
// For t in [0, 1] the result stays between a and b and so fits a byte.
uint8_t lerp8(uint8_t a, uint8_t b, float t) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * t));
}
uint8_t clamp8(float v) {
    return static_cast<uint8_t>(std::lround(clampf(v, 0, 255)));
}
constexpr float kHalfPi = 1.57079632679f;
} // namespace

// ---------------------------------------------------------------- moves

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->_delta = delta;
    return finish(a, duration);
}
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at the start and not in create(), so the move is relative to where the node is when its
    // turn comes, for instance after an earlier step of a sequence.
    _start = target->getPosition();
}
void MoveBy::update(float t) {
    if (_target) _target->setPosition(_start + _delta * t);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->_end = position;
    return finish(a, duration);
}
// The distance is known only now: a node at (10, 0) sent to (50, 20) gets the delta (40, 20).
// Starting again from another place computes it anew.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    _delta = _end - target->getPosition();
}

BezierBy* BezierBy::create(float duration, const BezierConfig& config) {
    auto* a = new BezierBy();
    a->_config = config;
    return finish(a, duration);
}
void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}
void BezierBy::update(float t) {
    if (!_target) return;
    float x = bezierAt(0, _config.controlPoint_1.x, _config.controlPoint_2.x, _config.endPosition.x, t);
    float y = bezierAt(0, _config.controlPoint_1.y, _config.controlPoint_2.y, _config.endPosition.y, t);
    _target->setPosition(_start + Vec2(x, y));
}
// Runs the same curve backwards: the control points swap places and everything is measured from
// the old end. Controls (10, 0) and (30, 40) with end (40, 40) become (-10, 0) and (-30, -40) with
// end (-40, -40).
BezierBy* BezierBy::reverse() const {
    BezierConfig r;
    r.controlPoint_1 = _config.controlPoint_2 - _config.endPosition;
    r.controlPoint_2 = _config.controlPoint_1 - _config.endPosition;
    r.endPosition = -_config.endPosition;
    return create(_duration, r);
}

BezierTo* BezierTo::create(float duration, const BezierConfig& config) {
    auto* a = new BezierTo();
    a->_absolute = config;
    return finish(a, duration);
}
// The base class must run first, as it sets _start. The relative curve is derived from _absolute,
// which stays unchanged, so every start fits the node's position at that time.
void BezierTo::startWithTarget(Node* target) {
    BezierBy::startWithTarget(target);
    _config.controlPoint_1 = _absolute.controlPoint_1 - _start;
    _config.controlPoint_2 = _absolute.controlPoint_2 - _start;
    _config.endPosition = _absolute.endPosition - _start;
}

// ---------------------------------------------------------------- scale and rotation

ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    auto* a = new ScaleTo();
    a->_endX = sx;
    a->_endY = sy;
    return finish(a, duration);
}
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    _deltaX = _endX - _startX;
    _deltaY = _endY - _startY;
}
void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(_startX + _deltaX * t);
    _target->setScaleY(_startY + _deltaY * t);
}

ScaleBy* ScaleBy::create(float duration, float sx, float sy) {
    auto* a = new ScaleBy();
    a->_endX = sx;
    a->_endY = sy;
    return finish(a, duration);
}
// Here _endX and _endY are factors, not final scales. A start scale of 2 with the factor 1.5 gives
// a delta of 2 * 1.5 - 2 = 1 and ends at 3.
void ScaleBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    _deltaX = _startX * _endX - _startX;
    _deltaY = _startY * _endY - _startY;
}

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* a = new RotateTo();
    a->_dst = degrees;
    return finish(a, duration);
}
// Turns the shorter way round. A node at 710 starts from 350; for the target 10 the difference
// -340 becomes 20, so it runs from 350 to 370 instead of back through 180. A difference of exactly
// 180 or -180 keeps its direction.
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = std::fmod(target->getRotation(), 360.0f);
    _diff = _dst - _start;
    while (_diff > 180)
        _diff -= 360;
    while (_diff < -180)
        _diff += 360;
}
void RotateTo::update(float t) {
    if (_target) _target->setRotation(_start + _diff * t);
}

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    auto* a = new RotateBy();
    a->_delta = deltaDegrees;
    return finish(a, duration);
}
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Not reduced to one turn, and the delta isn't either, so 720 really spins the node twice.
    _start = target->getRotation();
}
void RotateBy::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}

// ---------------------------------------------------------------- fades and tints

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->_to = opacity;
    return finish(a, duration);
}
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Starts from the opacity the node has now, so a fade that begins on a half-transparent node
    // does not jump.
    _from = target->getOpacity();
}
void FadeTo::update(float t) {
    if (_target) _target->setOpacity(lerp8(_from, _to, t));
}

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->_to = 255;
    return finish(a, duration);
}
FadeTo* FadeIn::reverse() const {
    return FadeOut::create(_duration);
}

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->_to = 0;
    return finish(a, duration);
}
FadeTo* FadeOut::reverse() const {
    return FadeIn::create(_duration);
}

TintTo* TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b) {
    auto* a = new TintTo();
    a->_to = Color3B(r, g, b);
    return finish(a, duration);
}
void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}
void TintTo::update(float t) {
    if (_target)
        _target->setColor(
            Color3B(lerp8(_from.r, _to.r, t), lerp8(_from.g, _to.g, t), lerp8(_from.b, _to.b, t)));
}

TintBy* TintBy::create(float duration, int16_t dr, int16_t dg, int16_t db) {
    auto* a = new TintBy();
    a->_dr = dr;
    a->_dg = dg;
    a->_db = db;
    return finish(a, duration);
}
void TintBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}
// The deltas are signed, so the sum can leave the byte range and is clamped: 200 + 100 gives 255.
// Since each step starts from _from, a clamped value does not distort later ones.
void TintBy::update(float t) {
    if (_target)
        _target->setColor(
            Color3B(clamp8(_from.r + _dr * t), clamp8(_from.g + _dg * t), clamp8(_from.b + _db * t)));
}

DelayTime* DelayTime::create(float duration) {
    return finish(new DelayTime(), duration);
}

// ---------------------------------------------------------------- sequence

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

// _starts runs parallel to _actions and holds the time at which each one begins: durations 1, 0
// and 2 give the starts 0, 1 and 1 and a total of 3. Null entries are skipped. The durations are
// read here once, so changing a child's duration later does not move the others.
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Sequence();
    float total = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        s->_actions.push_back(a);
        s->_starts.push_back(total);
        total += a->getDuration();
    }
    return finish(s, total);
}

Sequence::~Sequence() {
    for (auto* a : _actions)
        a->release();
}

// Children are not started here but in update when their turn comes, so that each one reads the
// state its predecessor left behind.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

void Sequence::stop() {
    // Earlier children were stopped when they finished and later ones have not begun, so at most
    // the current one needs stopping.
    if (_current < _actions.size() && _currentStarted) _actions[_current]->stop();
    ActionInterval::stop();
}

void Sequence::update(float t) {
    // Walk forward from the running action; every action in between is started, finished (update(1)) and
    // stopped exactly once, so a call-back inside a sequence fires once even on a long frame.
    const bool atEnd = t >= 1;
    const float now = t * _duration;
    while (_current < _actions.size()) {
        FiniteTimeAction* a = _actions[_current];
        Node* target = _target;
        if (!target) return;
        if (!_currentStarted) {
            // At the end the start times are ignored, because rounding in t * _duration could
            // leave `now` just below the last start and its action would not run.
            if (!atEnd && now < _starts[_current]) return;
            a->startWithTarget(target);
            _currentStarted = true;
        }
        const float d = a->getDuration();
        // A child that starts at 1 and lasts 2 is at 0.5 when now is 2. One without a duration
        // counts as complete at once, so a call-back and the action after it can run in the same
        // step.
        const float local = d > 0 ? (now - _starts[_current]) / d : 1.0f;
        if (atEnd || local >= 1) {
            a->update(1);
            // The call may have stopped this sequence (its node removed or its actions stopped).
            if (!_target) return;
            a->stop();
            ++_current;
            _currentStarted = false;
            continue;
        }
        // Guards against a small negative progress from rounding.
        a->update(std::max(0.0f, local));
        return;
    }
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> c;
    for (auto* a : _actions)
        c.push_back(a->clone());
    return create(c);
}

// Both the order and the children are reversed: A then B becomes the reverse of B, then the
// reverse of A.
Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> r;
    for (auto it = _actions.rbegin(); it != _actions.rend(); ++it)
        r.push_back((*it)->reverse());
    return create(r);
}

// ---------------------------------------------------------------- spawn

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

// Lasts as long as its longest child; shorter ones finish early and are then left alone. Null
// entries are skipped.
Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Spawn();
    float longest = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        s->_actions.push_back(a);
        longest = std::max(longest, a->getDuration());
    }
    return finish(s, longest);
}

Spawn::~Spawn() {
    for (auto* a : _actions)
        a->release();
}

// Every child starts from the same state of the node, before any of them has changed it. _finished
// is sized here, and stop() and update() index it, so this must run before them.
void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    for (auto* a : _actions)
        a->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i)
        if (!_finished[i]) _actions[i]->stop();
    ActionInterval::stop();
}

void Spawn::update(float t) {
    const float now = t * _duration;
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i] || !_target) continue;
        FiniteTimeAction* a = _actions[i];
        const float d = a->getDuration();
        // Each child has its own pace within the common time: at t = 0.5 of a spawn lasting 4, a
        // child of length 4 is at 0.5, while one of length 1 has reached 2 and is finished.
        const float local = d > 0 ? now / d : 1.0f;
        if (t >= 1 || local >= 1) {
            a->update(1);
            _finished[i] = true;
            // If update(1) stopped the whole spawn, stop() has already reached this child, whose
            // _finished flag was still false. The test keeps it from being stopped twice.
            if (_target) a->stop();
        } else {
            a->update(local);
        }
    }
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> c;
    for (auto* a : _actions)
        c.push_back(a->clone());
    return create(c);
}

Spawn* Spawn::reverse() const {
    std::vector<FiniteTimeAction*> r;
    for (auto* a : _actions)
        r.push_back(a->reverse());
    return create(r);
}

// ---------------------------------------------------------------- repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action) return nullptr;
    auto* r = new Repeat();
    r->_inner = action;
    action->retain();
    r->_times = times;
    return finish(r, action->getDuration() * static_cast<float>(times));
}

Repeat::~Repeat() {
    if (_inner) _inner->release();
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _completed = 0;
    if (_times > 0) _inner->startWithTarget(target);
}

void Repeat::stop() {
    // After the last run the inner action has been stopped by update, so it is left alone here.
    if (_completed < _times) _inner->stop();
    ActionInterval::stop();
}

void Repeat::update(float t) {
    // Whole part is the number of finished runs, the rest the progress of the current one: 3 times
    // at t = 0.5 gives 1.5, so one run is complete and the second is halfway. At the end the exact
    // count is used, so that rounding can't leave the last run open.
    const double runs = t >= 1 ? static_cast<double>(_times) : static_cast<double>(t) * _times;
    // A long frame can cover several runs; each is still finished with update(1), stopped and
    // started anew, so the next one builds on the state the last one left.
    while (_completed < _times && runs >= _completed + 1) {
        _inner->update(1);
        if (!_target) return;
        _inner->stop();
        ++_completed;
        if (_completed < _times) _inner->startWithTarget(_target);
    }
    if (_completed < _times) _inner->update(static_cast<float>(runs - _completed));
}

// ---------------------------------------------------------------- eases

bool ActionEase::initWithAction(ActionInterval* inner) {
    if (!inner) return false;
    _inner = inner;
    inner->retain();
    _duration = inner->getDuration();
    return true;
}

ActionEase::~ActionEase() {
    if (_inner) _inner->release();
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

namespace {
// A null inner action gives a null ease, which the create() functions below pass on to their
// caller.
template <typename T> T* createEase(ActionInterval* inner) {
    if (!inner) return nullptr;
    T* e = new T();
    e->initWithAction(inner);
    e->autorelease();
    return e;
}
} // namespace

EaseSineIn* EaseSineIn::create(ActionInterval* inner) {
    return createEase<EaseSineIn>(inner);
}
// Slow at first, then faster: progress 0.5 becomes about 0.29.
float EaseSineIn::ease(float t) const {
    return -1 * std::cos(t * kHalfPi) + 1;
}
// Reversing swaps In and Out, because a slow start played backwards is a slow end. The inner
// action is reversed too.
ActionEase* EaseSineIn::reverse() const {
    return EaseSineOut::create(_inner->reverse());
}

EaseSineOut* EaseSineOut::create(ActionInterval* inner) {
    return createEase<EaseSineOut>(inner);
}
// Fast at first, then slower: progress 0.5 becomes about 0.71.
float EaseSineOut::ease(float t) const {
    return std::sin(t * kHalfPi);
}
ActionEase* EaseSineOut::reverse() const {
    return EaseSineIn::create(_inner->reverse());
}

EaseSineInOut* EaseSineInOut::create(ActionInterval* inner) {
    return createEase<EaseSineInOut>(inner);
}
// Slow at both ends and symmetric about the middle: 0.25 becomes about 0.15, 0.5 stays 0.5 and
// 0.75 becomes about 0.85.
float EaseSineInOut::ease(float t) const {
    return -0.5f * (std::cos(3.14159265f * t) - 1);
}

// ---------------------------------------------------------------- instant

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc();
    a->_fn = std::move(fn);
    return finish(a, 0);
}
void CallFunc::update(float) {
    if (_fn) _fn();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    auto* a = new CallFuncN();
    a->_fn = std::move(fn);
    return finish(a, 0);
}
void CallFuncN::update(float) {
    // Runs only with a live target, so the call-back does not receive a null node.
    if (_fn && _target) _fn(_target);
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->_cleanup = cleanup;
    return finish(a, 0);
}
void RemoveSelf::update(float) {
    // The removal can stop this action and clear _target, so it must stay the last thing done
    // here.
    if (_target) _target->removeFromParentAndCleanup(_cleanup);
}

Show* Show::create() {
    return finish(new Show(), 0);
}
void Show::update(float) {
    if (_target) _target->setVisible(true);
}
// Show and Hide are each other's reverse; the visibility from before the action is not remembered.
ActionInstant* Show::reverse() const {
    return Hide::create();
}

Hide* Hide::create() {
    return finish(new Hide(), 0);
}
void Hide::update(float) {
    if (_target) _target->setVisible(false);
}
ActionInstant* Hide::reverse() const {
    return Show::create();
}

Place* Place::create(const Vec2& p) {
    auto* a = new Place();
    a->_pos = p;
    return finish(a, 0);
}
// Sets the position outright, without reading where the node was.
void Place::update(float) {
    if (_target) _target->setPosition(_pos);
}

} // namespace eng
