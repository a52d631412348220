/*
 * Draws the bar at the bottom of a lobby scene and opens the panels behind its buttons. It keeps
 * no figures of its own: replies are written to HallDataMgr first, then scorechange and
 * levelchange draw from there. Panels come from makers registered by tag, and m_nOpenPanel holds
 * the mark that the back key acts on. A score query goes from queryScore through queryScoreResult
 * to endScoreQuery, and m_nShopRequest decides whether the shop opens at its end. The bar enters
 * itself in HallDataMgr so that the static changeDou can find it.
 */
#include "lobby/RoomBottomLayer.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetAlert.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/RoomMessages.h"
#include "app/HostBridge.h"
#include "app/HostCallbacks.h"
#include "common/HeaderRequest.h"
#include "common/ModeLayer.h"
#include "common/NodeParts.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "lobby/LobbyRequests.h"
#include "lobby/RoomLayer.h"
#include "net/ReadReply.h"
#include "protocol/LobbyRecords.h"
#include "protocol/RoomRecords.h"

using eng::ui::Widget;

namespace {

constexpr float kFade = 0.3f;
constexpr size_t kShortenFrom = 13; // characters from which a figure is cut
// With the two marks that shorten adds, a cut figure is 12 characters, below kShortenFrom, so
// cutting it again would change nothing.
constexpr size_t kShortKeep = 10;
// Half of the head size set in buildAvatar (110), so that the round cut touches the picture's
// edges.
constexpr float kAvatarRadius = 55;
constexpr const char* kBoxFont = "Arial-BoldMT";
// The frames behind the level and the figures are 44 high around y = 44.
const eng::Size kFigureBox(170, 30);
const eng::Size kLevelBox(32, 24);
const eng::Size kNicknameBox(160, 20);
// With a box 20 high centred here the nickname spans y 44 to 64, starting at the frame's middle
// line.
constexpr float kNicknameY = 54;
constexpr float kTrackY = 32;
constexpr float kTrackScaleY = 0.75f;

// The map is made on the first call, so a maker may be registered during static initialisation
// whatever the order of the source files. All bars share it, and it outlives each of them.
std::map<int, RoomBottomLayer::PanelMaker>& panelMakers() {
    static std::map<int, RoomBottomLayer::PanelMaker> makers;
    return makers;
}

// Keeps a figure within 12 characters, a sign or decimal mark included: 123456789012 passes whole,
// while 1234567890123 becomes "1234567890::". The marks are colons because the digit picture has
// no other glyph for a point.
std::string shorten(std::string text) {
    if (text.size() >= kShortenFrom) text = text.substr(0, kShortKeep) + "::";
    return text;
}

// An invisible button of `size` that reports to `handler`.
eng::ui::Button* areaButton(const eng::Size& size, const eng::Vec2& at, Widget::TouchCallback handler) {
    eng::ui::Button* b = eng::ui::Button::create();
    // The button has no picture to take its size from, so the size set below must be the one that
    // holds.
    b->ignoreContentAdaptWithSize(false);
    b->setContentSize(size);
    b->setPosition(at);
    b->addTouchEventListener(std::move(handler));
    return b;
}

// A figure that fills `box` (centred) whatever its length.
eng::Label* digits(const char* file, int w, int h, const eng::Size& box) {
    // '0' is the picture's first cell and the rest follow in character order, which puts ':' right
    // after '9'. Text given to these labels must keep to that range.
    eng::Label* label = eng::Label::createWithCharMap(file, w, h, '0');
    label->fitToBox(box);
    return label;
}

} // namespace

std::string RoomBottomLayer::coinsText(int64_t coins) {
    // The longest int64_t, with its sign, takes 20 characters, so nothing is lost before shorten
    // sees it.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, coins);
    return shorten(text);
}

// 12.5 becomes "12:50". The two decimals count towards the cut: 123456789.25 has 12 characters and
// stays whole, but 1234567890.25 has 13 and shows as "1234567890::", without its fraction.
std::string RoomBottomLayer::beansText(double beans) {
    // The widest double printed with two decimals takes a little over 300 characters.
    char text[400];
    std::snprintf(text, sizeof text, "%0.2f", beans);
    std::string s = text;
    // The digit picture holds ":" where a decimal point is shown.
    for (char& c : s)
        if (c == '.') c = ':';
    return shorten(s);
}

