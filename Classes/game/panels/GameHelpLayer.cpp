/*
 * Stacks the pages as sprites at one centre under the touch shield and turns them by flipping
 * visibility, so nothing is rebuilt when the player changes page. Page number, picture, tab and
 * child tag share one index, and m_nVisiblePage is the single record of which page is showing.
 * Building has to come first, since the later lookups go by tag through the shield that init
 * stores. The payout figures are children of the fish-type picture and therefore appear and vanish
 * with it.
 */
#include "game/panels/GameHelpLayer.h"

#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/ui/Button.h"

// Indexed by fish type, so the order matters. An upTo of 0 means a single figure; types 9 (10 to
// 45) and 17 (200 to 1000) are the ranges.
const std::array<GameHelpLayer::Multiple, GameHelpLayer::kShownTypes> GameHelpLayer::kMultiples = {{
    {2, 0},
    {3, 0},
    {4, 0},
    {5, 0},
    {6, 0},
    {8, 0},
    {10, 0},
    {15, 0},
    {20, 0},
    {10, 45},
    {25, 0},
    {30, 0},
    {40, 0},
    {50, 0},
    {100, 0},
    {200, 0},
    {300, 0},
    {200, 1000},
}};

namespace {

// Same order as the kPage constants, as are the two tables below.
const char* const kPagePictures[GameHelpLayer::kPageCount] = {
    "game_res/im_game_help0.png", "game_res/im_game_help1.png", "game_res/im_game_help2.png"};
// Per page the normal picture, then the pressed one; markTab relies on that order.
const char* const kPageButtons[GameHelpLayer::kPageCount][2] = {
    {"game_res/bt_operation_0.png", "game_res/bt_operation_1.png"},
    {"game_res/bt_fishtype_0.png", "game_res/bt_fishtype_1.png"},
    {"game_res/bt_supply_0.png", "game_res/bt_supply_1.png"}};
// Offsets from the visible centre, not positions on a page.
const float kPageButtonX[GameHelpLayer::kPageCount] = {-314, -100, 108};
constexpr float kPageButtonY = -206;

// The strip's glyph after "9", written after a figure, marks it as a multiple.
constexpr char kMultipleMark = ':';

} // namespace

// A layer whose init failed has no parent and is deleted here; a good one is handed to the
// autorelease pool, so the caller must add it to a parent to keep it.
GameHelpLayer* GameHelpLayer::create() {
    auto* layer = new GameHelpLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameHelpLayer::init() {
    if (!GamePanel::init()) return false;
    m_pShield = addTouchShield(this);
    m_pShield->setTag(kTagShield);
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Vec2 centre(visible.width / 2, visible.height / 2);

    eng::Size pageSize;
    for (int page = 0; page < kPageCount; ++page) {
        eng::Sprite* picture = eng::Sprite::create(kPagePictures[page]);
        // An empty sprite stands in for an unreadable picture, so the page keeps its tag and its
        // tab still works.
        if (!picture) picture = eng::Sprite::create();
        picture->setPosition(centre);
        picture->setVisible(page == m_nVisiblePage);
        m_pShield->addChild(picture, 0, kTagPageFirst + page);
        if (page == kPageOperation) pageSize = picture->getContentSize();
        if (page == kPageFishType) writeMultiples(picture);
    }
    // On the operation page's top right corner, but above every page, so that each can be closed.
    addButton(m_pShield, "setting_res/bt_close_0.png", "setting_res/bt_close_1.png",
              centre + eng::Vec2(pageSize.width / 2 - 40, pageSize.height / 2 - 22), kTagClose,
              [this](eng::Ref*) { closeSelf(); });
    for (int page = 0; page < kPageCount; ++page)
        addButton(m_pShield, kPageButtons[page][0], kPageButtons[page][1],
                  centre + eng::Vec2(kPageButtonX[page], kPageButtonY), kTagPageButtonFirst + page,
                  [this, page](eng::Ref*) { showPage(page); });
    // Has to follow the loop above: markTab finds the tab by tag and silently does nothing while
    // it does not exist.
    markTab(m_nVisiblePage, true);
    return true;
}

void GameHelpLayer::markTab(int page, bool chosen) {
    auto* tab = dynamic_cast<eng::ui::Button*>(m_pShield->getChildByTag(kTagPageButtonFirst + page));
    if (!tab) return;
    // The tab of the page shown wears its pressed picture, so that the player sees which page he reads.
    tab->loadTextures(kPageButtons[page][chosen ? 1 : 0], kPageButtons[page][1]);
}

// Type 0 becomes "2:" on one line. Type 9 becomes "10" with "~" and "45:" beneath it, and type 17
// "200:" with "~" and "1000:".
void GameHelpLayer::writeMultiples(eng::Node* page) {
    const float top = page->getContentSize().height;
    for (int type = 0; type < kShownTypes; ++type) {
        const eng::Vec2 at = catalogueCell(type, top, 164, 118, -10, 331);
        const Multiple& m = kMultiples[static_cast<size_t>(type)];
        std::string text = std::to_string(m.from);
        // A range's first figure goes without the mark (type 9 in the catalogue; type 17 keeps it).
        if (m.upTo == 0 || type == 17) text += kMultipleMark;
        addDigits(page, "game_res/num_help.png", 19, 20, text, at, kTagMultipleFirst + type);
        if (m.upTo == 0) continue;
        const eng::Vec2 below = at + eng::Vec2(0, -20);
        eng::Label* tilde = eng::Label::createWithSystemFont("~", "Arial", 20);
        tilde->setColor(eng::Color3B::YELLOW);
        tilde->setPosition(below);
        page->addChild(tilde, 1, kTagTildeFirst + type);
        addDigits(page, "game_res/num_help.png", 19, 20, std::to_string(m.upTo) + kMultipleMark,
                  below + eng::Vec2(12, 0), kTagUpToFirst + type);
    }
}

// Null before init has made the shield and for a number outside 0 to 2, which showPage takes as
// nothing to do.
eng::Node* GameHelpLayer::getPage(int page) const {
    return m_pShield && page >= 0 && page < kPageCount ? m_pShield->getChildByTag(kTagPageFirst + page)
                                                       : nullptr;
}

void GameHelpLayer::showPage(int page) {
    eng::Node* next = getPage(page);
    if (!next || page == m_nVisiblePage) return;
    if (eng::Node* shown = getPage(m_nVisiblePage)) shown->setVisible(false);
    markTab(m_nVisiblePage, false);
    next->setVisible(true);
    markTab(page, true);
    // Stored last, because the steps above still need the old number to hide the old page and
    // unmark its tab.
    m_nVisiblePage = page;
}
