/*
 * Picks between a file-based and a system-font label by the ending of the font name, and changes
 * the font of an existing label, in place where it can.
 */
#include "engine/ui/FontLabel.h"

#include <cctype>

namespace eng::ui {

bool isFontFile(const std::string& fontName) {
    auto dot = fontName.rfind('.');
    if (dot == std::string::npos) return false;
    // Lower-cased before comparing, so "Title.TTF" counts as a font file.
    std::string ext = fontName.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

Label* createFontLabel(const std::string& text, const std::string& fontName, float fontSize) {
    if (isFontFile(fontName)) return Label::createWithTTF(text, fontName, fontSize);
    return Label::createWithSystemFont(text, fontName, fontSize);
}

Label* refontLabel(Label* label, const std::string& fontName, float fontSize) {
    if (!label) return createFontLabel("", fontName, fontSize);
    // Only system font to system font is changed in place; a font file always gives a new label.
    if (!isFontFile(fontName) && label->getKind() == Label::Kind::SYSTEM_FONT) {
        label->setSystemFontName(fontName);
        label->setSystemFontSize(fontSize);
        return label;
    }
    // The new label has no parent yet, and the old one is left untouched for the caller to remove.
    Label* fresh = createFontLabel(label->getString(), fontName, fontSize);
    fresh->setTextColor(label->getTextColor());
    fresh->setDimensions(label->getWidth(), label->getHeight());
    fresh->setAlignment(label->getHorizontalAlignment(), label->getVerticalAlignment());
    fresh->setAnchorPoint(label->getAnchorPoint());
    fresh->setPosition(label->getPosition());
    return fresh;
}

} // namespace eng::ui