// 50 of 200 gives 25, and 300 of 200 gives 150, which is held at 100 so that the bar is never
// asked to go past full.
float RoomBottomLayer::levelPercent(uint32_t experience, uint32_t needed) {
    // A record with nothing needed is full rather than a division by zero.
    if (needed == 0) return 100;
    // The cast comes before the division, since 50 / 200 in whole numbers would be 0.
    const double p = static_cast<double>(experience) / needed * 100;
    return static_cast<float>(p > 100 ? 100 : p);
}

// Each inner vector is one row, made of parts that showLevelInfo sets side by side. With 120 of
// 300 experience and a reward of 500 below the top level, the rows are "120/300", 180 still to go,
// and the reward in two parts so that "500金币" alone is green. At the top level there are two rows
// and no reward.
std::vector<std::vector<RoomBottomLayer::LevelLine>>
RoomBottomLayer::levelBoxLines(uint16_t level, uint32_t experience, uint32_t needed, int64_t reward) {
    char text[160];
    std::vector<std::vector<LevelLine>> lines;
    std::snprintf(text, sizeof text, "*当前经验/升级经验：%" PRIu32 "/%" PRIu32, experience, needed);
    lines.push_back({{text, false}});
    if (level < lobbymsg::kTopLevel) {
        // Experience beyond the need (the server not having raised the level yet) leaves nothing to go.
        const uint32_t remaining = needed > experience ? needed - experience : 0;
        std::snprintf(text, sizeof text, "*您现在等级是%d,升级还需%" PRIu32 "经验值", level, remaining);
        lines.push_back({{text, false}});
        char coins[48];
        std::snprintf(coins, sizeof coins, "%" PRId64 "金币", reward);
        lines.push_back({{"*升级奖励 :", false}, {coins, true}});
    } else {
        std::snprintf(text, sizeof text, "*你现在的等级是%d,已达到最高等级", level);
        lines.push_back({{text, false}});
    }
    return lines;
}

// A later maker replaces the earlier one for the same tag, and an empty one removes the entry,
// after which openPanel treats the panel as not available. The maker runs at each opening and must
// hand back a node without a parent, since openPanel adds it to the bar.
void RoomBottomLayer::setPanelMaker(int panelTag, PanelMaker maker) {
    if (maker)
        panelMakers()[panelTag] = std::move(maker);
    else
        panelMakers().erase(panelTag);
}

RoomBottomLayer* RoomBottomLayer::create() {
    return eng::createRef<RoomBottomLayer>();
}

bool RoomBottomLayer::init() {
    if (!eng::Layer::init()) return false;
    HallDataMgr* s = HallDataMgr::getInstance();
    // The newest bar takes this place even if an older one is still alive; the destructor allows
    // for that.
    s->m_pRoomBottom = this;
    // The handler captures no bar. It looks up the current one when called, so it may stay
    // installed after this bar has gone.
    HostCallbacks::handlers().changeDou = [](int value) { RoomBottomLayer::changeDou(value); };
    listen(lobbymsg::kLevelInfoGP, [this](const lobbymsg::LevelInfoReply& level) { levelInfo(level); });
    listen(lobbymsg::kLevelUpgradeGP,
           [this](const lobbymsg::LevelUpgradeNotice& notice) { levelUpgrade(notice); });

    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();

    eng::ui::Layout* panel = eng::ui::Layout::create();
    panel->setContentSize(eng::Size(1136, 156));
    panel->setBackGroundImage("room_res/room_bottom.png");
    panel->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    panel->setPosition(eng::Vec2(origin.x + visible.width / 2, origin.y + 85));
    // Only the width is stretched, so children of the panel are placed in a space 1136 wide and
    // are widened with it.
    panel->setScaleX(visible.width / 1136);
    addChild(panel, 0, kTagPanel);
    m_pPanel = panel;

    auto handler = [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); };
    struct Corner {
        const char* file;
        int tag;
        float fromRight;
    };
    // These buttons hang on the layer, not on the panel, so they keep their shape at any width.
    // They are measured from the visible right and top edges: with a width of 1136 and origin 0,
    // share stands at x 604.
    for (const Corner& c :
         {Corner{"room_res/bt_share.png", kTagShare, 532},
          Corner{"room_res/bt_rewards.png", kTagRewards, 416}, Corner{"room_res/bt_bank.png", kTagBank, 292},
          Corner{"room_res/bt_help.png", kTagHelp, 184},
          Corner{"room_res/bt_setting.png", kTagSetting, 68}}) {
        eng::ui::Button* b = eng::ui::Button::create(c.file);
        b->setPosition(eng::Vec2(origin.x + visible.width - c.fromRight, origin.y + visible.height - 62));
        b->addTouchEventListener(handler);
        addChild(b, 0, c.tag);
    }

    panel->addChild(areaButton(eng::Size(130, 130), eng::Vec2(112, 94), handler), 0, kTagAvatar);
    buildAvatar(panel);
    // The frames are anchored at their left edge, at x 248, 498 and 810; the last is moved a
    // further 62 to the right.
    for (int i = 0; i < 3; ++i)
        if (eng::Sprite* frame =
                addPicture(panel, "room_res/im_frame.png", eng::Vec2(248 + 250 * i + (i == 2 ? 62 : 0), 44)))
            frame->setAnchorPoint(eng::Vec2(0, 0.5f));
    buildLevel(panel);
    buildFigures(panel);
    // buildFigures fills in its own labels at its end; the level label and its bar still need
    // their first values, and exist by now.
    levelchange();
    return true;
}

