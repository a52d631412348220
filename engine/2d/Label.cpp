#include "engine/2d/Label.h"

#include "engine/renderer/Texture2D.h"

namespace eng {

// Placeholder layout until the font renderer lands: fixed advance per character.
Label* Label::create() {
    auto* l = new Label();
    l->init();
    l->autorelease();
    return l;
}
Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    Label* l = create();
    l->_fontName = font;
    l->_fontSize = fontSize;
    l->_boxWidth = dimensions.width;
    l->_boxHeight = dimensions.height;
    l->_hAlign = h;
    l->_vAlign = v;
    l->setString(text);
    return l;
}
Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    Label* l = createWithSystemFont(text, "Arial", fontSize, dimensions, h, v);
    l->_kind = Kind::TTF;
    l->_fontFile = fontFile;
    return l;
}
Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                int startChar) {
    (void)charMapFile;
    return createWithCharMap(static_cast<Texture2D*>(nullptr), itemWidth, itemHeight, startChar);
}
Label* Label::createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar) {
    Label* l = create();
    l->_kind = Kind::CHAR_MAP;
    l->_charMap = texture;
    if (texture) texture->retain();
    l->_itemWidth = itemWidth;
    l->_itemHeight = itemHeight;
    l->_startChar = startChar;
    return l;
}
Label::~Label() {
    if (_rendered) _rendered->release();
    if (_charMap) _charMap->release();
}
bool Label::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}
void Label::setString(const std::string& text) {
    _text = text;
    relayout();
}
int Label::getStringLength() const {
    int n = 0;
    for (unsigned char c : _text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
void Label::setTextColor(const Color4B& color) {
    _textColor = color;
}
void Label::setSystemFontName(const std::string& font) {
    _fontName = font;
    relayout();
}
void Label::setSystemFontSize(float size) {
    _fontSize = size;
    relayout();
}
void Label::setDimensions(float width, float height) {
    _boxWidth = width;
    _boxHeight = height;
    relayout();
}
void Label::setLineBreakWithoutSpace(bool on) {
    _breakWithoutSpace = on;
    relayout();
}
void Label::setAlignment(TextHAlignment h) {
    _hAlign = h;
}
void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    _hAlign = h;
    _vAlign = v;
}
Texture2D* Label::getRenderedTexture() {
    return _rendered;
}
void Label::draw(Renderer* renderer, const AffineTransform& transform) {
    (void)renderer;
    (void)transform;
}
std::string Label::resolveSystemFont(const std::string& name, bool* bold) {
    (void)name;
    if (bold) *bold = false;
    return "";
}
void Label::relayout() {
    float w = _kind == Kind::CHAR_MAP ? static_cast<float>(_itemWidth * getStringLength())
                                      : _fontSize * 0.6f * static_cast<float>(getStringLength());
    float h = _kind == Kind::CHAR_MAP ? static_cast<float>(_itemHeight) : _fontSize * 1.2f;
    setContentSize(Size(_boxWidth > 0 ? _boxWidth : w, _boxHeight > 0 ? _boxHeight : h));
}
void Label::layoutFont() {}
void Label::layoutCharMap() {}
void Label::renderTexture() {}

} // namespace eng
