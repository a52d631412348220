// The in-game help: one page at a time behind three buttons, and the multiples written over the
// fish-type page where each fish is drawn.
#include "PanelFixture.h"

#include "engine/2d/Label.h"
#include "game/panels/GameHelpLayer.h"
#include "server/game/Sea.h"

using gametest::PanelTest;

namespace {

// Opens the help at depth 9 with tag 22 and finds out what it shows. Pages are asked for by
// number, and a page's button has the tag kTagPageButtonFirst plus that number.
class HelpPanelTest : public PanelTest {
protected:
    GameHelpLayer* open() {
        GameHelpLayer* panel = GameHelpLayer::create();
        EXPECT_NE(panel, nullptr);
        if (panel) host()->addChild(panel, 9, 22);
        return panel;
    }
    // The page buttons and the close button hang on the shield and not on a page, so they stay in
    // reach whichever page is hidden. An unknown tag gives null.
    static eng::Node* onShield(GameHelpLayer* panel, int tag) {
        return panel->getChildByTag(GameHelpLayer::kTagShield)->getChildByTag(tag);
    }
    // Lists all visible pages instead of trusting getVisiblePage, so two pages showing at once, or
    // none, would fail the comparison.
    static std::vector<int> visiblePages(GameHelpLayer* panel) {
        std::vector<int> shown;
        for (int page = 0; page < GameHelpLayer::kPageCount; ++page)
            if (panel->getPage(page)->isVisible()) shown.push_back(page);
        return shown;
    }
};

} // namespace

TEST_F(HelpPanelTest, OnePageAtATimeAndItsOwnButtonChangesNothing) {
    runScene();
    GameHelpLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(visiblePages(panel), std::vector<int>{GameHelpLayer::kPageOperation});
    // The first press is on the page already open and the fish-type button is pressed twice
    // running, so a button that toggled its page would leave nothing visible.
    const int presses[] = {GameHelpLayer::kPageOperation, GameHelpLayer::kPageFishType,
                           GameHelpLayer::kPageFishType,  GameHelpLayer::kPageSupply,
                           GameHelpLayer::kPageOperation, GameHelpLayer::kPageSupply};
    for (int page : presses) {
        tapNode(onShield(panel, GameHelpLayer::kTagPageButtonFirst + page));
        EXPECT_EQ(panel->getVisiblePage(), page);
        EXPECT_EQ(visiblePages(panel), std::vector<int>{page}) << "after the button of page " << page;
    }
    // Page numbers outside the range on either side are ignored, and the supply page from the last
    // press stays.
    panel->showPage(3);
    panel->showPage(-1);
    EXPECT_EQ(visiblePages(panel), std::vector<int>{GameHelpLayer::kPageSupply});
}

TEST_F(HelpPanelTest, OnlyTheTabOfThePageShownWearsItsPressedPicture) {
    runScene();
    GameHelpLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    // The common part of each tab's picture names, in page order: "_1.png" is the pressed picture
    // and "_0.png" the normal one.
    const char* const tabs[GameHelpLayer::kPageCount] = {"game_res/bt_operation", "game_res/bt_fishtype",
                                                         "game_res/bt_supply"};
    // Collects the tabs wearing the pressed picture. A tab that is not pressed must show its
    // normal picture, so a tab with some third picture, or none, fails too.
    auto chosen = [&] {
        std::vector<int> marked;
        for (int page = 0; page < GameHelpLayer::kPageCount; ++page) {
            eng::Node* tab = onShield(panel, GameHelpLayer::kTagPageButtonFirst + page);
            if (shows(tab, std::string(tabs[page]) + "_1.png"))
                marked.push_back(page);
            else
                EXPECT_TRUE(shows(tab, std::string(tabs[page]) + "_0.png")) << page;
        }
        return marked;
    };
    EXPECT_EQ(chosen(), std::vector<int>{GameHelpLayer::kPageOperation});
    // Supply is pressed twice in a row: a tab must keep its pressed picture when its own button is
    // used again.
    for (int page : {GameHelpLayer::kPageSupply, GameHelpLayer::kPageSupply, GameHelpLayer::kPageFishType,
                     GameHelpLayer::kPageOperation}) {
        tapNode(onShield(panel, GameHelpLayer::kTagPageButtonFirst + page));
        EXPECT_EQ(chosen(), std::vector<int>{page}) << "after the button of page " << page;
    }
}

TEST_F(HelpPanelTest, TheButtonsStandWhereThePlayerLooksForThem) {
    runScene();
    GameHelpLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    const eng::Size v = eng::Director::getInstance()->getVisibleSize();
    const struct {
        int tag;
        // The places are offsets from the middle of the view. In a view of 1152 by 648 the first
        // button would stand at 576 - 314 = 262 and 324 - 206 = 118.
        float x, y;
    } places[] = {{GameHelpLayer::kTagPageButtonFirst + 0, v.width / 2 - 314, v.height / 2 - 206},
                  {GameHelpLayer::kTagPageButtonFirst + 1, v.width / 2 - 100, v.height / 2 - 206},
                  {GameHelpLayer::kTagPageButtonFirst + 2, v.width / 2 + 108, v.height / 2 - 206}};
    for (const auto& p : places) {
        eng::Node* button = onShield(panel, p.tag);
        ASSERT_NE(button, nullptr) << p.tag;
        // A node's position is given in its parent's space, so the parent converts it to the
        // screen.
        const eng::Vec2 at = button->getParent()->convertToWorldSpace(button->getPosition());
        EXPECT_FLOAT_EQ(at.x, p.x) << p.tag;
        EXPECT_FLOAT_EQ(at.y, p.y) << p.tag;
    }
    // The close button sits on the operation page's top right corner and serves every page.
    eng::Node* page = panel->getPage(GameHelpLayer::kPageOperation);
    // The point lies 40 left of the page's right edge and 22 below its top. It is converted to
    // world space because the close button has another parent than the page.
    const eng::Vec2 corner = page->convertToWorldSpace(
        eng::Vec2(page->getContentSize().width - 40, page->getContentSize().height - 22));
    eng::Node* close = onShield(panel, GameHelpLayer::kTagClose);
    ASSERT_NE(close, nullptr);
    const eng::Vec2 at = close->getParent()->convertToWorldSpace(close->getPosition());
    EXPECT_FLOAT_EQ(at.x, corner.x);
    EXPECT_FLOAT_EQ(at.y, corner.y);
    eng::Node* parent = panel->getParent();
    int closed = 0;
    panel->setOnClosed([&] { ++closed; });
    // The operation page, whose corner places the button, is hidden now, and the button must still
    // close the panel.
    panel->showPage(GameHelpLayer::kPageSupply);
    tapNode(close);
    EXPECT_EQ(parent->getChildByTag(22), nullptr);
    EXPECT_EQ(closed, 1);
}

