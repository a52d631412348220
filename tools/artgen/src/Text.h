// Captions on the placeholder pictures, rendered with SDL2_ttf from a CJK-capable font file.
#pragma once

#include "Canvas.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

typedef struct _TTF_Font TTF_Font;

namespace artgen {

class TextRenderer {
public:
    enum class Align { Left, Center };

    TextRenderer() = default;
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    bool open(const std::string& fontPath, std::string& error);

    // Draws `text` ('|' starts a new line) into the box (x, y, w, h), shrunk until it fits, with an
    // optional dark outline, in the font's bold style on request. Safe to call from several threads.
    void draw(Canvas& canvas, const std::string& text, float x, float y, float w, float h, Color color,
              float outlinePx = 0, Align align = Align::Center, int maxPt = 0, bool bold = false);

private:
    TTF_Font* font(int pt, int outline, bool bold = false);
    std::string _path;
    std::mutex _mutex;
    std::map<std::tuple<int, int, bool>, TTF_Font*> _fonts;
    bool _initialised = false;
};

} // namespace artgen
