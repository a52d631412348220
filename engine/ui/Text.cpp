/*
 * Shows text through a label held as a protected child, keeping the widget's size and the label's
 * place in step with it. Changes that can alter the text's extent (string, font, size, area) end
 * in labelChanged, which passes the label's size to the widget and then centres the label. Colour
 * and alignment go straight to the label.
 */
#include "engine/ui/Text.h"

#include "engine/ui/FontLabel.h"

namespace eng::ui {

Text* Text::create() {
    return createRef<Text>();
}

Text* Text::create(const std::string& text, const std::string& fontName, float fontSize) {
    return createRef<Text>(text, fontName, fontSize);
}

bool Text::init() {
    if (!Widget::init()) return false;
    _ignoreSize = true;
    _label = createFontLabel("", _fontName, _fontSize);
    _label->setCascadeColorEnabled(true);
    addProtectedChild(_label, kLabelZ);
    labelChanged();
    return true;
}

bool Text::init(const std::string& text, const std::string& fontName, float fontSize) {
    // Stored before init, which builds the label from these fields; the string has to wait until
    // the label exists.
    _fontName = fontName;
    _fontSize = fontSize;
    if (!init()) return false;
    setString(text);
    return true;
}

void Text::labelChanged() {
    setContentSizeFromRenderer(_label->getContentSize());
    // Called directly so the label is centred again even when the widget's size stays the same.
    onSizeChanged();
}

void Text::setString(const std::string& text) {
    _label->setString(text);
    labelChanged();
}

const std::string& Text::getString() const {
    return _label->getString();
}

int Text::getStringLength() const {
    return _label->getStringLength();
}

void Text::setFontSize(float size) {
    // Kept here as well because setFontName passes it on when it changes the font.
    _fontSize = size;
    _label->setSystemFontSize(size);
    labelChanged();
}

void Text::setFontName(const std::string& name) {
    _fontName = name;
    // The label may be a different object afterwards, so a pointer taken earlier from getLabel may
    // no longer be the one on show.
    _label = static_cast<Label*>(replaceProtectedChild(_label, refontLabel(_label, name, _fontSize)));
    labelChanged();
}

void Text::setTextColor(const Color4B& color) {
    _label->setTextColor(color);
}

const Color4B& Text::getTextColor() const {
    return _label->getTextColor();
}

void Text::setTextAreaSize(const Size& size) {
    _label->setDimensions(size.width, size.height);
    labelChanged();
}

Size Text::getTextAreaSize() const {
    return _label->getDimensions();
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment) {
    _label->setHorizontalAlignment(alignment);
}

TextHAlignment Text::getTextHorizontalAlignment() const {
    return _label->getHorizontalAlignment();
}

void Text::setTextVerticalAlignment(TextVAlignment alignment) {
    _label->setVerticalAlignment(alignment);
}

TextVAlignment Text::getTextVerticalAlignment() const {
    return _label->getVerticalAlignment();
}

Size Text::getVirtualRendererSize() const {
    return _label->getContentSize();
}

void Text::onSizeChanged() {
    // The size can be set before init has made the label.
    if (_label) _label->setPosition(_contentSize.width / 2, _contentSize.height / 2);
}

} // namespace eng::ui
