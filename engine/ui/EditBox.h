// A one-line text field on a nine-slice background. Releasing a press over it starts editing: it
// becomes the receiver of the engine's text input (the window opens text input, so an input method can
// compose Chinese) until Return is pressed, a touch lands outside it, another box takes over, or
// closeKeyboard() is called; Tab moves the editing on to the next box of its form. The delegate hears,
// in this order: editing began, every text change made by typing, editing ended, and — only when it
// ended with Return — the return.
//
// Rules for typed text: the maximum length counts characters (a Chinese character is one), control
// characters are dropped, and the input mode filters what may be typed:
//   ANY / SINGLE_LINE / EMAIL_ADDRESS / URL — anything; NUMERIC — digits 0-9 only;
//   DECIMAL — digits and one "."; PHONE_NUMBER — digits and "+-*#() ".
// With the PASSWORD flag the box shows one "*" per character while getText() returns the clear text;
// a mask longer than the box shows only the whole stars that fit.
// setText() is not filtered by the input mode (but is cut to the maximum length) and tells nobody.
//
// Tests (and the demo) type through typeText() / pressBackspace() / pressReturn(), which go the same
// way as the window's text input.
#pragma once

#include <string>

#include "engine/2d/Label.h"
#include "engine/platform/TextInput.h"
#include "engine/ui/Widget.h"

namespace eng {
class Scale9Sprite;
} // namespace eng

namespace eng::ui {

class EditBox;
class Layout;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* editBox) { (void)editBox; }
    virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) {
        (void)editBox;
        (void)text;
    }
    virtual void editBoxEditingDidEnd(EditBox* editBox) { (void)editBox; }
    virtual void editBoxReturn(EditBox* editBox) { (void)editBox; }
};

class EditBox : public Widget, public TextInputDelegate {
public:
    enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
    enum class InputFlag {
        PASSWORD,
        SENSITIVE,
        INITIAL_CAPS_WORD,
        INITIAL_CAPS_SENTENCE,
        INITIAL_CAPS_ALL_CHARACTERS,
        LOWERCASE_ALL_CHARACTERS
    };
    enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO, NEXT };

    // The background picture is laid out as nine slices over `size`. A missing picture logs and
    // leaves the box without a background (it still works).
    static EditBox* create(const Size& size, const std::string& backgroundImage,
                           TextureResType type = TextureResType::LOCAL);
    static EditBox* create(const Size& size, Scale9Sprite* background);
    bool initWithSizeAndBackgroundSprite(const Size& size, const std::string& backgroundImage,
                                         TextureResType type = TextureResType::LOCAL);
    bool initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* background);
    bool init() override;
    ~EditBox() override;

    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return _delegate; }

    void setText(const std::string& text);
    const std::string& getText() const { return _text; }
    // What the box shows: the text, or for passwords as many stars as it has characters, up to what
    // fits in the box.
    std::string getDisplayedText() const;

    void setFont(const std::string& fontName, float fontSize);
    void setFontName(const std::string& fontName);
    void setFontSize(float fontSize);
    void setFontColor(const Color3B& color) { setFontColor(Color4B(color, 255)); }
    void setFontColor(const Color4B& color);
    const std::string& getFontName() const { return _fontName; }
    float getFontSize() const { return _fontSize; }
    const Color4B& getFontColor() const { return _fontColor; }

    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setPlaceholderFont(const std::string& fontName, float fontSize);
    void setPlaceholderFontName(const std::string& fontName);
    void setPlaceholderFontSize(float fontSize);
    void setPlaceholderFontColor(const Color3B& color) { setPlaceholderFontColor(Color4B(color, 255)); }
    void setPlaceholderFontColor(const Color4B& color);
    const Color4B& getPlaceholderFontColor() const { return _placeholderColor; }

    void setInputMode(InputMode mode) { _inputMode = mode; }
    InputMode getInputMode() const { return _inputMode; }
    void setInputFlag(InputFlag flag);
    InputFlag getInputFlag() const { return _inputFlag; }
    void setReturnType(KeyboardReturnType type) { _returnType = type; }
    KeyboardReturnType getReturnType() const { return _returnType; }
    // Characters; 0 or less means no limit. The current text is cut to it.
    void setMaxLength(int maxLength);
    int getMaxLength() const { return _maxLength; }

    void openKeyboard();
    void closeKeyboard();
    bool isEditing() const { return _editing; }

    // Typing as the window does it; typeText opens the keyboard first when needed.
    void typeText(const std::string& utf8);
    void pressBackspace();
    void pressReturn();
    void pressTab();

    Label* getTextLabel() const { return _textLabel; }
    Label* getPlaceholderLabel() const { return _placeholderLabel; }
    Scale9Sprite* getBackgroundSprite() const { return _background; }

    // TextInputDelegate
    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void returnPressed() override;
    // Tab: editing goes on in the next box of the same form (see nextBox).
    void tabPressed() override;
    void detachedFromTextInput() override;

    // The box after this one in reading order (rows from the top, then left to right; after the last
    // comes the first) among the boxes that take touches now in the smallest part of the scene around
    // this one that holds another: the form it belongs to. Null when it is alone.
    EditBox* nextBox() const;

    void onExit() override;

protected:
    void onSizeChanged() override;
    void releaseUpEvent() override;

    bool accepts(const std::string& character) const;
    void refreshDisplay();
    void textChangedByTyping();
    void endEditing(bool byReturn, bool tellDelegate);
    void watchOutsideTouches(bool on);
    void blinkCaret(float dt);

    Scale9Sprite* _background = nullptr;
    Layout* _viewport = nullptr;
    Label* _textLabel = nullptr;
    Label* _placeholderLabel = nullptr;
    Layout* _caret = nullptr;
    EventListenerTouchOneByOne* _outsideListener = nullptr;
    EditBoxDelegate* _delegate = nullptr;

    std::string _text;
    std::string _placeholder;
    std::string _fontName = "Arial";
    float _fontSize = 20;
    Color4B _fontColor = Color4B::WHITE;
    std::string _placeholderFontName = "Arial";
    float _placeholderFontSize = 20;
    Color4B _placeholderColor = Color4B(166, 166, 166, 255);
    InputMode _inputMode = InputMode::SINGLE_LINE;
    InputFlag _inputFlag = InputFlag::INITIAL_CAPS_SENTENCE;
    KeyboardReturnType _returnType = KeyboardReturnType::DEFAULT;
    int _maxLength = 0;
    bool _editing = false;
    float _caretClock = 0;

    static constexpr float kPadding = 5;
    static constexpr float kCaretWidth = 2;
    static constexpr char kMask = '*';
};

} // namespace eng::ui
