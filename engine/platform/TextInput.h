// Typed text for edit boxes. A widget that starts editing attaches itself as the delegate; the window
// backend then opens text input (so an input method can compose Chinese) and forwards committed text,
// Backspace, Return and Tab here while a delegate is attached. Tests type through the same calls.
//
//   class MyBox : public eng::TextInputDelegate { void insertText(const std::string& utf8) override; ...};
//   eng::TextInput::getInstance()->attach(box);   // start editing
//   eng::TextInput::getInstance()->insertText("你好");  // what the backend (or a test) does
//   eng::TextInput::getInstance()->detach(box);   // end editing
//
// Main thread only. While a delegate is attached, Backspace deletes instead of being the back key.
#pragma once

#include <string>

namespace eng {

class TextInputDelegate {
public:
    virtual ~TextInputDelegate();
    // Committed UTF-8 text (one character or a whole composed phrase).
    virtual void insertText(const std::string& utf8) = 0;
    // Removes the last character (not byte).
    virtual void deleteBackward() = 0;
    // Return / Enter.
    virtual void returnPressed() {}
    // Tab: on to the next field.
    virtual void tabPressed() {}
    // Another delegate took over, or the engine ended editing.
    virtual void detachedFromTextInput() {}
};

class TextInput {
public:
    static TextInput* getInstance();

    // Makes `d` the receiver (detaching the previous one, which is told) and opens the keyboard.
    void attach(TextInputDelegate* d);
    // Only when `d` is the receiver: closes the keyboard. Safe to call from the delegate's destructor.
    void detach(TextInputDelegate* d);
    TextInputDelegate* getDelegate() const { return _delegate; }
    bool isActive() const { return _delegate != nullptr; }

    // Backend (and test) entry points; ignored with no delegate.
    void insertText(const std::string& utf8);
    void deleteBackward();
    void returnPressed();
    void tabPressed();

private:
    TextInput() = default;
    TextInputDelegate* _delegate = nullptr;
};

} // namespace eng
