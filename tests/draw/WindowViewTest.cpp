// The window backend on SDL's dummy video driver: a real SDL window, renderer and event queue, no
// display (the "offscreen" driver would do too, but its EGL loader leaks at exit under the sanitizer).
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "DrawFixture.h"

#include "engine/backend/WindowView.h"

using namespace eng;
using drawtest::DrawFixture;
using Key = EventKeyboard::KeyCode;

namespace {

struct Box : TextInputDelegate {
    std::string text;
    int deletes = 0, returns = 0;
    void insertText(const std::string& utf8) override { text += utf8; }
    void deleteBackward() override { ++deletes; }
    void returnPressed() override { ++returns; }
};

class WindowViewTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        view = WindowView::create("test", Size(576, 324));
        if (!view) GTEST_SKIP() << "no SDL video driver";
        view->setDesignResolutionSize(1152, 648, ResolutionPolicy::NO_BORDER);
        Director::getInstance()->setOpenGLView(view);
        scene = runScene();
        auto* touches = EventListenerTouchOneByOne::create();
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
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, scene);
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [this](Key k, Event*) { log_.push_back("down " + std::to_string(int(k))); };
        keys->onKeyReleased = [this](Key k, Event*) { log_.push_back("up " + std::to_string(int(k))); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    }
    static std::string where(const Vec2& p) {
        return std::to_string(int(std::lround(p.x))) + "," + std::to_string(int(std::lround(p.y)));
    }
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

TEST_F(WindowViewTest, MouseIsTouchZeroInDesignPoints) {
    mouse(SDL_MOUSEMOTION, 10, 10); // no button: not a touch
    mouse(SDL_MOUSEBUTTONDOWN, 0, 0);
    mouse(SDL_MOUSEMOTION, 288, 162);
    mouse(SDL_MOUSEBUTTONUP, 576, 324);
    view->pollEvents();
    // Half-size window: pixels double into design points, y turned upwards.
    EXPECT_EQ(log_, (std::vector<std::string>{"began 0,648", "moved 576,324", "ended 1152,0"}));
}

TEST_F(WindowViewTest, EscapeAndBackspaceAreTheBackKeyUnlessTextIsBeingTyped) {
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_BACKSPACE);
    key(SDL_KEYUP, SDLK_a);
    view->pollEvents();
    std::string back = std::to_string(int(Key::KEY_BACK));
    EXPECT_EQ(log_, (std::vector<std::string>{"down " + back, "up " + back, "up " + back,
                                              "up " + std::to_string(int(Key::KEY_A))}));

    log_.clear();
    Box box;
    TextInput::getInstance()->attach(&box);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::strcpy(t.text.text, "你好");
    SDL_PushEvent(&t);
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    key(SDL_KEYUP, SDLK_BACKSPACE);
    key(SDL_KEYDOWN, SDLK_RETURN);
    view->pollEvents();
    EXPECT_EQ(box.text, "你好");
    EXPECT_EQ(box.deletes, 1);
    EXPECT_EQ(box.returns, 1);
    EXPECT_TRUE(log_.empty()); // no back key while editing
    TextInput::getInstance()->detach(&box);
}

TEST_F(WindowViewTest, MinimisingIsTheBackgroundAndEachChangeIsReportedOnce) {
    std::vector<bool> calls;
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
        calls.clear();
        for (const std::vector<Uint32>& poll : c.polls) {
            for (Uint32 id : poll) {
                SDL_Event e{};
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
        EXPECT_EQ(view->isInBackground(), c.backgroundAfter);
        view->notifyBackground(false); // the next case starts in the foreground
    }
}

TEST_F(WindowViewTest, ResizeKeepsTheNoBorderPolicyAndQuitClosesTheWindow) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 800;
    e.window.data2 = 600;
    SDL_PushEvent(&e);
    view->pollEvents();
    EXPECT_EQ(view->getFrameSize(), Size(800, 600));
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::NO_BORDER);
    // 4:3 window on a 16:9 design: the height fills, the sides are cut.
    EXPECT_NEAR(view->getVisibleSize().height, 648, 0.5);
    EXPECT_NEAR(view->getVisibleSize().width, 864, 0.5);

    // A frame draws into the window.
    LayerColor* red = LayerColor::create(Color4B(255, 0, 0, 255));
    scene->addChild(red);
    step();
    EXPECT_FALSE(view->windowShouldClose());
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    view->pollEvents();
    EXPECT_TRUE(view->windowShouldClose());
}

} // namespace
