// Labels for the font names that screens pass to widgets: a font file (".ttf", ".ttc", ".otf") or a
// system font name such as "Arial".
#pragma once

#include <string>

#include "engine/2d/Label.h"

namespace eng::ui {

bool isFontFile(const std::string& fontName);
Label* createFontLabel(const std::string& text, const std::string& fontName, float fontSize);
// Changes the font of an existing label; returns the label to use (a new one when the kind changed,
// which the caller must put in place of the old one).
Label* refontLabel(Label* label, const std::string& fontName, float fontSize);

} // namespace eng::ui