// Three of the login types load the picture from a path, the others by face numbers. If neither
// gives a picture the bar goes on without one, so later users of m_pAvatar must check it.
void RoomBottomLayer::buildAvatar(eng::Node* panel) {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (s->m_loadtype == Load_Sina || s->m_loadtype == Load_KQ || s->m_loadtype == Load_P360)
        m_pAvatar = HeaderRequest::createwithUrl(s->m_customFacePath, s->m_dwUserID);
    else
        m_pAvatar = HeaderRequest::createwithFaceID(s->m_wFaceID, s->m_wCustomID, s->m_dwUserID);
    if (!m_pAvatar) return;
    m_pAvatar->setHeadSize(110);
    eng::DrawNode* stencil = eng::DrawNode::create();
    // One corner for each degree, close enough to a circle at this size: index 0 is (55, 0) and
    // index 90 is (0, 55). The polygon is centred on the clip's origin, where the avatar is added.
    std::vector<eng::Vec2> circle(360);
    for (int i = 0; i < 360; ++i) {
        const float a = static_cast<float>(i) * 3.14159265f / 180;
        circle[static_cast<size_t>(i)] = eng::Vec2(kAvatarRadius * std::cos(a), kAvatarRadius * std::sin(a));
    }
    stencil->drawSolidPoly(circle.data(), static_cast<unsigned>(circle.size()), eng::Color4F(1, 1, 1, 1));
    eng::ClippingNode* clip = eng::ClippingNode::create(stencil);
    clip->addChild(m_pAvatar);
    clip->setPosition(eng::Vec2(112, 92));
    panel->addChild(clip);
}

void RoomBottomLayer::buildLevel(eng::Node* panel) {
    panel->addChild(areaButton(eng::Size(220, 56), eng::Vec2(370, 44),
                               [this](eng::Ref*, Widget::TouchEventType type) {
                                   // The box is up only while the finger is down. A touch that
                                   // slides off ends as CANCELED, so both endings must hide the
                                   // box or it would stay.
                                   if (type == Widget::TouchEventType::BEGAN)
                                       showLevelInfo(true);
                                   else if (type == Widget::TouchEventType::ENDED ||
                                            type == Widget::TouchEventType::CANCELED)
                                       showLevelInfo(false);
                               }),
                    0, kTagLevelArea);
    m_pLevel = digits("room_res/num_level.png", 10, 13, kLevelBox);
    if (eng::Sprite* star = addPicture(panel, "room_res/im_star.png", eng::Vec2(272, 44))) {
        const eng::Size size = star->getContentSize();
        m_pLevel->setPosition(size.width / 2, size.height / 2 + 6);
        star->addChild(m_pLevel);
    } else {
        // The same spot as inside the star, in the panel's own coordinates: the star's centre at y
        // 44, raised by 6.
        m_pLevel->setPosition(272, 50);
        panel->addChild(m_pLevel);
    }
    // The track takes the frame's lower half and the nickname its upper half, apart.
    eng::Sprite* track = addPicture(panel, "room_res/level_bg.png", eng::Vec2(378, kTrackY));
    if (track) track->setScaleY(kTrackScaleY);
    if (eng::Sprite* fill = eng::Sprite::create("room_res/level_progress.png")) {
        m_pLevelBar = eng::ProgressTimer::create(fill);
        m_pLevelBar->setType(eng::ProgressTimer::Type::BAR);
        // The fixed point at the left edge and the change along x alone make the bar grow from
        // left to right at full height.
        m_pLevelBar->setMidpoint(eng::Vec2(0, 0.5f));
        m_pLevelBar->setBarChangeRate(eng::Vec2(1, 0));
        if (track) {
            m_pLevelBar->setPosition(track->getContentSize().width / 2,
                                     track->getContentSize().height / 2 - 2);
            // As a child of the track the bar takes on its vertical scale too. Without the fill
            // picture there is no bar, and levelchange passes over it.
            track->addChild(m_pLevelBar);
        } else {
            m_pLevelBar->setPosition(378, 33);
            panel->addChild(m_pLevelBar);
        }
    }
    m_pNickname = eng::Label::createWithSystemFont(HallDataMgr::getInstance()->m_pAccountData.m_Nickname,
                                                   kBoxFont, 17, kNicknameBox, eng::TextHAlignment::CENTER,
                                                   eng::TextVAlignment::CENTER);
    // A long nickname shows its start, never its middle spilling over the track.
    m_pNickname->setEllipsis(true);
    m_pNickname->setColor(eng::Color3B::WHITE);
    m_pNickname->setPosition(378, kNicknameY);
    panel->addChild(m_pNickname);
}

