// The strip that both lobby scenes carry beneath their content. For now it only makes itself the
// session's current bottom bar, so that the lobby screens can reach it; its avatar, figures, level and
// panel buttons come with the lobby panels.
#pragma once

#include "engine/2d/Scene.h"

class RoomBottomLayer : public eng::Layer {
public:
    static RoomBottomLayer* create();
    bool init() override;
    // The session stops pointing here: a bar that is gone is never asked to redraw.
    ~RoomBottomLayer() override;

    // Redraws the wealth figures from the session (the bar shows none yet).
    void scorechange() {}
};
