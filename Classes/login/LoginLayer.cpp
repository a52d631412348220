/*
 * Builds the login screen from one bottom panel and a few overlays, and drives a login from the
 * player's touch to the room list scene. The bottom panel is replaced as a whole at each change;
 * m_panelKind says which form is open and m_overlayState what lies over it, and the back key and
 * the shared return and close buttons act on those two. A login writes the account and login kind
 * to the session before anything is sent, because the replies are judged by that kind. The login
 * reply must be stored before the room list ends; otherwise the attempt is dropped.
 */
#include "login/LoginLayer.h"

#include <json/json.h>

#include <memory>
#include <sstream>
#include <utility>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/LoginMessages.h"
#include "DataMgrSrc/LoginRequests.h"
#include "DataMgrSrc/NetAlert.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/SavedAccounts.h"
#include "app/HostBridge.h"
#include "app/HostCallbacks.h"
#include "app/Settings.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/network/HttpClient.h"
#include "engine/renderer/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "login/CFramList.h"
#include "login/LoginSceneFactory.h"

using eng::ui::Widget;

namespace {

// Design size of the bottom strip. Its children are placed in these units and the strip is then
// stretched to the screen width, so positions here don't depend on the device.
constexpr float kBottomWidth = 1136;
constexpr float kBottomHeight = 156;
// Seconds the registration panel takes to slide out.
constexpr float kSlideTime = 0.37f;

const char* const kCheckTitle = "提示";

// Kept outside the layer so that it outlives it: when the player comes back to a new login screen,
// the scripted login is not started again unless forgetScriptedLogin has cleared it.
bool scriptedLoginDone = false;

void popupEnsure(const std::string& title, const std::string& text) {
    HallDataMgr::getInstance()->AddpopLayer(title, text, MODE_ENSURE);
}

} // namespace

// The scene is returned even when the layer could not be made; it is then empty. The layer can be
// found again in the scene by kLayerTag.
eng::Scene* LoginLayer::createScene() {
    eng::Scene* scene = eng::Scene::create();
    if (LoginLayer* layer = LoginLayer::create()) scene->addChild(layer, 0, kLayerTag);
    return scene;
}

LoginLayer* LoginLayer::create() {
    return eng::createRef<LoginLayer>();
}

// Gives back the reference init took. The pointer is still null when init ended before making the
// listener.
LoginLayer::~LoginLayer() {
    if (m_keyListener) m_keyListener->release();
}

// Handlers and reply routes come first, then the state and the saved accounts, then the pictures
// and the first panel. A login started from that panel finds its replies already routed.
bool LoginLayer::init() {
    if (!eng::Layer::init()) return false;
    HostBridge::getInstance()->initPush();
    LoginRequests::installHostHandlers();
    // A fatal network error anywhere leads back here.
    setLoginSceneFactory([] { return LoginLayer::createScene(); });
    // The screens after the login keep the saved accounts through this.
    setAccountSaver([](const std::string& account, const std::string& digest) {
        // The result is dropped: an account that doesn't fit its field is just not remembered.
        CFramList::getInstance()->addAccountListWithString(account, digest);
    });

    // Fills the two route tables that the listeners below deliver into, so it goes before them.
    routeReplies();
    // Login replies and the server list arrive under two main commands, each with its own table;
    // the sub command then picks the route within it.
    listenLogin(loginmsg::MDM_GP_LOGON,
                [this](uint16_t sub, void* data, uint16_t size) { loginResult(sub, data, size); });
    listenLogin(loginmsg::MDM_GP_SERVER_LIST,
                [this](uint16_t sub, void* data, uint16_t size) { roomlistResult(sub, data, size); });

    // The starting state: nothing over the panel, the begin panel open, and no saved digest in a
    // password box.
    m_overlayState = kOverlayNone;
    m_panelKind = kPanelBegin;
    m_bSavedPassword = false;
    // Before any login or registration can add to it: one saved from a list never read would drop the
    // accounts the file carries.
    CFramList::getInstance()->readAccountList();
    // Loads the picture into the cache ahead of its first use.
    eng::TextureCache::getInstance()->addImage("public_res/waiting.png");

    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    const eng::Vec2 centre(origin.x + visible.width / 2, origin.y + visible.height / 2);
    // Background first, logo over it. A picture that can't be loaded is skipped and the screen
    // goes on without it.
    for (const char* picture : {"login_res/login_bg.png", "login_res/login_logo.png"}) {
        eng::Sprite* sprite = eng::Sprite::create(picture);
        if (!sprite) continue;
        sprite->setPosition(centre);
        addChild(sprite);
    }

    begininit();

    m_keyListener = eng::EventListenerKeyboard::create();
    // The layer holds its own reference besides the dispatcher's, and the destructor releases it;
    // without this line that release would be one too many.
    m_keyListener->retain();
    m_keyListener->onKeyReleased = [this](eng::EventKeyboard::KeyCode key, eng::Event* event) {
        onKeyReleased(key, event);
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(m_keyListener, this);
    // A host that asks in a popup of its own says when the player stays: the quit request is over.
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        eng::EventListenerCustom::create(HostCallbacks::kQuitDeclinedEvent,
                                         [this](eng::EventCustom*) {
                                             // Only a pending quit request is ended; a notice or
                                             // nickname overlay keeps its state.
                                             if (m_overlayState == kOverlayQuit)
                                                 m_overlayState = kOverlayNone;
                                         }),
        this);

    autoUpdate();
    return true;
}

// A scripted login waits for the end of the scene transition, so its popups and any scene change
// that follows don't fall into the middle of it. The flag is set before the start, which makes it
// one attempt per run even if the attempt fails.
void LoginLayer::onEnterTransitionDidFinish() {
    NetScreen::onEnterTransitionDidFinish();
    HallDataMgr::getInstance()->resetLevelData();

    const std::string& mode = Settings::getInstance()->autoLogin;
    if (!mode.empty() && !scriptedLoginDone) {
        scriptedLoginDone = true;
        startScriptedLogin(mode);
    }
}

// Lets the next login screen run the scripted login once more.
void LoginLayer::forgetScriptedLogin() {
    scriptedLoginDone = false;
}

// --- panels ---

