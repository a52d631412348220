/*
 * Draws a tick box from five sprites made once in init() and kept for the life of the widget.
 * Loading a picture, changing the selection and changing the press state all end in refreshLook(),
 * which works out from the current flags which background and which cross to show. No sprite is
 * switched on anywhere else, so the look cannot drift from the state. A variant that has no
 * picture falls back to the normal background or cross.
 */
#include "engine/ui/CheckBox.h"

#include "engine/2d/Sprite.h"

namespace eng::ui {

namespace {
// Indexes into both _parts and _loaded. init() also adds the index to the z-order, so renumbering
// changes what is drawn on top.
enum Part { BACK = 0, BACK_PRESSED = 1, CROSS = 2, BACK_DISABLED = 3, CROSS_DISABLED = 4 };
}

CheckBox* CheckBox::create() {
    return createRef<CheckBox>();
}

CheckBox* CheckBox::create(const std::string& backGround, const std::string& cross, TextureResType type) {
    // The empty names leave the pressed and disabled variants unloaded, so refreshLook() uses the
    // two given pictures in those states as well.
    return createRef<CheckBox>(backGround, std::string(), cross, std::string(), std::string(), type);
}

CheckBox* CheckBox::create(const std::string& backGround, const std::string& backGroundSelected,
                           const std::string& cross, const std::string& backGroundDisabled,
                           const std::string& crossDisabled, TextureResType type) {
    return createRef<CheckBox>(backGround, backGroundSelected, cross, backGroundDisabled, crossDisabled,
                               type);
}

bool CheckBox::init() {
    if (!Widget::init()) return false;
    _ignoreSize = true;
    for (int i = 0; i < 5; ++i) {
        _parts[i] = Sprite::create();
        _parts[i]->setVisible(false);
        _parts[i]->setCascadeColorEnabled(true);
        addProtectedChild(_parts[i], kRendererZ + i);
    }
    setTouchEnabled(true);
    return true;
}

bool CheckBox::init(const std::string& backGround, const std::string& backGroundSelected,
                    const std::string& cross, const std::string& backGroundDisabled,
                    const std::string& crossDisabled, TextureResType type) {
    if (!init()) return false;
    // A picture that fails to load does not fail init(); its part just stays hidden.
    loadTextures(backGround, backGroundSelected, cross, backGroundDisabled, crossDisabled, type);
    return true;
}

bool CheckBox::load(Sprite* sprite, const std::string& file, TextureResType type) {
    // Returns before touching the sprite, which keeps any earlier picture; the false stored in
    // _loaded is what hides it.
    if (file.empty()) return false;
    if (type == TextureResType::PLIST) {
        if (!sprite->initWithSpriteFrameName(file)) return false;
    } else if (!sprite->initWithFile(file)) {
        return false;
    }
    return true;
}

void CheckBox::loadTextures(const std::string& backGround, const std::string& backGroundSelected,
                            const std::string& cross, const std::string& backGroundDisabled,
                            const std::string& crossDisabled, TextureResType type) {
    loadTextureBackGround(backGround, type);
    loadTextureBackGroundSelected(backGroundSelected, type);
    loadTextureFrontCross(cross, type);
    loadTextureBackGroundDisabled(backGroundDisabled, type);
    loadTextureFrontCrossDisabled(crossDisabled, type);
}

void CheckBox::loadTextureBackGround(const std::string& file, TextureResType type) {
    _loaded[BACK] = load(_parts[BACK], file, type);
    // Only the normal background gives the box its natural size; the other four pictures never do.
    setContentSizeFromRenderer(getVirtualRendererSize());
    refreshLook();
}
void CheckBox::loadTextureBackGroundSelected(const std::string& file, TextureResType type) {
    _loaded[BACK_PRESSED] = load(_parts[BACK_PRESSED], file, type);
    refreshLook();
}
void CheckBox::loadTextureFrontCross(const std::string& file, TextureResType type) {
    _loaded[CROSS] = load(_parts[CROSS], file, type);
    refreshLook();
}
void CheckBox::loadTextureBackGroundDisabled(const std::string& file, TextureResType type) {
    _loaded[BACK_DISABLED] = load(_parts[BACK_DISABLED], file, type);
    refreshLook();
}
void CheckBox::loadTextureFrontCrossDisabled(const std::string& file, TextureResType type) {
    _loaded[CROSS_DISABLED] = load(_parts[CROSS_DISABLED], file, type);
    refreshLook();
}

Size CheckBox::getVirtualRendererSize() const {
    return _loaded[BACK] ? _parts[BACK]->getContentSize() : Size();
}

Node* CheckBox::getVirtualRenderer() {
    return _parts[BACK];
}

void CheckBox::setSelected(bool selected) {
    _selected = selected;
    refreshLook();
}

void CheckBox::onSizeChanged() {
    // The sprites are null until init() has made them, and a size change may come before that.
    if (!_parts[0]) return;
    for (int i = 0; i < 5; ++i) {
        Sprite* s = _parts[i];
        s->setPosition(_contentSize.width / 2, _contentSize.height / 2);
        const Size own = s->getContentSize();
        // A sprite with no size would mean dividing by zero. Otherwise a 30x20 picture in a 60x40
        // box gets scale 2 both ways.
        if (_ignoreSize || own.width <= 0 || own.height <= 0) {
            s->setScale(1);
        } else {
            s->setScaleX(_contentSize.width / own.width);
            s->setScaleY(_contentSize.height / own.height);
        }
    }
}

void CheckBox::refreshLook() {
    if (!_parts[0]) return;
    // A newly loaded picture can have a different size of its own, so its scale is worked out
    // again here.
    onSizeChanged();
    const bool disabled = !_enabled || !_bright;
    int back = BACK;
    if (disabled && _loaded[BACK_DISABLED])
        back = BACK_DISABLED;
    else if (!disabled && _highlight && _loaded[BACK_PRESSED])
        back = BACK_PRESSED;
    const int cross = disabled && _loaded[CROSS_DISABLED] ? CROSS_DISABLED : CROSS;
    // back is 0, 1 or 3 and cross is 2 or 4, so the two tests never hit the same part. Pressed and
    // selected with all pictures loaded, parts 1 and 2 show.
    for (int i = 0; i < 5; ++i) {
        bool show = false;
        if (i == back) show = _loaded[i];
        if (i == cross) show = _selected && _loaded[i];
        _parts[i]->setVisible(show);
    }
}

void CheckBox::onPressStateChangedToNormal() {
    refreshLook();
}
void CheckBox::onPressStateChangedToPressed() {
    refreshLook();
}
void CheckBox::onPressStateChangedToDisabled() {
    refreshLook();
}

void CheckBox::releaseUpEvent() {
    // Handlers run below may drop the last outside reference to the box.
    RefPtr<CheckBox> hold(this);
    // Flipped before the base call, so handlers run from there already see the new selection.
    setSelected(!_selected);
    Widget::releaseUpEvent();
    // Calls a copy, because a listener that replaces itself through addEventListener() would
    // otherwise destroy the function being run.
    EventCallback cb = _eventCallback;
    if (cb) cb(this, _selected ? EventType::SELECTED : EventType::UNSELECTED);
}

} // namespace eng::ui
