/*
 * Builds a popup in the form its type asks for and routes touches and the back key to its buttons
 * by hand. createBytype runs the builders, which lay out the frame, texts and buttons; onEnter
 * then registers the two input listeners and onExit takes them down. A touch passes from the
 * listener to the pressed button, and from the button's ENDED event to buttonReleased, where the
 * back key arrives too, so both run the same callback and removal. The callbacks may replace the
 * popup through HallDataMgr, which is why the methods that run them hold a reference to it
 * meanwhile.
 */
#include "common/ModeLayer.h"

#include <memory>

#include "DataMgrSrc/HallDataMgr.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

using eng::Vec2;

namespace {

// Ahead of every listener ordered by the scene graph, the popup's own buttons included.
constexpr int kTouchPriority = -2;
constexpr uint8_t kFrameOpacity = 230;
// Time of one full turn of the wait icon: 360 degrees in 1.2 s, or 300 degrees a second.
constexpr float kSpinSeconds = 1.2f;
constexpr float kRemindSeconds = 1.2f;
const char* const kFont = "Arial";

eng::Size visibleSize() {
    return eng::Director::getInstance()->getVisibleSize();
}
Vec2 visibleOrigin() {
    return eng::Director::getInstance()->getVisibleOrigin();
}
// The origin is added because the visible area need not start at (0, 0): with an origin of (0, 80)
// and a size of 1280 x 640 the centre is (640, 400), not (640, 320).
Vec2 visibleCentre() {
    const eng::Size s = visibleSize();
    return visibleOrigin() + Vec2(s.width / 2, s.height / 2);
}

} // namespace

ModeLayer* ModeLayer::create() {
    return eng::createRef<ModeLayer>();
}

bool ModeLayer::init() {
    return eng::Layer::init();
}

// onExit has normally removed both listeners and cleared the pointers, so this acts only on what
// is still registered. The listeners' lambdas hold a bare `this` and must not outlive the popup.
ModeLayer::~ModeLayer() {
    eng::EventDispatcher* dispatcher = eng::Director::getInstance()->getEventDispatcher();
    if (m_listener) {
        dispatcher->removeEventListener(m_listener);
        m_listener->release();
    }
    if (m_keyListener) {
        dispatcher->removeEventListener(m_keyListener);
        m_keyListener->release();
    }
}

ModeLayer* ModeLayer::createBytype(const std::string& title, const std::string& text, int type) {
    ModeLayer* layer = create();
    if (!layer) return nullptr;
    switch (type) {
    case MODE_WAIT:
        layer->WaitInit();
        break;
    case MODE_WAIT_TEXT:
        layer->WaitTextInit(text);
        break;
    // The order matters: TextInit makes the frame, and EnsureInit and EnsuercancelInit add no
    // button without one.
    case MODE_ENSURE:
        layer->TextInit(title, text);
        layer->EnsureInit();
        break;
    case MODE_ENSURE_CANCEL:
        layer->TextInit(title, text);
        layer->EnsuercancelInit();
        break;
    case MODE_REMIND:
        layer->RemindInit(text);
        break;
    default:
        break;
    }
    return layer;
}

// Black at alpha 100 of 255, about 39 per cent, over the visible area. It only dims; touches are
// blocked by the listener that onEnter registers.
void ModeLayer::addBackdrop() {
    const eng::Size s = visibleSize();
    eng::LayerColor* dim = eng::LayerColor::create(eng::Color4B(0, 0, 0, 100), s.width, s.height);
    dim->setPosition(visibleOrigin());
    addChild(dim);
}

void ModeLayer::addFrame(const eng::Size& size, const Vec2& position) {
    eng::Scale9Sprite* frame = eng::Scale9Sprite::create("public_res/pop_frame.png");
    if (!frame) frame = eng::Scale9Sprite::create();
    frame->setContentSize(size);
    frame->setAnchorPoint(Vec2(0.5f, 0.5f));
    frame->setPosition(position);
    frame->setOpacity(kFrameOpacity);
    addChild(frame);
    // A plain pointer: the child list keeps the frame alive. popIn and makeButton use it
    // unchecked, so addFrame must run before them.
    m_pFrame = frame;
}

// The frame grows from 0.9 to 1.05 of its size in 0.15 s and settles at 1.0 in another 0.07 s. The
// backdrop is no child of the frame and keeps its size.
void ModeLayer::popIn() {
    m_pFrame->setScale(0.9f);
    m_pFrame->runAction(
        eng::Sequence::create(eng::ScaleTo::create(0.15f, 1.05f), eng::ScaleTo::create(0.07f, 1.0f)));
}