eng::ui::Layout* LoginLayer::bottomPanel() {
    // The former panel goes with all its children, edit boxes included. Code that leaves the login
    // form therefore sets m_pAccountEdit and m_pPasswordEdit to null, since they would point at
    // removed boxes.
    removeChildByTag(kTagBottom);
    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    eng::ui::Layout* panel = eng::ui::Layout::create();
    panel->setContentSize(eng::Size(kBottomWidth, kBottomHeight));
    panel->setBackGroundImage("login_res/login_bottom.png");
    panel->setAnchorPoint(eng::Vec2(0.5f, 0));
    panel->setPosition(origin.x + visible.width / 2, origin.y);
    // Stretches the width only; the height stays 156. On a screen 1280 wide the factor is 1280 /
    // 1136, about 1.13, and the children widen with the panel.
    panel->setScaleX(visible.width / kBottomWidth);
    addChild(panel, 1, kTagBottom);
    return panel;
}

// Makes a button whose touches go to the given member function. The sender is passed on because
// one handler serves several buttons and tells them apart by tag. The callback holds a plain
// `this`, so the button has to stay within this layer's tree.
eng::ui::Button* LoginLayer::addButton(eng::Node* parent, int tag, const std::string& normal,
                                       const std::string& pressed, const eng::Vec2& position,
                                       void (LoginLayer::*handler)(eng::Ref*, Widget::TouchEventType)) {
    eng::ui::Button* button = eng::ui::Button::create(normal, pressed);
    button->setPosition(position);
    button->setTag(tag);
    button->addTouchEventListener(
        [this, handler](eng::Ref* sender, Widget::TouchEventType type) { (this->*handler)(sender, type); });
    parent->addChild(button, 1, tag);
    return button;
}

eng::ui::Button* LoginLayer::addTextButton(eng::Node* parent, int tag, const std::string& title,
                                           const eng::Vec2& position,
                                           void (LoginLayer::*handler)(eng::Ref*, Widget::TouchEventType)) {
    eng::ui::Button* button = addButton(parent, tag, "login_res/register_frame.png", "", position, handler);
    // The frame picture is stretched as nine parts, so its border keeps its thickness at 160 by
    // 44.
    button->setScale9Enabled(true);
    button->setContentSize(eng::Size(160, 44));
    button->setTitleText(title);
    button->setTitleFontName("Arial");
    button->setTitleFontSize(24);
    button->setTitleColor(eng::Color3B(255, 255, 255));
    return button;
}

// The panel every other form returns to. The notice button sits at a quarter of the width (284),
// the begin button at three quarters (852), and the text buttons are stacked between them at 568.
void LoginLayer::begininit() {
    m_panelKind = kPanelBegin;
    eng::ui::Layout* panel = bottomPanel();
    const float y = kBottomHeight / 2;
    addButton(panel, kBtnNotice, "login_res/bt_btnotice_0.png", "login_res/bt_btnotice_1.png",
              eng::Vec2(kBottomWidth / 4, y), &LoginLayer::touchEvent);
    addButton(panel, kBtnBegin, "login_res/bt_begin_0.png", "login_res/bt_begin_1.png",
              eng::Vec2(kBottomWidth * 3 / 4, y), &LoginLayer::touchEvent);
    // A desktop player has no platform login unless one is configured: account login, registration and
    // visitor login are offered here as well.
    addTextButton(panel, kBtnAccountPanel, "帐号登录", eng::Vec2(kBottomWidth / 2, y + 48),
                  &LoginLayer::touchEvent);
    addTextButton(panel, kBtnRegister, "注册帐号", eng::Vec2(kBottomWidth / 2, y), &LoginLayer::touchEvent);
    // The text buttons stand 48 apart, at heights 126, 78 and 30, which leaves 4 units between
    // frames 44 high. This one uses the other handler because kBtnVisitor has its case in
    // methodtouchEvent, not in touchEvent.
    addTextButton(panel, kBtnVisitor, "游客登录", eng::Vec2(kBottomWidth / 2, y - 48),
                  &LoginLayer::methodtouchEvent);
}

// Offers the platform logins. The choice goes to methodtouchEvent, while the return button goes to
// panelTouch like that of the other forms.
void LoginLayer::methodinit() {
    m_panelKind = kPanelMethod;
    eng::ui::Layout* panel = bottomPanel();
    if (eng::Sprite* bg = eng::Sprite::create("login_res/method_bg.png")) {
        bg->setPosition(kBottomWidth / 2, kBottomHeight / 2);
        panel->addChild(bg);
    }
    addButton(panel, kBtnReturn, "login_res/bt_loginreturn.png", "", eng::Vec2(60, kBottomHeight / 2),
              &LoginLayer::panelTouch);
    // The two platform buttons lie 120 to either side of the middle, at 448 and 688.
    addButton(panel, kBtnP360, "login_res/method_360.png", "",
              eng::Vec2(kBottomWidth / 2 - 120, kBottomHeight / 2), &LoginLayer::methodtouchEvent);
    addButton(panel, kBtnKQ, "login_res/method_kq.png", "",
              eng::Vec2(kBottomWidth / 2 + 120, kBottomHeight / 2), &LoginLayer::methodtouchEvent);
}