void RoomBottomLayer::buildFigures(eng::Node* panel) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // A visitor gets no add buttons, so getButton returns null for their two tags.
    const bool visitor = s->m_loadtype == Load_Visitor;
    auto handler = [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); };
    auto addButton = [&](int tag, float x) {
        eng::ui::Button* b = eng::ui::Button::create("room_res/bt_add_0.png", "room_res/bt_add_1.png");
        b->setPosition(eng::Vec2(x, 44));
        b->addTouchEventListener(handler);
        panel->addChild(b, 0, tag);
    };
    addPicture(panel, "room_res/im_gold.png", eng::Vec2(524, 44));
    m_pCoins = digits("room_res/num_gold.png", 14, 20, kFigureBox);
    m_pCoins->setPosition(635, 44);
    panel->addChild(m_pCoins);
    if (!visitor) addButton(kTagCoinsAdd, 762);

    addPicture(panel, "room_res/im_bean.png", eng::Vec2(834, 44));
    m_pBeans = digits("room_res/num_gold.png", 14, 20, kFigureBox);
    m_pBeans->setPosition(945, 44);
    panel->addChild(m_pBeans, 0, kTagBeansLabel);
    if (!visitor) addButton(kTagBeansAdd, 1080);
    // Both labels must exist before this call, or the missing one would start out empty.
    scorechange();
}

// Two callbacks still hold this bar: the score listener is taken off here, and the spinner's
// time-out, which may fire later, reads the cleared flag and returns.
RoomBottomLayer::~RoomBottomLayer() {
    *m_alive = false;
    endScoreQuery();
    HallDataMgr* s = HallDataMgr::getInstance();
    // A newer bar may already have entered itself here, and its entry must not be wiped.
    if (s->m_pRoomBottom == this) s->m_pRoomBottom = nullptr;
}

void RoomBottomLayer::onEnterTransitionDidFinish() {
    NetScreen::onEnterTransitionDidFinish();
    eng::EventDispatcher* events = eng::Director::getInstance()->getEventDispatcher();
    // The null checks keep a repeated call from adding a second listener, which would handle each
    // event twice.
    if (!m_pDataListener) {
        m_pDataListener = events->addCustomEventListener(
            kUserDataChangeEvent, [this](eng::EventCustom* e) { notifyRefreshScore(e); });
        // What changed while the scene faded in reached nobody (coins that landed as the game scene
        // left, say): the figures are drawn anew from their owners once the bar listens.
        scorechange();
    }
    if (!m_pKeyListener) {
        m_pKeyListener = eng::EventListenerKeyboard::create();
        m_pKeyListener->onKeyReleased = [this](eng::EventKeyboard::KeyCode k, eng::Event* e) {
            onKeyReleased(k, e);
        };
        events->addEventListenerWithSceneGraphPriority(m_pKeyListener, this);
    }
}

