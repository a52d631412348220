/*
 * Builds a sprite and attaches it only once it has loaded and been positioned.
 */
#include "common/NodeParts.h"

#include "engine/2d/Sprite.h"

eng::Sprite* addPicture(eng::Node* parent, const std::string& file, const eng::Vec2& at) {
    eng::Sprite* s = eng::Sprite::create(file);
    if (!s) return nullptr;
    s->setPosition(at);
    parent->addChild(s);
    return s;
}