// Builds the account form and fills it from the saved list. loginWithSavedAccount relies on this:
// it opens the form and submits what was filled in.
void LoginLayer::logininit() {
    m_panelKind = kPanelLogin;
    eng::ui::Layout* panel = bottomPanel();
    const float y = kBottomHeight / 2;
    addButton(panel, kBtnReturn, "login_res/bt_loginreturn.png", "", eng::Vec2(60, y),
              &LoginLayer::panelTouch);

    // A caption picture and its box on one line. The caption is centred on captionX and the box
    // starts 105 to its right: the account box runs from 275 to 515, the password box from 705 to
    // 945. A missing caption picture leaves the box where it is.
    auto makeBox = [&](const char* caption, float captionX, int tag, bool password) {
        eng::Sprite* label = eng::Sprite::create(caption);
        if (label) {
            label->setPosition(captionX, y);
            panel->addChild(label);
        }
        eng::ui::EditBox* box = eng::ui::EditBox::create(eng::Size(240, 56), "login_res/frame.png");
        box->setAnchorPoint(eng::Vec2(0, 0.5f));
        box->setPosition(eng::Vec2(captionX + 105, y));
        box->setFontSize(26);
        if (password) box->setInputFlag(eng::ui::EditBox::InputFlag::PASSWORD);
        // The layer hears of typing and of Return through the delegate; editBoxTextChanged needs
        // this to notice that a saved digest no longer applies.
        box->setDelegate(this);
        panel->addChild(box, 1, tag);
        return box;
    };
    m_pAccountEdit = makeBox("login_res/txt_account.png", 170, kTagAccountBox, false);
    m_pPasswordEdit = makeBox("login_res/txt_password.png", 600, kTagPasswordBox, true);

    eng::ui::Button* login = addButton(panel, kBtnLogin, "login_res/bt_login_0.png",
                                       "login_res/bt_login_1.png", eng::Vec2(), &LoginLayer::touchEvent);
    // Anchored at its right edge, the button ends 10 units before the panel's end whatever the
    // width of its picture.
    login->setAnchorPoint(eng::Vec2(1, 0.5f));
    login->setPosition(eng::Vec2(kBottomWidth - 10, y));

    // The most recent saved account fills the panel; its digest is sent as it is unless the player types.
    CFramList* list = CFramList::getInstance();
    // Read again each time the form opens, so it shows what the file holds now, including an
    // account saved since init.
    list->readAccountList();
    const Account first = list->getAccountListWithIndex(0);
    HallDataMgr* s = HallDataMgr::getInstance();
    // With an empty list both texts are empty and clear what an earlier attempt left in the
    // session. Sending overwrites them with the contents of the boxes.
    s->m_pAccountData.m_Accounts = first.accountText();
    s->m_pAccountData.m_Password = first.passwordText();
    m_pAccountEdit->setText(first.accountText());
    m_pPasswordEdit->setText(first.passwordText());
    // True means the password box holds a digest rather than a typed password.
    // sendAccountLoginFromPanel uses it to decide on hashing, and editBoxTextChanged clears it at
    // the first edit.
    m_bSavedPassword = list->AccountListCount() >= 1;
    // Kept apart from the box so that editBoxTextChanged can still tell the digest from what the
    // player added to it.
    m_savedDigest = first.passwordText();
}

// Opens the registration form over the whole screen. The bottom panel stays beneath it, and
// m_panelKind alone tells the back key and the return button that this form is in front.
void LoginLayer::registerinit() {
    m_panelKind = kPanelRegister;
    removeChildByTag(kTagRegisterPanel);
    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();

    // A full-screen button that swallows every touch beneath the panel.
    eng::ui::Button* backdrop = eng::ui::Button::create("login_res/login_bg.png");
    backdrop->setScale9Enabled(true);
    backdrop->setContentSize(visible);
    backdrop->setPressedActionEnabled(false);
    backdrop->setPosition(eng::Vec2(origin.x + visible.width / 2, origin.y + visible.height / 2));
    addChild(backdrop, 3, kTagRegisterPanel);

    eng::Sprite* bg = eng::Sprite::create("login_res/register_bg.png");
    // Without the background picture an empty sprite of 800 by 500 carries the controls, so the
    // form keeps a usable layout.
    eng::Size bgSize = bg ? bg->getContentSize() : eng::Size(800, 500);
    if (!bg) bg = eng::Sprite::create();
    bg->setContentSize(bgSize);
    // Relative to the backdrop, which already stands at the visible origin; adding the origin
    // again would shift the form.
    bg->setPosition(eng::Vec2(visible.width / 2, visible.height / 2));
    backdrop->addChild(bg);

    if (eng::Sprite* title = eng::Sprite::create("login_res/txt_register.png")) {
        title->setPosition(bgSize.width / 2, bgSize.height - 45);
        bg->addChild(title);
    }
    // Everything is measured from the background's size. At 800 by 500 the left edge is 100 and
    // the rows lie at 370, 285 and 200.
    const float left = bgSize.width / 2 - 300;
    const float rowY[3] = {bgSize.height - 130, bgSize.height - 215, bgSize.height - 300};
    const char* captions[3] = {"帐号:", "密码:", "性别:"};
    for (int i = 0; i < 3; ++i) {
        eng::Label* caption = eng::Label::createWithSystemFont(captions[i], "Arial", 32);
        caption->setAnchorPoint(eng::Vec2(0, 0.5f));
        caption->setPosition(left, rowY[i]);
        bg->addChild(caption);
    }
    auto makeBox = [&](float y, int tag, bool password) {
        eng::ui::EditBox* box = eng::ui::EditBox::create(eng::Size(461, 59), "login_res/register_frame.png");
        box->setAnchorPoint(eng::Vec2(0, 0.5f));
        box->setPosition(eng::Vec2(left + 110, y));
        box->setFontSize(28);
        box->setPlaceHolder("6-32位英文或数字");
        if (password) box->setInputFlag(eng::ui::EditBox::InputFlag::PASSWORD);
        box->setDelegate(this);
        bg->addChild(box, 1, tag);
        return box;
    };
    // These boxes carry the same tags as those of the login form. They have another parent, so a
    // lookup by tag in either form finds its own.
    m_pRegAccountEdit = makeBox(rowY[0], kTagAccountBox, false);
    m_pRegPasswordEdit = makeBox(rowY[1], kTagPasswordBox, true);

    // Zero is female and any other value male. The choice lives in the session, so a form opened
    // again shows the last one.
    const bool male = HallDataMgr::getInstance()->m_cbGender != 0;
    const float genderX[2] = {left + 150, left + 330};
    const char* genderText[2] = {"男", "女"};
    const int genderTag[2] = {kBtnMale, kBtnFemale};
    for (int i = 0; i < 2; ++i) {
        // Row 0 is male, row 1 female. With male false, row 0 gives true == false, unticked, and
        // row 1 gives false == false, ticked.
        const bool selected = (i == 0) == male;
        eng::ui::Button* toggle =
            addButton(bg, genderTag[i], selected ? "login_res/bt_check_yes.png" : "login_res/bt_check_no.png",
                      "", eng::Vec2(genderX[i], rowY[2]), &LoginLayer::registertouchEvent);
        // A toggle shows its state by its picture alone, without the effect of a push button.
        toggle->setPressedActionEnabled(false);
        eng::Label* text = eng::Label::createWithSystemFont(genderText[i], "Arial", 30);
        text->setAnchorPoint(eng::Vec2(0, 0.5f));
        text->setPosition(genderX[i] + 35, rowY[2]);
        bg->addChild(text);
    }
    addButton(bg, kBtnRegister, "login_res/bt_register_0.png", "login_res/bt_register_1.png",
              eng::Vec2(bgSize.width / 2, 60), &LoginLayer::registertouchEvent);
    addButton(bg, kBtnReturn, "login_res/bt_return_0.png", "login_res/bt_return_1.png",
              eng::Vec2(50, bgSize.height - 45), &LoginLayer::panelTouch);
}

