/*
 * Moves a progress timer's percentage linearly from a start to an end value; a target that is not
 * a ProgressTimer is left unchanged.
 */
#include "engine/actions/ProgressActions.h"

#include "engine/2d/ProgressTimer.h"

namespace eng {

ProgressTo* ProgressTo::create(float duration, float percent) {
    auto* a = new ProgressTo();
    a->initWithDuration(duration);
    a->_to = percent;
    a->autorelease();
    return a;
}

void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    auto* p = dynamic_cast<ProgressTimer*>(target);
    // Read on every start, so a rerun begins where the bar stands then.
    _from = p ? p->getPercentage() : 0;
}

void ProgressTo::update(float t) {
    // From 20 to 100, t = 0.25 gives 20 + 80 * 0.25 = 40.
    if (auto* p = dynamic_cast<ProgressTimer*>(_target)) p->setPercentage(_from + (_to - _from) * t);
}

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercent, float toPercent) {
    auto* a = new ProgressFromTo();
    a->initWithDuration(duration);
    a->_from = fromPercent;
    a->_to = toPercent;
    a->autorelease();
    return a;
}

void ProgressFromTo::update(float t) {
    if (auto* p = dynamic_cast<ProgressTimer*>(_target)) p->setPercentage(_from + (_to - _from) * t);
}

} // namespace eng
