// What the lobby's bank panel (BankLayer) and the bank popup over the game (GameBankLayer) build
// alike: the edit boxes on the bank's frame, the captions before them, the row of the two figures
// (coins, arrow, bank) above a withdrawal, and the way either finds a part of one of its views.
#pragma once

#include <string>

#include "engine/base/Types.h"

namespace eng {
class Label;
class Node;
namespace ui {
class EditBox;
class EditBoxDelegate;
} // namespace ui
} // namespace eng

namespace bankparts {

inline constexpr const char* kFont = "Arial-BoldMT";
inline constexpr const char* kPasswordHint = "6-32位英文或数字";
// What the amount and password boxes of a withdrawal or a gift take at the most.
inline constexpr int kMaxTyped = 31;
inline constexpr eng::Color3B kFeeColour(10, 224, 206);

enum class Entry { Text, Digits, Password };

// An edit box of the bank's frame, `width` x 47 with its left middle at `leftMiddle`, font 28, as the
// child `tag` of `view`; a password box hides what is typed and shows the rule as its hint. A
// `maxLength` of 0 leaves the length free.
eng::ui::EditBox* addBox(eng::ui::EditBoxDelegate* delegate, eng::Node* view, int tag, float width,
                         const eng::Vec2& leftMiddle, Entry entry, int maxLength);

// A caption ending at `right`, vertically centred on y.
void addCaption(eng::Node* parent, const std::string& text, float right, float y, float size = 32,
                const eng::Color3B& colour = eng::Color3B::WHITE, int tag = -1);

// The row of figures at height y: the coins picture, the coins (`coinsTag`), the arrow, the bank
// picture and the bank balance (`insureTag`), yellow labels 180 wide.
void addFigureRow(eng::Node* view, float y, int coinsTag, const std::string& coins, int insureTag,
                  const std::string& insure);

// The child `tag` of the panel's view `viewTag`, or null.
eng::Node* part(const eng::Node* panel, int viewTag, int tag);
// What the edit box at that place holds; empty when there is none.
std::string boxText(const eng::Node* panel, int viewTag, int tag);

} // namespace bankparts