// Places the button in the frame's coordinates; `tag` later tells buttonReleased which callback to
// run. A null result leaves the popup usable: onTouchBegan skips a missing button, and the back
// key goes by m_type, not by the button.
eng::ui::Button* ModeLayer::makeButton(const std::string& normal, const std::string& pressed, int tag,
                                       const Vec2& position) {
    eng::ui::Button* button = eng::ui::Button::create(normal, pressed);
    if (!button) {
        eng::log(eng::Warn, "ModeLayer", "popup button %s could not be made", normal.c_str());
        return nullptr;
    }
    button->setTag(tag);
    button->setPosition(position);
    button->addTouchEventListener(
        [this](eng::Ref* sender, eng::ui::Widget::TouchEventType type) { touchEvent(sender, type); });
    m_pFrame->addChild(button);
    return button;
}

void ModeLayer::addSpinner(eng::Node* parent, const Vec2& position) {
    eng::Sprite* spinner = eng::Sprite::create("public_res/waiting.png");
    if (!spinner) return; // logged by the engine; the popup still blocks and closes as usual
    spinner->setPosition(position);
    spinner->runAction(eng::RepeatForever::create(eng::RotateBy::create(kSpinSeconds, 360)));
    parent->addChild(spinner);
}

// Lays out only the texts and leaves m_type alone; the button builder that follows sets it. In the
// frame of 541 x 287 the title's centre is at y 232, the message's top edge at 201 and the
// buttons' centre at 57. The frame does not grow with the message.
void ModeLayer::TextInit(const std::string& title, const std::string& text) {
    addBackdrop();
    addFrame(eng::Size(541, 287), visibleCentre());
    const eng::Size fs = m_pFrame->getContentSize();

    eng::ui::Text* titleText = eng::ui::Text::create(title, kFont, 32);
    titleText->setAnchorPoint(Vec2(0.5f, 0.5f));
    titleText->setPosition(Vec2(fs.width / 2, fs.height - 55));
    m_pFrame->addChild(titleText);

    // Top-anchored, so a message of several lines grows downwards from a fixed top edge.
    eng::Label* message =
        eng::Label::createWithSystemFont(text, kFont, 28, eng::Size(465, 0), eng::TextHAlignment::CENTER);
    message->setAnchorPoint(Vec2(0.5f, 1.0f));
    message->setPosition(fs.width / 2, fs.height - 86);
    m_pFrame->addChild(message);

    popIn();
}

void ModeLayer::EnsureInit() {
    m_type = MODE_ENSURE;
    if (!m_pFrame) return;
    const eng::Size fs = m_pFrame->getContentSize();
    m_ensureButton = makeButton("login_res/bt_ensure_0.png", "login_res/bt_ensure_1.png", 0,
                                Vec2(fs.width / 2, fs.height - 230));
}

void ModeLayer::EnsuercancelInit() {
    m_type = MODE_ENSURE_CANCEL;
    if (!m_pFrame) return;
    const eng::Size fs = m_pFrame->getContentSize();
    // The pair lies 140 to either side of the middle: centres at x 130.5 and 410.5 in a frame 541
    // wide.
    m_ensureButton = makeButton("login_res/bt_ensure_0.png", "login_res/bt_ensure_1.png", 0,
                                Vec2(fs.width / 2 - 140, fs.height - 230));
    m_secondButton = makeButton("login_res/bt_cancle_0.png", "login_res/bt_cancle_1.png", 1,
                                Vec2(fs.width / 2 + 140, fs.height - 230));
}

void ModeLayer::WaitInit() {
    m_type = MODE_WAIT;
    addBackdrop();
    addSpinner(this, visibleCentre());
    // Nothing on it lets the player out: an answer that never comes must not hold the screen for good.
    runAction(eng::Sequence::create(eng::DelayTime::create(kWaitLimit),
                                    eng::CallFunc::create([this] { waitTimedOut(); })));
}

void ModeLayer::waitTimedOut() {
    // The callback or AddpopLayer may drop the last other reference to this popup, and members are
    // still read after the callback.
    eng::RefPtr<ModeLayer> keep(this);
    eng::log(eng::Warn, "ModeLayer", "no answer within %.0f s; the wait ends", kWaitLimit);
    if (Callback cb = m_timeoutCallback) cb();
    HallDataMgr* session = HallDataMgr::getInstance();
    // Checked after the callback, which may have shown a popup of its own. In that case its popup
    // stays, the time-out message is not shown, and this one leaves the screen if it is still on
    // it.
    if (session->m_popLayer == this)
        session->AddpopLayer("系统提示", kWaitTimedOut, MODE_ENSURE);
    else if (getParent())
        removeFromParent();
}

