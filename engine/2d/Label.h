// Text on screen. Three kinds:
//  - system font: a font name ("Arial", "Arial-BoldMT", ...) resolved through fontconfig to an
//    installed font that also covers Chinese; "-Bold..." names render bold;
//  - TTF file: a font file through the search paths (a missing file logs once and falls back to the
//    system font so that the text still shows);
//  - digit picture (char map): one picture of equal glyph cells, row by row, the first cell showing
//    `startChar`; so with "0" first, ':' and ';' are the 11th and 12th glyphs.
// Layout is done as soon as anything changes, so getContentSize() is the real size right away, also
// headless. With dimensions (0, 0) the label is as big as its text; a width wraps lines (at spaces,
// or anywhere for Chinese and words longer than the width); a height fixes the box and the vertical
// alignment places the text in it. A wrapped paragraph never ends with one character alone on
// its last line: its lines are balanced instead. A character the font lacks (emoji, symbols) is drawn in the
// installed font that fontconfig offers for it. The colour is the text colour times the node colour.
#pragma once

#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/renderer/Renderer.h"

namespace eng {

class Texture2D;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Label : public Node {
public:
    enum class Kind { SYSTEM_FONT, TTF, CHAR_MAP };

    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    // `startChar` is the character of the first glyph (e.g. '0'). A missing picture logs and gives a
    // label that shows nothing and measures zero.
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                    int startChar);
    static Label* createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
    ~Label() override;

    bool init() override;
    Kind getKind() const { return _kind; }

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    // Characters (not bytes).
    int getStringLength() const;

    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }

    void setSystemFontName(const std::string& font);
    const std::string& getSystemFontName() const { return _fontName; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return _fontSize; }
    // The font file actually used ("" for a char map or when no font could be found).
    const std::string& getResolvedFontPath() const { return _fontPath; }

    void setDimensions(float width, float height);
    Size getDimensions() const { return Size(_boxWidth, _boxHeight); }
    void setWidth(float width) { setDimensions(width, _boxHeight); }
    float getWidth() const { return _boxWidth; }
    void setHeight(float height) { setDimensions(_boxWidth, height); }
    float getHeight() const { return _boxHeight; }
    void setMaxLineWidth(float width) { setWidth(width); }
    float getMaxLineWidth() const { return _boxWidth; }
    // Wrap anywhere, not only at spaces.
    void setLineBreakWithoutSpace(bool on);
    // Digit picture in a box: the glyphs are scaled to the box's height, less when the text would be
    // wider than the box, so that a figure fills the space it is given whatever its length.
    void setFitToBox(bool on);
    // The same with the box and its alignment: `h` across, centred from top to bottom.
    void fitToBox(const Size& box, TextHAlignment h = TextHAlignment::CENTER);
    bool getFitToBox() const { return _fitToBox; }
    // The scale the glyphs are drawn at (1 unless fitted) and the width they take.
    float getGlyphScale() const { return _glyphScale; }
    float getTextWidth() const { return _lineWidths.empty() ? 0 : _lineWidths[0]; }
    // One line: a text wider than the box's width shows its start and "…" (system font / TTF).
    void setEllipsis(bool on);
    bool getEllipsis() const { return _ellipsis; }

    void setAlignment(TextHAlignment h);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, _vAlign); }
    void setVerticalAlignment(TextVAlignment v) { setAlignment(_hAlign, v); }
    TextHAlignment getHorizontalAlignment() const { return _hAlign; }
    TextVAlignment getVerticalAlignment() const { return _vAlign; }

    // The lines after wrapping, and the height of one line in points.
    const std::vector<std::string>& getLines() const { return _lines; }
    float getLineHeight() const { return _lineHeight; }

    // The text drawn into a texture (system font / TTF; nullptr for a char map or empty text). Built
    // lazily when first drawn; this forces it (tests look at the pixels).
    Texture2D* getRenderedTexture();

    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

    // Resolves a font name to a file through fontconfig (cached); "" when nothing is installed.
    static std::string resolveSystemFont(const std::string& name, bool* bold = nullptr);
    // The font file that draws the character `cp` in a label of that font name: the name's own font,
    // or the installed font that has the character when it lacks it ("" for an invisible character
    // that no font has).
    static std::string resolveFontFor(const std::string& name, uint32_t cp);

protected:
    // Both font kinds take the same settings; only where the font comes from differs.
    static Label* createWithFont(Kind kind, const std::string& text, const std::string& font, float fontSize,
                                 const Size& dimensions, TextHAlignment h, TextVAlignment v);
    void relayout();
    void layoutFont();
    void layoutCharMap();
    void renderTexture();

    Kind _kind = Kind::SYSTEM_FONT;
    std::string _text;
    std::string _fontName = "Arial";
    std::string _fontFile;
    std::string _fontPath;
    bool _bold = false;
    float _fontSize = 12;
    float _boxWidth = 0, _boxHeight = 0;
    bool _breakWithoutSpace = false;
    bool _ellipsis = false;
    TextHAlignment _hAlign = TextHAlignment::LEFT;
    TextVAlignment _vAlign = TextVAlignment::TOP;
    Color4B _textColor = Color4B::WHITE;
    BlendFunc _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;

    std::vector<std::string> _lines;
    std::vector<float> _lineWidths;
    float _lineHeight = 0;
    float _ascent = 0;
    Texture2D* _rendered = nullptr;
    bool _renderDirty = true;

    // Char map.
    Texture2D* _charMap = nullptr;
    int _itemWidth = 0, _itemHeight = 0, _startChar = 0;
    bool _fitToBox = false;
    float _glyphScale = 1;
    // Kept between frames so that drawing a score every frame does not allocate.
    std::vector<Vertex> _glyphVertices;
    std::vector<uint16_t> _glyphIndices;
};

} // namespace eng