void LoginLayer::closeRegisterPanel() {
    // Comes first: it sets m_panelKind back, so a back key pressed during the slide already acts
    // on the begin panel.
    begininit();
    // The boxes are about to go with the panel. Null pointers make registertouchEvent and
    // editBoxReturn ignore the old form while it slides out.
    m_pRegAccountEdit = nullptr;
    m_pRegPasswordEdit = nullptr;
    eng::Node* panel = getChildByTag(kTagRegisterPanel);
    if (!panel) return;
    // The panel leaves under another tag, so that a new one can be opened while it slides out.
    panel->setTag(eng::Node::INVALID_TAG);
    // Until it is gone the backdrop would go on swallowing the touches meant for the begin panel
    // beneath.
    if (auto* widget = dynamic_cast<Widget*>(panel)) widget->setTouchEnabled(false);
    const float width = eng::Director::getInstance()->getVisibleSize().width;
    // Moves the panel one screen width to the right, and the last step removes it from the layer.
    panel->runAction(
        eng::Sequence::create(eng::EaseSineIn::create(eng::MoveBy::create(kSlideTime, eng::Vec2(width, 0))),
                              eng::RemoveSelf::create()));
}

// Asks for another nickname when the server reports the chosen one as taken during a platform
// login. A panel still open from an earlier refusal is replaced.
void LoginLayer::nickErrorinit() {
    m_overlayState = kOverlayNickname;
    removeChildByTag(kTagNicknamePanel);
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Vec2 origin = eng::Director::getInstance()->getVisibleOrigin();

    eng::ui::Layout* panel = eng::ui::Layout::create();
    panel->setContentSize(visible);
    panel->setPosition(origin);
    panel->setTouchEnabled(true); // takes the touches beneath the frame
    addChild(panel, 4, kTagNicknamePanel);

    eng::Scale9Sprite* frame = eng::Scale9Sprite::create("public_res/pop_frame.png");
    // An empty frame still carries the controls when the picture is missing.
    if (!frame) frame = eng::Scale9Sprite::create();
    frame->setContentSize(eng::Size(500, 280));
    frame->setPosition(visible.width / 2, visible.height / 2);
    panel->addChild(frame);

    addButton(frame, kBtnClose, "public_res/bt_close_0.png", "public_res/bt_close_1.png", eng::Vec2(480, 260),
              &LoginLayer::panelTouch);
    eng::Label* text =
        eng::Label::createWithSystemFont("你的昵称已被注册，请输入一个新的昵称", "Arial-BoldMT", 22);
    text->setAnchorPoint(eng::Vec2(0, 0.5f));
    text->setPosition(50, 220);
    frame->addChild(text);
    eng::Label* caption = eng::Label::createWithSystemFont("昵称：", "Arial-BoldMT", 22);
    caption->setAnchorPoint(eng::Vec2(0, 0.5f));
    caption->setPosition(70, 150);
    frame->addChild(caption);

    m_pNickEdit = eng::ui::EditBox::create(eng::Size(260, 59), "login_res/register_frame.png");
    m_pNickEdit->setAnchorPoint(eng::Vec2(0, 0.5f));
    m_pNickEdit->setPosition(eng::Vec2(170, 150));
    m_pNickEdit->setFontSize(26);
    m_pNickEdit->setDelegate(this);
    frame->addChild(m_pNickEdit, 1, kTagNickBox);

    addButton(frame, kBtnNickEnsure, "login_res/bt_ensure_0.png", "login_res/bt_ensure_1.png",
              eng::Vec2(250, 60), &LoginLayer::panelTouch);
}

// The state is reset only if this panel set it, so another overlay's state survives.
void LoginLayer::closeNicknamePanel() {
    m_pNickEdit = nullptr;
    removeChildByTag(kTagNicknamePanel);
    if (m_overlayState == kOverlayNickname) m_overlayState = kOverlayNone;
}

// Sends the platform login again with the new nickname. The panel stays open meanwhile: if this
// name is taken too, nickErrorinit puts a fresh one in its place. A missing box counts as an empty
// name.
void LoginLayer::nicknameEnsure() {
    const std::string nickname = m_pNickEdit ? m_pNickEdit->getText() : std::string();
    if (nickname.empty()) {
        popupEnsure(kCheckTitle, "昵称不能为空");
        return;
    }
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_Nickname = nickname;
    int platform = 0;
    // Translates the session's login kind into the platform number the login message carries.
    switch (s->m_loadtype) {
    case Load_Sina:
        platform = loginmsg::kPlatformSina;
        break;
    case Load_KQ:
        platform = loginmsg::kPlatformKQ;
        break;
    case Load_P360:
        platform = loginmsg::kPlatformP360;
        break;
    default:
        // Only platform logins choose their nickname here; the panel is not offered for the others.
        eng::log(eng::Warn, "LoginLayer", "nickname panel: login kind %d has no method login", s->m_loadtype);
        closeNicknamePanel();
        return;
    }
    LoginRequests::sendMethodLogin(platform);
    s->AddpopLayer("", "", MODE_WAIT);
}

// Handles the buttons that close or confirm a panel. Touches that begin, move or are cancelled do
// nothing.
void LoginLayer::panelTouch(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    switch (node->getTag()) {
    // Three forms share this tag, and m_panelKind tells them apart: registration slides out, while
    // the login and method forms are simply replaced.
    case kBtnReturn:
        if (m_panelKind == kPanelRegister) {
            closeRegisterPanel();
        } else {
            // Cleared before begininit removes the boxes. From the method form the pointers are
            // not in use and this changes nothing.
            m_pAccountEdit = nullptr;
            m_pPasswordEdit = nullptr;
            begininit();
        }
        break;
    // The notice board and the nickname panel use the same close tag; the overlay state says which
    // one is open.
    case kBtnClose:
        if (m_overlayState == kOverlayNotice)
            closeNoticePanel();
        else
            closeNicknamePanel();
        break;
    case kBtnNickEnsure:
        nicknameEnsure();
        break;
    default:
        break;
    }
}