// Adds no backdrop, so the screen stays bright, though onEnter still blocks touches beneath.
// Unlike WaitInit it sets no time limit: the wait lasts until the close button, the back key or
// other code ends it.
void ModeLayer::WaitTextInit(const std::string& text) {
    const eng::Size vs = visibleSize();
    addFrame(eng::Size(450, 160), visibleOrigin() + Vec2(vs.width / 2, vs.height / 2 + 50));
    const eng::Size fs = m_pFrame->getContentSize();

    eng::Label* label =
        eng::Label::createWithSystemFont(text, kFont, 28, eng::Size(410, 0), eng::TextHAlignment::CENTER);
    label->setAnchorPoint(Vec2(0.5f, 1.0f));
    label->setPosition(fs.width / 2, fs.height - 36);
    m_pFrame->addChild(label);

    eng::ui::Button* close =
        eng::ui::Button::create("public_res/bt_close_0.png", "public_res/bt_close_1.png");
    // An empty button stands in for missing pictures, because the lines below use `close`
    // unchecked.
    if (!close) close = eng::ui::Button::create();
    close->setPosition(fs.width - 20, fs.height - 20);
    // Passes 1 outright instead of going through touchEvent, so the button needs no tag to run the
    // cancel callback.
    close->addTouchEventListener([this](eng::Ref*, eng::ui::Widget::TouchEventType type) {
        if (type == eng::ui::Widget::TouchEventType::ENDED) buttonReleased(1);
    });
    m_pFrame->addChild(close);
    // Without this neither onTouchBegan nor backKeyReleased would find the close button.
    m_secondButton = close;

    addSpinner(m_pFrame, Vec2(fs.width / 2, 40));
    popIn();
}

void ModeLayer::RemindInit(const std::string& text) {
    m_type = MODE_REMIND;
    addFrame(eng::Size(540, 200), visibleCentre());
    const eng::Size fs = m_pFrame->getContentSize();

    eng::Label* label =
        eng::Label::createWithTTF(text, kFont, 28, eng::Size(420, 0), eng::TextHAlignment::CENTER);
    label->setTextColor(eng::Color4B(75, 75, 75, 255));
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    label->setPosition(fs.width / 2, fs.height / 2);
    m_pFrame->addChild(label);
    // Leaves 140 for the margins above and below the text together. Text up to 60 high fits the
    // 200 of the frame; text 100 high makes it 240.
    const float needed = label->getContentSize().height + 140;
    if (needed > fs.height) m_pFrame->setContentSize(eng::Size(fs.width, needed));

    runAction(eng::Sequence::create(eng::DelayTime::create(kRemindSeconds),
                                    eng::CallFunc::create([this] { RemindCallback(); })));
}

void ModeLayer::RemindCallback() {
    // Only the reminder that is still the session's popup closes it; a replaced one is already gone.
    HallDataMgr* session = HallDataMgr::getInstance();
    if (session->m_popLayer == this) session->AddpopLayer("", "", MODE_CLOSE);
}

void ModeLayer::touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type) {
    // Only a completed press counts; the other touch events of the button run no callback.
    if (type != eng::ui::Widget::TouchEventType::ENDED) return;
    auto* button = dynamic_cast<eng::Node*>(sender);
    if (!button) return;
    buttonReleased(button->getTag());
}

void ModeLayer::buttonReleased(int tag) {
    if (tag != 0 && tag != 1) return;
    // The callback may show the next popup, which releases this one: keep it alive until the end.
    eng::RefPtr<ModeLayer> keep(this);
    // Runs a copy, so the function survives if the member is changed during the call. An unset
    // callback is skipped and the button merely closes the popup. The removal comes last, so the
    // callback starts with the popup still in place.
    if (Callback cb = tag == 0 ? m_ensureCallback : m_cancelCallback) cb();
    removeFromParent();
}

void ModeLayer::backKeyReleased() {
    // A waiting text leaves m_type at 0, the same value as MODE_WAIT, so the last branch tells
    // them apart by m_secondButton, which a spinner does not set.
    if (m_type == MODE_ENSURE_CANCEL) {
        buttonReleased(1);
    } else if (m_type == MODE_ENSURE) {
        buttonReleased(0);
    } else if (m_secondButton) {
        // The waiting text's close button: the wait is given up.
        buttonReleased(1);
    }
}

