// What the lobby's bank panel (BankLayer) and the bank popup over the game (GameBankLayer) share: the
// checks a request passes before it goes, the edit boxes on the bank's frame, the captions before them,
// the row of the two figures (coins, arrow, bank) above a withdrawal, and the way either finds a part
// of one of its views. Here, below both screens, so that the game's popup needs nothing of the lobby.
#pragma once

#include <cstdint>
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

// Told when a reply cannot be read.
inline constexpr const char* kUnreadable = "银行数据错误，请稍后再试";
// Transfer target kinds.
inline constexpr int kByGameId = 0;
inline constexpr int kByNickname = 1;

// The message of the first password rule `text` breaks (empty, shorter than 6, longer than 32
// characters, a space), formed with `name`; empty when it passes.
std::string passwordFault(const std::string& text, const std::string& name);
// The message of the first check of each button that fails; empty when the request may go.
std::string openFault(const std::string& password, const std::string& confirmation);
std::string saveFault(const std::string& amount, int64_t coins);
std::string takeFault(const std::string& amount, int64_t insure, const std::string& password);
std::string transferFault(const std::string& receiver, int kind, const std::string& amount,
                          const std::string& password);
// The fee notice with the fee in per mille.
std::string feeNotice(uint16_t feePerMille);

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
