// The panels the game scene's menu and back key open, by the game layer's panel tags: 21 bank,
// 22 help, 23 settings, 24 leave. makeGamePanel gives the panel of a tag, or null when there is none
// (an unknown tag, or a panel that could not be built); the game layer then opens
// makePlaceholderPanel's stand-in.
#pragma once

namespace eng {
class Node;
}

eng::Node* makeGamePanel(int tag);

// A framed layer over the game that takes the touches beneath it, with a close button; the leave
// stand-in (24) also asks the server to stand the player up, after which the game returns to the
// table list when the server reports it.
eng::Node* makePlaceholderPanel(int tag);
// The stand-ins' children: the frame, and on it the buttons.
constexpr int kTagPanelBackdrop = 1;
constexpr int kTagPanelFrame = 2;
constexpr int kTagPanelClose = 3;
constexpr int kTagPanelQuit = 4;
constexpr int kTagPanelReturn = 5;
