// The bank's forms as the player fills them, for the fixtures of the tests that drive a bank: the
// lobby's panel (opened by the bottom bar's bank button) and the game's popup (put on a node of the
// game). Both have the same views of boxes and buttons by tag.
#pragma once

#include <string>

#include "DataMgrSrc/HallDataMgr.h"
#include "engine/ui/EditBox.h"
#include "game/panels/GameBankLayer.h"
#include "lobby/BankLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "support/EngineFixture.h"

namespace test {

// Empties the box `tag` of the bank's view `view` and types `text` into it as the player would.
template <class Bank> void fillBankBox(Bank* bank, int view, int tag, const std::string& text) {
    ASSERT_NE(bank, nullptr);
    eng::ui::EditBox* box = bank->box(view, tag);
    ASSERT_NE(box, nullptr) << tag;
    box->setText("");
    EngineFixture::typeInto(box, text);
}

// The lobby's bank, on the bar of the room list or the table list.
template <class Fixture> class LobbyBankForms : public Fixture {
protected:
    static RoomBottomLayer* bar() { return HallDataMgr::getInstance()->m_pRoomBottom; }
    static BankLayer* bank() {
        return bar() ? dynamic_cast<BankLayer*>(bar()->getChildByTag(RoomBottomLayer::kPanelBank)) : nullptr;
    }
    // Taps the bar's bank button and lets the panel slide down.
    BankLayer* openBank() {
        if (!bar()) return nullptr;
        this->tapNode(bar()->getButton(RoomBottomLayer::kTagBank));
        this->advance(0.5f);
        return bank();
    }
    // Fills a box of the bank and steps a frame.
    void type(int view, int tag, const std::string& text) {
        fillBankBox(bank(), view, tag, text);
        this->step();
    }
};

// The game's bank popup, put on `over` as the game's menu puts it.
template <class Fixture> class GameBankForms : public Fixture {
protected:
    GameBankLayer* openBankOn(eng::Node* over) {
        if (!over) return nullptr;
        GameBankLayer* b = GameBankLayer::create();
        EXPECT_NE(b, nullptr);
        if (b) over->addChild(b, 9, 21);
        this->step();
        return b;
    }
    void type(GameBankLayer* b, int view, int tag, const std::string& text) {
        fillBankBox(b, view, tag, text);
        this->step();
    }
};

} // namespace test
