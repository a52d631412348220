// Scripted input in a real window (SDL's dummy video driver): the same steps and pictures as off
// screen, the picture read back from the window.
#include <cstdlib>

#include "DrawFixture.h"

#include "app/DesktopGame.h"
#include "engine/backend/WindowView.h"

using namespace eng;

namespace {

class WindowScriptTest : public drawtest::DrawFixture {};

TEST_F(WindowScriptTest, TouchesAndPicturesGoThroughTheWindow) {
    // SDL reads this when its video part starts, so it has to be set before the window is created.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    WindowView* view = WindowView::create("script", Size(576, 324));
    if (!view) GTEST_SKIP() << "no SDL video driver";
    view->retain();
    // The design size is exactly twice the window in both directions, so NO_BORDER crops nothing
    // and one window pixel spans two design points.
    view->setDesignResolutionSize(1152, 648, ResolutionPolicy::NO_BORDER);
    Director* d = Director::getInstance();
    d->setOpenGLView(view);
    Scene* scene = Scene::create();
    LayerColor* layer = LayerColor::create(Color4B(0, 0, 255, 255));
    scene->addChild(layer);
    d->runWithScene(scene);
    // The touch turns the scene red where the script touched it, in design points.
    Vec2 touched(-1, -1);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch* t, Event*) {
        touched = t->getLocation();
        layer->setColor(Color3B(255, 0, 0));
        return true;
    };
    d->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);

    const std::string dir = tempDir();
    // The touch and the second picture share the time 0.3, so the touch must be handled and drawn
    // before that picture is taken.
    std::vector<std::string> args = {"fishgame",     "--screenshot", dir + "before.png@0.2", "--touch",
                                     "1000,600@0.3", "--screenshot", dir + "after.png@0.3"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged while argv is in use.
    for (auto& a : args)
        argv.push_back(a.data());
    DesktopOptions o;
    std::string error;
    ASSERT_TRUE(parseDesktopOptions(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
    EXPECT_EQ(runDesktopLoop(view, o, /*steppedClock=*/true), 0);
    EXPECT_EQ(touched, Vec2(1000, 600));

    auto centre = [](const std::string& file) {
        Image* img = Image::create();
        EXPECT_TRUE(img->initWithImageFile(file)) << file;
        return drawtest::pixel(img, img->getWidth() / 2, img->getHeight() / 2);
    };
    // The layer is blue before the touch and red after it; the wide limits only need to tell the
    // two apart.
    const drawtest::RGBA before = centre(dir + "before.png"), after = centre(dir + "after.png");
    EXPECT_GT(before.b, 200);
    EXPECT_LT(before.r, 50);
    EXPECT_GT(after.r, 200);
    EXPECT_LT(after.b, 50);
    // The Director was given the view, so it is reset before the test drops its own reference.
    d->reset();
    view->release();
}

} // namespace
