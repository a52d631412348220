/*
 * Opens fonts with SDL_ttf, measures and draws single lines of text with them, and asks fontconfig
 * which installed font file to use. The Face handle that open returns is a TTF_Font pointer under
 * another type, and the other functions cast it back. Opened fonts, paths that failed and fallback
 * answers stay in static caches, so callers borrow faces and must not close them. A caller first
 * gets a path, from findSystemFont, fallbackFor or its own files, then a face from open, and then
 * measures or draws.
 */
#include "engine/2d/FontFace.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "engine/base/Log.h"
#include "engine/renderer/SdlSurfaces.h"

namespace eng::fontface {

namespace {

TTF_Font* ttf(Face* f) {
    return reinterpret_cast<TTF_Font*>(f);
}

// The fonts stay open for the life of the process: labels come and go by the hundred.
struct FontCache {
    std::map<std::tuple<std::string, int, bool>, TTF_Font*> fonts;
    std::set<std::string> broken;
    // Fonts are closed before TTF_Quit, because closing one needs the library still running.
    ~FontCache() {
        for (auto& [k, f] : fonts)
            TTF_CloseFont(f);
        if (TTF_WasInit()) TTF_Quit();
    }
};

bool isFontFile(const std::string& s) {
    auto ends = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        // The length test comes first: for a name shorter than the suffix, s.size() - n would wrap
        // round to a huge offset.
        return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
    };
    return ends(".ttf") || ends(".ttc") || ends(".otf");
}

bool fontconfigReady() {
    // Fontconfig keeps its configuration until FcFini; hand it back at exit.
    struct Fontconfig {
        bool ready = FcInit() == FcTrue;
        ~Fontconfig() {
            if (ready) FcFini();
        }
    };
    // FcInit runs on the first call only. A failure is remembered as well, and both font searches
    // then give an empty path.
    static Fontconfig fc;
    return fc.ready;
}

} // namespace

Face* open(const std::string& path, int size, bool bold) {
    static FontCache cache;
    auto& fonts = cache.fonts;
    auto& broken = cache.broken;
    if (path.empty() || size <= 0) return nullptr;
    // Bold is part of the key because the style is set on the TTF_Font itself: one shared font
    // would turn the regular labels bold too.
    auto key = std::make_tuple(path, size, bold);
    if (auto it = fonts.find(key); it != fonts.end()) return reinterpret_cast<Face*>(it->second);
    // Failures are kept per path, not per size, so a bad file is not opened and logged again when
    // another size is asked for.
    if (broken.count(path)) return nullptr;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log(Error, "Label", "cannot start the font renderer: %s", TTF_GetError());
        // The path is not marked broken here, since the file itself was not tried; a later call
        // attempts the start again.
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
    return reinterpret_cast<Face*>(f);
}

int lineSkip(Face* f) {
    return TTF_FontLineSkip(ttf(f));
}

int ascent(Face* f) {
    return TTF_FontAscent(ttf(f));
}

float width(Face* f, const std::string& s) {
    if (s.empty()) return 0;
    int w = 0, h = 0;
    TTF_SizeUTF8(ttf(f), s.c_str(), &w, &h);
    return static_cast<float>(w);
}

int fitting(Face* f, const std::string& text, int width) {
    int extent = 0, count = 0;
    TTF_MeasureUTF8(ttf(f), text.c_str(), width, &extent, &count);
    // This counts characters, not bytes, so it cannot be used directly as an offset into UTF-8
    // text.
    return count;
}

void draw(Face* f, const std::string& line, int ox, int oy, std::vector<uint8_t>& rgba, int w, int h) {
    std::lock_guard<std::mutex> lock(sdlSurfaceMutex());
    SDL_Surface* s = TTF_RenderUTF8_Blended(ttf(f), line.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return;
    // RGBA32 fixes the byte order, so alpha is byte 3 of each pixel on any machine; the copy below
    // relies on that.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return;
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y) {
        // Whatever falls outside the box is clipped, so ox and oy may be negative: with ox = -3
        // the first three columns are skipped.
        int dy = oy + y;
        if (dy < 0 || dy >= h) continue;
        // Rows are pitch bytes apart, which can be more than the width times 4.
        const uint8_t* row = static_cast<const uint8_t*>(c->pixels) + static_cast<size_t>(y) * c->pitch;
        for (int xx = 0; xx < c->w; ++xx) {
            int dx = ox + xx;
            if (dx < 0 || dx >= w) continue;
            uint8_t a = row[xx * 4 + 3];
            uint8_t* d = rgba.data() + (static_cast<size_t>(dy) * w + dx) * 4;
            // White glyphs; the tint colours them when drawn.
            d[0] = d[1] = d[2] = 255;
            // Taking the larger alpha keeps the transparent edge of one run from erasing pixels of
            // a run already drawn beside it.
            d[3] = std::max(d[3], a);
        }
    }
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
}

bool hasGlyph(Face* f, uint32_t cp) {
    return TTF_GlyphIsProvided32(ttf(f), cp) != 0;
}

// The installed font fontconfig ranks first among those that have a glyph for `cp`, other than
// `except`; "" when none has it. Asked once per character: emoji nicknames repeat theirs.
std::string fallbackFor(uint32_t cp, const std::string& except) {
    static std::map<std::pair<uint32_t, std::string>, std::string> cache;
    const auto key = std::make_pair(cp, except);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::string path;
    if (fontconfigReady()) {
        FcPattern* pat = FcPatternCreate();
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, cp);
        FcPatternAddCharSet(pat, FC_CHARSET, wanted);
        FcCharSetDestroy(wanted);
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        // The wanted character set only influences the ranking, so each candidate is still tested
        // for the character below.
        if (FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res)) {
            for (int i = 0; i < set->nfont && path.empty(); ++i) {
                FcChar8* file = nullptr;
                FcCharSet* cs = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
                if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch || !cs) continue;
                // Labels draw coverage in the text colour: a colour or bitmap-only face has no outlines
                // to give at the label's size.
                FcBool colour = FcFalse, scalable = FcTrue;
                FcPatternGetBool(set->fonts[i], FC_COLOR, 0, &colour);
                FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
                // The file string belongs to the font set, so it is copied before FcFontSetDestroy
                // frees it.
                const std::string candidate = reinterpret_cast<const char*>(file);
                if (candidate != except && FcCharSetHasChar(cs, cp) && isFontFile(candidate) &&
                    colour == FcFalse && scalable == FcTrue)
                    path = candidate;
            }
            FcFontSetDestroy(set);
        }
        FcPatternDestroy(pat);
    }
    // An empty answer is cached too, so a character that no font has costs one search per excluded
    // font.
    cache[key] = path;
    return path;
}

SystemFont findSystemFont(const std::string& family, bool wantBold) {
    SystemFont r;
    if (fontconfigReady()) {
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
            // FcFontMatch returns the nearest font even when it lacks the requested language, so a
            // single Chinese character is looked up to decide whether the match is usable. If it
            // is missing, the path stays empty.
            bool covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) == FcResultMatch && cs &&
                          FcCharSetHasChar(cs, 0x4E2D);
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file && covers)
                r.path = reinterpret_cast<const char*>(file);
            // A regular face asked to be bold: fontconfig says to embolden it; the renderer does.
            int weight = 0;
            FcBool embolden = FcFalse;
            FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
            // For example, a regular face has weight 80, below FC_WEIGHT_BOLD at 200, so needsBold
            // becomes true and open sets the bold style.
            if (wantBold)
                r.needsBold = embolden == FcTrue ||
                              (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
                               weight < FC_WEIGHT_BOLD);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
    }
    return r;
}

} // namespace eng::fontface