// --- input checks ---

bool LoginLayer::checkStrkongge(const std::string& text) {
    // Looks for the plain space character only. True means the text may be used; a refusal has
    // already been shown to the player.
    if (text.find(' ') == std::string::npos) return true;
    popupEnsure(kCheckTitle, "用户名或密码中不能有空格，请重新输入");
    return false;
}

// Measures an account in half-width units: an ASCII byte counts 1, a byte from 0x80 up starts a
// character taken as three UTF-8 bytes and counts 2. Two Chinese characters and "ab" give 2 + 2 +
// 1 + 1 = 6, just long enough.
bool LoginLayer::checkAccountLength(const std::string& text) {
    int count = 0;
    for (size_t i = 0; i < text.size();) {
        // The cast matters: where char is signed, bytes from 0x80 up are negative and the
        // comparison would never hold.
        if (static_cast<uint8_t>(text[i]) >= 0x80) {
            count += 2;
            i += 3;
        } else {
            count += 1;
            i += 1;
        }
    }
    return checkStrlength(count);
}

// Accepts 6 to 32, both included. Zero is tested before the lower limit so that an empty field
// gets its own message rather than the one for short input.
bool LoginLayer::checkStrlength(int count) {
    if (count == 0) {
        popupEnsure(kCheckTitle, "用户名或密码不能为空，请重新输入");
        return false;
    }
    if (count < 6) {
        popupEnsure(kCheckTitle, "用户名或密码长度小于6位，请重新输入");
        return false;
    }
    if (count > 32) {
        popupEnsure(kCheckTitle, "用户名或密码长度超过32位，请重新输入");
        return false;
    }
    return true;
}

// Stops at the first check that fails, so the player gets one popup and not several. A saved
// digest in the password box goes through here as well, so the upper limit must admit its length.
bool LoginLayer::checkInput(const std::string& account, const std::string& password) {
    return checkStrkongge(account) && checkStrkongge(password) && checkAccountLength(account) &&
           checkStrlength(password.empty() ? 0 : strLength(password));
}

// --- touch handlers ---

void LoginLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    switch (node->getTag()) {
    case kBtnBegin:
        beginGame();
        break;
    case kBtnMethod:
        methodinit();
        break;
    case kBtnRegister:
        registerinit();
        break;
    case kBtnNotice:
        NoticeDataRequest();
        // Set while the board is still being fetched, so that the back key can already dismiss it.
        // noticeinit sets it again when the board opens, and a failed request resets it.
        m_overlayState = kOverlayNotice;
        break;
    case kBtnLogin:
        sendAccountLoginFromPanel();
        break;
    case kBtnAccountPanel:
        logininit();
        break;
    default:
        break;
    }
}

void LoginLayer::sendAccountLoginFromPanel() {
    // The boxes exist only while the login form is open.
    if (!m_pAccountEdit || !m_pPasswordEdit) return;
    const std::string account = m_pAccountEdit->getText();
    const std::string password = m_pPasswordEdit->getText();
    if (!checkInput(account, password)) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_Accounts = account;
    // A box filled from the saved list already holds the digest; hashing it again would give a
    // password the server doesn't know. Typed text is hashed here, so the session holds a digest
    // either way.
    s->m_pAccountData.m_Password = m_bSavedPassword ? password : MD5Encrypt(password);
    // Tells storeLogonSuccess that this account and digest belong in the saved list.
    s->m_loadtype = Load_Normal;
    // The connection is asked for first and the login sent on it; the wait popup then covers the
    // form until a reply closes or replaces it.
    LoginRequests::connectLoginServer();
    LoginRequests::sendAccountLogin();
    s->AddpopLayer("", "", MODE_WAIT);
    HostBridge::getInstance()->setLoginType(0);
}

// Hands the login to the host application, which talks to the platform. The kind is stored before
// the call because the reply handler and nicknameEnsure depend on it.
void LoginLayer::startPlatformLogin(int loginKind) {
    HallDataMgr::getInstance()->m_loadtype = loginKind;
    switch (loginKind) {
    case Load_P360:
        HostBridge::getInstance()->threeLogin("P360");
        break;
    case Load_KQ:
        HostBridge::getInstance()->threeLogin("KQ");
        break;
    case Load_Sina:
        HostBridge::getInstance()->sinaLogin();
        break;
    default:
        break;
    }
}

void LoginLayer::beginGame() {
    // A phone's host always offers P360; a desktop one the platform whose identity is configured.
    const std::pair<const char*, int> platforms[] = {
        {"P360", Load_P360}, {"KQ", Load_KQ}, {"Sina", Load_Sina}};
    // The first platform the host offers wins, in the order of the table: with both KQ and Sina on
    // offer, KQ is used.
    for (const auto& [platform, loginKind] : platforms) {
        if (HostBridge::getInstance()->offersPlatformLogin(platform)) {
            startPlatformLogin(loginKind);
            return;
        }
    }
    if (!loginWithSavedAccount())
        eng::log(eng::Info, "LoginLayer",
                 "begin: no platform login and no saved account, account panel opened");
}

// True means a saved account was there and its form was submitted, not that the login succeeded.
// With false the empty form stays open for the player to type in.
bool LoginLayer::loginWithSavedAccount() {
    logininit();
    if (!m_bSavedPassword) return false;
    sendAccountLoginFromPanel();
    return true;
}

void LoginLayer::startVisitorLogin() {
    HallDataMgr* s = HallDataMgr::getInstance();
    // This kind keeps a visitor out of the saved accounts and later makes the nickname serve as
    // the account name.
    s->m_loadtype = Load_Visitor;
    LoginRequests::connectLoginServer();
    LoginRequests::sendVisitorLogin();
    s->AddpopLayer("", "", MODE_WAIT);
}

void LoginLayer::methodtouchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    switch (node->getTag()) {
    case kBtnSina:
        startPlatformLogin(Load_Sina);
        break;
    case kBtnP360:
        startPlatformLogin(Load_P360);
        break;
    case kBtnKQ:
        startPlatformLogin(Load_KQ);
        break;
    case kBtnVisitor:
        startVisitorLogin();
        break;
    default:
        break;
    }
}

