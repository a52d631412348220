/*
 * Routes typed text to at most one delegate and opens or closes the keyboard as that delegate
 * changes. Input calls reach the current delegate until detach() or its destructor clears it.
 */
#include "engine/platform/TextInput.h"

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"

namespace eng {

TextInputDelegate::~TextInputDelegate() {
    TextInput::getInstance()->detach(this);
}

TextInput* TextInput::getInstance() {
    static TextInput instance;
    return &instance;
}

void TextInput::attach(TextInputDelegate* d) {
    if (!d || d == _delegate) return;
    TextInputDelegate* old = _delegate;
    // Switched before the old delegate is told, so a detach() from its callback finds it no longer
    // current and leaves the keyboard open.
    _delegate = d;
    if (old) old->detachedFromTextInput();
    if (GLView* v = Director::getInstance()->getOpenGLView()) v->setIMEKeyboardState(true);
}

void TextInput::detach(TextInputDelegate* d) {
    if (!d || d != _delegate) return;
    _delegate = nullptr;
    if (GLView* v = Director::getInstance()->getOpenGLView()) v->setIMEKeyboardState(false);
}

void TextInput::insertText(const std::string& utf8) {
    if (_delegate && !utf8.empty()) _delegate->insertText(utf8);
}

void TextInput::deleteBackward() {
    if (_delegate) _delegate->deleteBackward();
}

void TextInput::returnPressed() {
    if (_delegate) _delegate->returnPressed();
}

} // namespace eng
