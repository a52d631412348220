// What the lobby's full-screen panels (exchange, rewards, bank, personal data, help) have in common:
// they come down from above in 0.37 s over a backdrop that covers the lobby and takes its touches, carry
// a return button at the top left, and go back up the same way before they remove themselves. Their
// network handlers follow NetScreen: registered once the panel is on a running scene, removed when it
// leaves, so a panel on its way out no longer receives replies.
//
//     bool BankLayer::init() {
//         if (!LobbyPanel::init()) return false;
//         buildFrame("bank_res/bank_title.png", 120);
//         listen(bankmsg::kInsureInfoBlock, [this](const InsureInfoBlock& b) { bankInfo(b); });
//         return true;
//     }
#pragma once

#include <functional>
#include <string>

#include "DataMgrSrc/NetScreen.h"
#include "engine/ui/Widget.h"

namespace eng {
class Sprite;
namespace ui {
class Button;
}
} // namespace eng

class LobbyPanel : public NetScreen<eng::Layer> {
public:
    static constexpr float kSlide = 0.37f;
    // Children of the panel, by tag; panels number their own children from 10.
    static constexpr int kTagBackdrop = 1;
    static constexpr int kTagFrame = 2;
    static constexpr int kTagReturn = 3;
    static constexpr int kTagTitle = 4;

    // Moves the panel up by one visible height and removes it; once (later calls do nothing).
    void close();
    bool isClosing() const { return m_bClosing; }

protected:
    // Places the panel one visible height above its place and starts the slide down.
    bool init() override;
    // The backdrop ("login_res/login_bg.png" stretched over the visible area), the frame
    // ("login_res/register_bg.png", centred, scaled horizontally by visible width / 1136), the return
    // button at (80, visible height - 50) and, when given, the title picture `titleFromTop` below the top.
    void buildFrame(const std::string& title = "", float titleFromTop = 120);

    eng::Sprite* frame() const { return m_pFrame; }

private:
    eng::Sprite* m_pFrame = nullptr;
    bool m_bClosing = false;
};