void RoomBottomLayer::onExit() {
    eng::EventDispatcher* events = eng::Director::getInstance()->getEventDispatcher();
    // Only this bar's own listener: the game scene listens to the same event.
    if (m_pDataListener) events->removeEventListener(m_pDataListener);
    if (m_pKeyListener) events->removeEventListener(m_pKeyListener);
    // The empty pointers let onEnterTransitionDidFinish add the listeners again if the bar comes
    // back.
    m_pDataListener = nullptr;
    m_pKeyListener = nullptr;
    NetScreen::onExit();
}

// The corner buttons are children of the layer and the others of the panel, so both are searched.
// The result is null for an unknown tag or a node that is not a widget.
eng::ui::Widget* RoomBottomLayer::getButton(int tag) const {
    eng::Node* n = getChildByTag(tag);
    if (!n && m_pPanel) n = m_pPanel->getChildByTag(tag);
    return dynamic_cast<Widget*>(n);
}

// Draws both figures from what HallDataMgr holds now, so new values must be stored there before
// the call. A label not yet built is passed over.
void RoomBottomLayer::scorechange() {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (m_pCoins) m_pCoins->setString(coinsText(s->ownCoins()));
    if (m_pBeans) m_pBeans->setString(beansText(s->m_Bean));
}

void RoomBottomLayer::levelchange() {
    // One copy serves both the number and the bar, so the two belong to the same record.
    const lobbymsg::LevelInfoReply level = HallDataMgr::getInstance()->levelRecord();
    char text[16];
    std::snprintf(text, sizeof text, "%d", level.level);
    if (m_pLevel) m_pLevel->setString(text);
    if (m_pLevelBar) m_pLevelBar->setPercentage(levelPercent(level.experience, level.experienceNeeded));
}

void RoomBottomLayer::showLevelInfo(bool show) {
    if (!show) {
        removeChildByTag(kTagLevelBox);
        return;
    }
    // The box is found by its tag, so a second press while it is up adds no other on top.
    if (getChildByTag(kTagLevelBox)) return;
    const lobbymsg::LevelInfoReply level = HallDataMgr::getInstance()->levelRecord();
    eng::Scale9Sprite* box = eng::Scale9Sprite::create("public_res/pop_frame.png");
    if (!box) return;
    box->setContentSize(eng::Size(500, 200));
    box->setPosition(300, 200);
    const float height = box->getContentSize().height;
    // Distances from the box's top edge: at a height of 200 the rows stand at y 160, 100 and 40.
    const float rows[3] = {40, 100, 160};
    const auto lines = levelBoxLines(level.level, level.experience, level.experienceNeeded, level.nextReward);
    for (size_t row = 0; row < lines.size() && row < 3; ++row) {
        float x = 10;
        for (const LevelLine& part : lines[row]) {
            eng::Label* label = eng::Label::createWithSystemFont(part.text, kBoxFont, 25);
            label->setAnchorPoint(eng::Vec2(0, 0));
            label->setColor(part.green ? eng::Color3B::GREEN : eng::Color3B::YELLOW);
            label->setPosition(x, height - rows[row]);
            box->addChild(label);
            // The labels are anchored at their lower left, so each part starts 4 after the one
            // before: a part 130 wide at x 10 puts the next at 144.
            x += label->getContentSize().width + 4;
        }
    }
    // Above the panels, which openPanel adds at 1.
    addChild(box, 2, kTagLevelBox);
}

void RoomBottomLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    const bool visitor = s->m_loadtype == Load_Visitor;
    switch (node->getTag()) {
    case kTagAvatar:
        openPanel(kPanelPersonData);
        break;
    case kTagCoinsAdd:
        openPanel(kPanelExchange);
        break;
    case kTagBeansAdd:
        // Zero makes queryScoreResult open the shop. It is set even while a query is out, so the
        // reply already awaited opens it.
        m_nShopRequest = 0;
        if (!m_bQuerying) {
            m_bQuerying = true;
            queryScore();
        }
        // No panel is added here, as the host opens the shop. The mark makes the next back key
        // clear it rather than leave the scene.
        m_nOpenPanel = kPanelShop;
        break;
    case kTagRewards:
    case kTagBank: {
        const bool bank = node->getTag() == kTagBank;
        const int panel = bank ? kPanelBank : kPanelRewards;
        if (getChildByTag(panel)) break;
        // The refusal is made here and not in openPanel, with a text of its own for the bank.
        if (visitor)
            s->AddpopLayer("系统提示", bank ? kVisitorBankRefusal : "游客禁止操作，请注册帐号", MODE_ENSURE);
        else
            openPanel(panel);
        break;
    }
    case kTagHelp:
        openPanel(kPanelHelp);
        break;
    case kTagSetting:
        openPanel(kPanelSetting);
        break;
    case kTagShare:
        openPanel(kPanelShare);
        break;
    default:
        break;
    }
}

