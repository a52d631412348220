/*
 * Renders captions into a canvas with SDL2_ttf. open starts the library and remembers the font
 * path; until a path is set, draw returns without drawing. draw splits the caption into rows,
 * lowers the point size until they fit the box, then blits each row with its outline underneath.
 * Both hold the one mutex, which guards the path and the font cache.
 */
#include "Text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <vector>

namespace artgen {

namespace {

// Starting with one row means the result is never empty, so draw can divide by the row count.
// "A||B" gives A, an empty row and B.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '|')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

} // namespace

// Fonts have to be closed while SDL2_ttf is still running, so TTF_Quit comes last.
TextRenderer::~TextRenderer() {
    for (auto& [key, f] : _fonts)
        TTF_CloseFont(f);
    if (_initialised) TTF_Quit();
}

bool TextRenderer::open(const std::string& fontPath, std::string& error) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_initialised) {
        if (TTF_Init() != 0) {
            error = std::string("TTF_Init: ") + TTF_GetError();
            return false;
        }
        _initialised = true;
    }
    FILE* probe = std::fopen(fontPath.c_str(), "rb");
    if (!probe) {
        error = "font not found: " + fontPath + " (install fonts-wqy-microhei or pass --font)";
        return false;
    }
    std::fclose(probe);
    _path = fontPath;
    if (!font(16, 0)) {
        error = "cannot open font " + fontPath + ": " + TTF_GetError();
        return false;
    }
    return true;
}

// The caller must hold _mutex, which is not recursive. Outline and bold are settings of the opened
// font, so each combination has its own cached handle, owned here until the destructor. A failed
// load is not cached.
TTF_Font* TextRenderer::font(int pt, int outline, bool bold) {
    auto key = std::make_tuple(pt, outline, bold);
    auto it = _fonts.find(key);
    if (it != _fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFontIndex(_path.c_str(), pt, 0);
    if (!f) return nullptr;
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    if (outline > 0) TTF_SetFontOutline(f, outline);
    _fonts[key] = f;
    return f;
}

void TextRenderer::draw(Canvas& canvas, const std::string& text, float x, float y, float w, float h,
                        Color color, float outlinePx, Align align, int maxPt, bool bold) {
    if (text.empty() || w < 2 || h < 2) return;
    std::lock_guard<std::mutex> lock(_mutex);
    if (_path.empty()) return;
    std::vector<std::string> rows = lines(text);
    int n = static_cast<int>(rows.size());
    // A box 60 high with two rows starts at 24 points.
    int pt = static_cast<int>(h / n * 0.8f);
    if (maxPt > 0) pt = std::min(pt, maxPt);
    int outline = static_cast<int>(outlinePx + 0.5f);
    TTF_Font* f = nullptr;
    int lineSkip = 0;
    for (; pt >= 6; --pt) {
        f = font(pt, 0, bold);
        if (!f) return;
        lineSkip = TTF_FontLineSkip(f);
        int widest = 0;
        for (const auto& r : rows) {
            int tw = 0, th = 0;
            if (!r.empty() && TTF_SizeUTF8(f, r.c_str(), &tw, &th) == 0) widest = std::max(widest, tw);
        }
        if (widest + 2 * outline <= w * 0.92f && lineSkip * n <= h * 1.05f) break;
    }
    // Reached without a font when the box is too low for even 6 points.
    if (!f) return;
    if (outline > 0 && pt < 14) outline = 1;
    float top = y + (h - lineSkip * n) / 2.f;
    for (int i = 0; i < n; ++i) {
        if (rows[i].empty()) continue;
        SDL_Color white{255, 255, 255, 255};
        auto blit = [&](TTF_Font* face, Color tint, int grow) {
            SDL_Surface* s = TTF_RenderUTF8_Blended(face, rows[i].c_str(), white);
            if (!s) return;
            SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(s);
            if (!conv) return;
            // The outlined surface is larger by the outline on each side, so grow shifts it back
            // behind the letters.
            float left = align == Align::Center ? x + (w - conv->w) / 2.f : x + outline - grow;
            float ty = top + i * lineSkip - grow;
            canvas.blitRGBA8(static_cast<const uint8_t*>(conv->pixels), conv->w, conv->h, conv->pitch,
                             static_cast<int>(std::lround(left)), static_cast<int>(std::lround(ty)), tint);
            SDL_FreeSurface(conv);
        };
        if (outline > 0) {
            TTF_Font* of = font(pt, outline, bold);
            if (of) blit(of, rgba(0.05f, 0.05f, 0.1f, 0.85f * color.a), outline);
        }
        blit(f, color, 0);
    }
}

} // namespace artgen
