/*
 * Reads the help file while the screen is being built, keeps only its well-formed characters, and
 * hangs them as one label in a vertical scroll area sized from the label's measured height.
 */
#include "lobby/HelpLayer.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Utf8Text.h"
#include "lobby/RoomBottomLayer.h"

namespace {

constexpr float kTitleFromTop = 120;
constexpr float kAreaFromTop = 192;
constexpr float kFontSize = 28;
constexpr const char* kFont = "Arial-BoldMT";

} // namespace

HelpLayer* HelpLayer::create() {
    return eng::createRef<HelpLayer>();
}

std::string HelpLayer::readHelpText() {
    eng::FileUtils* files = eng::FileUtils::getInstance();
    if (!files->isFileExist(kHelpFile)) {
        eng::log(eng::Warn, "HelpLayer", "no help text: %s is missing", kHelpFile);
        return {};
    }
    const std::string raw = files->getStringFromFile(kHelpFile);
    std::string text;
    // Joining only the characters the splitter returns drops malformed bytes, so the difference in
    // size is the number left out: 100 bytes read and 98 kept logs 2.
    for (const std::string& c : eng::ui::utf8::characters(raw))
        text += c;
    if (text.size() != raw.size())
        eng::log(eng::Warn, "HelpLayer", "%s is not all UTF-8 text: %zu bytes left out", kHelpFile,
                 raw.size() - text.size());
    return text;
}

bool HelpLayer::init() {
    if (!LobbyPanel::init()) return false;
    buildFrame("public_res/help_title.png", kTitleFromTop);
    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    // Keeps the text column at the same share of the screen: 800 on a width of 1136, about 676 on
    // 960.
    const float width = visible.width * 800 / 1136;

    m_pArea = eng::ui::ScrollView::create();
    m_pArea->setDirection(eng::ui::ScrollView::Direction::VERTICAL);
    m_pArea->setBounceEnabled(true);
    m_pArea->setContentSize(eng::Size(width, kTextHeight));
    m_pArea->setAnchorPoint(eng::Vec2(0.5f, 1));
    m_pArea->setPosition(eng::Vec2(visible.width / 2, visible.height - kAreaFromTop));
    addChild(m_pArea, 2, kTagText);

    // Height 0 leaves the label free to grow downwards as the text wraps at `width`, so its
    // content height measures the whole text.
    m_pText = eng::Label::createWithSystemFont(readHelpText(), kFont, kFontSize, eng::Size(width, 0));
    m_pText->setAnchorPoint(eng::Vec2(0.5f, 1));
    // Positions count from the bottom, so a text 200 high hangs from y = 360 and one 900 high from
    // y = 900.
    const float textHeight = m_pText->getContentSize().height;
    // The area is never shorter than the view: a short text starts at its top, not at its bottom.
    m_pText->setPosition(width / 2, std::max(textHeight, kTextHeight));
    m_pArea->setInnerContainerSize(eng::Size(width, textHeight));
    m_pArea->addChild(m_pText);
    return true;
}

void registerHelpPanel() {
    RoomBottomLayer::setPanelMaker(RoomBottomLayer::kPanelHelp, [] { return HelpLayer::create(); });
}
