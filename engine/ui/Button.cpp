/*
 * Draws a button with three stacked picture renderers, of which at most one is visible, and a
 * title label made on demand. Loading records per picture whether it succeeded, and those flags
 * steer the layout, the choice of picture and the automatic zoom. The onPressStateChanged hooks
 * choose a picture and pass it to showOnly, which lays everything out afresh before it applies the
 * zoom. Setters that alter pictures or layout therefore end with onSizeChanged and then
 * updateBrightState, in that order.
 */
#include "engine/ui/Button.h"

#include "engine/2d/Label.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/base/Log.h"
#include "engine/ui/FontLabel.h"

namespace eng::ui {

Button* Button::create() {
    return createRef<Button>();
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    return createRef<Button>(normal, pressed, disabled, type);
}

bool Button::init() {
    if (!Widget::init()) return false;
    // Until a size is set, the button follows its normal picture and pictures are drawn at their
    // own size.
    _ignoreSize = true;
    _normal = Scale9Sprite::create();
    _pressed = Scale9Sprite::create();
    _disabled = Scale9Sprite::create();
    for (Scale9Sprite* r : {_normal, _pressed, _disabled}) {
        r->setScale9Enabled(false);
        r->setVisible(false);
        r->setCascadeColorEnabled(true);
    }
    // Each renderer has a z order of its own, though showOnly never leaves two of them visible.
    addProtectedChild(_normal, kRendererZ);
    addProtectedChild(_pressed, kRendererZ + 1);
    addProtectedChild(_disabled, kRendererZ + 2);
    setTouchEnabled(true);
    updateBrightState();
    return true;
}

bool Button::init(const std::string& normal, const std::string& pressed, const std::string& disabled,
                  TextureResType type) {
    if (!init()) return false;
    loadTextures(normal, pressed, disabled, type);
    return true;
}

Button::~Button() = default;

bool Button::loadInto(Scale9Sprite* renderer, const std::string& file, TextureResType type) {
    // The renderer is not touched for an empty name; the false result alone keeps it from being
    // laid out or shown.
    if (file.empty()) return false;
    // Scale9Sprite reads "#name" as a sprite frame.
    return renderer->setTexture(type == TextureResType::PLIST ? "#" + file : file);
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

void Button::loadTextureNormal(const std::string& file, TextureResType type) {
    _normalLoaded = loadInto(_normal, file, type);
    _normalTextureSize = _normalLoaded ? _normal->getOriginalSize() : Size();
    // Only the normal picture gives the button its size; the pressed and disabled loaders leave it
    // alone.
    setContentSizeFromRenderer(_normalTextureSize);
    // Run whatever the call above did, since a new picture can have another original size while
    // the button's own size stays.
    onSizeChanged();
    updateBrightState();
}

void Button::loadTexturePressed(const std::string& file, TextureResType type) {
    _pressedLoaded = loadInto(_pressed, file, type);
    onSizeChanged();
    updateBrightState();
}

void Button::loadTextureDisabled(const std::string& file, TextureResType type) {
    _disabledLoaded = loadInto(_disabled, file, type);
    onSizeChanged();
    updateBrightState();
}

void Button::setScale9Enabled(bool on) {
    _scale9 = on;
    // Set on all three, loaded or not, so a picture loaded later is drawn the same way.
    for (Scale9Sprite* r : {_normal, _pressed, _disabled})
        r->setScale9Enabled(on);
    onSizeChanged();
    updateBrightState();
}

void Button::setCapInsets(const Rect& insets) {
    // One rectangle for all three pictures; when their sizes differ, use the setters for single
    // renderers.
    setCapInsetsNormalRenderer(insets);
    setCapInsetsPressedRenderer(insets);
    setCapInsetsDisabledRenderer(insets);
}
void Button::setCapInsetsNormalRenderer(const Rect& insets) {
    _normal->setCapInsets(insets);
}
void Button::setCapInsetsPressedRenderer(const Rect& insets) {
    _pressed->setCapInsets(insets);
}
void Button::setCapInsetsDisabledRenderer(const Rect& insets) {
    _disabled->setCapInsets(insets);
}

bool Button::isPressedActionEnabled() const {
    // In automatic mode the answer follows the pressed picture, so loading one later switches the
    // zoom off. An explicit 0 or 1 is not affected by loading.
    return _pressZoom < 0 ? !_pressedLoaded : _pressZoom == 1;
}

// ---------------------------------------------------------------- title

void Button::ensureTitle() {
    if (_title) return;
    // Uses the stored font and colour, so they can be set before there is a title.
    _title = createFontLabel("", _titleFontName, _titleFontSize);
    _title->setTextColor(Color4B(_titleColor, 255));
    addProtectedChild(_title, kLabelZ);
    // Centres the new label, which no earlier layout could have placed.
    onSizeChanged();
}

void Button::setTitleText(const std::string& text) {
    // An empty text does not create a label, but it does clear one that exists.
    if (!_title && text.empty()) return;
    ensureTitle();
    _title->setString(text);
}

std::string Button::getTitleText() const {
    return _title ? _title->getString() : std::string();
}

void Button::setTitleColor(const Color3B& color) {
    _titleColor = color;
    if (_title) _title->setTextColor(Color4B(color, 255));
}

Color3B Button::getTitleColor() const {
    return _titleColor;
}

void Button::setTitleFontSize(float size) {
    _titleFontSize = size;
    if (_title) _title->setSystemFontSize(size);
}

void Button::setTitleFontName(const std::string& name) {
    _titleFontName = name;
    if (!_title) return;
    Label* fresh = refontLabel(_title, name, _titleFontSize);
    // The label may be another object from here on, so a pointer taken from getTitleRenderer must
    // be fetched again.
    _title = static_cast<Label*>(replaceProtectedChild(_title, fresh));
}

Node* Button::getVirtualRenderer() {
    // Disabled goes before highlighted. The fallback is the normal renderer even if it has no
    // picture, whereas the hooks below pass nullptr to showOnly in that case.
    if (!_bright || !_enabled) return _disabledLoaded ? _disabled : _normal;
    if (_highlight && _pressedLoaded) return _pressed;
    return _normal;
}

// ---------------------------------------------------------------- look

void Button::layoutRenderer(Scale9Sprite* r, bool loaded) {
    if (!loaded) return;
    const Size size = _contentSize;
    r->setPosition(size.width / 2, size.height / 2);
    if (_scale9 || _ignoreSize) {
        // Nine-slice drawing stretches through the content size, not the scale, which would
        // distort the corners.
        r->setContentSize(_scale9 ? size : r->getOriginalSize());
        r->setScale(1);
        return;
    }
    // A plain picture stretched to the size that was set.
    const Size orig = r->getOriginalSize();
    r->setContentSize(orig);
    // A 100 x 40 picture on a 200 x 60 button gets scales 2 and 1.5. An empty picture keeps scale
    // 1 instead of dividing by zero.
    r->setScaleX(orig.width > 0 ? size.width / orig.width : 1);
    r->setScaleY(orig.height > 0 ? size.height / orig.height : 1);
}

void Button::onSizeChanged() {
    // Guards against size changes that arrive before init has made the renderers.
    if (!_normal) return;
    layoutRenderer(_normal, _normalLoaded);
    layoutRenderer(_pressed, _pressedLoaded);
    layoutRenderer(_disabled, _disabledLoaded);
    if (_title) _title->setPosition(_contentSize.width / 2, _contentSize.height / 2);
}

void Button::showOnly(Scale9Sprite* shown, bool zoomed) {
    if (!_normal) return;
    // Puts the scales back to their unzoomed values, as the zoom below multiplies them. With zoom
    // 0.1 a scale of 2 becomes 2.2; without this reset a second call would make it 2.42.
    onSizeChanged();
    // With nullptr all three are hidden and only the title remains.
    for (Scale9Sprite* r : {_normal, _pressed, _disabled})
        r->setVisible(r == shown);
    const float k = zoomed ? 1 + _zoomScale : 1;
    if (shown) shown->setScale(shown->getScaleX() * k, shown->getScaleY() * k);
    if (_title) _title->setScale(k);
}

void Button::onPressStateChangedToNormal() {
    showOnly(_normalLoaded ? _normal : nullptr, false);
}

void Button::onPressStateChangedToPressed() {
    // Without a pressed picture the normal one stands in, and in automatic mode it is zoomed.
    Scale9Sprite* shown = _pressedLoaded ? _pressed : (_normalLoaded ? _normal : nullptr);
    showOnly(shown, isPressedActionEnabled());
}

void Button::onPressStateChangedToDisabled() {
    showOnly(_disabledLoaded ? _disabled : (_normalLoaded ? _normal : nullptr), false);
}

} // namespace eng::ui