// Serves the registration form: its submit button and the two gender toggles.
void LoginLayer::registertouchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    const int tag = node->getTag();
    if (tag == kBtnRegister) {
        if (!m_pRegAccountEdit || !m_pRegPasswordEdit) return;
        const std::string account = m_pRegAccountEdit->getText();
        const std::string password = m_pRegPasswordEdit->getText();
        if (!checkInput(account, password)) return;
        s->m_pAccountData.m_Accounts = account;
        // Registration hashes without asking m_bSavedPassword, because these boxes are not filled
        // from the saved list.
        s->m_pAccountData.m_Password = MD5Encrypt(password);
        LoginRequests::connectLoginServer();
        LoginRequests::sendRegister();
        // A registered account counts as an account login, so a successful reply adds it to the
        // saved list.
        s->m_loadtype = Load_Normal;
        s->AddpopLayer("", "", MODE_WAIT);
        return;
    }
    if (tag != kBtnMale && tag != kBtnFemale) return;
    const bool male = tag == kBtnMale;
    if ((s->m_cbGender != 0) == male) return; // already selected
    eng::Node* parent = node->getParent();
    // Both toggles are looked up beside the one touched, so that one is ticked and the other
    // unticked in the same step.
    auto* maleButton = dynamic_cast<eng::ui::Button*>(parent->getChildByTag(kBtnMale));
    auto* femaleButton = dynamic_cast<eng::ui::Button*>(parent->getChildByTag(kBtnFemale));
    if (maleButton)
        maleButton->loadTextureNormal(male ? "login_res/bt_check_yes.png" : "login_res/bt_check_no.png");
    if (femaleButton)
        femaleButton->loadTextureNormal(male ? "login_res/bt_check_no.png" : "login_res/bt_check_yes.png");
    // Changed after the pictures; registerinit reads it when the form opens again, and a
    // successful login overwrites it with the server's value.
    s->m_cbGender = male ? 1 : 0;
}

void LoginLayer::editBoxTextChanged(eng::ui::EditBox* box, const std::string& text) {
    // Matters only while the password box holds a saved digest. After the first edit both boxes
    // behave like plain ones.
    if (!box || !m_bSavedPassword || !m_pPasswordEdit) return;
    if (box == m_pPasswordEdit) {
        // Cleared before setText, so a change reported from within that call would return at the
        // top. With the digest "ab12", the text "ab12x" becomes "x", "ab1" becomes empty, and "q"
        // stays "q".
        m_bSavedPassword = false;
        // Typing only appends and erases at the end: after the digest is what the player typed, a part
        // of it is an erase. Anything else was put there in place of the digest and stays.
        if (text.starts_with(m_savedDigest))
            box->setText(text.substr(m_savedDigest.size()));
        else if (m_savedDigest.starts_with(text))
            box->setText("");
    } else if (box == m_pAccountEdit) {
        // The digest belongs to the saved account: sent for another, it could only fail.
        m_bSavedPassword = false;
        // An empty box makes the player type the password that goes with the new name.
        m_pPasswordEdit->setText("");
    }
}

void LoginLayer::editBoxReturn(eng::ui::EditBox* box) {
    // Return submits the form the box is in, as its button does; from the account box with no password
    // yet it goes on to the password box instead.
    if (!box || !box->getParent()) return;
    // The box is known not to be null here, so the null pointers of a closed form can't match it.
    const bool login = box == m_pAccountEdit || box == m_pPasswordEdit;
    const bool registration = box == m_pRegAccountEdit || box == m_pRegPasswordEdit;
    if (box == m_pNickEdit) {
        nicknameEnsure();
        return;
    }
    if (!login && !registration) return;
    eng::ui::EditBox* password = login ? m_pPasswordEdit : m_pRegPasswordEdit;
    // From the password box an empty text goes on to the button, whose check then tells the player
    // what is missing.
    if (box != password && password && password->getText().empty()) {
        password->openKeyboard();
        return;
    }
    // The button is a child of the same parent as the box in both forms. Going through its touch
    // handler keeps one path for the checks and the sending.
    eng::Node* button = box->getParent()->getChildByTag(login ? kBtnLogin : kBtnRegister);
    if (!button) return;
    if (login)
        touchEvent(button, Widget::TouchEventType::ENDED);
    else
        registertouchEvent(button, Widget::TouchEventType::ENDED);
}

// --- replies ---

void LoginLayer::endUnreadableLogin() {
    // Cleared first, so the end of a room list can't carry this attempt on to the rooms.
    m_bLogonStored = false;
    // At once: whatever else this connection still brings belongs to the attempt that failed.
    NetworkMgr::getInstance()->Disconnect(Socket_Once);
    popupEnsure("系统提示", "登录数据异常，请重新登录");
}

// Copies the reply into the session, the state the screens after this one work from. The login
// kind set at sending decides what is kept on the device.
bool LoginLayer::storeLogonSuccess(const loginmsg::LogonSuccess& reply) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_wFaceID = reply.faceId;
    s->m_cbGender = reply.gender;
    s->m_wCustomID = reply.customFaceId;
    s->m_dwUserID = reply.userId;
    s->m_dwKindID = reply.moduleId;
    s->m_pAccountData.m_Nickname = reply.nickname;
    s->m_pAccountData.m_Dynamicpass = reply.dynamicPassword;
    s->ownWallet().report(reply.score);
    s->m_UserIngot = reply.ingots;
    s->m_UserInsure = reply.insure;
    s->m_Bean = reply.beans;
    s->m_cbInsureEnable = reply.bankEnabled;
    // The server's spelling of the account replaces what was typed, and it is this one that goes
    // into the saved list below.
    s->m_pAccountData.m_Accounts = reply.account;

    if (s->m_loadtype == Load_Normal) {
        // m_Password is still the digest set at sending. Visitor and platform logins are left out,
        // as the account form could not log them in with a digest.
        CFramList::getInstance()->addAccountListWithString(s->m_pAccountData.m_Accounts,
                                                           s->m_pAccountData.m_Password);
        s->saveConfig();
    }
    if (s->m_loadtype == Load_Visitor) s->m_pAccountData.m_Accounts = s->m_pAccountData.m_Nickname;
    // Comes after the score has been reported to the wallet, so that the coins passed to the host
    // are those of this login.
    HostBridge::getInstance()->doUserId(static_cast<double>(s->m_dwUserID), s->ownCoins());
    return true;
}

