/*
 * Drives actions through time: an interval action adds up the frame times and turns them into a
 * progress for update, while an instant action passes 1 at once and is then done. RepeatForever
 * leaves its own clock alone and steps an inner action, which it retains and starts again whenever
 * that ends.
 */
#include "engine/actions/Action.h"

#include "engine/2d/Node.h"

namespace eng {

bool ActionInterval::initWithDuration(float d) {
    // A zero duration would divide by zero; such an action completes on its first step.
    _duration = d > 0 ? d : 0;
    _elapsed = 0;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0;
}

void ActionInterval::step(float dt) {
    _elapsed += dt;
    float t = _duration > 0 ? _elapsed / _duration : 1.0f;
    update(clampf(t, 0, 1));
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float dt) {
    (void)dt;
    _done = true;
    update(1);
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    auto* r = new RepeatForever();
    r->_inner = action;
    action->retain();
    r->_duration = 0;
    r->autorelease();
    return r;
}

RepeatForever::~RepeatForever() {
    if (_inner) _inner->release();
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    _inner->step(dt);
    // Restart as often as the step overshot; a zero-length inner action runs once per frame.
    int guard = 0;
    while (_inner->isDone() && guard++ < 64) {
        // With an inner duration of 1 and 1.3 elapsed, the new run begins 0.3 in, so the rhythm
        // does not drift with the frame rate. The guard allows at most 64 restarts per step and
        // drops the time beyond them.
        float over = _inner->getElapsed() - _inner->getDuration();
        _inner->startWithTarget(_target);
        if (over <= 0 || _inner->getDuration() <= 0) break;
        _inner->step(over);
    }
}

RepeatForever* RepeatForever::clone() const {
    return create(_inner->clone());
}
RepeatForever* RepeatForever::reverse() const {
    return create(_inner->reverse());
}

} // namespace eng
