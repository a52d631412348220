// Plays a frame animation on a sprite: frame i shows while the elapsed share of the loop lies in its
// slice of the delay units. Loops come from the animation; a restoring animation puts back the frame
// shown before it when it stops.
#pragma once

#include "engine/actions/Action.h"

namespace eng {

class Animation;
class SpriteFrame;

class Animate : public ActionInterval {
public:
    // nullptr (with a log line) for a null animation.
    static Animate* create(Animation* animation);
    ~Animate() override;

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animate* clone() const override;
    // The same frames backwards.
    Animate* reverse() const override;

    Animation* getAnimation() const { return _animation; }
    // Index of the frame shown last (-1 before the first).
    int getCurrentFrameIndex() const { return _currentFrame; }

private:
    Animation* _animation = nullptr;
    std::vector<float> _splitTimes; // start of each frame as a share of one loop
    int _currentFrame = -1;
    unsigned int _executedLoops = 0;
    SpriteFrame* _originalFrame = nullptr;
};

} // namespace eng
