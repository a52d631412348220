// A line (or box) of text as a widget, drawn with a system font name or a font file. Its size is the
// text's size unless a text area is set. Touches are off unless switched on.
#pragma once

#include <string>

#include "engine/2d/Label.h"
#include "engine/ui/Widget.h"

namespace eng::ui {

class Text : public Widget {
public:
    static Text* create();
    static Text* create(const std::string& text, const std::string& fontName, float fontSize);
    bool init() override;
    bool init(const std::string& text, const std::string& fontName, float fontSize);

    void setString(const std::string& text);
    const std::string& getString() const;
    // Characters, not bytes.
    int getStringLength() const;

    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;

    // A fixed box; the text wraps at its width. (0, 0) sizes the widget to the text.
    void setTextAreaSize(const Size& size);
    Size getTextAreaSize() const;
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;

    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override { return _label; }
    Label* getLabel() const { return _label; }

protected:
    void onSizeChanged() override;
    void labelChanged();

    Label* _label = nullptr;
    std::string _fontName = "Arial";
    float _fontSize = 10;
};

} // namespace eng::ui