eng::EventListenerKeyboard* listenForBackKey(int priority, std::function<void()> onBack) {
    auto isBack = [](eng::EventKeyboard::KeyCode key) {
        return key == eng::EventKeyboard::KeyCode::KEY_BACK || key == eng::EventKeyboard::KeyCode::KEY_ESCAPE;
    };
    // Shared by both lambdas, since it must outlive this function: a press sets it and the
    // matching release clears it.
    auto pressed = std::make_shared<bool>(false);
    eng::EventListenerKeyboard* listener = eng::EventListenerKeyboard::create();
    listener->retain();
    listener->onKeyPressed = [pressed, isBack](eng::EventKeyboard::KeyCode key, eng::Event* event) {
        // Other keys return before stopPropagation and so travel on to the listeners behind this
        // one.
        if (!isBack(key)) return;
        *pressed = true;
        event->stopPropagation();
    };
    listener->onKeyReleased = [pressed, isBack, onBack = std::move(onBack)](eng::EventKeyboard::KeyCode key,
                                                                            eng::Event* event) {
        if (!isBack(key)) return;
        event->stopPropagation();
        if (!*pressed) return;
        *pressed = false;
        // A copy: the handler may remove the owner, and with it this listener.
        std::function<void()> run = onBack;
        if (run) run();
    };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, priority);
    return listener;
}

void ModeLayer::onEnter() {
    eng::Layer::onEnter();
    // The m_listener test keeps a second onEnter from registering twice. onExit sets it back to
    // null, so a popup put on the screen again gets fresh listeners.
    if (m_type == MODE_REMIND || m_listener) return;
    m_listener = eng::EventListenerTouchOneByOne::create();
    m_listener->retain();
    // Together with onTouchBegan returning true, this ends the touch here. The popup's own buttons
    // are cut off as well, hence the forwarding in the onTouch methods below.
    m_listener->setSwallowTouches(true);
    m_listener->onTouchBegan = [this](eng::Touch* t, eng::Event* e) { return onTouchBegan(t, e); };
    m_listener->onTouchMoved = [this](eng::Touch* t, eng::Event* e) { onTouchMoved(t, e); };
    m_listener->onTouchEnded = [this](eng::Touch* t, eng::Event* e) { onTouchEnded(t, e); };
    m_listener->onTouchCancelled = [this](eng::Touch* t, eng::Event* e) { onTouchCancelled(t, e); };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(m_listener,
                                                                                          kTouchPriority);
    m_keyListener = listenForBackKey(kTouchPriority, [this] { backKeyReleased(); });
}

void ModeLayer::onExit() {
    eng::EventDispatcher* dispatcher = eng::Director::getInstance()->getEventDispatcher();
    if (m_listener) {
        dispatcher->removeEventListener(m_listener);
        m_listener->release();
        // Cleared so that the destructor does not release the listener a second time and a later
        // onEnter registers anew.
        m_listener = nullptr;
    }
    if (m_keyListener) {
        dispatcher->removeEventListener(m_keyListener);
        m_keyListener->release();
        m_keyListener = nullptr;
    }
    // A touch still in progress is dropped: later moves and its end find no target and do nothing.
    m_touchTarget = nullptr;
    eng::Layer::onExit();
}

// Offers the touch to the ensure button first and to the second button only if that one declines.
// The taker gets the rest of the touch, wherever the finger goes.
bool ModeLayer::onTouchBegan(eng::Touch* touch, eng::Event* event) {
    m_touchTarget = nullptr;
    if (m_ensureButton && m_ensureButton->onTouchBegan(touch, event)) {
        m_touchTarget = m_ensureButton;
    } else if (m_secondButton && m_secondButton->onTouchBegan(touch, event)) {
        m_touchTarget = m_secondButton;
    }
    // Claimed in every case: nothing beneath the popup hears this touch.
    return true;
}

void ModeLayer::onTouchMoved(eng::Touch* touch, eng::Event* event) {
    if (m_touchTarget) m_touchTarget->onTouchMoved(touch, event);
}

void ModeLayer::onTouchEnded(eng::Touch* touch, eng::Event* event) {
    if (!m_touchTarget) return;
    // The button's handler can lead to buttonReleased and remove the popup while this method runs.
    // `target` is declared after `keep` and so released before it, which means the button goes
    // before the popup its lambda points to.
    eng::RefPtr<ModeLayer> keep(this);
    eng::RefPtr<eng::ui::Widget> target(m_touchTarget);
    // Cleared before the call, since the handler may bring in onExit or another popup; no stale
    // target is left behind.
    m_touchTarget = nullptr;
    target->onTouchEnded(touch, event);
}

// Takes the same precautions as onTouchEnded, but passes on a cancel, so the button learns that
// its press is over without a release.
void ModeLayer::onTouchCancelled(eng::Touch* touch, eng::Event* event) {
    if (!m_touchTarget) return;
    eng::RefPtr<ModeLayer> keep(this);
    eng::RefPtr<eng::ui::Widget> target(m_touchTarget);
    m_touchTarget = nullptr;
    target->onTouchCancelled(touch, event);
}
