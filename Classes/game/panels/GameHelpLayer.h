// The help popup of the fishing game: three pages (operation, fish types, supply), one shown at a time,
// chosen by three buttons, the one of the page shown marked. The fish-type page carries the payout
// multiple of every fish type the catalogue shows, written over its picture from the table below.
#pragma once

#include <array>

#include "game/panels/GamePanel.h"

class GameHelpLayer : public GamePanel {
public:
    static constexpr int kPageCount = 3;
    static constexpr int kPageOperation = 0;
    static constexpr int kPageFishType = 1;
    static constexpr int kPageSupply = 2;

    // Children of the touch shield, which holds everything else.
    static constexpr int kTagShield = 1;
    static constexpr int kTagClose = 2;
    static constexpr int kTagPageFirst = 10;       // + page
    static constexpr int kTagPageButtonFirst = 20; // + page
    // On the fish-type page, by fish type: the multiple, the "~" and the top of a range.
    static constexpr int kTagMultipleFirst = 100;
    static constexpr int kTagTildeFirst = 130;
    static constexpr int kTagUpToFirst = 160;

    // The multiple shown for fish types 0 to 17; a range where `upTo` is non-zero.
    struct Multiple {
        int from;
        int upTo;
    };
    static constexpr int kShownTypes = 18;
    static const std::array<Multiple, kShownTypes> kMultiples;

    static GameHelpLayer* create();
    bool init() override;

    // A page button released: that page, unless it is already the one shown, replaces the one shown, and
    // its button shows its pressed picture while the others show their normal one.
    void showPage(int page);
    int getVisiblePage() const { return m_nVisiblePage; }
    eng::Node* getPage(int page) const;

private:
    void writeMultiples(eng::Node* page);
    void markTab(int page, bool chosen);

    eng::Node* m_pShield = nullptr;
    int m_nVisiblePage = kPageOperation;
};
