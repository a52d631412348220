// Where the login scene goes once the room list is complete. Until the lobby's room list scene is
// installed, a plain scene lists the rooms the login server sent, one text line per room.
#pragma once

#include <functional>

#include "engine/2d/Scene.h"

// The scene that follows a login; the lobby installs the room list scene here.
using RoomSceneFactory = std::function<eng::Scene*()>;
void setRoomSceneFactory(RoomSceneFactory factory);
eng::Scene* createRoomScene();

class RoomListStandIn : public eng::Layer {
public:
    static constexpr int kTag = 20; // the layer's tag in its scene
    static constexpr int kTitleTag = 1;
    static constexpr int kFirstRoomTag = 100; // room i's line has tag 100 + i

    static eng::Scene* createScene();
    static RoomListStandIn* create();
    bool init() override;

    // The line shown for room i of the session's room list.
    static std::string roomLine(int index);
};
