/*
 * Lays out and draws text, either from font files or from a picture of equal cells, one per
 * character. Changes that affect line breaks or size go through relayout, which refills the lines
 * and their widths and sets the content size at once; pixels are made later, when draw or
 * getRenderedTexture finds the render flag set. Font text is split into runs by a Typesetter,
 * which picks a fallback font for characters the main one lacks, and is drawn white into one
 * texture that is tinted when shown. Cell-picture text skips that texture and is drawn as textured
 * quads straight from the picture. Layout and rendering must use the same font path, rounded size
 * and bold flag, or the stored widths would not match the glyphs.
 */
#include "engine/2d/Label.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "engine/2d/FontFace.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace eng {

namespace {

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    // Only the text is lower-cased, so the suffix must be given in lower case; "A.TTF" then
    // matches ".ttf".
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

bool isFontFileName(const std::string& s) {
    return endsWith(s, ".ttf") || endsWith(s, ".ttc") || endsWith(s, ".otf");
}

// Length in bytes of the UTF-8 sequence that starts with c (1 for stray bytes).
size_t utf8Len(unsigned char c) {
    // Bytes of 0xF8 and above fail this test and the 0xF0 test on the next line, so they count as
    // stray bytes of length 1.
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

// Decodes the character at byte i and sets len to the bytes it takes. len is at least 1 and never
// reaches past the end of the string, which is what lets the loops that add it to their index
// finish. i must be less than s.size().
uint32_t decodeAt(const std::string& s, size_t i, size_t& len) {
    auto c = static_cast<unsigned char>(s[i]);
    len = std::min(utf8Len(c), s.size() - i);
    if (len == 1) return c;
    // The mask drops the length bits of the first byte. For E4 B8 AD, len is 3 and the mask is
    // 0x0F, leaving 4; the next bytes make it 0x138 and then 0x4E2D.
    uint32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            // A sequence broken off early consumes only the bytes before the offending one, so
            // that byte is read again as the start of the next character.
            len = k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    return cp;
}

// Chinese, Japanese and Korean text may wrap between any two characters.
bool isWideChar(uint32_t cp) {
    // The ranges include full-width forms and CJK punctuation; closesPhrase then takes back the
    // break before closing marks.
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x3000 && cp <= 0x303F);
}

// Chinese closing punctuation belongs to the character before it: a line never starts with it.
bool closesPhrase(uint32_t cp) {
    switch (cp) {
    case 0x3001: // 、
    case 0x3002: // 。
    case 0x3009: // 〉
    case 0x300B: // 》
    case 0x300D: // 」
    case 0x300F: // 』
    case 0x3011: // 】
    case 0x2019: // ’
    case 0x201D: // ”
    case 0x2026: // …
    case 0xFF01: // ！
    case 0xFF09: // ）
    case 0xFF0C: // ，
    case 0xFF0E: // ．
    case 0xFF1A: // ：
    case 0xFF1B: // ；
    case 0xFF1F: // ？
        return true;
    default:
        return false;
    }
}

// Format characters that show nothing: a font without them would draw an empty box instead.
bool isInvisible(uint32_t cp) {
    // These are zero-width characters and joiners, variation selectors and tag characters, as
    // found inside emoji sequences.
    return (cp >= 0x200B && cp <= 0x200F) || cp == 0x2060 || (cp >= 0xFE00 && cp <= 0xFE0F) ||
           (cp >= 0xE0000 && cp <= 0xE007F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Text in one font of a label's chain.
struct Run {
    fontface::Face* font;
    std::string text;
};

// Lays text out in the label's font and, for each character that font lacks, in the font fontconfig
// offers for it (emoji, symbols), so that no character shows as an empty box while one installed
// font has it.
class Typesetter {
public:
    Typesetter(fontface::Face* primary, std::string primaryPath, int size, bool bold)
        : _primary(primary), _path(std::move(primaryPath)), _size(size), _bold(bold) {}

    struct Choice {
        fontface::Face* font; // null for an invisible character no font has
        std::string path;
    };
    // The first font of the chain that has `cp`: the label's own, then fontconfig's choice for it;
    // the label's own (its empty box) when none has it.
    Choice fontFor(uint32_t cp) const {
        // ASCII goes to the label's own font without a lookup, so plain text and digits do not ask
        // fontconfig anything.
        if (cp < 0x80 || fontface::hasGlyph(_primary, cp)) return {_primary, _path};
        std::string path = fontface::fallbackFor(cp, _path);
        if (fontface::Face* f = path.empty() ? nullptr : fontface::open(path, _size, _bold))
            if (fontface::hasGlyph(f, cp)) return {f, std::move(path)};
        if (isInvisible(cp)) return {nullptr, ""};
        return {_primary, _path};
    }

    // Groups neighbouring characters that share a font, so each run is measured and drawn in one
    // call. Invisible characters without a font are dropped here, from measuring and drawing
    // alike. Text "ab" plus an emoji plus "c" gives three runs when the label's font lacks the
    // emoji.
    std::vector<Run> runs(const std::string& text) const {
        std::vector<Run> out;
        for (size_t i = 0; i < text.size();) {
            size_t l;
            fontface::Face* f = fontFor(decodeAt(text, i, l)).font;
            if (f) {
                if (out.empty() || out.back().font != f) out.push_back({f, ""});
                out.back().text.append(text, i, l);
            }
            i += l;
        }
        return out;
    }

    float width(const std::string& text) const {
        float w = 0;
        for (const Run& r : runs(text))
            w += fontface::width(r.font, r.text);
        return w;
    }

    // Bytes of the longest start of `text`, in whole characters, no wider than `width`.
    size_t fit(const std::string& text, float width) const {
        // Searching over character ends rather than bytes means the cut can never fall inside a
        // UTF-8 sequence.
        std::vector<size_t> ends; // byte end of each character
        for (size_t i = 0; i < text.size();) {
            size_t l;
            decodeAt(text, i, l);
            i += l;
            ends.push_back(i);
        }
        size_t lo = 0, hi = ends.size(); // characters: lo fits, hi + 1 does not
        while (lo < hi) {
            // Rounding up makes mid greater than lo, so lo = mid always moves on; rounding down
            // would loop forever at hi = lo + 1.
            const size_t mid = (lo + hi + 1) / 2;
            if (this->width(text.substr(0, ends[mid - 1])) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo == 0 ? 0 : ends[lo - 1];
    }

private:
    fontface::Face* _primary;
    std::string _path;
    int _size;
    bool _bold;
};

// Splits one paragraph into lines no wider than `width`, greedily.
void wrapGreedy(const Typesetter& t, const std::string& para, float width, bool anywhere,
                std::vector<std::string>& out) {
    // A width of zero or less means no limit. An empty paragraph also leaves here as one empty
    // line, which keeps blank lines in the text.
    if (width <= 0 || t.width(para) <= width) {
        out.push_back(para);
        return;
    }
    size_t start = 0;
    while (start < para.size()) {
        std::string rest = para.substr(start);
        size_t bytes = t.fit(rest, width);
        if (bytes >= rest.size()) {
            out.push_back(rest);
            break;
        }
        // Taking at least one character guarantees progress; with zero bytes the loop would not
        // end.
        if (bytes == 0) { // not even one character fits: it gets a line of its own
            size_t l;
            decodeAt(rest, 0, l);
            bytes = l;
        } else if (!anywhere) {
            // Break at the last boundary that fits next to a space or a wide character, if any.
            size_t cut = 0, i = 0;
            uint32_t prev = 0;
            // The test includes i == bytes, the first character that does not fit, because a break
            // right before it is allowed. With "hello world" and room for 8 characters, cuts are
            // found at 5 and 6; the line is "hello " before trimming and the next one starts at
            // "world". Without any cut the word is split where the room ends.
            while (i <= bytes && i < rest.size()) {
                size_t l;
                uint32_t cp = decodeAt(rest, i, l);
                if (i > 0 && !closesPhrase(cp) &&
                    (cp == ' ' || prev == ' ' || isWideChar(cp) || isWideChar(prev)))
                    cut = i;
                prev = cp;
                i += l;
            }
            if (cut > 0) bytes = cut;
        }
        std::string line = rest.substr(0, bytes);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out.push_back(line);
        start += bytes;
        // Spaces at the break are skipped, so a continuation line does not start indented. Spaces
        // at the start of the paragraph are kept.
        while (start < para.size() && para[start] == ' ')
            ++start;
    }
}

// One character, with nothing after it but closing punctuation: a line that reads as cut off.
bool isLoneCharacter(const std::string& line) {
    int characters = 0;
    for (size_t i = 0; i < line.size();) {
        size_t l;
        const uint32_t cp = decodeAt(line, i, l);
        i += l;
        // A space anywhere disqualifies the line.
        if (cp == ' ') return false;
        if (!closesPhrase(cp)) ++characters;
    }
    return characters == 1;
}

// Splits one paragraph into lines no wider than `width`. Where the greedy split would leave one
// character alone on the last line, the lines are balanced instead: the narrowest width that needs no
// more lines, so that the last line takes its share of the text.
void wrapParagraph(const Typesetter& t, const std::string& para, float width, bool anywhere,
                   std::vector<std::string>& out) {
    std::vector<std::string> lines;
    wrapGreedy(t, para, width, anywhere, lines);
    if (lines.size() >= 2 && isLoneCharacter(lines.back())) {
        const size_t count = lines.size();
        // With five characters of 20 pixels and a width of 80, the greedy split is 4 + 1. The
        // search finds 60 as the narrowest width that still gives two lines, and the split becomes
        // 3 + 2.
        int lo = 1, hi = static_cast<int>(width); // hi always needs at most `count` lines
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            std::vector<std::string> trial;
            wrapGreedy(t, para, static_cast<float>(mid), anywhere, trial);
            if (trial.size() <= count)
                hi = mid;
            else
                lo = mid + 1;
        }
        std::vector<std::string> balanced;
        wrapGreedy(t, para, static_cast<float>(hi), anywhere, balanced);
        // hi was cut to a whole number, so a width such as 80.5 is tried as 80 and may need
        // another line. The greedy lines are kept unless the count matches.
        if (balanced.size() == count) lines = std::move(balanced);
    }
    out.insert(out.end(), lines.begin(), lines.end());
}

// The start of `text` that fits `width` with "…" after it; the whole text when it fits as it is.
std::string ellipsize(const Typesetter& t, const std::string& text, float width) {
    if (t.width(text) <= width) return text;
    static const std::string kEllipsis = "\xE2\x80\xA6";
    // The ellipsis is measured by the same Typesetter, so its width is right even when it comes
    // from a fallback font. If it alone fills the width, the result is the ellipsis with no text.
    const float room = width - t.width(kEllipsis);
    std::string start = room > 0 ? text.substr(0, t.fit(text, room)) : std::string();
    while (!start.empty() && start.back() == ' ')
        start.pop_back();
    return start + kEllipsis;
}

// Draws one run with its left edge at ox and its top at oy into the RGBA box; its advance.
int blitRun(const Run& run, int ox, int oy, int w, int h, std::vector<uint8_t>& rgba) {
    fontface::draw(run.font, run.text, ox, oy, rgba, w, h);
    // The advance is returned so that the caller can place the next run directly after this one.
    return static_cast<int>(fontface::width(run.font, run.text));
}

} // namespace

// Turns a font name into a file path, and says through bold whether the renderer has to embolden
// it. A name that looks like a font file is searched among the game's files first; otherwise, or
// if that fails, it is treated as a family with an optional style. The answer is cached per name
// even when it is empty, so the missing-font warning comes once per name.
std::string Label::resolveSystemFont(const std::string& name, bool* bold) {
    struct Resolved {
        std::string path;
        bool needsBold;
    };
    static std::map<std::string, Resolved> cache;
    if (auto it = cache.find(name); it != cache.end()) {
        if (bold) *bold = it->second.needsBold;
        return it->second.path;
    }
    Resolved r{"", false};
    if (isFontFileName(name)) {
        r.path = FileUtils::getInstance()->fullPathForFilename(name);
    }
    if (r.path.empty()) {
        std::string family = name, style;
        // The name splits at its first dash: "Foo-Bold" gives family "Foo" and style "Bold". A
        // family that contains a dash itself is cut there as well.
        if (auto dash = name.find('-'); dash != std::string::npos) {
            family = name.substr(0, dash);
            style = name.substr(dash + 1);
        }
        bool wantBold = style.find("Bold") != std::string::npos || style.find("bold") != std::string::npos;
        fontface::SystemFont found = fontface::findSystemFont(family, wantBold);
        r.path = found.path;
        r.needsBold = found.needsBold;
        if (r.path.empty()) {
            for (const char* p : {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                                  "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"}) {
                if (FileUtils::getInstance()->isFileExist(p)) {
                    r.path = p;
                    break;
                }
            }
            // The style of these fixed files is not looked up, so a bold request is met by
            // emboldening them.
            r.needsBold = wantBold;
        }
        if (r.path.empty()) log(Warn, "Label", "no installed font for \"%s\"", name.c_str());
    }
    cache[name] = r;
    if (bold) *bold = r.needsBold;
    return r.path;
}

std::string Label::resolveFontFor(const std::string& name, uint32_t cp) {
    bool bold = false;
    const std::string path = resolveSystemFont(name, &bold);
    // The size only serves to open a face; which characters a font has does not depend on it.
    fontface::Face* f = fontface::open(path, 16, bold);
    return f ? Typesetter(f, path, 16, bold).fontFor(cp).path : path;
}

Label* Label::create() {
    auto* l = new Label();
    l->init();
    l->autorelease();
    return l;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    return createWithFont(Kind::SYSTEM_FONT, text, font, fontSize, dimensions, h, v);
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    return createWithFont(Kind::TTF, text, fontFile, fontSize, dimensions, h, v);
}

Label* Label::createWithFont(Kind kind, const std::string& text, const std::string& font, float fontSize,
                             const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    // The fields are written directly and laid out once at the end, since going through the
    // setters would lay the text out for each of them.
    Label* l = create();
    l->_kind = kind;
    (kind == Kind::TTF ? l->_fontFile : l->_fontName) = font;
    l->_fontSize = fontSize;
    l->_boxWidth = std::max(0.f, dimensions.width);
    l->_boxHeight = std::max(0.f, dimensions.height);
    l->_hAlign = h;
    l->_vAlign = v;
    l->_text = text;
    l->relayout();
    return l;
}

Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                int startChar) {
    Texture2D* t = TextureCache::getInstance()->addImage(charMapFile);
    if (!t) log(Warn, "Label", "no digit picture \"%s\"", charMapFile.c_str());
    return createWithCharMap(t, itemWidth, itemHeight, startChar);
}

Label* Label::createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar) {
    Label* l = create();
    l->_kind = Kind::CHAR_MAP;
    // The label holds its own reference, released in the destructor, so the picture outlives its
    // removal from elsewhere. A null texture is accepted and gives a label that draws nothing.
    if (texture) texture->retain();
    l->_charMap = texture;
    l->_itemWidth = std::max(0, itemWidth);
    l->_itemHeight = std::max(0, itemHeight);
    l->_startChar = startChar;
    if (texture && (itemWidth <= 0 || itemHeight <= 0))
        log(Warn, "Label", "digit glyphs of %d x %d make no sense", itemWidth, itemHeight);
    l->relayout();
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
    if (text == _text) return;
    _text = text;
    relayout();
}

int Label::getStringLength() const {
    int n = 0;
    // Counts decoded characters, not bytes, and line breaks count too; layoutCharMap relies on
    // this to match the cells that draw steps over.
    for (size_t i = 0; i < _text.size();) {
        size_t l;
        decodeAt(_text, i, l);
        i += l;
        ++n;
    }
    return n;
}

void Label::setTextColor(const Color4B& color) {
    // No new layout or texture is needed: glyphs are stored white and draw multiplies the colour
    // in.
    _textColor = color;
}

void Label::setSystemFontName(const std::string& font) {
    // The kind is compared too, because a TTF label given the name it already holds still has to
    // switch to the system font.
    if (font == _fontName && _kind == Kind::SYSTEM_FONT) return;
    _fontName = font;
    if (_kind == Kind::TTF) _kind = Kind::SYSTEM_FONT;
    relayout();
}

void Label::setSystemFontSize(float size) {
    if (size == _fontSize) return;
    _fontSize = size;
    relayout();
}

void Label::setDimensions(float width, float height) {
    _boxWidth = std::max(0.f, width);
    _boxHeight = std::max(0.f, height);
    relayout();
}

void Label::setLineBreakWithoutSpace(bool on) {
    _breakWithoutSpace = on;
    relayout();
}

void Label::setFitToBox(bool on) {
    if (on == _fitToBox) return;
    _fitToBox = on;
    relayout();
}

void Label::fitToBox(const Size& box, TextHAlignment h) {
    setAlignment(h, TextVAlignment::CENTER);
    // The flag is set directly because setDimensions below lays out in any case, and that single
    // pass sees both the flag and the new box.
    _fitToBox = true;
    setDimensions(box.width, box.height);
}

void Label::setEllipsis(bool on) {
    if (on == _ellipsis) return;
    _ellipsis = on;
    relayout();
}

void Label::setAlignment(TextHAlignment h) {
    setAlignment(h, _vAlign);
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    if (h == _hAlign && v == _vAlign) return;
    _hAlign = h;
    _vAlign = v;
    // Line breaks, widths and content size do not depend on alignment, so only the pixels are
    // marked stale.
    _renderDirty = true;
}

void Label::relayout() {
    // Both layout paths append to these lists, so they are emptied first. On a failed layout they
    // stay empty, which is how draw knows there is nothing to show.
    _renderDirty = true;
    _lines.clear();
    _lineWidths.clear();
    if (_kind == Kind::CHAR_MAP) {
        layoutCharMap();
    } else {
        layoutFont();
    }
}

void Label::layoutFont() {
    if (_kind == Kind::TTF) {
        std::string full = FileUtils::getInstance()->fullPathForFilename(_fontFile);
        _bold = false;
        if (full.empty()) {
            // The set keeps the warning to one per file name, although layoutFont runs again on
            // each change of the label.
            static std::set<std::string> told;
            if (told.insert(_fontFile).second)
                log(Warn, "Label", "no font file \"%s\"; using the system font", _fontFile.c_str());
            _fontPath = resolveSystemFont(_fontName, &_bold);
        } else {
            _fontPath = full;
        }
    } else {
        _fontPath = resolveSystemFont(_fontName, &_bold);
    }
    fontface::Face* f = fontface::open(_fontPath, static_cast<int>(std::lround(_fontSize)), _bold);
    if (!f) {
        _lineHeight = 0;
        _ascent = 0;
        // Without a face the label keeps its requested box, so nodes placed by its size still get
        // one, though unset sides are 0.
        setContentSize(Size(_boxWidth, _boxHeight));
        return;
    }
    _lineHeight = static_cast<float>(fontface::lineSkip(f));
    _ascent = static_cast<float>(fontface::ascent(f));
    const Typesetter typesetter(f, _fontPath, static_cast<int>(std::lround(_fontSize)), _bold);
    if (!_text.empty() && _ellipsis && _boxWidth > 0) {
        // With an ellipsis only the text before the first line break is shown, and it is never
        // wrapped. This mode needs a box width, since without one there is nothing to shorten to.
        std::string line = _text.substr(0, _text.find_first_of("\r\n"));
        _lines.push_back(ellipsize(typesetter, line, _boxWidth));
    } else if (!_text.empty()) {
        size_t start = 0;
        for (;;) {
            size_t nl = _text.find('\n', start);
            std::string para = _text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            // Removing the carriage return makes "\r\n" text break like "\n" text, without a stray
            // glyph at the line end.
            if (!para.empty() && para.back() == '\r') para.pop_back();
            wrapParagraph(typesetter, para, _boxWidth, _breakWithoutSpace, _lines);
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    float maxW = 0;
    for (const std::string& l : _lines) {
        _lineWidths.push_back(typesetter.width(l));
        maxW = std::max(maxW, _lineWidths.back());
    }
    // A side given as 0 follows the text; rounding the width up leaves room for the last partial
    // pixel.
    float w = _boxWidth > 0 ? _boxWidth : std::ceil(maxW);
    float h = _boxHeight > 0 ? _boxHeight : _lineHeight * static_cast<float>(_lines.size());
    setContentSize(Size(w, h));
}

void Label::layoutCharMap() {
    _glyphScale = 1;
    _lineHeight = static_cast<float>(_itemHeight);
    if (!_charMap || _itemWidth <= 0 || _itemHeight <= 0) {
        setContentSize(Size(_boxWidth, _boxHeight));
        return;
    }
    if (!_text.empty()) {
        const float natural = static_cast<float>(getStringLength() * _itemWidth);
        // The smaller ratio keeps the text inside both sides. Four cells of 20 x 30 are 80 wide;
        // in a 40 x 30 box the ratios are 1 and 0.5, so the line becomes 40 x 15. A larger box
        // scales the text up in the same way.
        if (_fitToBox && _boxWidth > 0 && _boxHeight > 0 && natural > 0)
            _glyphScale = std::min(_boxHeight / static_cast<float>(_itemHeight), _boxWidth / natural);
        _lineHeight = static_cast<float>(_itemHeight) * _glyphScale;
        _lines.push_back(_text);
        _lineWidths.push_back(natural * _glyphScale);
    }
    float w = _boxWidth > 0 ? _boxWidth : (_lineWidths.empty() ? 0 : _lineWidths[0]);
    float h = _boxHeight > 0 ? _boxHeight : (_lines.empty() ? 0 : _lineHeight);
    setContentSize(Size(w, h));
}

void Label::renderTexture() {
    // The flag is cleared before anything can fail, so a font that does not open is not tried
    // again on every frame.
    _renderDirty = false;
    int w = static_cast<int>(std::ceil(_contentSize.width));
    int h = static_cast<int>(std::ceil(_contentSize.height));
    fontface::Face* f = fontface::open(_fontPath, static_cast<int>(std::lround(_fontSize)), _bold);
    if (!f || _lines.empty() || w <= 0 || h <= 0) {
        if (_rendered) _rendered->release();
        _rendered = nullptr;
        return;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
    float textH = _lineHeight * static_cast<float>(_lines.size());
    float top = 0;
    // A 60-pixel box with two lines of 20 starts them at 10 when centred and at 20 at the bottom.
    // Text taller than the box gives a negative top, and the overflow is clipped while drawing.
    if (_vAlign == TextVAlignment::CENTER) top = (static_cast<float>(h) - textH) / 2;
    if (_vAlign == TextVAlignment::BOTTOM) top = static_cast<float>(h) - textH;
    const Typesetter typesetter(f, _fontPath, static_cast<int>(std::lround(_fontSize)), _bold);
    for (size_t i = 0; i < _lines.size(); ++i) {
        if (_lines[i].empty()) continue;
        float x = 0;
        if (_hAlign == TextHAlignment::CENTER) x = (static_cast<float>(w) - _lineWidths[i]) / 2;
        if (_hAlign == TextHAlignment::RIGHT) x = static_cast<float>(w) - _lineWidths[i];
        int ox = static_cast<int>(std::floor(x));
        for (const Run& run : typesetter.runs(_lines[i])) {
            // Every font of the line stands on the label font's baseline.
            const float oy = top + _lineHeight * static_cast<float>(i) + _ascent -
                             static_cast<float>(fontface::ascent(run.font));
            ox += blitRun(run, ox, static_cast<int>(std::floor(oy)), w, h, rgba);
        }
    }
    // The texture object is reused for later texts, so a pointer from getRenderedTexture can show
    // new pixels after a change.
    if (!_rendered) _rendered = new Texture2D();
    _rendered->updatePixels(std::move(rgba), w, h);
}

Texture2D* Label::getRenderedTexture() {
    if (_kind == Kind::CHAR_MAP) return nullptr;
    // Several changes between two frames cost one rendering, because pixels are only made here.
    // The caller borrows the texture; the label keeps the reference.
    if (_renderDirty) renderTexture();
    return _rendered;
}

void Label::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || _lines.empty()) return;
    // Each product is divided by 255, so 255 leaves a channel unchanged, and 200 with 128 gives
    // 100.
    Color4B color(static_cast<uint8_t>(_textColor.r * _displayedColor.r / 255),
                  static_cast<uint8_t>(_textColor.g * _displayedColor.g / 255),
                  static_cast<uint8_t>(_textColor.b * _displayedColor.b / 255),
                  static_cast<uint8_t>(_textColor.a * _displayedOpacity / 255));
    if (_kind != Kind::CHAR_MAP) {
        Texture2D* t = getRenderedTexture();
        if (!t) return;
        float w = static_cast<float>(t->getPixelsWide()), h = static_cast<float>(t->getPixelsHigh());
        // The texture is the whole box, top row at the top of the content.
        float y0 = _contentSize.height - h;
        Vec2 c[4] = {{0, y0}, {w, y0}, {w, y0 + h}, {0, y0 + h}};
        // Row 0 of the pixels is the top of the text while y grows upwards, so the bottom corners
        // take v = 1.
        Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        renderer->drawQuad(transform, t, c, uv, color, _blend);
        return;
    }
    if (!_charMap || _itemWidth <= 0 || _itemHeight <= 0) return;
    float tw = static_cast<float>(_charMap->getPixelsWide()),
          th = static_cast<float>(_charMap->getPixelsHigh());
    // Whole cells only: leftover pixels at the right and bottom edges of the picture are not used
    // as glyphs.
    int cols = _charMap->getPixelsWide() / _itemWidth;
    int rows = _charMap->getPixelsHigh() / _itemHeight;
    if (cols <= 0 || rows <= 0) return;
    float lineW = _lineWidths.empty() ? 0 : _lineWidths[0];
    float x = 0, y = 0;
    if (_hAlign == TextHAlignment::CENTER) x = (_contentSize.width - lineW) / 2;
    if (_hAlign == TextHAlignment::RIGHT) x = _contentSize.width - lineW;
    if (_vAlign == TextVAlignment::TOP) y = _contentSize.height - _lineHeight;
    if (_vAlign == TextVAlignment::CENTER) y = (_contentSize.height - _lineHeight) / 2;
    std::vector<Vertex>& v = _glyphVertices;
    std::vector<uint16_t>& idx = _glyphIndices;
    v.clear();
    idx.clear();
    const float cellW = static_cast<float>(_itemWidth), cellH = static_cast<float>(_itemHeight);
    const float iw = cellW * _glyphScale, ih = _lineHeight;
    for (size_t i = 0; i < _text.size();) {
        size_t l;
        uint32_t cp = decodeAt(_text, i, l);
        i += l;
        long index = static_cast<long>(cp) - _startChar;
        // Indices are 16 bits wide. Vertices come in fours, so the last base allowed is 64996 and
        // the highest index 64999, below the 65535 limit.
        if (index >= 0 && index < static_cast<long>(cols) * rows && v.size() < 65000) {
            // Cells count from the top left, row by row. With 5 columns and a start character of
            // '0', '7' has index 7: column 2 of row 1.
            float u0 = static_cast<float>(index % cols) * cellW / tw, u1 = u0 + cellW / tw;
            float v0 = static_cast<float>(index / cols) * cellH / th, v1 = v0 + cellH / th;
            auto base = static_cast<uint16_t>(v.size());
            v.push_back(Vertex{{x, y}, color, {u0, v1}});
            v.push_back(Vertex{{x + iw, y}, color, {u1, v1}});
            v.push_back(Vertex{{x + iw, y + ih}, color, {u1, v0}});
            v.push_back(Vertex{{x, y + ih}, color, {u0, v0}});
            for (uint16_t k : {0, 1, 2, 0, 2, 3})
                idx.push_back(static_cast<uint16_t>(base + k));
        }
        // A character outside the picture still advances by one cell, so it leaves a gap and the
        // line keeps the width that layoutCharMap computed.
        x += iw;
    }
    renderer->drawTriangles(transform, _charMap, v.data(), v.size(), idx.data(), idx.size(), _blend);
}

} // namespace eng
