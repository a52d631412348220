/*
 * Turns touches along a bar into a whole-number percentage, shown by a fill and a thumb. A touch's
 * position goes through percentAt to become a value, then setPercent clamps and stores it and
 * moves the fill and thumb. The three thumb sprites share one position, and showBall makes at most
 * one of them visible, from the load flags and the widget's state. onSizeChanged lays everything
 * out again after a bar or progress picture loads or slicing is switched, because the scales
 * depend on the pictures' own sizes.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"

namespace eng::ui {

Slider* Slider::create() {
    return createRef<Slider>();
}

Slider* Slider::create(const std::string& barTexture, const std::string& normalBallTexture,
                       TextureResType type) {
    return createRef<Slider>(barTexture, normalBallTexture, type);
}

bool Slider::init() {
    if (!Widget::init()) return false;
    _ignoreSize = true;
    _bar = Scale9Sprite::create();
    _bar->setScale9Enabled(false);
    _bar->setVisible(false);
    _bar->setCascadeColorEnabled(true);
    addProtectedChild(_bar, kBackgroundZ);

    _progressSprite = Sprite::create();
    // The slider holds its own reference, given back in the destructor, so the sprite survives
    // being detached from the timer in loadProgressBarTexture.
    _progressSprite->retain();
    _progress = ProgressTimer::create(_progressSprite);
    _progress->setType(ProgressTimer::Type::BAR);
    _progress->setMidpoint(Vec2(0, 0.5f));
    // Only the width changes with the percentage. With the midpoint and anchor both on the left
    // edge, the fill starts at x = 0 and grows rightwards.
    _progress->setBarChangeRate(Vec2(1, 0));
    _progress->setAnchorPoint(Vec2(0, 0.5f));
    _progress->setVisible(false);
    _progress->setCascadeColorEnabled(true);
    addProtectedChild(_progress, kRendererZ);

    _ballNormal = Sprite::create();
    _ballPressed = Sprite::create();
    _ballDisabled = Sprite::create();
    // The thumbs take successive orders above the progress picture, so the fill never covers them.
    int z = kRendererZ + 1;
    for (Sprite* s : {_ballNormal, _ballPressed, _ballDisabled}) {
        s->setVisible(false);
        s->setCascadeColorEnabled(true);
        addProtectedChild(s, z++);
    }
    setTouchEnabled(true);
    return true;
}

bool Slider::init(const std::string& barTexture, const std::string& normalBallTexture, TextureResType type) {
    // The parts must exist first, since both loads below use them without a check.
    if (!init()) return false;
    loadBarTexture(barTexture, type);
    loadSlidBallTextureNormal(normalBallTexture, type);
    return true;
}

Slider::~Slider() {
    if (_progressSprite) _progressSprite->release();
}

bool Slider::loadSprite(Sprite* sprite, const std::string& file, TextureResType type) {
    // An empty name leaves the sprite's old picture in place; the false result is what makes the
    // caller hide it.
    if (file.empty()) return false;
    return type == TextureResType::PLIST ? sprite->initWithSpriteFrameName(file) : sprite->initWithFile(file);
}

void Slider::loadBarTexture(const std::string& file, TextureResType type) {
    // The bar takes one string for both sources, so a sprite frame is marked by a leading "#":
    // "bar.png" is passed as "#bar.png".
    _barLoaded = !file.empty() && _bar->setTexture(type == TextureResType::PLIST ? "#" + file : file);
    _barTextureSize = _barLoaded ? _bar->getOriginalSize() : Size();
    _bar->setVisible(_barLoaded);
    setContentSizeFromRenderer(_barTextureSize);
    // The bar's scale depends on the new picture's size, so the layout is redone even if the
    // slider's own size did not change.
    onSizeChanged();
}

void Slider::loadProgressBarTexture(const std::string& file, TextureResType type) {
    _progressLoaded = loadSprite(_progressSprite, file, type);
    // The timer reads the sprite's size when it is given one.
    _progress->setSprite(nullptr);
    _progress->setSprite(_progressSprite);
    _progress->setVisible(_progressLoaded);
    onSizeChanged();
}

void Slider::loadSlidBallTextures(const std::string& normal, const std::string& pressed,
                                  const std::string& disabled, TextureResType type) {
    loadSlidBallTextureNormal(normal, type);
    loadSlidBallTexturePressed(pressed, type);
    loadSlidBallTextureDisabled(disabled, type);
}

void Slider::loadSlidBallTextureNormal(const std::string& file, TextureResType type) {
    // The flag has to be updated before showBall, which chooses the picture from it.
    _ballNormalLoaded = loadSprite(_ballNormal, file, type);
    showBall();
}
void Slider::loadSlidBallTexturePressed(const std::string& file, TextureResType type) {
    _ballPressedLoaded = loadSprite(_ballPressed, file, type);
    showBall();
}
void Slider::loadSlidBallTextureDisabled(const std::string& file, TextureResType type) {
    _ballDisabledLoaded = loadSprite(_ballDisabled, file, type);
    showBall();
}

void Slider::setScale9Enabled(bool on) {
    _scale9 = on;
    _bar->setScale9Enabled(on);
    onSizeChanged();
}

void Slider::setCapInsets(const Rect& insets) {
    _bar->setCapInsets(insets);
}

Node* Slider::getVirtualRenderer() {
    return _bar;
}

// ---------------------------------------------------------------- percent

void Slider::setMaxPercent(int maxPercent) {
    // A floor of 1 keeps the divisions in setPercent and placeBall away from zero.
    _maxPercent = std::max(1, maxPercent);
    // Applies the new limit to the current value: at 80, lowering the maximum to 50 gives 50.
    // Raising it keeps the value but moves the thumb back, as 50 of 200 is a quarter of the way.
    setPercent(_percent);
}

void Slider::setPercent(int percent) {
    _percent = std::clamp(percent, 0, _maxPercent);
    // The timer works in hundredths whatever the maximum is: 30 of 120 fills 25.
    if (_progress)
        _progress->setPercentage(100.f * static_cast<float>(_percent) / static_cast<float>(_maxPercent));
    placeBall();
}

int Slider::percentAt(const Vec2& worldPoint) const {
    const float length = _contentSize.width;
    if (length <= 0) return 0;
    const float x = convertToNodeSpace(worldPoint).x;
    // Points past either end give 0 or the maximum, and halves round up: x = 50 on a width of 200
    // with a maximum of 10 is 2.5, which becomes 3.
    return static_cast<int>(std::lround(clampf(x / length, 0, 1) * static_cast<float>(_maxPercent)));
}

void Slider::setPercentFromTouch(const Vec2& worldPoint) {
    const int p = percentAt(worldPoint);
    // Movement within the same whole step tells the listener nothing.
    if (p == _percent) return;
    setPercent(p);
    fire(EventType::ON_PERCENTAGE_CHANGED);
}

void Slider::fire(EventType type) {
    // Calling a copy lets the listener replace itself through addEventListener while it is still
    // running.
    EventCallback cb = _eventCallback;
    if (cb) cb(this, type);
}

// ---------------------------------------------------------------- layout and look

void Slider::placeBall() {
    if (!_ballNormal) return;
    // The value's share of the width: 25 of 100 on a width of 200 puts the thumb at x = 50.
    const float x = _contentSize.width * static_cast<float>(_percent) / static_cast<float>(_maxPercent);
    for (Sprite* s : {_ballNormal, _ballPressed, _ballDisabled})
        s->setPosition(x, _contentSize.height / 2);
}

void Slider::onSizeChanged() {
    if (!_bar) return;
    const Size size = _contentSize;
    _bar->setPosition(size.width / 2, size.height / 2);
    const Size orig = _bar->getOriginalSize();
    // Slicing resizes the bar and keeps its scale at 1; following the picture's size draws it
    // unscaled. Otherwise the picture is stretched by scale, so 100 by 10 in a slider of 200 by 20
    // is scaled by 2 both ways. An empty picture keeps a scale of 1 to avoid dividing by zero.
    if (_scale9 || _ignoreSize) {
        _bar->setContentSize(_scale9 ? size : orig);
        _bar->setScale(1);
    } else {
        _bar->setContentSize(orig);
        _bar->setScaleX(orig.width > 0 ? size.width / orig.width : 1);
        _bar->setScaleY(orig.height > 0 ? size.height / orig.height : 1);
    }
    // The fill spans the bar's length whatever the progress picture's own width.
    const Size prog = _progressSprite->getContentSize();
    _progress->setPosition(0, size.height / 2);
    // Only x is scaled, so the fill keeps its picture's height. A picture 50 wide in a slider 200
    // wide gets a scale of 4.
    _progress->setScaleX(prog.width > 0 ? size.width / prog.width : 1);
    placeBall();
}

void Slider::showBall() {
    if (!_ballNormal) return;
    const bool disabled = !_enabled || !_bright;
    // The normal thumb stands in for a pressed or disabled picture that is not loaded. If there is
    // no normal one either, null matches none of the sprites and all are hidden.
    Sprite* shown = _ballNormalLoaded ? _ballNormal : nullptr;
    if (disabled && _ballDisabledLoaded)
        shown = _ballDisabled;
    else if (!disabled && _highlight && _ballPressedLoaded)
        shown = _ballPressed;
    for (Sprite* s : {_ballNormal, _ballPressed, _ballDisabled})
        s->setVisible(s == shown);
    placeBall();
}

void Slider::onPressStateChangedToNormal() {
    showBall();
}
void Slider::onPressStateChangedToPressed() {
    showBall();
}
void Slider::onPressStateChangedToDisabled() {
    showBall();
}

// ---------------------------------------------------------------- touches

bool Slider::hitTest(const Vec2& worldPoint) const {
    if (Widget::hitTest(worldPoint)) return true;
    if (!_ballNormalLoaded) return false;
    const Vec2 p = convertToNodeSpace(worldPoint);
    // The thumb can stick out past the bar, so its box counts too. The normal thumb's box is used
    // even while another picture is showing.
    return _ballNormal->getBoundingBox().containsPoint(p);
}

bool Slider::onTouchBegan(Touch* touch, Event* event) {
    if (!Widget::onTouchBegan(touch, event)) return false;
    // A listener may remove the slider from its parent; this reference keeps it alive until the
    // method returns. The other touch handlers do the same.
    RefPtr<Slider> hold(this);
    fire(EventType::ON_SLIDEBALL_DOWN);
    // Pressing the bar away from the thumb makes it jump there at once, so a change event can
    // follow the down event before any movement.
    setPercentFromTouch(touch->getLocation());
    return true;
}

void Slider::onTouchMoved(Touch* touch, Event* /*event*/) {
    if (!_hitted || !touch) return;
    RefPtr<Slider> hold(this);
    // The thumb follows the finger even when it leaves the bar; it stays pressed meanwhile.
    _touchMovePosition = touch->getLocation();
    propagateTouchEvent(TouchEventType::MOVED, touch);
    setPercentFromTouch(_touchMovePosition);
    moveEvent();
}

void Slider::onTouchEnded(Touch* touch, Event* event) {
    if (!_hitted) return;
    RefPtr<Slider> hold(this);
    Widget::onTouchEnded(touch, event);
    // The percentage stays as the last press or move left it; the lifting point is not read here.
    fire(EventType::ON_SLIDEBALL_UP);
}

void Slider::onTouchCancelled(Touch* touch, Event* event) {
    if (!_hitted) return;
    RefPtr<Slider> hold(this);
    Widget::onTouchCancelled(touch, event);
    // Cancelling does not restore the value from before the press.
    fire(EventType::ON_SLIDEBALL_CANCEL);
}

} // namespace eng::ui
