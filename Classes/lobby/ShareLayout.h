// The lobby's share popup, opened from the bottom bar: one button per outside service the game can be
// shared to. The host application does the sharing; the popup only names the target and stays open.
#pragma once

#include "engine/ui/Widget.h"
#include "lobby/LobbyPopup.h"

class ShareLayout : public LobbyPopup {
public:
    // The share buttons, children of the background (tag 0); the pictures above them have no tag.
    static constexpr int kTagKQ = 1;
    static constexpr int kTagOrbly = 2;

    // The name the host knows a button's target by; null for a tag that is no share button.
    static const char* targetOf(int tag);

    static ShareLayout* create();
    bool init() override;

    // The share buttons, on a touch that ends on them.
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
};

// Installs the share popup's maker on the bottom bar.
void registerSharePanel();
