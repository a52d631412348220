/*
 * Draws a panel in up to three layers: a colour quad from draw, a background sprite held as a
 * protected child, and the children that Widget::visit walks. The background settings are stored
 * in the panel as well as passed to the sprite, so they can be set before a picture exists and
 * survive its removal. With clipping on, visit wraps the whole walk in a clip polygon.
 */
#include "engine/ui/Layout.h"

#include "engine/2d/Scale9Sprite.h"
#include "engine/renderer/Renderer.h"

namespace eng::ui {

Layout* Layout::create() {
    return createRef<Layout>();
}

bool Layout::init() {
    if (!Widget::init()) return false;
    setAnchorPoint(Vec2::ZERO);
    return true;
}

void Layout::setBackGroundImage(const std::string& file, TextureResType type) {
    if (file.empty()) {
        removeBackGroundImage();
        return;
    }
    // The sprite is made on first use and takes over the stored insets and nine-slice flag; later
    // pictures reuse it.
    if (!_background) {
        _background = Scale9Sprite::create();
        _background->setCascadeColorEnabled(true);
        _background->setCapInsets(_backgroundCapInsets);
        _background->setScale9Enabled(_backgroundScale9);
        addProtectedChild(_background, kBackgroundZ);
    }
    if (!_background->setTexture(type == TextureResType::PLIST ? "#" + file : file)) {
        // A failed load also drops the picture shown before.
        removeBackGroundImage();
        return;
    }
    // Must be stored before onSizeChanged, which uses it as the sprite's size when nine-slice is
    // off.
    _backgroundTextureSize = _background->getOriginalSize();
    onSizeChanged();
}

void Layout::removeBackGroundImage() {
    if (!_background) return;
    removeProtectedChild(_background);
    _background = nullptr;
    _backgroundTextureSize = Size();
}

void Layout::setBackGroundImageScale9Enabled(bool on) {
    _backgroundScale9 = on;
    if (_background) _background->setScale9Enabled(on);
    onSizeChanged();
}

void Layout::setBackGroundImageCapInsets(const Rect& insets) {
    _backgroundCapInsets = insets;
    if (_background) _background->setCapInsets(insets);
}

void Layout::onSizeChanged() {
    if (!_background) return;
    _background->setPosition(_contentSize.width / 2, _contentSize.height / 2);
    _background->setContentSize(_backgroundScale9 ? _contentSize : _backgroundTextureSize);
}

void Layout::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || _colorType != BackGroundColorType::SOLID) return;
    // The panel's own opacity is multiplied by the displayed one: 128 and 128 give 128 * 128 / 255
    // = 64.
    const auto alpha = static_cast<uint8_t>(_backgroundOpacity * _displayedOpacity / 255);
    Color3B c = _backgroundColor;
    const Color3B& tint = _displayedColor;
    c = Color3B(static_cast<uint8_t>(c.r * tint.r / 255), static_cast<uint8_t>(c.g * tint.g / 255),
                static_cast<uint8_t>(c.b * tint.b / 255));
    renderer->drawColorQuad(transform, Rect(Vec2(), _contentSize), Color4B(c, alpha),
                            BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

void Layout::visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) {
    if (!_visible) return;
    if (!_clipping || !renderer) {
        Widget::visit(renderer, parentTransform, parentDirty);
        return;
    }
    const AffineTransform world = parentTransform * getNodeToParentTransform();
    const Rect r = getClippingRect();
    // The corners are in the panel's own space and world carries them to the parent's target
    // space, so a rotated panel clips as a rotated shape.
    renderer->pushClipPolygon(world, {Vec2(r.getMinX(), r.getMinY()), Vec2(r.getMaxX(), r.getMinY()),
                                      Vec2(r.getMaxX(), r.getMaxY()), Vec2(r.getMinX(), r.getMaxY())});
    Widget::visit(renderer, parentTransform, parentDirty);
    // Balances the push above; without it later siblings would be clipped too.
    renderer->popClip();
}

} // namespace eng::ui
