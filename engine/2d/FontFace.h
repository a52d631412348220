// Engine-private: the font renderer under Label. The desktop's is SDL_ttf with fontconfig finding
// the installed fonts (FontFaceSdl.cpp); the page's is stb_truetype over the font files it carries
// (engine/web/FontFaceWeb.cpp). Faces stay open for the life of the process: labels come and go by
// the hundred.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng::fontface {

struct Face;

// The face of the font file at `size` pixels; nullptr (with one log line per file) when it cannot open.
Face* open(const std::string& path, int size, bool bold);
int lineSkip(Face* f);
int ascent(Face* f);
float width(Face* f, const std::string& text);
// How many characters from the start of `text` fit in `width` pixels.
int fitting(Face* f, const std::string& text, int width);
// One line of white glyphs with its top left at (ox, oy) into `rgba` (w x h, rows top first): each
// pixel keeps the larger coverage.
void draw(Face* f, const std::string& line, int ox, int oy, std::vector<uint8_t>& rgba, int w, int h);

// Whether the face has a glyph of its own for the code point.
bool hasGlyph(Face* f, uint32_t cp);
// The installed font ranked first among those with a glyph for `cp`, other than `except`; "" when
// none has it (and always in the page, which carries its one font).
std::string fallbackFor(uint32_t cp, const std::string& except);

struct SystemFont {
    std::string path; // "" when none covers Chinese
    bool needsBold = false;
};
// The installed font of a family that covers Chinese text.
SystemFont findSystemFont(const std::string& family, bool wantBold);

} // namespace eng::fontface
