/*
 * Runs a one-line text field whose clear text sits in _text, while the label, placeholder and
 * caret are derived from it by refreshDisplay. Editing is a state held in _editing: openKeyboard
 * enters it and endEditing leaves it, and the two pair up the text input attachment, the
 * outside-touch listener and the caret schedule. Typed characters arrive through insertText and
 * deleteBackward, which change _text and then report through textChangedByTyping, while setText
 * skips the delegate. The setters that touch labels need init to have run, since the labels are
 * made there. Delegate calls may change or remove the box, so the paths that make them hold a
 * reference to it.
 */
#include "engine/ui/EditBox.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "engine/2d/Scale9Sprite.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/FontLabel.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Utf8Text.h"

namespace eng::ui {

namespace {
const char* const kCaretSchedule = "ui.caret";
// Ahead of every other touch listener (popups sit at -2), so that a touch elsewhere ends editing
// before anything else reacts to it.
constexpr int kOutsideTouchPriority = -1000;

bool isDigit(uint32_t c) {
    return c >= '0' && c <= '9';
}

// Swaps a label inside `parent` for one in another font (kind changes need a new label).
Label* swapFont(Node* parent, Label* label, const std::string& fontName, float fontSize) {
    Label* fresh = refontLabel(label, fontName, fontSize);
    if (fresh != label) {
        // Order and visibility are read first, because removing the old label may destroy it. Text
        // and position need no copying: both callers finish with refreshDisplay, which sets them.
        const int z = label->getLocalZOrder();
        const bool visible = label->isVisible();
        parent->removeChild(label, true);
        fresh->setVisible(visible);
        parent->addChild(fresh, z);
    }
    return fresh;
}
} // namespace

// Returns null when initialisation fails; the box is not autoreleased yet at that point, so it is
// deleted directly. On success the caller gets an autoreleased box and must add it to a parent or
// retain it.
EditBox* EditBox::create(const Size& size, const std::string& backgroundImage, TextureResType type) {
    auto* box = new EditBox();
    if (!box->initWithSizeAndBackgroundSprite(size, backgroundImage, type)) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

EditBox* EditBox::create(const Size& size, Scale9Sprite* background) {
    auto* box = new EditBox();
    if (!box->initWithSizeAndBackgroundSprite(size, background)) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

bool EditBox::init() {
    if (!Widget::init()) return false;
    // The viewport clips the labels and the caret, so a long text shifted left while typing does
    // not spill over the padding.
    _viewport = Layout::create();
    _viewport->setClippingEnabled(true);
    addProtectedChild(_viewport, kLabelZ);

    _placeholderLabel = createFontLabel("", _placeholderFontName, _placeholderFontSize);
    // Anchored at the left edge and half height, so refreshDisplay can give x as the left edge and
    // h / 2 as y.
    _placeholderLabel->setAnchorPoint(Vec2(0, 0.5f));
    _placeholderLabel->setTextColor(_placeholderColor);
    _viewport->addChild(_placeholderLabel, 1);

    _textLabel = createFontLabel("", _fontName, _fontSize);
    _textLabel->setAnchorPoint(Vec2(0, 0.5f));
    _textLabel->setTextColor(_fontColor);
    _viewport->addChild(_textLabel, 2);

    _caret = Layout::create();
    _caret->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    _caret->setAnchorPoint(Vec2(0, 0.5f));
    _caret->setVisible(false);
    _viewport->addChild(_caret, 3);

    setTouchEnabled(true);
    refreshDisplay();
    return true;
}

// An empty picture name passes a null background on, which gives a working box without one.
bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, const std::string& backgroundImage,
                                              TextureResType type) {
    Scale9Sprite* bg = nullptr;
    if (!backgroundImage.empty())
        bg = type == TextureResType::PLIST ? Scale9Sprite::createWithSpriteFrameName(backgroundImage)
                                           : Scale9Sprite::create(backgroundImage);
    return initWithSizeAndBackgroundSprite(size, bg);
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* background) {
    if (!init()) return false;
    if (background) {
        _background = background;
        _background->setScale9Enabled(true);
        _background->setCascadeColorEnabled(true);
        addProtectedChild(_background, kBackgroundZ);
    }
    // Comes after the background is in place, so that onSizeChanged can centre and stretch it.
    setContentSize(size);
    return true;
}

// The listener's lambda and TextInput both hold a plain pointer to this box, so both ties must be
// cut here. endEditing does not fit: its RefPtr would take a reference to an object already being
// destroyed.
EditBox::~EditBox() {
    watchOutsideTouches(false);
    TextInput::getInstance()->detach(this);
}

// ---------------------------------------------------------------- text and look

void EditBox::setText(const std::string& text) {
    // A text never has more characters than bytes, so without a limit its own size serves as a
    // bound that cuts nothing for length. With a limit of 3, "abcde" becomes "abc".
    _text = _maxLength > 0 ? utf8::truncate(text, static_cast<size_t>(_maxLength))
                           : utf8::truncate(text, text.size());
    refreshDisplay();
}

std::string EditBox::getDisplayedText() const {
    return _textLabel ? _textLabel->getString() : std::string();
}

void EditBox::setFont(const std::string& fontName, float fontSize) {
    _fontName = fontName;
    _fontSize = fontSize;
    _textLabel = swapFont(_viewport, _textLabel, fontName, fontSize);
    // The label may be a new one, so the colour is applied again. The refresh that follows also
    // fits the caret, whose height is the font size.
    _textLabel->setTextColor(_fontColor);
    refreshDisplay();
}

void EditBox::setFontName(const std::string& fontName) {
    setFont(fontName, _fontSize);
}

void EditBox::setFontSize(float fontSize) {
    setFont(_fontName, fontSize);
}

void EditBox::setFontColor(const Color4B& color) {
    _fontColor = color;
    _textLabel->setTextColor(color);
}

void EditBox::setPlaceHolder(const std::string& text) {
    _placeholder = text;
    refreshDisplay();
}

void EditBox::setPlaceholderFont(const std::string& fontName, float fontSize) {
    _placeholderFontName = fontName;
    _placeholderFontSize = fontSize;
    _placeholderLabel = swapFont(_viewport, _placeholderLabel, fontName, fontSize);
    _placeholderLabel->setTextColor(_placeholderColor);
    refreshDisplay();
}

void EditBox::setPlaceholderFontName(const std::string& fontName) {
    setPlaceholderFont(fontName, _placeholderFontSize);
}

void EditBox::setPlaceholderFontSize(float fontSize) {
    setPlaceholderFont(_placeholderFontName, fontSize);
}

void EditBox::setPlaceholderFontColor(const Color4B& color) {
    _placeholderColor = color;
    _placeholderLabel->setTextColor(color);
}

// Refreshes because switching PASSWORD on or off changes what is shown. The two letter-case flags
// act only in insertText, so text already present keeps its case.
void EditBox::setInputFlag(InputFlag flag) {
    _inputFlag = flag;
    refreshDisplay();
}

void EditBox::setMaxLength(int maxLength) {
    _maxLength = maxLength;
    // Raising the limit later does not bring back characters cut here.
    if (_maxLength > 0 && utf8::length(_text) > static_cast<size_t>(_maxLength)) setText(_text);
}

// Null checks cover a box without a background and a call made before init has created the
// viewport. A width of 200 gives a viewport 190 wide starting at x = 5; a width of 8 gives 0
// rather than -2.
void EditBox::onSizeChanged() {
    if (_background) {
        _background->setPosition(_contentSize.width / 2, _contentSize.height / 2);
        _background->setContentSize(_contentSize);
    }
    if (_viewport) {
        _viewport->setPosition(kPadding, 0);
        _viewport->setContentSize(
            Size(std::max(0.f, _contentSize.width - 2 * kPadding), _contentSize.height));
    }
    refreshDisplay();
}

void EditBox::refreshDisplay() {
    if (!_textLabel) return;
    const float h = _contentSize.height;
    const float room = _viewport->getContentSize().width;
    const bool masked = _inputFlag == InputFlag::PASSWORD;
    const size_t count = utf8::length(_text);
    _textLabel->setString(masked ? std::string(count, kMask) : _text);
    float width = _textLabel->getContentSize().width;
    // A run of stars tells nothing but its length: a long one is cut to the whole stars that fit
    // beside the caret instead of running past the edge of the box.
    const float maskRoom = std::max(0.f, room - kCaretWidth - 1);
    // The count test keeps the average star width from dividing by zero. With room 100, maskRoom
    // is 97; 20 stars measuring 200 average 10 each, so 97 / 10 gives 9 stars. The loop then
    // measures the real label and drops stars while it is still too wide.
    if (masked && count > 0 && width > maskRoom) {
        size_t shown = std::min(count, static_cast<size_t>(maskRoom / (width / static_cast<float>(count))));
        for (;; --shown) {
            _textLabel->setString(std::string(shown, kMask));
            width = _textLabel->getContentSize().width;
            // Stopping at zero matters because shown is unsigned and would wrap round on the next
            // decrement.
            if (width <= maskRoom || shown == 0) break;
        }
    }
    // While typing the end of a long text stays in view; otherwise its start.
    const float x = _editing && width > room ? room - width : 0;
    // With room 100 and a text 130 wide, editing gives x = -30, which puts the text's right end at
    // the viewport's edge.
    _textLabel->setPosition(x, h / 2);
    _textLabel->setVisible(!_text.empty());
    _placeholderLabel->setString(_placeholder);
    _placeholderLabel->setPosition(0, h / 2);
    _placeholderLabel->setVisible(_text.empty());
    _caret->setBackGroundColor(Color3B(_fontColor.r, _fontColor.g, _fontColor.b));
    _caret->setContentSize(Size(kCaretWidth, _fontSize));
    _caret->setPosition(_text.empty() ? 0 : x + width + 1, h / 2);
}

// ---------------------------------------------------------------- editing

void EditBox::releaseUpEvent() {
    // Handlers run by the base class may remove the box. The reference keeps it alive until this
    // returns, and isRunning stops editing from starting once it has left the scene.
    RefPtr<EditBox> hold(this);
    Widget::releaseUpEvent();
    if (isRunning()) openKeyboard();
}

void EditBox::openKeyboard() {
    if (_editing) return;
    RefPtr<EditBox> hold(this);
    // Set before attaching, so a nested call returns at the guard above.
    _editing = true;
    // Attaching ends the editing of the box that had the keyboard before.
    TextInput::getInstance()->attach(this);
    // The previous box's delegate runs during the attach and may close this one again; going on
    // would leave a listener and a caret schedule on a box that is not editing.
    if (!_editing) return;
    watchOutsideTouches(true);
    _caretClock = 0;
    _caret->setVisible(true);
    if (!isScheduled(kCaretSchedule)) schedule([this](float dt) { blinkCaret(dt); }, kCaretSchedule);
    refreshDisplay();
    if (_delegate) _delegate->editBoxEditingDidBegin(this);
}

void EditBox::closeKeyboard() {
    endEditing(false, true);
}

void EditBox::endEditing(bool byReturn, bool tellDelegate) {
    if (!_editing) return;
    RefPtr<EditBox> hold(this);
    // Cleared before anything else, so that if detaching or the delegate leads back here the guard
    // returns and the end is reported once.
    _editing = false;
    watchOutsideTouches(false);
    TextInput::getInstance()->detach(this);
    unschedule(kCaretSchedule);
    _caret->setVisible(false);
    refreshDisplay();
    if (!tellDelegate || !_delegate) return;
    _delegate->editBoxEditingDidEnd(this);
    // The delegate is tested again because it may have been unset during the call just before.
    if (byReturn && _delegate) _delegate->editBoxReturn(this);
}

void EditBox::blinkCaret(float dt) {
    _caretClock += dt;
    // Each half second is one phase: at 0.3 s the product truncates to 0 and the caret shows, at
    // 0.7 s to 1 and it hides, at 1.2 s to 2 and it shows again.
    _caret->setVisible(_editing && static_cast<int>(_caretClock * 2) % 2 == 0);
}

// Repeated calls with the same value change nothing. The listener is registered by priority
// without reference to the box, so this class must remove it itself; the extra retain keeps the
// pointer valid until then.
void EditBox::watchOutsideTouches(bool on) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!on) {
        if (_outsideListener) {
            dispatcher->removeEventListener(_outsideListener);
            _outsideListener->release();
            _outsideListener = nullptr;
        }
        return;
    }
    if (_outsideListener) return;
    _outsideListener = EventListenerTouchOneByOne::create();
    _outsideListener->retain();
    _outsideListener->onTouchBegan = [this](Touch* touch, Event*) {
        const Vec2 p = touch->getLocation();
        // A point within the box but clipped away by a parent counts as outside too.
        if (!hitTest(p) || !isClippingParentContainsPoint(p)) closeKeyboard();
        // Only watching: the touch goes on to whatever it landed on.
        return false;
    };
    dispatcher->addEventListenerWithFixedPriority(_outsideListener, kOutsideTouchPriority);
}