// Says what each reply does. A reply that could not be read reaches its handler as an empty
// optional and ends the attempt.
void LoginLayer::routeReplies() {
    m_logonRoutes.on(loginmsg::kLogonSuccess, [this](const std::optional<loginmsg::LogonSuccess>& reply) {
        eng::log(eng::Info, "LoginLayer", "登录成功");
        // An unreadable reply is not stored, because the test stops before the call. The flag then
        // guards the step to the rooms when the list is finished.
        m_bLogonStored = reply && storeLogonSuccess(*reply);
        if (!m_bLogonStored) endUnreadableLogin();
    });
    m_logonRoutes.on(loginmsg::kLogonFailure, [this](const std::optional<loginmsg::LogonFailure>& failure) {
        eng::log(eng::Info, "LoginLayer", "登录失败");
        m_bLogonStored = false;
        if (!failure) {
            endUnreadableLogin();
            return;
        }
        HallDataMgr* s = HallDataMgr::getInstance();
        const bool method =
            s->m_loadtype == Load_Sina || s->m_loadtype == Load_KQ || s->m_loadtype == Load_P360;
        // Only platform logins can repair a taken nickname on this screen, so others get the
        // server's message. The nickname panel opens first, then the wait popup over it is closed.
        if (failure->code == loginmsg::kFailureNicknameTaken && method) {
            nickErrorinit();
            s->AddpopLayer("", "", MODE_CLOSE);
        } else {
            popupEnsure("", failure->message);
        }
    });
    m_logonRoutes.on(loginmsg::kLogonUpdateNotice, [this] {
        // A refused version is no login: a room list that still arrives must not lead on.
        m_bLogonStored = false;
        popupEnsure("系统提示", "当前版本不是最新版本，请升级到最新版本");
    });
    m_listRoutes.on(
        loginmsg::kGameServer,
        [](const std::vector<tagGameServer>& rooms) {
            HallDataMgr* s = HallDataMgr::getInstance();
            // The old list goes before the new one is added, so rooms from an earlier login don't
            // mix in. Each room is copied to the heap because the session keeps pointers beyond
            // this call.
            s->roomlistclear();
            for (const tagGameServer& room : rooms)
                s->m_roomList.push_back(new tagGameServer(room));
        },
        Fit::Run);
    m_listRoutes.on(loginmsg::kListFinish, [this] {
        // Without a stored login reply the session is empty: nothing to move on with.
        if (!m_bLogonStored) {
            eng::log(eng::Warn, "LoginLayer", "room list without a login reply; login ended");
            endUnreadableLogin();
            return;
        }
        // The connection closes after this handler: the list was its last reply.
        scheduleOnce(
            [](float) {
                eng::Scene* rooms = createRoomScene();
                // Without a scene the player stays on the login screen.
                if (!rooms) {
                    eng::log(eng::Warn, "LoginLayer", "no room list scene to go to");
                    return;
                }
                eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(0.3f, rooms));
            },
            0.05f, "room_list_done");
    });
}

void LoginLayer::loginResult(uint16_t sub, void* data, uint16_t size) {
    m_logonRoutes.deliver(sub, data, size);
}

void LoginLayer::roomlistResult(uint16_t sub, void* data, uint16_t size) {
    m_listRoutes.deliver(sub, data, size);
}

// --- notice board ---

void LoginLayer::NoticeDataRequest() {
    // Stays up until NoticeDataRequestComplete closes it or shows the failure message.
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_WAIT);
    const std::string url = Settings::getInstance()->webBaseUrl + "/Mobile/GetMobileNotice/";
    eng::HttpRequest request;
    request.setUrl(url);
    request.setRequestType(eng::HttpRequest::Type::POST);
    request.setOwner(this);
    request.setResponseCallback([this](eng::HttpClient* client, eng::HttpResponse* response) {
        NoticeDataRequestComplete(client, response);
    });
    eng::log(eng::Debug, "LoginLayer", "%s", url.c_str());
    // The request is moved into the client and must not be used after this line.
    eng::HttpClient::getInstance()->send(std::move(request));
}

void LoginLayer::NoticeDataRequestComplete(eng::HttpClient*, eng::HttpResponse* response) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // The common way out of a failed fetch: the reason goes to the log, while the player sees one
    // general message.
    auto fail = [this, s](const char* why) {
        eng::log(eng::Warn, "LoginLayer", "notice board: %s", why);
        // No board opens: the back key no longer has one to close.
        if (m_overlayState == kOverlayNotice) m_overlayState = kOverlayNone;
        s->AddpopLayer("", "获取信息失败", MODE_ENSURE);
    };
    // A missing response is tested first, since the second test reads from it.
    if (!response || !response->isSucceed()) return fail("no reply");
    const std::string body = response->getResponseDataString();
    eng::log(eng::Debug, "LoginLayer", "%s", body.c_str());

    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors)) return fail("not JSON");
    // Member access on anything but an object would abort: check every level first.
    if (!root.isObject() || !root["data"].isObject() || !root["data"]["system"].isArray())
        return fail("no data.system array");
    const Json::Value& system = root["data"]["system"];
    // The text is a member and still holds the board shown before; without this a second opening
    // would show the old entries again.
    m_noticeText.clear();
    for (Json::ArrayIndex i = 0; i < system.size(); ++i) {
        const Json::Value& item = system[i];
        if (!item.isObject() || !item["MessageString"].isString()) {
            // One bad entry is left out and the rest are still shown.
            eng::log(eng::Warn, "LoginLayer", "notice board: entry %u has no MessageString text", i);
            continue;
        }
        m_noticeText += item["MessageString"].asString();
        m_noticeText += "\n";
    }
    // Takes the wait popup away before the board opens.
    s->AddpopLayer("", "", MODE_CLOSE);
    noticeinit();
}

