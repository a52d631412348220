// Animations by name (the loading scene builds them once, the game plays them by name).
#pragma once

#include <map>
#include <string>

namespace eng {

class Animation;

class AnimationCache {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();
    ~AnimationCache();

    // Replaces an animation of the same name.
    void addAnimation(Animation* animation, const std::string& name);
    // nullptr (quietly: callers test for optional animations) when there is none.
    Animation* getAnimation(const std::string& name) const;
    void removeAnimation(const std::string& name);
    void removeAllAnimations();
    size_t getAnimationCount() const { return _animations.size(); }

private:
    AnimationCache() = default;
    std::map<std::string, Animation*> _animations;
};

} // namespace eng
