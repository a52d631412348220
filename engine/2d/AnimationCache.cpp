/*
 * Keeps one lazily created map from names to animations that owns a reference to each stored
 * entry. Adding retains; replacing, removing or destroying the cache releases. Lookups lend the
 * pointer without a retain, so a caller must take its own to keep it past a removal.
 */
#include "engine/2d/AnimationCache.h"

#include "engine/2d/Animation.h"

namespace eng {

namespace {
AnimationCache* s_instance = nullptr;
}

AnimationCache* AnimationCache::getInstance() {
    if (!s_instance) s_instance = new AnimationCache();
    return s_instance;
}

void AnimationCache::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

AnimationCache::~AnimationCache() {
    removeAllAnimations();
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (!animation) return;
    // Comes before the old entry's release, so adding the same object again under its name cannot
    // drop its last reference.
    animation->retain();
    auto it = _animations.find(name);
    if (it != _animations.end()) {
        it->second->release();
        it->second = animation;
    } else {
        _animations[name] = animation;
    }
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    auto it = _animations.find(name);
    return it == _animations.end() ? nullptr : it->second;
}

void AnimationCache::removeAnimation(const std::string& name) {
    auto it = _animations.find(name);
    if (it == _animations.end()) return;
    it->second->release();
    _animations.erase(it);
}

void AnimationCache::removeAllAnimations() {
    // The map is emptied first, so code run by a release finds no entry that is about to go.
    auto all = std::move(_animations);
    _animations.clear();
    for (auto& [n, a] : all)
        a->release();
}

} // namespace eng
