// The login scene in a desktop window that the player resizes: with the letterbox the whole design area
// stays on screen, so every control of every panel can be reached, whether the panel was built before
// the resize or after it.
#include "LoginSceneFixture.h"

#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/EditBox.h"

namespace logintest {

namespace {

using eng::ResolutionPolicy;

// The controls under `node` that show, any part of which lies outside the window.
void cutControls(eng::Node* node, const eng::GLView* view, std::vector<std::string>& cut) {
    // Returning here skips the whole subtree, so a control that is itself visible but sits under a
    // hidden panel is not reported.
    if (!node->isVisible()) return;
    if (dynamic_cast<eng::ui::Button*>(node) || dynamic_cast<eng::ui::EditBox*>(node) ||
        dynamic_cast<eng::ui::CheckBox*>(node)) {
        // The box runs from 0,0 to the content size in the node's own space; the world transform
        // then brings in the position, scale and anchor of the node and its parents.
        const eng::Size size = node->getContentSize();
        const eng::Rect world =
            node->getNodeToWorldTransform().applyToRect(eng::Rect(0, 0, size.width, size.height));
        const eng::Rect port = view->getViewportRect();
        // Design units become window pixels as viewport origin plus coordinate times scale. With
        // an origin of 300 and a scale of 0.5, a control at 100 lands on pixel 350.
        const float left = port.origin.x + world.getMinX() * view->getScaleX();
        const float right = port.origin.x + world.getMaxX() * view->getScaleX();
        const float bottom = port.origin.y + world.getMinY() * view->getScaleY();
        const float top = port.origin.y + world.getMaxY() * view->getScaleY();
        const eng::Size frame = view->getFrameSize();
        // Half a pixel of tolerance keeps float rounding from reporting a control that sits
        // exactly on the window edge.
        const float slack = 0.5f;
        if (left < -slack || bottom < -slack || right > frame.width + slack || top > frame.height + slack)
            cut.push_back("tag " + std::to_string(node->getTag()) + " at " +
                          std::to_string(int(world.getMinX())) + "," + std::to_string(int(world.getMinY())));
    }
    // Controls are descended into as well, so one nested inside another gets its own check.
    for (eng::Node* child : node->getChildren())
        cutControls(child, view, cut);
}

class LoginLayoutTest : public LoginSceneTest {
protected:
    // The window starts at the design size, so nothing is scaled until a test calls setFrameSize.
    // Both tests call this before runLoginScene, so the scene is built against this view.
    eng::GLView* useView(ResolutionPolicy policy) {
        eng::GLView* view = eng::GLView::create("test", eng::Size(1152, 648));
        view->setDesignResolutionSize(1152, 648, policy);
        eng::Director::getInstance()->setOpenGLView(view);
        return view;
    }
    std::vector<std::string> cut(const eng::GLView* view) const {
        std::vector<std::string> out;
        cutControls(eng::Director::getInstance()->getRunningScene(), view, out);
        return out;
    }
};

TEST_F(LoginLayoutTest, WithTheLetterboxEveryPanelFitsEveryWindowSize) {
    const struct {
        const char* name;
        void (LoginLayer::*build)();
    } panels[] = {{"begin", &LoginLayer::begininit},
                  {"account login", &LoginLayer::logininit},
                  {"platform login", &LoginLayer::methodinit},
                  {"registration", &LoginLayer::registerinit}};
    // The first size equals the design. 1000x800 and 640x960 are narrower in proportion than
    // 1152x648, the other two wider, so both directions of letterboxing are covered.
    const eng::Size sizes[] = {{1152, 648}, {1000, 800}, {1600, 600}, {640, 960}, {2560, 720}};
    for (const eng::Size& size : sizes) {
        for (bool builtBefore : {true, false}) {
            SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) +
                         (builtBefore ? ", built before the resize" : ", built after the resize"));
            eng::GLView* view = useView(ResolutionPolicy::SHOW_ALL);
            if (!builtBefore) view->setFrameSize(size.width, size.height);
            LoginLayer* l = runLoginScene();
            ASSERT_NE(l, nullptr);
            for (const auto& panel : panels) {
                SCOPED_TRACE(panel.name);
                (l->*panel.build)();
                step();
                // The panel already exists here, so its layout has to survive the resize without
                // being rebuilt.
                if (builtBefore) view->setFrameSize(size.width, size.height);
                EXPECT_EQ(view->getVisibleSize(), eng::Size(1152, 648));
                EXPECT_EQ(cut(view), std::vector<std::string>{});
                // Back to the design size, so that the next panel is also built before its resize.
                if (builtBefore) view->setFrameSize(1152, 648);
            }
        }
    }
}

TEST_F(LoginLayoutTest, ThePhonesNoBorderPolicyCutsAWideWindow) {
    // What the desktop had before its letterbox: the bottom row of the begin panel below the edge.
    eng::GLView* view = useView(ResolutionPolicy::NO_BORDER);
    runLoginScene();
    // Nothing is cut at the design size, which pins the later cut on the resize alone.
    EXPECT_EQ(cut(view), std::vector<std::string>{});
    // Filling this width takes a scale of 1600/1152, about 1.39, which makes the 648 design units
    // 900 pixels tall in a 600 pixel window.
    view->setFrameSize(1600, 600);
    EXPECT_NE(cut(view), std::vector<std::string>{});
}

} // namespace

} // namespace logintest
