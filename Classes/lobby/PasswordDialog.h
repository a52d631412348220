// The password dialogs of the lobby: the entry passwords of rooms and locked tables, and the player's
// own table password (and, unmasked, the desktop's prompt for a picture file). Each is a transparent
// full-screen button that takes every touch beneath it, holding a framed panel with a close button (which
// removes the whole dialog), a line of text, a caption with a masked edit box beside it, and an ensure button
// whose handler the screen gives; Return in the box is the ensure button. The back key closes the dialog as
// its close button does, before the screen beneath hears it; a popup over the dialog still hears it first.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"

namespace eng {
class EventListenerKeyboard;
}

// The password rules of the lobby's dialogs, in the order they are checked: an empty text (unless it is
// allowed: emptying the own table password unlocks the table), 33 or more characters or UTF-16 units
// (what the wire's field carries), a space. The message of the first rule the text breaks, or null
// when it passes.
const char* passwordFault(const std::string& text, bool emptyAllowed);
// Shows that message in a MODE_ENSURE popup titled "提示"; true when the text passes.
bool checkPassword(const std::string& text, bool emptyAllowed);

class PasswordDialog : public eng::ui::Button, public eng::ui::EditBoxDelegate {
public:
    // Children of the frame, by tag.
    static constexpr int kTagClose = 1;
    static constexpr int kTagEditBox = 2;
    static constexpr int kTagEnsure = 3;

    struct Layout {
        float frameHeight = 280;
        std::string text;
        float textFromTop = 60;
        eng::Size textBox; // zero: one line as long as the text
        std::string caption;
        float captionFromTop = 120;
        float ensureFromTop = 220;
        std::string initialText;
        int ensureTag = kTagEnsure;
        bool masked = true; // false for a text that is no secret (the desktop's picture path)
        float fontSize = 28;
    };

    // The entry password dialog of a room ("房间密码：") or of a locked table ("桌子密码："): `text` says
    // which is asked for.
    static Layout entryLayout(const std::string& text, const std::string& caption);

    // Runs when a touch ends on the ensure button; the dialog stays until the handler removes it.
    using EnsureHandler = std::function<void(PasswordDialog* dialog)>;

    static PasswordDialog* create(const Layout& layout, EnsureHandler onEnsure);
    // Runs when the player closes the dialog with its close button, before it goes.
    void setCloseHandler(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    using eng::ui::Button::init;
    bool init(const Layout& layout, EnsureHandler onEnsure);

    eng::Node* getFrame() const { return m_pFrame; }
    eng::ui::EditBox* getEditBox() const { return m_pEditBox; }
    eng::ui::Button* getEnsureButton() const { return m_pEnsure; }
    eng::ui::Button* getCloseButton() const { return m_pClose; }
    // The text typed so far.
    std::string getText() const;

    void onEnter() override;
    void onExit() override;
    void editBoxReturn(eng::ui::EditBox* box) override;

private:
    // What the ensure button and Return do: the screen's handler.
    void ensure();
    // What the close button and the back key do: the close handler, then the dialog goes.
    void close();

    eng::Node* m_pFrame = nullptr;
    eng::ui::EditBox* m_pEditBox = nullptr;
    eng::ui::Button* m_pEnsure = nullptr;
    eng::ui::Button* m_pClose = nullptr;
    EnsureHandler m_onEnsure;
    std::function<void()> m_onClose;
    eng::EventListenerKeyboard* m_keyListener = nullptr; // retained while registered
};