void RoomBottomLayer::openPanel(int panelTag) {
    // Settings and share come up anew on every tap; the others only when not already shown.
    const bool always = panelTag == kPanelSetting || panelTag == kPanelShare;
    if (!always && getChildByTag(panelTag)) return;
    // A lookup with find, because operator[] would store an empty maker for an unknown tag, and
    // calling that would throw.
    auto it = panelMakers().find(panelTag);
    eng::Node* panel = it == panelMakers().end() ? nullptr : it->second();
    if (!panel) {
        eng::log(eng::Info, "RoomBottomLayer", "panel %d is not available", panelTag);
        return;
    }
    addChild(panel, 1, panelTag);
    // Set only once the panel is up, so a tap that opens nothing leaves the earlier mark in place.
    m_nOpenPanel = panelTag;
}

void RoomBottomLayer::queryScore() {
    HallDataMgr* s = HallDataMgr::getInstance();
    NetworkMgr* net = NetworkMgr::getInstance();
    m_nQueryMode = s->m_RoomType;
    // No reply at all (a service that answers the keep-alives only): the spinner's time-out ends the
    // query, so that the next press asks again.
    auto wait = [this, s, alive = m_alive] {
        ModeLayer* popup = s->AddpopLayer("", "", MODE_WAIT);
        if (!popup) return;
        popup->setTimeoutCallback([this, alive] {
            // A bar that went took its scene, and the spinner with it, and stopped listening.
            if (!*alive) return;
            m_bQuerying = false;
            endScoreQuery();
        });
    };
    // The bar listens while its query is out; the other screens that asked get the reply too.
    auto answer = [this](const std::optional<roommsg::ScoreQueryReply>& reply) { queryScoreResult(reply); };
    // changeDou can ask again while a query is out. Without this the older listener would stay on
    // with its number lost, and one reply would be handled twice.
    endScoreQuery();
    switch (s->m_RoomType) {
    case Data_Load:
        wait();
        // Listening starts before the request goes out, here and in the case below, so the reply
        // cannot come before its listener. The two modes differ in message number and in the way
        // the request is sent.
        m_nScoreListener = net->listen(roommsg::kScoreQueryResultGP, answer);
        LobbyRequests::sendUserService(roommsg::kScoreQueryGP, roommsg::scoreQueryRequest());
        break;
    case Data_Room:
        wait();
        m_nScoreListener = net->listen(roommsg::kScoreQueryResultGR, answer);
        net->send(roommsg::kScoreQueryGR, roommsg::scoreQueryRequest());
        break;
    default:
        // Nothing is sent, so nothing is waited for.
        eng::log(eng::Warn, "RoomBottomLayer", "score query: no lobby connection (mode %d)", s->m_RoomType);
        break;
    }
}

void RoomBottomLayer::queryScoreResult(const std::optional<roommsg::ScoreQueryReply>& reply) {
    m_bQuerying = false;
    HallDataMgr* s = HallDataMgr::getInstance();
    // A reply too short to read counts as one without figures: the wait ends all the same.
    if (reply && reply->valid) {
        // The values go to their owners before scorechange, which reads them from there.
        s->ownWallet().report(reply->score);
        s->m_UserIngot = reply->ingots;
        s->m_Bean = reply->beans;
        scorechange();
    }
    endScoreQuery();
    s->AddpopLayer("", "", MODE_CLOSE);
    // The shop opens after a reply without figures too, with the beans last known. Any value but
    // 0, as changeDou may set, only refreshes the figures.
    if (m_nShopRequest == 0) HostBridge::getInstance()->shop(s->m_pAccountData.m_Accounts, s->m_Bean);
}

