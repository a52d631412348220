// What the popups over the fishing game share: a touch shield of the visible size that keeps every touch
// away from the sea beneath, buttons that act when a touch ends on them, digit labels anchored at their
// left middle, and a way out through the panel's own button that tells whoever opened it.
//
// The game scene adds a panel to itself under the panel's tag and remembers which one is open; a panel
// that goes away through its own button calls the hook set with setOnClosed (if any) after it has left
// its parent. A panel that its parent removes (the back key) calls nothing.
#pragma once

#include <functional>
#include <string>

#include "engine/2d/Scene.h"
#include "engine/ui/Widget.h"

namespace eng {
class Label;
namespace ui {
class Button;
}
} // namespace eng

class GamePanel : public eng::Layer {
public:
    void setOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }

    // Leaves the parent, then runs the hook. The panel may be gone when this returns.
    void closeSelf();

protected:
    // An invisible button of the visible size at the visible centre, under `parent` at z-order `z`.
    static eng::ui::Button* addTouchShield(eng::Node* parent, int z = 0);
    // A button of two pictures at `at` under `parent`, reporting to `handler` when a touch ends on it.
    static eng::ui::Button* addButton(eng::Node* parent, const std::string& normal,
                                      const std::string& pressed, const eng::Vec2& at, int tag,
                                      std::function<void(eng::Ref*)> handler);
    // A digit label of the strip `file` (glyphs w x h from "0") showing `text`, anchored at its left
    // middle at `at` under `parent`.
    static eng::Label* addDigits(eng::Node* parent, const std::string& file, int w, int h,
                                 const std::string& text, const eng::Vec2& at, int tag);
    // The popups' framed background "game_res/im_pop_bg.png" stretched to `size`, at the visible centre
    // over the touch shield (z-order 1); an empty node of that size when the picture cannot be read.
    eng::Node* addPopBackground(const eng::Size& size, int tag);
    // Where the figure of fish type 0 to 17 stands on a picture of the fish catalogue `top` high: types
    // 0 to 14 in 3 rows of 5, `columnStep` apart from x 110, the first row `firstRow` below the top, 74
    // between rows, column 4 moved by `column4Shift`; 15 to 17 in a last row `lastRow` below the top, 190
    // apart, type 17 moved 40 to the right.
    static eng::Vec2 catalogueCell(int type, float top, float columnStep, float firstRow, float column4Shift,
                                   float lastRow);
    // Where the visible area's centre lies in a parent that covers the visible area from its origin.
    static eng::Vec2 visibleCentre();

private:
    std::function<void()> m_onClosed;
};
