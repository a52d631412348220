// The window backend on SDL's dummy video driver: a real SDL window, renderer and event queue, no
// display (the "offscreen" driver would do too, but its EGL loader leaks at exit under the sanitizer).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "DrawFixture.h"

#include "engine/backend/WindowView.h"

using namespace eng;
using drawtest::diff;
using drawtest::DrawFixture;
using drawtest::pixel;
using drawtest::RGBA;
using Key = EventKeyboard::KeyCode;

// Its own namespace: test files of a program are compiled together.
namespace windowview {

namespace {

// Stands in for a text field: it gathers the text and counts the delete and return calls, so a
// test can tell typed input from input that reached the scene's listeners.
struct Box : TextInputDelegate {
    std::string text;
    int deletes = 0, returns = 0;
    void insertText(const std::string& utf8) override { text += utf8; }
    void deleteBackward() override { ++deletes; }
    void returnPressed() override { ++returns; }
};

// Gives each test a half-size window with a running scene. Touches and keys that reach the scene
// are written to log_ as short strings, so one comparison checks kind, position and order
// together.
class WindowViewTest : public DrawFixture {
protected:
    // SetUp calls this through the finished object, so an override in a derived fixture decides
    // how the window is drawn.
    virtual WindowView::Drawing drawing() const { return WindowView::Drawing::Automatic; }
    void SetUp() override {
        DrawFixture::SetUp();
        // SDL reads the variable when its video part starts, so it has to be set before the window
        // is created. The last argument replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        view = WindowView::create("test", Size(576, 324), true, drawing());
        // A skip in SetUp keeps the test body from running, so the bodies can use view and scene
        // without a null check.
        if (!view) GTEST_SKIP() << "no SDL video driver";
        // The window is exactly half the design size in both directions, so the scale is 0.5,
        // nothing is cut and one window pixel is two design points.
        view->setDesignResolutionSize(1152, 648, ResolutionPolicy::NO_BORDER);
        Director::getInstance()->setOpenGLView(view);
        scene = runScene();
        auto* touches = EventListenerTouchOneByOne::create();
        // Returning true claims the touch. Without the claim the moved and ended callbacks below
        // would hear nothing.
        touches->onTouchBegan = [this](Touch* t, Event*) {
            log_.push_back("began " + where(t->getLocation()));
            return true;
        };
        touches->onTouchMoved = [this](Touch* t, Event*) {
            log_.push_back("moved " + where(t->getLocation()));
        };
        touches->onTouchEnded = [this](Touch* t, Event*) {
            log_.push_back("ended " + where(t->getLocation()));
        };
        // The listeners are tied to the scene, so they hear input only while it is the running
        // one.
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, scene);
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [this](Key k, Event*) { log_.push_back("down " + std::to_string(int(k))); };
        keys->onKeyReleased = [this](Key k, Event*) { log_.push_back("up " + std::to_string(int(k))); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    }
    // Rounds to the nearest whole point, which lets tests name positions that do not fall on one:
    // 439.2 is logged as 439.
    static std::string where(const Vec2& p) {
        return std::to_string(int(std::lround(p.x))) + "," + std::to_string(int(std::lround(p.y)));
    }
    // Queues a left-button or motion event; SDL copies it, so the local may go. Nothing is handled
    // until pollEvents. The button state inside a motion event stays zero, so whether a move
    // belongs to a touch depends on the button events before it.
    static void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    // Only the key code is filled in; the scan code stays zero, so the view has to go by the key
    // code.
    static void key(Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        SDL_PushEvent(&e);
    }
    WindowView* view = nullptr;
    Scene* scene = nullptr;
    std::vector<std::string> log_;
};

// The events wait in SDL's queue and one poll handles them in the order they were pushed.
TEST_F(WindowViewTest, MouseIsTouchZeroInDesignPoints) {
    mouse(SDL_MOUSEMOTION, 10, 10); // no button: not a touch
    mouse(SDL_MOUSEBUTTONDOWN, 0, 0);
    // 288 * 2 = 576 and 648 - 162 * 2 = 324, the middle of the design area. The release at the
    // window's bottom right corner gives 1152,0 in the same way.
    mouse(SDL_MOUSEMOTION, 288, 162);
    mouse(SDL_MOUSEBUTTONUP, 576, 324);
    view->pollEvents();
    // Half-size window: pixels double into design points, y turned upwards.
    EXPECT_EQ(log_, (std::vector<std::string>{"began 0,648", "moved 576,324", "ended 1152,0"}));
}

TEST_F(WindowViewTest, EscapeAndBackspaceAreTheBackKeyUnlessTextIsBeingTyped) {
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_ESCAPE);
    // A release without a press before it is still reported, so this line adds an "up" with no
    // "down".
    key(SDL_KEYUP, SDLK_BACKSPACE);
    key(SDL_KEYUP, SDLK_a);
    view->pollEvents();
    std::string back = std::to_string(int(Key::KEY_BACK));
    EXPECT_EQ(log_, (std::vector<std::string>{"down " + back, "up " + back, "up " + back,
                                              "up " + std::to_string(int(Key::KEY_A))}));