void EditBox::onExit() {
    // Leaving the screen ends editing quietly: the delegate may be on its way out too.
    endEditing(false, false);
    Widget::onExit();
}

bool EditBox::accepts(const std::string& character) const {
    const uint32_t c = utf8::codePoint(character);
    if (c < 0x20 || c == 0x7F) return false;
    switch (_inputMode) {
    case InputMode::NUMERIC:
        return isDigit(c);
    case InputMode::DECIMAL:
        // insertText appends as it goes, so this also sees a point from the same input: "1.2.3"
        // typed into an empty box leaves "1.23".
        return isDigit(c) || (c == '.' && _text.find('.') == std::string::npos);
    case InputMode::PHONE_NUMBER:
        // The range test must come before the cast to char, which could otherwise turn a larger
        // code point such as U+012B into "+" (0x2B).
        return isDigit(c) ||
               (c < 0x80 && std::string("+-*#() ").find(static_cast<char>(c)) != std::string::npos);
    default:
        return true;
    }
}

// Rejected characters do not use up the limit. With NUMERIC, a limit of 4 and "12" present,
// inserting "3a45" takes 3, skips a, takes 4 and stops, giving "1234". The delegate hears one
// change for the whole insertion, or none if nothing was accepted.
void EditBox::insertText(const std::string& utf8Text) {
    if (!_editing) return;
    const std::string before = _text;
    size_t count = utf8::length(_text);
    for (std::string c : utf8::characters(utf8Text)) {
        if (_maxLength > 0 && count >= static_cast<size_t>(_maxLength)) break;
        if (!accepts(c)) continue;
        // Only single-byte characters change case, since toupper and tolower work on one byte and
        // would damage a longer sequence. The unsigned cast keeps their argument in the range they
        // allow.
        if (c.size() == 1 && _inputFlag == InputFlag::INITIAL_CAPS_ALL_CHARACTERS)
            c[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(c[0])));
        else if (c.size() == 1 && _inputFlag == InputFlag::LOWERCASE_ALL_CHARACTERS)
            c[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(c[0])));
        _text += c;
        ++count;
    }
    if (_text != before) textChangedByTyping();
}