void RoomBottomLayer::endScoreQuery() {
    // The login connection of mode 1 closes after its reply by the manager's rule.
    if (m_nScoreListener) NetworkMgr::getInstance()->unlisten(m_nScoreListener);
    // Zero stands for no listener, so a second call does nothing. The time-out, the reply and the
    // destructor may thus all come through here.
    m_nScoreListener = 0;
}

void RoomBottomLayer::levelInfo(const lobbymsg::LevelInfoReply& level) {
    HallDataMgr::getInstance()->setLevelRecord(level);
    levelchange();
}

// Takes over the coins and ingots only. The star and the level bar stay as they are until a level
// record arrives through levelInfo or a kChangeLevel event.
void RoomBottomLayer::levelUpgrade(const lobbymsg::LevelUpgradeNotice& notice) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->ownWallet().report(notice.score);
    s->m_UserIngot = notice.ingots;
    scorechange();
    s->AddpopLayer("", notice.message, MODE_ENSURE);
}

// The event's data must point to an int that names what changed, not to the new value. The sender
// therefore has to update HallDataMgr before it sends the event.
void RoomBottomLayer::notifyRefreshScore(eng::EventCustom* event) {
    if (!event || !event->getUserData()) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    switch (*static_cast<const int*>(event->getUserData())) {
    case kChangeNickname:
        if (m_pNickname) m_pNickname->setString(s->m_pAccountData.m_Nickname);
        break;
    case kChangeAvatar:
        if (eng::Texture2D* face = s->getHeadTexture(s->m_dwUserID); face && m_pAvatar) {
            m_pAvatar->setTexture(face);
            // The shown part is set along with the texture, so that it is not left at the measure
            // of the previous picture.
            m_pAvatar->setTextureRect(eng::Rect(0, 0, 48, 48));
        }
        break;
    case kChangeLevel:
        levelchange();
        break;
    case kChangeScore:
    case kChangeBeans:
        // One call redraws coins and beans alike, so the two kinds need no telling apart.
        scorechange();
        break;
    default:
        break;
    }
}

// The panel slides up by the visible height and then removes itself, so the removal must stand
// last in the sequence. If the panel has already gone, only the mark is cleared.
void RoomBottomLayer::closeOpenPanel() {
    if (eng::Node* panel = getChildByTag(m_nOpenPanel)) {
        const float height = eng::Director::getInstance()->getVisibleSize().height;
        panel->runAction(eng::Sequence::create(
            {eng::EaseSineIn::create(eng::MoveBy::create(kPanelSlide, eng::Vec2(0, height))),
             eng::RemoveSelf::create()}));
    }
    // The mark goes at once, but the panel keeps its tag until the slide ends. Until then
    // openPanel still finds it and ignores a tap for it, settings and share excepted.
    m_nOpenPanel = kNoPanel;
}

void RoomBottomLayer::onKeyReleased(eng::EventKeyboard::KeyCode key, eng::Event*) {
    if (key != eng::EventKeyboard::KeyCode::KEY_BACK) return;
    // Works by the order of the tags: a panel that the back key should slide away needs a tag
    // between these two. Any other mark is only cleared below, and the scene is left on the next
    // press.
    if (m_nOpenPanel >= kPanelRewards && m_nOpenPanel <= kPanelPersonData) {
        closeOpenPanel();
        return;
    }
    if (m_nOpenPanel != kNoPanel) {
        m_nOpenPanel = kNoPanel;
        return;
    }
    HallDataMgr* s = HallDataMgr::getInstance();
    eng::Director* director = eng::Director::getInstance();
    if (s->m_RoomType == Data_Load) {
        // Without a login scene the present one stays, but the disconnect below runs all the same.
        if (eng::Scene* login = newLoginScene())
            director->replaceScene(eng::TransitionFade::create(kFade, login));
        // A room login given up on the way (its password dialog still up) has nothing left to do.
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
    } else if (s->m_RoomType == Data_Room) {
        director->replaceScene(eng::TransitionFade::create(kFade, RoomLayer::createScene()));
        NetworkMgr::getInstance()->Disconnect(Socket_Data);
        // The table states belong to the room being left.
        s->clearTableStatus();
    }
}

// Without a bar the call is dropped. The value is kept until the reply, where 0 opens the shop.
void RoomBottomLayer::changeDou(int value) {
    RoomBottomLayer* bar = HallDataMgr::getInstance()->m_pRoomBottom;
    if (!bar) return;
    bar->m_nShopRequest = value;
    bar->queryScore();
}