// Shows m_noticeText in a scrolling board over the whole screen. An empty list of notices still
// opens the board, with no text in it.
void LoginLayer::noticeinit() {
    m_overlayState = kOverlayNotice;
    removeChildByTag(kTagNoticePanel);
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Vec2 origin = eng::Director::getInstance()->getVisibleOrigin();

    eng::ui::Layout* panel = eng::ui::Layout::create();
    panel->setContentSize(visible);
    panel->setPosition(origin);
    // Keeps touches from reaching the panel beneath the board.
    panel->setTouchEnabled(true);
    addChild(panel, 4, kTagNoticePanel);

    // On a screen of 1136 by 640 the frame is about 947 by 512.
    const eng::Size frameSize(visible.width * 5 / 6, visible.height * 4 / 5);
    eng::Scale9Sprite* frame = eng::Scale9Sprite::create("public_res/pop_frame.png");
    if (!frame) frame = eng::Scale9Sprite::create();
    frame->setContentSize(frameSize);
    frame->setPosition(visible.width / 2, visible.height / 2);
    panel->addChild(frame);

    addButton(frame, kBtnClose, "public_res/bt_close_0.png", "public_res/bt_close_1.png",
              eng::Vec2(frameSize.width - 20, frameSize.height - 20), &LoginLayer::panelTouch);
    eng::Label* title = eng::Label::createWithSystemFont("游戏公告", "Arial-BoldMT", 48);
    title->setPosition(frameSize.width / 2, frameSize.height - 50);
    frame->addChild(title);

    // The text column grows with the screen: 800 at a width of 1136, about 901 at 1280. Its height
    // is fixed.
    const float viewWidth = visible.width * 800 / 1136;
    const float viewHeight = 360;
    eng::ui::ScrollView* view = eng::ui::ScrollView::create();
    view->setDirection(eng::ui::ScrollView::Direction::VERTICAL);
    view->setBounceEnabled(true);
    view->setContentSize(eng::Size(viewWidth, viewHeight));
    view->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    view->setPosition(eng::Vec2(frameSize.width / 2, frameSize.height / 2 - 30));
    frame->addChild(view, 1, kTagNoticeScroll);

    // The width is fixed so that lines wrap, and the height of 0 leaves the label free to grow;
    // the measured height then sets the scrolling range.
    eng::Label* text =
        eng::Label::createWithSystemFont(m_noticeText, "Arial-BoldMT", 28, eng::Size(viewWidth, 0));
    const float textHeight = text->getContentSize().height;
    // Never smaller than the view, so that a short text stays at the top. A text 200 high gets an
    // inner height of 360 with its top edge at 360; one 900 high gets 900 and scrolls.
    const float innerHeight = std::max(textHeight, viewHeight);
    view->setInnerContainerSize(eng::Size(viewWidth, innerHeight));
    text->setAnchorPoint(eng::Vec2(0, 1));
    text->setPosition(0, innerHeight);
    view->addChild(text, 0, kTagNoticeText);
    // The container's zero lies at the bottom, so the view is moved to the first line explicitly.
    view->jumpToTop();
}

void LoginLayer::closeNoticePanel() {
    // The begin panel is rebuilt under the board before the board goes, and the state is none
    // again, so the next back key acts on that panel.
    m_overlayState = kOverlayNone;
    begininit();
    removeChildByTag(kTagNoticePanel);
}

void LoginLayer::autoUpdate() {
    HostBridge::getInstance()->autoUpdate();
}

// --- back key ---

void LoginLayer::onKeyReleased(eng::EventKeyboard::KeyCode key, eng::Event*) {
    if (key == eng::EventKeyboard::KeyCode::KEY_ENTER) {
        // A saved account's panel opens with no box being edited: Return still sends the form shown,
        // though never the one under a popup.
        const ModeLayer* popup = HallDataMgr::getInstance()->m_popLayer;
        // A popup counts only while it has a parent, that is, while it is on screen; a kept
        // pointer to a closed one doesn't block Return.
        if (m_overlayState != kOverlayNone || (popup && popup->getParent())) return;
        if (m_panelKind == kPanelLogin)
            editBoxReturn(m_pPasswordEdit);
        else if (m_panelKind == kPanelRegister)
            editBoxReturn(m_pRegPasswordEdit);
        return;
    }
    if (key != eng::EventKeyboard::KeyCode::KEY_BACK && key != eng::EventKeyboard::KeyCode::KEY_ESCAPE)
        return;
    // The back key closes what is in front: an overlay first, and a form only when there is none.
    // From the begin panel it asks to quit.
    switch (m_overlayState) {
    case kOverlayNone:
        switch (m_panelKind) {
        case kPanelBegin:
            // Set before the host is asked, so that if the refusal comes during the call, the
            // event's handler can clear the state and nothing sets it again afterwards.
            m_overlayState = kOverlayQuit;
            HostBridge::getInstance()->doQuite();
            break;
        case kPanelLogin:
            // Cleared as for the return button, since begininit removes the boxes they point at.
            m_pAccountEdit = nullptr;
            m_pPasswordEdit = nullptr;
            begininit();
            break;
        case kPanelMethod:
            begininit();
            break;
        case kPanelRegister:
            closeRegisterPanel();
            break;
        default:
            break;
        }
        break;
    case kOverlayNotice:
        // The board may still be loading; this closes the wait popup that is then in front.
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        closeNoticePanel();
        break;
    case kOverlayQuit:
        // A second back key withdraws the request on this side, so the one after it asks the host
        // again.
        m_overlayState = kOverlayNone;
        break;
    // The nickname panel ends up here: the back key doesn't close it, its own close button does.
    default:
        break;
    }
}

// --- scripted runs ---

void LoginLayer::startScriptedLogin(const std::string& mode) {
    // Starts the login named by the settings through the same methods the buttons use. An unknown
    // mode leaves just this line in the log.
    eng::log(eng::Info, "LoginLayer", "scripted login: %s", mode.c_str());
    Settings* settings = Settings::getInstance();
    if (mode == "visitor") {
        startVisitorLogin();
    } else if (mode == "platform") {
        // Takes the first platform with a configured identity, in the same order as beginGame but
        // judged by the settings instead of by what the host offers.
        if (settings->p360.isSet())
            startPlatformLogin(Load_P360);
        else if (settings->kq.isSet())
            startPlatformLogin(Load_KQ);
        else if (settings->sina.isSet())
            startPlatformLogin(Load_Sina);
        else
            eng::log(eng::Warn, "LoginLayer", "scripted login: no platform identity configured");
    } else if (mode == "saved") {
        // With no saved account the empty account form is left open.
        if (!loginWithSavedAccount()) eng::log(eng::Warn, "LoginLayer", "scripted login: no saved account");
    }
}