TEST_F(HelpPanelTest, TheMultiplesOfEveryFishTypeOnTheFishTypePage) {
    runScene();
    GameHelpLayer* panel = open();
    ASSERT_NE(panel, nullptr);
    // The page is still hidden, as the help opens on the operation page. Its labels exist from the
    // start and can be read without showing it.
    eng::Node* page = panel->getPage(GameHelpLayer::kPageFishType);
    const float top = page->getContentSize().height;
    // One entry per fish type. A range has its lower end in the first text, without the mark, and
    // its upper end in the second: type 9 reads "10", then "~", then "45:".
    struct Row {
        int type;
        const char* shown;
        const char* upTo; // "" without a range
        float x, y;
    };
    // ":" is the strip's mark of a multiple.
    const Row rows[] = {
        {0, "2:", "", 110, top - 118},    {1, "3:", "", 274, top - 118},
        {2, "4:", "", 438, top - 118},    {3, "5:", "", 602, top - 118},
        {4, "6:", "", 756, top - 118},    {5, "8:", "", 110, top - 192},
        {6, "10:", "", 274, top - 192},   {7, "15:", "", 438, top - 192},
        {8, "20:", "", 602, top - 192},   {9, "10", "45:", 756, top - 192},
        {10, "25:", "", 110, top - 266},  {11, "30:", "", 274, top - 266},
        {12, "40:", "", 438, top - 266},  {13, "50:", "", 602, top - 266},
        {14, "100:", "", 756, top - 266}, {15, "200:", "", 110, top - 331},
        {16, "300:", "", 300, top - 331}, {17, "200:", "1000:", 530, top - 331},
    };
    // A type added to the multiples without a row here, or the reverse, stops the test before the
    // rows are compared.
    ASSERT_EQ(std::size(rows), GameHelpLayer::kMultiples.size());
    for (const Row& r : rows) {
        auto* label =
            dynamic_cast<eng::Label*>(page->getChildByTag(GameHelpLayer::kTagMultipleFirst + r.type));
        ASSERT_NE(label, nullptr) << r.type;
        EXPECT_EQ(label->getString(), r.shown) << r.type;
        EXPECT_FLOAT_EQ(label->getPositionX(), r.x) << r.type;
        EXPECT_FLOAT_EQ(label->getPositionY(), r.y) << r.type;
        // Each kind of label has its own run of tags, with the fish type added to the first one.
        auto* upTo = dynamic_cast<eng::Label*>(page->getChildByTag(GameHelpLayer::kTagUpToFirst + r.type));
        auto* tilde = dynamic_cast<eng::Label*>(page->getChildByTag(GameHelpLayer::kTagTildeFirst + r.type));
        if (std::string(r.upTo).empty()) {
            // A fixed multiple must have neither the tilde nor an upper end, so stray labels fail
            // as well as missing ones.
            EXPECT_EQ(upTo, nullptr) << r.type;
            EXPECT_EQ(tilde, nullptr) << r.type;
            continue;
        }
        ASSERT_NE(upTo, nullptr) << r.type;
        ASSERT_NE(tilde, nullptr) << r.type;
        EXPECT_EQ(upTo->getString(), r.upTo) << r.type;
        EXPECT_EQ(tilde->getString(), "~");
        // The second line of a range starts 20 below the first. For type 9 the tilde stands at
        // 756, top - 212, and the upper end begins at 768, just right of it.
        EXPECT_FLOAT_EQ(tilde->getPositionX(), r.x);
        EXPECT_FLOAT_EQ(tilde->getPositionY(), r.y - 20);
        EXPECT_FLOAT_EQ(upTo->getPositionX(), r.x + 12);
    }
}

// The help is the players' promise: the game service pays each fish type shown what the help writes
// over it, and a type the help gives a range for within that range.
TEST(HelpMultiplesTest, TheGameServicePaysWhatTheHelpShows) {
    // The place in the table is the fish type itself, so the order of kMultiples matters for what
    // is compared with the service.
    for (size_t type = 0; type < GameHelpLayer::kMultiples.size(); ++type) {
        SCOPED_TRACE(type);
        const GameHelpLayer::Multiple& shown = GameHelpLayer::kMultiples[type];
        const int32_t paid = server::Sea::multiple(static_cast<uint8_t>(type), false);
        // An upper end of 0 marks a fixed multiple, which has to match exactly. For a range both
        // ends are allowed: with 10 to 45 shown, paying 10 or 45 is still right.
        if (shown.upTo == 0) {
            EXPECT_EQ(paid, shown.from);
        } else {
            EXPECT_GE(paid, shown.from);
            EXPECT_LE(paid, shown.upTo);
        }
    }
}