void EditBox::deleteBackward() {
    if (!_editing) return;
    if (utf8::popBack(_text)) textChangedByTyping();
}

void EditBox::textChangedByTyping() {
    RefPtr<EditBox> hold(this);
    // Restarts the blink, so the caret is in its visible phase just after a keystroke.
    _caretClock = 0;
    refreshDisplay();
    // A copy: the delegate may rewrite the text (capping an amount) while it is told.
    const std::string text = _text;
    if (_delegate) _delegate->editBoxTextChanged(this, text);
}

void EditBox::returnPressed() {
    endEditing(true, true);
}

void EditBox::tabPressed() {
    // Ending this box's editing calls its delegate, which may drop the box. With no next box, Tab
    // leaves the editing as it is.
    RefPtr<EditBox> hold(this);
    // Opening the next one ends this one's editing, as a touch on it would.
    if (EditBox* next = nextBox()) next->openKeyboard();
}

namespace {

// Keeps Tab from giving the keyboard to a box the player could not tap, including one hidden or
// disabled through an ancestor.
bool takesTouches(const EditBox* box) {
    return box->isRunning() && box->isTouchEnabled() && box->isEnabled() && box->isAncestorsVisible() &&
           box->isAncestorsEnabled();
}

void collectBoxes(Node* node, std::vector<EditBox*>& out) {
    for (Node* child : node->getChildren()) {
        if (auto* box = dynamic_cast<EditBox*>(child); box && takesTouches(box)) out.push_back(box);
        collectBoxes(child, out);
    }
}

} // namespace

