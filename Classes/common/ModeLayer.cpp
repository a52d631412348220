#include "common/ModeLayer.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "engine/Engine.h"

ModeLayer* ModeLayer::create() {
    return eng::createRef<ModeLayer>();
}

ModeLayer::~ModeLayer() {
    if (m_listener) m_listener->release();
}

bool ModeLayer::init() {
    return eng::Layer::init();
}

ModeLayer* ModeLayer::createBytype(const std::string& title, const std::string& text, int type) {
    ModeLayer* layer = create();
    if (!layer) return nullptr;
    switch (type) {
    case MODE_WAIT:
        layer->WaitInit();
        break;
    case MODE_WAIT_TEXT:
        layer->WaitTextInit(text);
        break;
    case MODE_ENSURE:
        layer->TextInit(title, text);
        layer->EnsureInit();
        break;
    case MODE_ENSURE_CANCEL:
        layer->TextInit(title, text);
        layer->EnsuercancelInit();
        break;
    case MODE_REMIND:
        layer->RemindInit(text);
        break;
    default:
        break;
    }
    return layer;
}

void ModeLayer::WaitInit() {
    m_type = MODE_WAIT;
}
void ModeLayer::WaitTextInit(const std::string&) {}
void ModeLayer::TextInit(const std::string&, const std::string&) {}
void ModeLayer::EnsureInit() {
    m_type = MODE_ENSURE;
}
void ModeLayer::EnsuercancelInit() {
    m_type = MODE_ENSURE_CANCEL;
}
void ModeLayer::RemindInit(const std::string&) {
    m_type = MODE_REMIND;
}
void ModeLayer::RemindCallback() {
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
}
void ModeLayer::onEnter() {
    eng::Layer::onEnter();
}
void ModeLayer::onExit() {
    eng::Layer::onExit();
}
bool ModeLayer::onTouchBegan(eng::Touch*, eng::Event*) {
    return true;
}
void ModeLayer::onTouchMoved(eng::Touch*, eng::Event*) {}
void ModeLayer::onTouchEnded(eng::Touch*, eng::Event*) {}
void ModeLayer::onTouchCancelled(eng::Touch*, eng::Event*) {}
void ModeLayer::addBackdrop() {}
void ModeLayer::popIn() {}
