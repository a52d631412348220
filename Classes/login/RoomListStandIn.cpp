/*
 * Shows the session's rooms as text, one label per room under a title. createRoomScene runs the
 * installed factory if there is one, else builds this scene; init reads the room list once, so
 * later changes do not reach the labels.
 */
#include "login/RoomListStandIn.h"

#include <cinttypes>
#include <cstdio>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/LoginMessages.h"
#include "engine/2d/Label.h"
#include "engine/base/Director.h"

namespace {

// Built on first use, so a factory can be installed even during static initialisation.
RoomSceneFactory& factorySlot() {
    static RoomSceneFactory f;
    return f;
}

} // namespace

void setRoomSceneFactory(RoomSceneFactory factory) {
    factorySlot() = std::move(factory);
}

eng::Scene* createRoomScene() {
    if (factorySlot()) return factorySlot()();
    return RoomListStandIn::createScene();
}

eng::Scene* RoomListStandIn::createScene() {
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(RoomListStandIn::create(), 0, kTag);
    return scene;
}

RoomListStandIn* RoomListStandIn::create() {
    auto* layer = new RoomListStandIn();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

// The index counts from 0 but is shown from 1; one out of range or a null entry gives an empty
// string.
std::string RoomListStandIn::roomLine(int index) {
    const auto& rooms = HallDataMgr::getInstance()->m_roomList;
    if (index < 0 || index >= static_cast<int>(rooms.size()) || !rooms[index]) return {};
    const tagGameServer& r = *rooms[index];
    char line[256];
    // Only the low byte of wServerFlags is compared, so 0x0102 also shows the password mark. Text
    // beyond 255 bytes is cut.
    std::snprintf(line, sizeof line, "房间%d  %s:%u  等级%u  %" PRId64 " / %" PRId64 "  在线%u%s", index + 1,
                  loginmsg::roomHostAddress(r).c_str(), r.wServerPort, r.wServerGrade, r.lFirstFigure,
                  r.lSecondFigure, r.dwOnLineCount + r.dwAndroidCount,
                  (r.wServerFlags & 0xFF) == 2 ? "  有密码" : "");
    return line;
}

bool RoomListStandIn::init() {
    if (!eng::Layer::init()) return false;
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    HallDataMgr* s = HallDataMgr::getInstance();
    const int count = static_cast<int>(s->m_roomList.size());

    char title[160];
    std::snprintf(title, sizeof title, "%s 的房间列表（%d 个房间）", s->m_pAccountData.m_Nickname.c_str(),
                  count);
    eng::Label* head = eng::Label::createWithSystemFont(title, "Arial", 32);
    head->setPosition(visible.width / 2, visible.height - 60);
    addChild(head, 0, kTitleTag);

    for (int i = 0; i < count; ++i) {
        eng::Label* line = eng::Label::createWithSystemFont(roomLine(i), "Arial", 24);
        line->setAnchorPoint(eng::Vec2(0, 0.5f));
        // Rows step down by 40: at height 720, row 0 sits at 590 and row 2 at 510.
        line->setPosition(80, visible.height - 130 - 40.0f * i);
        addChild(line, 0, kFirstRoomTag + i);
    }
    return true;
}
