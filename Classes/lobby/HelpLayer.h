// The lobby's help screen, opened from the bottom bar: one scrolling text, read from the resource file
// "public_res/help.txt" when the screen is built, so the help changes without a new program. A text
// shorter than its area does not scroll; a missing file shows an empty area (and logs a line), a file
// that is not UTF-8 text shows what it holds of it.
#pragma once

#include <string>

#include "lobby/LobbyPanel.h"

namespace eng {
class Label;
namespace ui {
class ScrollView;
}
} // namespace eng

class HelpLayer : public LobbyPanel {
public:
    static constexpr const char* kHelpFile = "public_res/help.txt";
    static constexpr int kTagText = 10; // the scrolling area
    static constexpr float kTextHeight = 360;

    static HelpLayer* create();
    bool init() override;

    // The help text as shown: the file's well-formed UTF-8, "" when there is no such file.
    static std::string readHelpText();

    eng::ui::ScrollView* getTextArea() const { return m_pArea; }
    eng::Label* getTextLabel() const { return m_pText; }

private:
    eng::ui::ScrollView* m_pArea = nullptr;
    eng::Label* m_pText = nullptr;
};

// Installs the help screen's maker on the bottom bar.
void registerHelpPanel();
