// The page's font renderer: stb_truetype over the font files the page carries (the Chinese system
// font is preloaded where the desktop finds it, so Label's fallback path names it). Sizes are pixels
// per em, as SDL_ttf's point sizes at 72 dpi are; a bold face asked of a regular font is drawn twice,
// one pixel apart.
#include "engine/2d/FontFace.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

#define STB_TRUETYPE_IMPLEMENTATION
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#include <stb_truetype.h>
#pragma clang diagnostic pop

namespace eng::fontface {

struct Face {
    // stb_truetype keeps a pointer into these bytes instead of copying them, so the face has to
    // share ownership of them for as long as info is used.
    std::shared_ptr<std::vector<uint8_t>> file; // shared by every size of the file
    stbtt_fontinfo info{};
    float scale = 1;
    int ascent = 0, lineSkip = 0;
    bool bold = false;
};

namespace {

// Reads one code point at i and moves i past it. The lead byte gives the length: 0xE4 means three
// bytes, and the mask 0x7F >> 3 keeps its low four bits. The caller must ensure i is inside the
// string.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC0 && c < 0xE0 ? 2 : 1;
    // Keeps a sequence cut off by the end of the text from reading past it.
    len = std::min(len, s.size() - i);
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            // Only the bytes before the offending one are consumed, so that byte is read again as
            // the start of the next character. k is at least 1, so the loop in walk always
            // advances.
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += len;
    return cp;
}

// Pen positions of each character's start, then the end, in pixels.
template <typename Each> float walk(Face* f, const std::string& text, Each each) {
    float x = 0;
    int prev = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = nextCodePoint(text, i);
        int glyph = stbtt_FindGlyphIndex(&f->info, static_cast<int>(cp));
        if (prev) x += f->scale * static_cast<float>(stbtt_GetGlyphKernAdvance(&f->info, prev, glyph));
        int advance = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&f->info, glyph, &advance, &lsb);
        // Bold glyphs are drawn a second time one pixel to the right, so each advance grows by one
        // pixel to make room.
        float next = x + f->scale * static_cast<float>(advance) + (f->bold ? 1.f : 0.f);
        if (!each(glyph, x, next)) return x;
        x = next;
        prev = glyph;
    }
    return x;
}

} // namespace

// Returns a face owned by the static cache, or nullptr. Entries are not erased, so the pointer
// stays valid and callers must not delete it. Each path, size and bold setting has its own face,
// while the file's bytes are loaded once per path.
Face* open(const std::string& path, int size, bool bold) {
    static std::map<std::tuple<std::string, int, bool>, std::unique_ptr<Face>> faces;
    static std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files;
    static std::set<std::string> broken;
    if (path.empty() || size <= 0) return nullptr;
    auto key = std::make_tuple(path, size, bold);
    if (auto it = faces.find(key); it != faces.end()) return it->second.get();
    if (broken.count(path)) return nullptr;
    auto& file = files[path];
    if (!file) file = std::make_shared<std::vector<uint8_t>>(FileUtils::getInstance()->getDataFromFile(path));
    auto face = std::make_unique<Face>();
    face->file = file;
    const int offset = file->empty() ? -1 : stbtt_GetFontOffsetForIndex(file->data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, file->data(), offset)) {
        log(Warn, "Label", "cannot open the font \"%s\"", path.c_str());
        // Remembered by path alone, so a file that failed is not read or logged again at another
        // size.
        broken.insert(path);
        files.erase(path);
        return nullptr;
    }
    face->scale = stbtt_ScaleForMappingEmToPixels(&face->info, static_cast<float>(size));
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->info, &asc, &desc, &gap);
    // Font units become pixels, rounded up. With 1000 units per em at size 20 the scale is 0.02,
    // so an ascent of 880 gives 17.6, stored as 18. The descent is negative below the baseline,
    // hence the subtraction: 880, -120 and a gap of 90 give 21.8, stored as 22.
    face->ascent = static_cast<int>(std::ceil(static_cast<float>(asc) * face->scale));
    face->lineSkip = static_cast<int>(std::ceil(static_cast<float>(asc - desc + gap) * face->scale));
    face->bold = bold;
    return (faces[key] = std::move(face)).get();
}

int lineSkip(Face* f) {
    return f->lineSkip;
}

int ascent(Face* f) {
    return f->ascent;
}

float width(Face* f, const std::string& text) {
    return std::ceil(walk(f, text, [](int, float, float) { return true; }));
}

// Counts leading characters, not bytes, that end within the width. With advances of 10 and a width
// of 25 the ends are 10, 20 and 30, so the result is 2; it is 0 when even the first does not fit.
int fitting(Face* f, const std::string& text, int width) {
    int count = 0;
    walk(f, text, [&](int, float, float next) {
        if (next > static_cast<float>(width)) return false;
        ++count;
        return true;
    });
    return count;
}

// The buffer must already hold w * h * 4 bytes. The line's top is at oy and its baseline f->ascent
// pixels lower.
void draw(Face* f, const std::string& line, int ox, int oy, std::vector<uint8_t>& rgba, int w, int h) {
    std::vector<uint8_t> glyphPixels;
    walk(f, line, [&](int glyph, float x, float) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The fraction of the pen position is rendered into the glyph and the whole part places
        // it: at x 12.75 the bitmap is made with a shift of 0.75 and placed from pixel 12.
        const float shift = x - std::floor(x);
        stbtt_GetGlyphBitmapBoxSubpixel(&f->info, glyph, f->scale, f->scale, shift, 0, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        // A glyph without pixels, such as a space, draws nothing, but true lets the walk go on
        // past it.
        if (gw <= 0 || gh <= 0) return true;
        glyphPixels.assign(static_cast<size_t>(gw) * gh, 0);
        stbtt_MakeGlyphBitmapSubpixel(&f->info, glyphPixels.data(), gw, gh, gw, f->scale, f->scale, shift, 0,
                                      glyph);
        const int left = ox + static_cast<int>(std::floor(x)) + x0, top = oy + f->ascent + y0;
        for (int pass = 0; pass < (f->bold ? 2 : 1); ++pass)
            for (int y = 0; y < gh; ++y) {
                const int dy = top + y;
                // Glyphs may reach beyond their advance or the line box; pixels outside the
                // picture are dropped instead of written out of bounds.
                if (dy < 0 || dy >= h) continue;
                for (int xx = 0; xx < gw; ++xx) {
                    const int dx = left + xx + pass;
                    if (dx < 0 || dx >= w) continue;
                    uint8_t* d = rgba.data() + (static_cast<size_t>(dy) * w + dx) * 4;
                    d[0] = d[1] = d[2] = 255;
                    // Colour is plain white and the coverage goes into alpha. Taking the larger
                    // value keeps overlapping neighbours and the second bold pass from erasing
                    // what is already drawn.
                    d[3] = std::max(d[3], glyphPixels[static_cast<size_t>(y) * gw + xx]);
                }
            }
        return true;
    });
}

// Index 0 is the font's missing-glyph entry, so any other index means the character is covered.
bool hasGlyph(Face* f, uint32_t cp) {
    return stbtt_FindGlyphIndex(&f->info, static_cast<int>(cp)) != 0;
}

std::string fallbackFor(uint32_t, const std::string&) {
    return "";
}

SystemFont findSystemFont(const std::string&, bool wantBold) {
    // No fontconfig in a page: Label falls back to the preloaded Chinese font.
    return SystemFont{"", wantBold};
}

} // namespace eng::fontface
