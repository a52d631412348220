#include "engine/2d/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/SdlSurfaces.h"

namespace eng {

namespace {

// The fonts stay open for the life of the process: labels come and go by the hundred.
struct FontCache {
    std::map<std::tuple<std::string, int, bool>, TTF_Font*> fonts;
    std::set<std::string> broken;
    ~FontCache() {
        for (auto& [k, f] : fonts)
            TTF_CloseFont(f);
        if (TTF_WasInit()) TTF_Quit();
    }
};

TTF_Font* openFont(const std::string& path, int size, bool bold) {
    static FontCache cache;
    auto& fonts = cache.fonts;
    auto& broken = cache.broken;
    if (path.empty() || size <= 0) return nullptr;
    auto key = std::make_tuple(path, size, bold);
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    if (broken.count(path)) return nullptr;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log(Error, "Label", "cannot start the font renderer: %s", TTF_GetError());
        return nullptr;
    }
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    if (!f) {
        log(Warn, "Label", "cannot open the font \"%s\": %s", path.c_str(), TTF_GetError());
        broken.insert(path);
        return nullptr;
    }
    if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    fonts[key] = f;
    return f;
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

bool isFontFileName(const std::string& s) {
    return endsWith(s, ".ttf") || endsWith(s, ".ttc") || endsWith(s, ".otf");
}

// Length in bytes of the UTF-8 sequence that starts with c (1 for stray bytes).
size_t utf8Len(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

uint32_t decodeAt(const std::string& s, size_t i, size_t& len) {
    auto c = static_cast<unsigned char>(s[i]);
    len = std::min(utf8Len(c), s.size() - i);
    if (len == 1) return c;
    uint32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            len = k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    return cp;
}

// Chinese, Japanese and Korean text may wrap between any two characters.
bool isWideChar(uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x3000 && cp <= 0x303F);
}

float textWidth(TTF_Font* f, const std::string& s) {
    if (s.empty()) return 0;
    int w = 0, h = 0;
    TTF_SizeUTF8(f, s.c_str(), &w, &h);
    return static_cast<float>(w);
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

// Splits one paragraph into lines no wider than `width`.
void wrapParagraph(TTF_Font* f, const std::string& para, float width, bool anywhere,
                   std::vector<std::string>& out) {
    if (width <= 0 || textWidth(f, para) <= width) {
        out.push_back(para);
        return;
    }
    size_t start = 0;
    while (start < para.size()) {
        std::string rest = para.substr(start);
        int extent = 0, count = 0;
        TTF_MeasureUTF8(f, rest.c_str(), static_cast<int>(width), &extent, &count);
        // count is in characters: turn it into bytes.
        size_t bytes = 0;
        for (int c = 0; c < count && bytes < rest.size(); ++c) {
            size_t l;
            decodeAt(rest, bytes, l);
            bytes += l;
        }
        if (bytes >= rest.size()) {
            out.push_back(rest);
            break;
        }
        if (bytes == 0) { // not even one character fits: it gets a line of its own
            size_t l;
            decodeAt(rest, 0, l);
            bytes = l;
        } else if (!anywhere) {
            // Break at the last boundary that fits next to a space or a wide character, if any.
            size_t cut = 0, i = 0;
            uint32_t prev = 0;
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
        while (start < para.size() && para[start] == ' ')
            ++start;
    }
}

} // namespace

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
        if (auto dash = name.find('-'); dash != std::string::npos) {
            family = name.substr(0, dash);
            style = name.substr(dash + 1);
        }
        bool wantBold = style.find("Bold") != std::string::npos || style.find("bold") != std::string::npos;
        // Fontconfig keeps its configuration until FcFini; hand it back at exit.
        struct Fontconfig {
            bool ready = FcInit() == FcTrue;
            ~Fontconfig() {
                if (ready) FcFini();
            }
        };
        static Fontconfig fc;
        bool fcReady = fc.ready;
        if (fcReady) {
            FcPattern* pat = FcPatternCreate();
            if (!family.empty())
                FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            // Game texts are Chinese: prefer fonts that cover it over an exact family match.
            FcLangSet* langs = FcLangSetCreate();
            FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("zh-cn"));
            FcPatternAddLangSet(pat, FC_LANG, langs);
            FcLangSetDestroy(langs);
            if (wantBold) FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_BOLD);
            FcConfigSubstitute(nullptr, pat, FcMatchPattern);
            FcDefaultSubstitute(pat);
            FcResult res;
            FcPattern* match = FcFontMatch(nullptr, pat, &res);
            if (match) {
                FcChar8* file = nullptr;
                FcCharSet* cs = nullptr;
                bool covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) == FcResultMatch && cs &&
                              FcCharSetHasChar(cs, 0x4E2D);
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file && covers)
                    r.path = reinterpret_cast<const char*>(file);
                // A regular face asked to be bold: fontconfig says to embolden it; the renderer does.
                int weight = 0;
                FcBool embolden = FcFalse;
                FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
                if (wantBold)
                    r.needsBold = embolden == FcTrue ||
                                  (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
                                   weight < FC_WEIGHT_BOLD);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pat);
        }
        if (r.path.empty()) {
            for (const char* p : {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                                  "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"}) {
                if (FileUtils::getInstance()->isFileExist(p)) {
                    r.path = p;
                    break;
                }
            }
            r.needsBold = wantBold;
        }
        if (r.path.empty()) log(Warn, "Label", "no installed font for \"%s\"", name.c_str());
    }
    cache[name] = r;
    if (bold) *bold = r.needsBold;
    return r.path;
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
    for (size_t i = 0; i < _text.size();) {
        size_t l;
        decodeAt(_text, i, l);
        i += l;
        ++n;
    }
    return n;
}

