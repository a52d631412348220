#include "lobby/RoomBottomLayer.h"

#include "DataMgrSrc/HallDataMgr.h"

RoomBottomLayer* RoomBottomLayer::create() {
    return eng::createRef<RoomBottomLayer>();
}

bool RoomBottomLayer::init() {
    if (!eng::Layer::init()) return false;
    HallDataMgr::getInstance()->m_pRoomBottom = this;
    return true;
}

RoomBottomLayer::~RoomBottomLayer() {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (s->m_pRoomBottom == this) s->m_pRoomBottom = nullptr;
}