    log_.clear();
    Box box;
    // From here on typing goes to the box. The keys pushed below include one that was the back key
    // a moment ago.
    TextInput::getInstance()->attach(&box);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // The two characters take six bytes in UTF-8 plus the terminator, well within SDL's 32-byte
    // text field, and must arrive as one unbroken string.
    std::strcpy(t.text.text, "你好");
    SDL_PushEvent(&t);
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    // The release must add neither a second delete nor a back key: deletes stays at 1 and the log
    // stays empty.
    key(SDL_KEYUP, SDLK_BACKSPACE);
    key(SDL_KEYDOWN, SDLK_RETURN);
    view->pollEvents();
    EXPECT_EQ(box.text, "你好");
    EXPECT_EQ(box.deletes, 1);
    EXPECT_EQ(box.returns, 1);
    EXPECT_TRUE(log_.empty()); // no back key while editing
    // The box lives on this test's stack, while the text input is shared, so it is detached before
    // it goes out of scope.
    TextInput::getInstance()->detach(&box);
}

// The handler is to hear changes of state, not events. The state is judged after a whole poll:
// hidden and shown in one poll gives no call, while the same two events in two polls give true and
// then false.
TEST_F(WindowViewTest, MinimisingIsTheBackgroundAndEachChangeIsReportedOnce) {
    std::vector<bool> calls;
    // Calls are kept in order, so a repeated report or a swapped pair fails the comparison as
    // surely as a missing one.
    view->setBackgroundHandler([&calls](bool background) { calls.push_back(background); });
    constexpr Uint32 willBackground = SDL_APP_WILLENTERBACKGROUND, didForeground = SDL_APP_DIDENTERFOREGROUND;
    struct Case {
        const char* what;
        // Batches of events, one poll each: window event ids, or an application event type (those
        // are far above the window ids).
        std::vector<std::vector<Uint32>> polls;
        std::vector<bool> expected;
        bool backgroundAfter;
    } cases[] = {
        // The first poll also reads the hiding and showing the window went through while it was made.
        {"showing and focus at start are no change",
         {{SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_FOCUS_GAINED}},
         {},
         false},
        {"focus lost or a move is not the background",
         {{SDL_WINDOWEVENT_FOCUS_LOST}, {SDL_WINDOWEVENT_MOVED}},
         {},
         false},
        {"minimised, then restored with its show and focus",
         {{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN},
          {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_FOCUS_GAINED}},
         {true, false},
         false},
        {"hidden and shown again", {{SDL_WINDOWEVENT_HIDDEN}, {SDL_WINDOWEVENT_SHOWN}}, {true, false}, false},
        {"hidden and shown within one frame is no trip",
         {{SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}},
         {},
         false},
        {"focus coming back after a minimise",
         {{SDL_WINDOWEVENT_MINIMIZED}, {SDL_WINDOWEVENT_FOCUS_GAINED}},
         {true, false},
         false},
        {"still minimised", {{SDL_WINDOWEVENT_MINIMIZED}, {SDL_WINDOWEVENT_MINIMIZED}, {}}, {true}, true},
        {"the application life cycle",
         {{willBackground, SDL_WINDOWEVENT_MINIMIZED}, {didForeground, SDL_WINDOWEVENT_RESTORED}},
         {true, false},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset at the end of the case before may itself be reported, so the list is emptied
        // before the first event.
        calls.clear();
        // An empty batch still polls once. In "still minimised" it shows that a quiet frame does
        // not repeat the report.
        for (const std::vector<Uint32>& poll : c.polls) {
            for (Uint32 id : poll) {
                SDL_Event e{};
                // The application events are event types of their own, while the window ids are a
                // subtype carried inside SDL_WINDOWEVENT and fit in its eight-bit field.
                if (id == willBackground || id == didForeground) {
                    e.type = id;
                } else {
                    e.type = SDL_WINDOWEVENT;
                    e.window.event = static_cast<Uint8>(id);
                }
                SDL_PushEvent(&e);
            }
            view->pollEvents();
        }
        EXPECT_EQ(calls, c.expected);
        // Checked apart from the calls, since the view could report correctly and yet keep the
        // wrong state.
        EXPECT_EQ(view->isInBackground(), c.backgroundAfter);
        view->notifyBackground(false); // the next case starts in the foreground
    }
}

TEST_F(WindowViewTest, ResizeKeepsTheNoBorderPolicyAndQuitClosesTheWindow) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // For a size change data1 is the width and data2 the height. The SDL window itself keeps its
    // size here, so 800x600 can come only from the event.
    e.window.data1 = 800;
    e.window.data2 = 600;
    SDL_PushEvent(&e);
    view->pollEvents();
    EXPECT_EQ(view->getFrameSize(), Size(800, 600));
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::NO_BORDER);
    // 4:3 window on a 16:9 design: the height fills, the sides are cut.
    EXPECT_NEAR(view->getVisibleSize().height, 648, 0.5);
    // No-border takes the larger of 800 / 1152 = 0.694 and 600 / 648 = 0.926. At 0.926 the width
    // shows 800 / 0.926 = 864 points, so 144 are cut on each side.
    EXPECT_NEAR(view->getVisibleSize().width, 864, 0.5);

