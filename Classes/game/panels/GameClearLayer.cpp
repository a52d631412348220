#include "game/panels/GameClearLayer.h"

#include <string>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Button.h"

using eng::ui::Widget;

namespace {

// The totals stand right of their captions, 266 and 285 apart, the captions 90 wide and 40 high.
const eng::Size kTotalBox(160, 30);
// A count has the room up to the next column's fish picture.
const eng::Size kCountBox(100, 24);

// Sums that a hostile scene record could push past the int64 range wrap instead of overflowing.
int64_t wrappingWinnings(int64_t coins, int64_t reference, int64_t spent) {
    // Unsigned arithmetic wraps by definition where signed overflow is undefined, and the cast
    // back restores the sign: coins 700, reference 1000 and spent 100 give -200.
    return static_cast<int64_t>(static_cast<uint64_t>(coins) - static_cast<uint64_t>(reference) +
                                static_cast<uint64_t>(spent));
}

} // namespace

GameClearLayer::Settlement GameClearLayer::settlement() {
    const HallDataMgr* session = HallDataMgr::getInstance();
    const GameDataMgr* game = GameDataMgr::getInstance();
    Settlement s;
    for (int type = 0; type < kShownTypes; ++type)
        s.counts[static_cast<size_t>(type)] = game->catchCount(session->m_wChairID, type);
    s.spent = game->getGameScene().lSpent;
    if (const UserData* own = session->getUserData(session->m_dwUserID)) {
        s.hasUser = true;
        s.coins = HallDataMgr::getInstance()->wallet(own->getUserID()).coins();
        s.winnings = wrappingWinnings(s.coins, game->referenceScore(own->m_head.wChairID), s.spent);
    }
    return s;
}

GameClearLayer* GameClearLayer::create() {
    auto* layer = new GameClearLayer();
    // Until autorelease() the panel belongs to this function, so a failed init() has to be
    // followed by the delete here.
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameClearLayer::init() {
    if (!GamePanel::init()) return false;
    addTouchShield(this);

    eng::Sprite* bg = eng::Sprite::create("game_res/im_clear_bg.png");
    if (!bg) return false;
    bg->setPosition(visibleCentre());
    addChild(bg, 1, kTagBackground);
    const eng::Size size = bg->getContentSize();

    addButton(bg, "setting_res/bt_close_0.png", "setting_res/bt_close_1.png",
              eng::Vec2(size.width - 36, size.height - 20), kTagClose, [this](eng::Ref*) { closeSelf(); });
    auto handler = [this](eng::Ref* sender) { touchEvent(sender, Widget::TouchEventType::ENDED); };
    addButton(bg, "game_res/bt_quit_game_0.png", "game_res/bt_quit_game_1.png",
              eng::Vec2(size.width / 2 - 134, 70), kTagQuit, handler);
    addButton(bg, "game_res/bt_return_game_0.png", "game_res/bt_return_game_1.png",
              eng::Vec2(size.width / 2 + 134, 70), kTagReturn, handler);

    const Settlement s = settlement();
    // The strip starts at "0": "<" is its thirteenth glyph, the mark in front of every count.
    for (int type = 0; type < kShownTypes; ++type) {
        const eng::Vec2 at = catalogueCell(type, size.height, 175, 112, 0, 325);
        addDigits(bg, "game_res/num_clear_strip.png", 17, 15,
                  "<" + std::to_string(s.counts[static_cast<size_t>(type)]), at, kTagCountFirst + type)
            ->fitToBox(kCountBox, eng::TextHAlignment::LEFT);
    }
    // The totals' strip has no minus glyph, so a loss would read as a gain: the empty cell in front of
    // a negative figure gets a bar in the digits' colour.
    auto total = [bg](int64_t value, float x, int tag) {
        eng::Label* label =
            addDigits(bg, "game_res/num_clear.png", 13, 18, std::to_string(value), eng::Vec2(x, 120), tag);
        // As large as the room up to the next caption allows, the digits as tall as the captions.
        label->fitToBox(kTotalBox, eng::TextHAlignment::LEFT);
        if (value >= 0) return;
        // The bar stands where the strip's own cell would have drawn it, at the glyphs' scale.
        const float k = label->getGlyphScale();
        const float bottom = (kTotalBox.height - label->getLineHeight()) / 2;
        eng::DrawNode* minus = eng::DrawNode::create();
        minus->drawSolidRect(eng::Vec2(3 * k, bottom + 8 * k), eng::Vec2(10 * k, bottom + 10 * k),
                             eng::Color4F(1, 0.88f, 0.4f, 1));
        label->addChild(minus, 1, kTagMinus);
    };
    total(s.spent, 154, kTagSpent);
    if (s.hasUser) {
        total(s.winnings, 420, kTagWinnings);
        total(s.coins, 705, kTagCoins);
    }
    return true;
}

void GameClearLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    // The tag is read from the Node, so a sender that is null or not a Node is ignored.
    auto* button = dynamic_cast<eng::Node*>(sender);
    if (!button || type != Widget::TouchEventType::ENDED) return;
    switch (button->getTag()) {
    case kTagQuit:
        NetworkMgr::getInstance()->sendLeaveGame();
        break;
    case kTagReturn:
        closeSelf();
        break;
    default:
        break;
    }
}
