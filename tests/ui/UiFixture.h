// Widget tests: the engine fixture plus plain pictures written to the test's temporary directory.
#pragma once

#include <string>
#include <vector>

#include "engine/renderer/Image.h"
#include "engine/ui/UI.h"
#include "support/EngineFixture.h"

namespace test {

class UiFixture : public EngineFixture {
protected:
    // A PNG of one colour; returns its full path.
    std::string picture(const std::string& name, int w, int h, uint8_t shade = 200) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, shade);
        auto* img = eng::Image::create();
        img->initWithPixels(std::move(px), w, h);
        std::string path = tempDir() + name;
        EXPECT_TRUE(img->saveToFile(path)) << path;
        return path;
    }

    // A 100 x 40 button centred at `at`, added to `parent`, counting its clicks and touch phases.
    struct Probe {
        int clicks = 0;
        std::vector<eng::ui::Widget::TouchEventType> phases;
    };
    eng::ui::Button* probeButton(eng::Node* parent, const eng::Vec2& at, Probe& probe, int z = 0) {
        auto* b = eng::ui::Button::create(picture("btn.png", 100, 40));
        b->setPosition(at);
        b->addClickEventListener([&probe](eng::Ref*) { ++probe.clicks; });
        b->addTouchEventListener(
            [&probe](eng::Ref*, eng::ui::Widget::TouchEventType t) { probe.phases.push_back(t); });
        parent->addChild(b, z);
        return b;
    }
};

} // namespace test