    // A frame draws into the window.
    LayerColor* red = LayerColor::create(Color4B(255, 0, 0, 255));
    scene->addChild(red);
    step();
    // Read before the quit event is pushed, so the true below is the work of that event and not of
    // the resize or the frame.
    EXPECT_FALSE(view->windowShouldClose());
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    view->pollEvents();
    EXPECT_TRUE(view->windowShouldClose());
}

// Both ways of drawing a window: SDL's renderer (here its software one) and the engine's rasteriser.
class WindowDrawingTest : public WindowViewTest, public ::testing::WithParamInterface<WindowView::Drawing> {
protected:
    // The window is made with the parameter's way of drawing, so every test of this suite runs
    // once for each.
    WindowView::Drawing drawing() const override { return GetParam(); }
};

TEST_P(WindowDrawingTest, LetterboxShowsTheWholeDesignAreaAndTouchesMapIntoIt) {
    // Stops at once if the view settled on another way of drawing; the rest would then test the
    // same one twice.
    ASSERT_EQ(view->drawing(), GetParam());
    // Replaces the no-border policy from SetUp. The scale is now the smaller of the two ratios, so
    // the whole design area fits and bars fill what is left.
    view->setDesignResolutionSize(1152, 648, ResolutionPolicy::SHOW_ALL);
    // The design area in red; beside it, outside the design area, green that must not show.
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 1152, 648));
    // The strips touch the left and right edges of the design area, right where the bars are
    // sampled below, so a drawing that is not clipped shows green there.
    for (float x : {-300.f, 1152.f}) {
        LayerColor* outside = LayerColor::create(Color4B(0, 255, 0, 255), 300, 648);
        outside->setPosition(x, 0);
        scene->addChild(outside);
    }
    LayerColor* below = LayerColor::create(Color4B(0, 255, 0, 255), 1152, 300);
    below->setPosition(0, -300);
    scene->addChild(below);

    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> clicks; // window pixels
        std::vector<std::string> touches;        // design points they land on
    } cases[] = {
        {1152, 648, {{0, 0}, {576, 324}, {1152, 648}}, {"0,648", "576,324", "1152,0"}},
        // Taller: bars above and below, 118.75 pixels each.
        {1000, 800, {{500, 400}, {250, 300}}, {"576,324", "288,439"}},
        // Wider: bars left and right, 266.7 pixels each; the bottom row of buttons stays reachable.
        {1600, 600, {{800, 300}, {400, 150}, {800, 599}}, {"576,324", "144,486", "576,1"}},
        {576, 648, {{288, 324}, {0, 162}, {576, 486}}, {"576,324", "0,648", "1152,0"}},
        {2304, 648, {{576, 0}, {1728, 648}, {100, 300}}, {"0,648", "1152,0", "-476,348"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The poll after the resize takes in any size event it queued, so the view has settled
        // before its sizes are read.
        view->setFrameSize(static_cast<float>(c.w), static_cast<float>(c.h));
        view->pollEvents();
        ASSERT_EQ(view->getFrameSize(), Size(c.w, c.h));
        // Screens lay themselves out in the visible area: at every window size it is the design area.
        EXPECT_EQ(view->getVisibleSize(), Size(1152, 648));
        EXPECT_EQ(view->getVisibleOrigin(), Vec2::ZERO);

        log_.clear();
        // Press and release at one spot give two log entries a click. A click in a bar is still a
        // touch, outside the design area: at 2304x648 the scale is 1 and the left bar 576 wide, so
        // window x 100 becomes 100 - 576 = -476.
        for (const auto& [x, y] : c.clicks) {
            mouse(SDL_MOUSEBUTTONDOWN, x, y);
            mouse(SDL_MOUSEBUTTONUP, x, y);
        }
        view->pollEvents();
        std::vector<std::string> expected;
        for (const std::string& t : c.touches) {
            expected.push_back("began " + t);
            expected.push_back("ended " + t);
        }
        EXPECT_EQ(log_, expected);

        // The capture shows what was last drawn, so a frame has to run at the new size first.
        step();
        Image* shot = view->captureImage();
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->getWidth(), c.w);
        ASSERT_EQ(shot->getHeight(), c.h);
        // Works the layout out again, independently of the view. For 1000x800 the scale is
        // min(0.868, 1.235) = 0.868, the area is 562.5 pixels high and top is (800 - 562.5) / 2 =
        // 118.75.
        const float scale = std::min(c.w / 1152.f, c.h / 648.f);
        const float left = (c.w - 1152 * scale) / 2, top = (c.h - 648 * scale) / 2;
        // The pixels next to the edges of the area, one in (SDL's software renderer may round an
        // edge of a fraction of a pixel either way).
        const int x0 = static_cast<int>(std::ceil(left)) + 1, x1 = static_cast<int>(left + 1152 * scale) - 2;
        // With top at 118.75 the area runs to 681.25. Its first and last whole rows are 119 and
        // 680, so y0 is 120 and y1 is 679.
        const int y0 = static_cast<int>(std::ceil(top)) + 1, y1 = static_cast<int>(top + 648 * scale) - 2;
        const RGBA red{255, 0, 0, 255}, black{0, 0, 0, 255};
        // Four corners and the centre in red mean that no side of the design area is cut.
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}, {c.w / 2, c.h / 2}})
            EXPECT_EQ(diff(pixel(shot, x, y), red), 0) << "design area at " << x << "," << y;
        // With left at 266.7, x0 - 3 is 265 and x1 + 3 is 1334, the nearest columns wholly inside
        // the bars. Without a bar x0 - 3 would be off the picture, hence the condition.
        if (left >= 3) {
            EXPECT_EQ(diff(pixel(shot, x0 - 3, c.h / 2), black), 0) << "left bar";
            EXPECT_EQ(diff(pixel(shot, x1 + 3, c.h / 2), black), 0) << "right bar";
        }
        if (top >= 3) {
            EXPECT_EQ(diff(pixel(shot, c.w / 2, y0 - 3), black), 0) << "top bar";
            EXPECT_EQ(diff(pixel(shot, c.w / 2, y1 + 3), black), 0) << "bottom bar";
        }
    }
}