EditBox* EditBox::nextBox() const {
    std::vector<EditBox*> boxes;
    // Climbs one ancestor at a time and stops at the first holding two usable boxes. The list is
    // cleared each round because the wider search finds the earlier boxes again.
    for (Node* around = getParent(); around && boxes.size() < 2; around = around->getParent()) {
        boxes.clear();
        collectBoxes(around, boxes);
    }
    if (boxes.size() < 2) return nullptr;
    // Reading order by the boxes' centres on the screen; boxes of one row may sit a little apart.
    auto centre = [](const EditBox* b) {
        return b->convertToWorldSpace(Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2));
    };
    constexpr float kSameRow = 8;
    std::stable_sort(boxes.begin(), boxes.end(), [&](const EditBox* a, const EditBox* b) {
        const Vec2 pa = centre(a), pb = centre(b);
        if (std::fabs(pa.y - pb.y) > kSameRow) return pa.y > pb.y;
        return pa.x < pb.x;
    });
    const auto self = std::find(boxes.begin(), boxes.end(), this);
    // This box is missing from the list when it does not take touches itself, for example while
    // disabled.
    if (self == boxes.end()) return nullptr;
    return std::next(self) == boxes.end() ? boxes.front() : *std::next(self);
}

void EditBox::detachedFromTextInput() {
    // Another box took the keyboard (TextInput has already let go of this one).
    endEditing(false, true);
}

// Goes through TextInput rather than straight to insertText, so the text reaches the box by the
// attachment openKeyboard made.
void EditBox::typeText(const std::string& utf8Text) {
    if (!_editing) openKeyboard();
    TextInput::getInstance()->insertText(utf8Text);
}

// Does not open the keyboard: outside editing, deleteBackward returns without a change.
void EditBox::pressBackspace() {
    deleteBackward();
}

// Works without editing in progress too, since tabPressed opens the next box without checking this
// one's state.
void EditBox::pressTab() {
    tabPressed();
}

void EditBox::pressReturn() {
    returnPressed();
}

} // namespace eng::ui
