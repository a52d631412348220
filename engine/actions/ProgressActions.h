// Percentage changes of a progress timer (a loading bar running to 100 %).
#pragma once

#include "engine/actions/Action.h"

namespace eng {

// From the timer's current percentage to `percent`.
class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percent);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressTo* clone() const override { return create(_duration, _to); }
    ProgressTo* reverse() const override { return clone(); }

protected:
    float _to = 0, _from = 0;
};

class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercent, float toPercent);
    void update(float t) override;
    ProgressFromTo* clone() const override { return create(_duration, _from, _to); }
    ProgressFromTo* reverse() const override { return create(_duration, _to, _from); }

protected:
    float _from = 0, _to = 0;
};

} // namespace eng