// Either way of drawing keeps its own copy of a picture read from a file (the upload, the
// rasteriser's copy): the picture's decoded pixels go, and the frames after look the same.
TEST_P(WindowDrawingTest, APictureFromAFileIsDrawnFromTheBackendsCopy) {
    // A colour of its own behind the sprite, so that a picture that fails to draw is seen as
    // exactly this blue.
    scene->addChild(LayerColor::create(Color4B(0, 0, 90, 255), 1152, 648));
    Texture2D* picture = TextureCache::getInstance()->addImage("sheet.png");
    ASSERT_NE(picture, nullptr);
    Sprite* sprite = Sprite::createWithTexture(picture);
    // The 64-pixel picture becomes 512 design points wide around the centre, which is window pixel
    // 288,162 at half size.
    sprite->setScale(8);
    sprite->setPosition(576, 324);
    scene->addChild(sprite);
    step();
    Image* shot = view->captureImage();
    ASSERT_NE(shot, nullptr);
    // Checked after the first frame, since drawing is what makes the backend's copy. The size must
    // still be known once the pixels are gone.
    EXPECT_FALSE(picture->hasPixelsInMemory());
    EXPECT_EQ(picture->getPixelsWide(), 64);
    EXPECT_GT(diff(pixel(shot, 288, 162), RGBA{0, 0, 90, 255}), 0) << "the picture shows";
    const std::vector<uint8_t> first = shot->getPixels(); // the frame's pool lets go of the shot

    // Away and back: both frames are drawn anew.
    sprite->setPositionX(3000);
    // At x 3000 the sprite starts at 3000 - 256 = 2744, far to the right of the 1152 wide design
    // area, so the centre shows only the background.
    step();
    EXPECT_EQ(diff(pixel(view->captureImage(), 288, 162), RGBA{0, 0, 90, 255}), 0);
    sprite->setPositionX(576);
    step();
    Image* again = view->captureImage();
    ASSERT_NE(again, nullptr);
    // Compares every byte of the window, so a copy that differs from the decoded picture in a
    // single visible pixel fails.
    EXPECT_EQ(again->getPixels(), first);
    EXPECT_FALSE(picture->hasPixelsInMemory());
}

