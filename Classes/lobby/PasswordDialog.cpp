/*
 * Checks typed passwords against the lobby's rules and runs a modal entry dialog whose ensure
 * button and Return key lead to one handler given by the screen. init builds the dialog from a
 * Layout, onEnter and onExit bracket the back key listener, and the close button and back key
 * share one way out. Wherever the screen's code is called, the dialog holds a reference to itself,
 * since that code may remove it.
 */
#include "lobby/PasswordDialog.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/EditBox.h"
#include "protocol/WireText.h"

using eng::ui::Widget;

namespace {

constexpr float kFrameWidth = 500;
constexpr int kMaxPasswordLength = 32;
const char* const kFont = "Arial-BoldMT";
constexpr float kFontSize = 22;
// After the popups' back key (they may stand over the dialog), before the scene graph's listeners (the
// lobby bar's back key leaves the screen).
constexpr int kBackKeyPriority = -1;

} // namespace

const char* passwordFault(const std::string& text, bool emptyAllowed) {
    // An empty text is settled here either way, so where it is allowed it meets none of the later
    // rules.
    if (text.empty()) return emptyAllowed ? nullptr : "密码为空，请输入密码";
    // The dialogs' own count, and the wire's: a text its 33-unit field (terminator included) cannot
    // carry whole would be cut without a word, or dropped by the service.
    if (strLength(text) > kMaxPasswordLength || wire::toUtf16(text).size() > kMaxPasswordLength)
        return "密码过长，请重新输入";
    if (text.find(' ') != std::string::npos) return "密码中不能有空格，请重新输入";
    return nullptr;
}

bool checkPassword(const std::string& text, bool emptyAllowed) {
    const char* fault = passwordFault(text, emptyAllowed);
    if (!fault) return true;
    HallDataMgr::getInstance()->AddpopLayer("提示", fault, MODE_ENSURE);
    return false;
}

// The fields not set here keep Layout's defaults, so an entry dialog is masked, 280 high, and its
// button is tagged kTagEnsure.
PasswordDialog::Layout PasswordDialog::entryLayout(const std::string& text, const std::string& caption) {
    Layout layout;
    layout.text = text;
    layout.caption = caption;
    return layout;
}

PasswordDialog* PasswordDialog::create(const Layout& layout, EnsureHandler onEnsure) {
    return eng::createRef<PasswordDialog>(layout, std::move(onEnsure));
}

bool PasswordDialog::init(const Layout& layout, EnsureHandler onEnsure) {
    if (!eng::ui::Button::init()) return false;
    m_onEnsure = std::move(onEnsure);
    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    // No picture: the backdrop only takes the touches, the screen beneath stays visible.
    setContentSize(visible);
    setPressedActionEnabled(false);
    setPosition(eng::Vec2(origin.x + visible.width / 2, origin.y + visible.height / 2));

    // Heights in the frame are given from its top: with the default height of 280, textFromTop 60
    // puts the text at y 220 and ensureFromTop 220 puts the button at y 60.
    const eng::Size frameSize(kFrameWidth, layout.frameHeight);
    eng::Scale9Sprite* frame = eng::Scale9Sprite::create("public_res/pop_frame.png");
    if (!frame) frame = eng::Scale9Sprite::create();
    frame->setContentSize(frameSize);
    // The dialog's own position already includes the visible origin, so its child adds only the
    // half size.
    frame->setPosition(visible.width / 2, visible.height / 2);
    addChild(frame);
    m_pFrame = frame;

    m_pClose = eng::ui::Button::create("public_res/bt_close_0.png", "public_res/bt_close_1.png");
    m_pClose->setPosition(eng::Vec2(frameSize.width - 20, frameSize.height - 20));
    m_pClose->addTouchEventListener([this](eng::Ref*, Widget::TouchEventType type) {
        if (type == Widget::TouchEventType::ENDED) close();
    });
    frame->addChild(m_pClose, 1, kTagClose);

    eng::Label* text = eng::Label::createWithSystemFont(layout.text, kFont, kFontSize, layout.textBox);
    text->setAnchorPoint(eng::Vec2(0, 0.5f));
    text->setPosition(70, frameSize.height - layout.textFromTop);
    frame->addChild(text);

    const eng::Vec2 captionAt(70, frameSize.height - layout.captionFromTop);
    eng::Label* caption = eng::Label::createWithSystemFont(layout.caption, kFont, kFontSize);
    caption->setAnchorPoint(eng::Vec2(0, 0.5f));
    caption->setPosition(captionAt);
    frame->addChild(caption);

    m_pEditBox = eng::ui::EditBox::create(eng::Size(250, 59), "login_res/register_frame.png");
    m_pEditBox->setAnchorPoint(eng::Vec2(0, 0.5f));
    // The box starts a fixed 100 from the caption's left edge, whatever the caption's width, so a
    // caption has to fit into that.
    m_pEditBox->setPosition(eng::Vec2(captionAt.x + 100, captionAt.y));
    if (layout.masked) m_pEditBox->setInputFlag(eng::ui::EditBox::InputFlag::PASSWORD);
    m_pEditBox->setFontSize(layout.fontSize);
    m_pEditBox->setText(layout.initialText);
    // The dialog is the delegate itself, which is how Return reaches editBoxReturn.
    m_pEditBox->setDelegate(this);
    frame->addChild(m_pEditBox, 1, kTagEditBox);

    m_pEnsure = eng::ui::Button::create("login_res/bt_ensure_0.png", "login_res/bt_ensure_1.png");
    m_pEnsure->setPosition(eng::Vec2(frameSize.width / 2, frameSize.height - layout.ensureFromTop));
    m_pEnsure->addTouchEventListener([this](eng::Ref*, Widget::TouchEventType type) {
        if (type == Widget::TouchEventType::ENDED) ensure();
    });
    frame->addChild(m_pEnsure, 1, layout.ensureTag);
    return true;
}

void PasswordDialog::ensure() {
    // A press or Return that comes after the dialog has left the running scene is dropped.
    if (!m_onEnsure || !isRunning()) return;
    // The handler may remove the dialog: it stays alive until the handler is done.
    eng::RefPtr<PasswordDialog> hold(this);
    // The copy is what runs, so the closure outlives the call even if m_onEnsure changes
    // meanwhile.
    EnsureHandler handler = m_onEnsure;
    handler(this);
}

void PasswordDialog::editBoxReturn(eng::ui::EditBox*) {
    ensure();
}

std::string PasswordDialog::getText() const {
    return m_pEditBox ? m_pEditBox->getText() : std::string();
}

void PasswordDialog::close() {
    eng::RefPtr<PasswordDialog> hold(this);
    // The close handler runs while the dialog is still in place and can still read its text.
    if (std::function<void()> onClose = m_onClose) onClose();
    removeFromParent();
}

void PasswordDialog::onEnter() {
    eng::ui::Button::onEnter();
    // The null test allows one listener per stay on the scene; onExit clears the pointer, so
    // entering again registers afresh.
    if (!m_keyListener) m_keyListener = listenForBackKey(kBackKeyPriority, [this] { close(); });
}

void PasswordDialog::onExit() {
    if (m_keyListener) {
        eng::Director::getInstance()->getEventDispatcher()->removeEventListener(m_keyListener);
        // This gives back the reference kept since onEnter, so it comes after the dispatcher's use
        // of the pointer.
        m_keyListener->release();
        m_keyListener = nullptr;
    }
    eng::ui::Button::onExit();
}
