/*
 * Passes typed text and editing keys to at most one delegate. Each key or text call reports to
 * tapInput first, even with no delegate attached, and then calls the delegate.
 */
#include "engine/platform/TextInput.h"

#include "engine/base/Director.h"
#include "engine/base/InputTap.h"
#include "engine/platform/GLView.h"

namespace eng {

namespace {
void tapTyping(InputEvent::Kind kind, const std::string& text = {}) {
    InputEvent e;
    e.kind = kind;
    e.text = text;
    tapInput(e);
}
} // namespace

TextInputDelegate::~TextInputDelegate() {
    // Keeps _delegate from dangling. detach makes no call back into the delegate, whose derived
    // part is already destroyed here.
    TextInput::getInstance()->detach(this);
}

TextInput* TextInput::getInstance() {
    static TextInput instance;
    return &instance;
}

void TextInput::attach(TextInputDelegate* d) {
    if (!d || d == _delegate) return;
    TextInputDelegate* old = _delegate;
    _delegate = d;
    // _delegate is already the new one, so an old delegate that calls detach(this) from this
    // callback changes nothing and leaves the keyboard open.
    if (old) old->detachedFromTextInput();
    if (GLView* v = Director::getInstance()->getOpenGLView()) v->setIMEKeyboardState(true);
}

void TextInput::detach(TextInputDelegate* d) {
    if (!d || d != _delegate) return;
    _delegate = nullptr;
    if (GLView* v = Director::getInstance()->getOpenGLView()) v->setIMEKeyboardState(false);
}

void TextInput::insertText(const std::string& utf8) {
    tapTyping(InputEvent::Kind::Text, utf8);
    if (_delegate && !utf8.empty()) _delegate->insertText(utf8);
}

void TextInput::deleteBackward() {
    tapTyping(InputEvent::Kind::Backspace);
    if (_delegate) _delegate->deleteBackward();
}

void TextInput::returnPressed() {
    tapTyping(InputEvent::Kind::Return);
    if (_delegate) _delegate->returnPressed();
}

void TextInput::tabPressed() {
    tapTyping(InputEvent::Kind::Tab);
    if (_delegate) _delegate->tabPressed();
}

} // namespace eng