// Runs each test of the suite with both ways of drawing.
INSTANTIATE_TEST_SUITE_P(Drawings, WindowDrawingTest,
                         ::testing::Values(WindowView::Drawing::SdlRenderer, WindowView::Drawing::Rasteriser),
                         [](const ::testing::TestParamInfo<WindowView::Drawing>& p) {
                             // These become part of the test names, where gtest takes only
                             // letters, digits and underscores and wants each name once.
                             return p.param == WindowView::Drawing::SdlRenderer ? "SdlRenderer"
                                                                                : "Rasteriser";
                         });

// The dummy driver has no graphics processor: the rasteriser draws.
TEST_F(WindowViewTest, WithoutAGraphicsProcessorTheRasteriserDrawsAStillScreenOnce) {
    // SetUp asked for the automatic choice, so this checks what the view picked by itself.
    EXPECT_EQ(view->drawing(), WindowView::Drawing::Rasteriser);
    LayerColor* back = LayerColor::create(Color4B(0, 0, 255, 255));
    scene->addChild(back);
    // Eight bytes are two RGBA pixels, both opaque white.
    std::vector<uint8_t> two(8, 255);
    Texture2D* picture = new Texture2D();
    picture->initWithPixels(two, 2, 1);
    Sprite* sprite = Sprite::createWithTexture(picture);
    // The sprite keeps the picture alive from here on, which is why the changes below can still
    // use the plain pointer.
    picture->release();
    sprite->setScale(50);
    sprite->setPosition(576, 324);
    scene->addChild(sprite);
    // Reads ten pixels right of the middle. The two-pixel picture is scaled to 100 design points,
    // 50 window pixels, so the middle is the seam between its pixels and ten further is well
    // inside the right one.
    auto centre = [this] {
        Image* shot = view->captureImage();
        return shot ? pixel(shot, shot->getWidth() / 2 + 10, shot->getHeight() / 2) : RGBA{};
    };

    // A few frames let the new scene settle before the counters are read.
    step(1.0f / 60, 3);
    const uint64_t drawn = view->framesDrawn(), presented = view->framesPresented();
    EXPECT_EQ(diff(centre(), RGBA{255, 255, 255, 255}), 0);
    step(1.0f / 60, 5);
    EXPECT_EQ(view->framesDrawn(), drawn) << "the same frame again is not drawn";
    // A still screen is not even presented again, so both counters stand still over five frames.
    EXPECT_EQ(view->framesPresented(), presented);

    // One change to the screen and the colour the centre must have after it.
    struct Change {
        const char* what;
        std::function<void()> make;
        RGBA centre;
    } changes[] = {
        {"new pixels in the same picture",
         [&] {
             // Two opaque green pixels of the same size. Only the contents differ, so the sprite
             // and its texture pointer stay the same.
             picture->updatePixels({0, 255, 0, 255, 0, 255, 0, 255}, 2, 1);
         },
         {0, 255, 0, 255}},
        {"a tint", [&] { sprite->setColor(Color3B(0, 128, 0)); }, {0, 128, 0, 255}},
        {"a move", [&] { sprite->setPositionX(2000); }, {0, 0, 255, 255}},
        {"a larger window", [&] { view->setFrameSize(1152, 648); }, {0, 0, 255, 255}},
    };
    // The changes build on one another, so their order matters: the tint gives 0,128,0 because the
    // picture is already green, and the larger window shows blue because the sprite has already
    // moved away.
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const uint64_t before = view->framesDrawn();
        c.make();
        view->pollEvents();
        step();
        // Exactly one more frame: none would leave the old picture up, and two would mean the
        // change was not taken in at once.
        EXPECT_EQ(view->framesDrawn(), before + 1);
        EXPECT_EQ(diff(centre(), c.centre), 0);
        // Two quiet frames after the change must go back to drawing nothing.
        step(1.0f / 60, 2);
        EXPECT_EQ(view->framesDrawn(), before + 1);
    }

    // Uncovered, the window shows the picture again without drawing it.
    const uint64_t drawnBefore = view->framesDrawn(), presentedBefore = view->framesPresented();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&e);
    view->pollEvents();
    step(1.0f / 60, 2);
    EXPECT_EQ(view->framesDrawn(), drawnBefore);
    // One event gives one presentation, although two frames have run since.
    EXPECT_EQ(view->framesPresented(), presentedBefore + 1);
}

} // namespace

} // namespace windowview