void Label::setTextColor(const Color4B& color) {
    _textColor = color;
}

void Label::setSystemFontName(const std::string& font) {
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

void Label::setAlignment(TextHAlignment h) {
    setAlignment(h, _vAlign);
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    if (h == _hAlign && v == _vAlign) return;
    _hAlign = h;
    _vAlign = v;
    _renderDirty = true;
}

void Label::relayout() {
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
    TTF_Font* f = openFont(_fontPath, static_cast<int>(std::lround(_fontSize)), _bold);
    if (!f) {
        _lineHeight = 0;
        _ascent = 0;
        setContentSize(Size(_boxWidth, _boxHeight));
        return;
    }
    _lineHeight = static_cast<float>(TTF_FontLineSkip(f));
    _ascent = static_cast<float>(TTF_FontAscent(f));
    if (!_text.empty()) {
        size_t start = 0;
        for (;;) {
            size_t nl = _text.find('\n', start);
            std::string para = _text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            if (!para.empty() && para.back() == '\r') para.pop_back();
            wrapParagraph(f, para, _boxWidth, _breakWithoutSpace, _lines);
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    float maxW = 0;
    for (const std::string& l : _lines) {
        _lineWidths.push_back(textWidth(f, l));
        maxW = std::max(maxW, _lineWidths.back());
    }
    float w = _boxWidth > 0 ? _boxWidth : std::ceil(maxW);
    float h = _boxHeight > 0 ? _boxHeight : _lineHeight * static_cast<float>(_lines.size());
    setContentSize(Size(w, h));
}

void Label::layoutCharMap() {
    _lineHeight = static_cast<float>(_itemHeight);
    if (!_charMap || _itemWidth <= 0 || _itemHeight <= 0) {
        setContentSize(Size(_boxWidth, _boxHeight));
        return;
    }
    if (!_text.empty()) {
        _lines.push_back(_text);
        _lineWidths.push_back(static_cast<float>(getStringLength() * _itemWidth));
    }
    float w = _boxWidth > 0 ? _boxWidth : (_lineWidths.empty() ? 0 : _lineWidths[0]);
    float h = _boxHeight > 0 ? _boxHeight : (_lines.empty() ? 0 : _lineHeight);
    setContentSize(Size(w, h));
}

void Label::renderTexture() {
    _renderDirty = false;
    int w = static_cast<int>(std::ceil(_contentSize.width));
    int h = static_cast<int>(std::ceil(_contentSize.height));
    TTF_Font* f = openFont(_fontPath, static_cast<int>(std::lround(_fontSize)), _bold);
    if (!f || _lines.empty() || w <= 0 || h <= 0) {
        if (_rendered) _rendered->release();
        _rendered = nullptr;
        return;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
    float textH = _lineHeight * static_cast<float>(_lines.size());
    float top = 0;
    if (_vAlign == TextVAlignment::CENTER) top = (static_cast<float>(h) - textH) / 2;
    if (_vAlign == TextVAlignment::BOTTOM) top = static_cast<float>(h) - textH;
    for (size_t i = 0; i < _lines.size(); ++i) {
        if (_lines[i].empty()) continue;
        std::lock_guard<std::mutex> lock(sdlSurfaceMutex());
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, _lines[i].c_str(), SDL_Color{255, 255, 255, 255});
        if (!s) continue;
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        if (!c) continue;
        float x = 0;
        if (_hAlign == TextHAlignment::CENTER) x = (static_cast<float>(w) - _lineWidths[i]) / 2;
        if (_hAlign == TextHAlignment::RIGHT) x = static_cast<float>(w) - _lineWidths[i];
        int ox = static_cast<int>(std::floor(x));
        int oy = static_cast<int>(std::floor(top + _lineHeight * static_cast<float>(i)));
        SDL_LockSurface(c);
        for (int y = 0; y < c->h; ++y) {
            int dy = oy + y;
            if (dy < 0 || dy >= h) continue;
            const uint8_t* row = static_cast<const uint8_t*>(c->pixels) + static_cast<size_t>(y) * c->pitch;
            for (int xx = 0; xx < c->w; ++xx) {
                int dx = ox + xx;
                if (dx < 0 || dx >= w) continue;
                uint8_t a = row[xx * 4 + 3];
                uint8_t* d = rgba.data() + (static_cast<size_t>(dy) * w + dx) * 4;
                // White glyphs; the tint colours them when drawn.
                d[0] = d[1] = d[2] = 255;
                d[3] = std::max(d[3], a);
            }
        }
        SDL_UnlockSurface(c);
        SDL_FreeSurface(c);
    }
    if (!_rendered) _rendered = new Texture2D();
    _rendered->updatePixels(std::move(rgba), w, h);
}

Texture2D* Label::getRenderedTexture() {
    if (_kind == Kind::CHAR_MAP) return nullptr;
    if (_renderDirty) renderTexture();
    return _rendered;
}

void Label::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || _lines.empty()) return;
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
        Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        renderer->drawQuad(transform, t, c, uv, color, _blend);
        return;
    }
    if (!_charMap || _itemWidth <= 0 || _itemHeight <= 0) return;
    float tw = static_cast<float>(_charMap->getPixelsWide()),
          th = static_cast<float>(_charMap->getPixelsHigh());
    int cols = _charMap->getPixelsWide() / _itemWidth;
    int rows = _charMap->getPixelsHigh() / _itemHeight;
    if (cols <= 0 || rows <= 0) return;
    float lineW = _lineWidths.empty() ? 0 : _lineWidths[0];
    float x = 0, y = 0;
    if (_hAlign == TextHAlignment::CENTER) x = (_contentSize.width - lineW) / 2;
    if (_hAlign == TextHAlignment::RIGHT) x = _contentSize.width - lineW;
    if (_vAlign == TextVAlignment::TOP) y = _contentSize.height - _itemHeight;
    if (_vAlign == TextVAlignment::CENTER) y = (_contentSize.height - _itemHeight) / 2;
    std::vector<Vertex>& v = _glyphVertices;
    std::vector<uint16_t>& idx = _glyphIndices;
    v.clear();
    idx.clear();
    float iw = static_cast<float>(_itemWidth), ih = static_cast<float>(_itemHeight);
    for (size_t i = 0; i < _text.size();) {
        size_t l;
        uint32_t cp = decodeAt(_text, i, l);
        i += l;
        long index = static_cast<long>(cp) - _startChar;
        if (index >= 0 && index < static_cast<long>(cols) * rows && v.size() < 65000) {
            float u0 = static_cast<float>(index % cols) * iw / tw, u1 = u0 + iw / tw;
            float v0 = static_cast<float>(index / cols) * ih / th, v1 = v0 + ih / th;
            auto base = static_cast<uint16_t>(v.size());
            v.push_back(Vertex{{x, y}, color, {u0, v1}});
            v.push_back(Vertex{{x + iw, y}, color, {u1, v1}});
            v.push_back(Vertex{{x + iw, y + ih}, color, {u1, v0}});
            v.push_back(Vertex{{x, y + ih}, color, {u0, v0}});
            for (uint16_t k : {0, 1, 2, 0, 2, 3})
                idx.push_back(static_cast<uint16_t>(base + k));
        }
        x += iw;
    }
    renderer->drawTriangles(transform, _charMap, v.data(), v.size(), idx.data(), idx.size(), _blend);
}

} // namespace eng
