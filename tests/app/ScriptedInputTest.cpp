/*
 * Follows timed input steps from their command-line text to their effect on a running scene.
 * InputScript turns each option and value into a ScriptStep or refuses it with a reason; once all
 * steps are added, finish gives the untimed ones their time, and checkPoints compares points with
 * a design area. The command-line tests go through parseDesktopOptions, which fills the script
 * inside DesktopOptions. The last tests play such a script with runDesktopLoop on an off-screen
 * view, where listeners note every touch and Back key together with a clock that the scene
 * advances frame by frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/DesktopGame.h"
#include "app/ScriptedInput.h"
#include "engine/backend/OffscreenView.h"
#include "engine/ui/EditBox.h"
#include "support/EngineFixture.h"

namespace {

using Kind = ScriptStep::Kind;
using Typed = ScriptStep::Typed;
using What = ScriptStep::Typed::What;

// --- the step parser ---

TEST(ScriptSteps, GoodStepsAndWhatTheyMean) {
    // One good step and the fields expected of it. The points are compared for touches and drags,
    // and `from` for the wheel too; in the other rows they are left empty and not looked at.
    struct Case {
        const char* option;
        const char* value;
        Kind kind;
        double at, hold;
        eng::Vec2 from, to;
    };
    // What follows the last '@' is the time, with an optional hold after '+'. So
    // "10,20:300,400@1+2" is a drag from (10, 20) to (300, 400) that starts at 1 and takes 2
    // seconds; without "+2" the hold is 0.
    const std::vector<Case> cases = {
        {"--touch", "100,200@1.5", Kind::Touch, 1.5, 0, {100, 200}, {100, 200}},
        {"--touch", "0,0@0", Kind::Touch, 0, 0, {0, 0}, {0, 0}},
        {"--touch", "576.5,324.25@2+0.75", Kind::Touch, 2, 0.75, {576.5f, 324.25f}, {576.5f, 324.25f}},
        {"--tap", "10,20@3", Kind::Touch, 3, 0, {10, 20}, {10, 20}},
        {"--drag", "10,20:300,400@1+2", Kind::Drag, 1, 2, {10, 20}, {300, 400}},
        {"--drag", "10,20:300,400@1", Kind::Drag, 1, 0, {10, 20}, {300, 400}},
        {"--key", "back@4", Kind::Key, 4, 0, {}, {}},
        {"--wheel", "300,200:-2.5@4", Kind::Recorded, 4, 0, {300, 200}, {300, 200}},
        {"--type", "player01@5", Kind::Type, 5, 0, {}, {}},
        {"--screenshot", "/tmp/a.png@6", Kind::Screenshot, 6, 0, {}, {}},
        {"--screenshot", "/tmp/shot@2x.png@6", Kind::Screenshot, 6, 0, {}, {}}, // the last '@' counts
        {"--quit@7", "", Kind::Quit, 7, 0, {}, {}},
    };
    for (const auto& c : cases) {
        // Each row needs a script of its own: the rows are not in time order, and a step at 0
        // would be refused after one at 1.5.
        InputScript script;
        std::string error;
        ASSERT_TRUE(script.add(c.option, c.value, error)) << c.option << " " << c.value << ": " << error;
        ASSERT_EQ(script.steps().size(), 1u);
        const ScriptStep& s = script.steps()[0];
        EXPECT_EQ(s.kind, c.kind) << c.value;
        EXPECT_DOUBLE_EQ(s.at, c.at) << c.value;
        EXPECT_DOUBLE_EQ(s.hold, c.hold) << c.value;
        // A wheel step carries a ready engine input event, so its point and notches are read from
        // `input` and not from `from` and `to`. The -2.5 belongs to the table's single wheel row;
        // another wheel row would need a column for it.
        if (c.kind == Kind::Recorded) { // the wheel
            EXPECT_EQ(s.input.kind, eng::InputEvent::Kind::Wheel);
            EXPECT_EQ(s.input.point, c.from);
            EXPECT_FLOAT_EQ(s.input.notches, -2.5f);
        }
        // A touch has the same point at both ends, while a drag has its target in `to`.
        if (c.kind == Kind::Touch || c.kind == Kind::Drag) {
            EXPECT_EQ(s.from, c.from) << c.value;
            EXPECT_EQ(s.to, c.to) << c.value;
        }
    }
    // The key code and the file name have no column in the table, so they are checked here on a
    // second script.
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.add("--key", "back@0", error));
    EXPECT_EQ(script.steps()[0].key, eng::EventKeyboard::KeyCode::KEY_BACK);
    ASSERT_TRUE(script.add("--screenshot", "/tmp/shot@2x.png@6", error));
    EXPECT_EQ(script.steps()[1].file, "/tmp/shot@2x.png");
}

TEST(ScriptSteps, TypedTextComesInPiecesAsAnInputMethodDeliversIt) {
    // The pieces expected from one value, in order. Only Text carries a string; Return, Tab and
    // Backspace stand alone with an empty one.
    struct Case {
        const char* value;
        std::vector<Typed> typed;
    };
    const std::vector<Case> cases = {
        {"player01@1", {{What::Text, "player01"}}},
        {"海豚玩家@1", {{What::Text, "海豚玩家"}}},
        {"a@b.c@1", {{What::Text, "a@b.c"}}},
        {"\\n@1", {{What::Return, ""}}},
        {"secret1\\n@1", {{What::Text, "secret1"}, {What::Return, ""}}},
        {"player01\\tsecret1\\n@1",
         {{What::Text, "player01"}, {What::Tab, ""}, {What::Text, "secret1"}, {What::Return, ""}}},
        {"ab\\b\\bcd@1",
         {{What::Text, "ab"}, {What::Backspace, ""}, {What::Backspace, ""}, {What::Text, "cd"}}},
        {"back\\\\slash@1", {{What::Text, "back\\slash"}}},
        {"line\none@1", {{What::Text, "line"}, {What::Return, ""}, {What::Text, "one"}}}, // a real newline
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        ASSERT_TRUE(script.add("--type", c.value, error)) << c.value << ": " << error;
        // The whole lists are compared, so an empty Text before or after a control piece would
        // fail too: "\\n" alone must give one Return and nothing else.
        EXPECT_EQ(script.steps()[0].typed, c.typed) << c.value;
    }
}

TEST(ScriptSteps, BadStepsAreRefusedWithTheirReason) {
    struct Case {
        const char* option;
        const char* value;
        const char* reason; // part of the message
    };
    // Times and holds share the range 0 to 86400 and are plain decimals: in "1e3" the number ends
    // at 1 and "e3" is left over, and inf and nan are refused as well. A hold is for touches and
    // drags only, so for a key, text or quit "+2" is an unexpected rest.
    const std::vector<Case> cases = {
        {"--touch", "100,200", "needs @T"},
        {"--touch", "100@1", "X,Y"},
        {"--touch", "100,200,3@1", "X,Y"},
        {"--touch", "a,b@1", "X,Y"},
        {"--touch", "100,200@", "time in seconds"},
        {"--touch", "100,200@x", "time in seconds"},
        {"--touch", "100,200@-1", "from 0 to 86400"},
        {"--touch", "100,200@1e3", "unexpected \"e3\""},
        {"--touch", "100,200@1+", "how long the touch is held"},
        {"--touch", "100,200@1+-2", "from 0 to 86400"},
        {"--touch", "100,200@inf", "time in seconds"},
        {"--touch", "100,200@100000", "from 0 to 86400"},
        {"--touch", "nan,1@1", "X,Y"},
        {"--drag", "1,2@1+1", "X1,Y1:X2,Y2"},
        {"--drag", "1,2:3@1+1", "X1,Y1:X2,Y2"},
        {"--key", "home@1", "unknown key \"home\""},
        {"--key", "back@1+2", "unexpected \"+2\""},
        {"--key", "back", "needs @T"},
        {"--wheel", "1,2@1", "X,Y:N"},
        {"--wheel", "1,2:0@1", "X,Y:N"},
        {"--wheel", "1,2:500@1", "X,Y:N"},
        {"--type", "@1", "nothing to type"},
        {"--type", "abc\\q@1", "unknown escape \\q"},
        {"--type", "abc\\@1", "a lone \\"},
        {"--type", "\xff\xfe@1", "not UTF-8"},
        {"--type", "abc@1+2", "unexpected \"+2\""},
        {"--screenshot", "@1", "no file name"},
        {"--screenshot", "a.png@soon", "time in seconds"},
        {"--quit@", "", "time in seconds"},
        {"--quit@2+1", "", "unexpected \"+1\""},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.add(c.option, c.value, error)) << c.option << " " << c.value;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.option << " " << c.value << ": " << error;
        // The message must begin with the option as it was given, "--quit@2+1" included, so that a
        // user with many steps can tell which one is wrong.
        EXPECT_EQ(error.rfind(c.option, 0), 0u) << "the message names the step: " << error;
        // A refused step leaves nothing behind in the script.
        EXPECT_TRUE(script.steps().empty());
    }
}

TEST(ScriptSteps, StepsComeInTimeOrderAndNothingFollowsQuit) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.add("--touch", "1,1@2", error));
    // Only a step earlier than the one before it is refused. Steps at equal times keep the order
    // they were given in, which the picture tests further down rely on.
    ASSERT_TRUE(script.add("--screenshot", "a.png@2", error)) << "the same time is fine";
    EXPECT_FALSE(script.add("--key", "back@1.5", error));
    EXPECT_NE(error.find("before the step given before it (--screenshot a.png@2)"), std::string::npos)
        << error;
    ASSERT_TRUE(script.add("--quit@3", "", error));
    // A later time does not help here: quit closes the script to any further step.
    EXPECT_FALSE(script.add("--touch", "1,1@4", error));
    EXPECT_NE(error.find("nothing can follow --quit@3"), std::string::npos) << error;
    // The touch, the screenshot and the quit; the two refused steps were not added.
    EXPECT_EQ(script.steps().size(), 3u);
}

TEST(ScriptSteps, UntimedTapAndScreenshotTakeTheirPlaceFromAfter) {
    // `after` is the value of --after, and `order` the kinds expected once finish has placed the
    // untimed steps.
    struct Case {
        double after;
        std::vector<Kind> order;
    };
    const std::vector<Case> cases = {
        // --tap 5,5 at after / 2, --screenshot a.png at after, among touches at 1 and 3.
        {1, {Kind::Touch /*tap 0.5*/, Kind::Touch, Kind::Screenshot /*1*/, Kind::Touch}},
        {4, {Kind::Touch, Kind::Touch /*tap 2*/, Kind::Touch, Kind::Screenshot /*4*/}},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        // A step without a time takes no part in the order check of add, so the touch at 1 may
        // follow it whatever time it gets later.
        ASSERT_TRUE(script.add("--tap", "5,5", error));
        ASSERT_TRUE(script.add("--touch", "1,1@1", error));
        ASSERT_TRUE(script.add("--screenshot", "a.png", error));
        ASSERT_TRUE(script.add("--touch", "3,3@3", error));
        // Untimed steps get their place only here, as their times depend on --after. With 1 the
        // tap goes to 0.5, ahead of the touch at 1, and the picture to 1, behind that touch; with
        // 4 they go to 2 and 4.
        ASSERT_TRUE(script.finish(c.after, error)) << error;
        std::vector<Kind> kinds;
        double last = 0;
        for (const ScriptStep& s : script.steps()) {
            kinds.push_back(s.kind);
            EXPECT_GE(s.at, last) << "after " << c.after;
            last = s.at;
        }
        EXPECT_EQ(kinds, c.order) << "after " << c.after;
    }
    // A picture at --after that --quit would cut off is refused; at the quit's time it comes first.
    InputScript late;
    std::string error;
    ASSERT_TRUE(late.add("--screenshot", "a.png", error));
    ASSERT_TRUE(late.add("--quit@2", "", error));
    // The picture would be due at 3, but the run is over at 2.
    EXPECT_FALSE(late.finish(3, error));
    EXPECT_NE(error.find("would follow --quit@2"), std::string::npos) << error;
    InputScript same;
    ASSERT_TRUE(same.add("--screenshot", "a.png", error));
    ASSERT_TRUE(same.add("--quit@2", "", error));
    ASSERT_TRUE(same.finish(2, error));
    EXPECT_EQ(same.steps().back().kind, Kind::Quit);
}

TEST(ScriptSteps, PointsOutsideTheDesignAreaAreRefused) {
    // `design` is the area the points are held against, and `inside` whether checkPoints should
    // accept the step.
    struct Case {
        const char* option;
        const char* value;
        eng::Size design;
        bool inside;
    };
    // The far edge still counts as inside: (1152, 648) passes and 1152.5 does not. Both ends of a
    // drag are checked, so one that ends at y 700 fails though it starts well inside. A key has no
    // point and passes even in a 1 by 1 area.
    const std::vector<Case> cases = {
        {"--touch", "1152,648@1", {1152, 648}, true},
        {"--touch", "1152.5,10@1", {1152, 648}, false},
        {"--touch", "10,-1@1", {1152, 648}, false},
        {"--touch", "1000,10@1", {864, 648}, false}, // a 4:3 window has a narrower design area
        {"--drag", "10,10:900,10@1+1", {1152, 648}, true},
        {"--drag", "10,10:900,700@1+1", {1152, 648}, false},
        {"--key", "back@1", {1, 1}, true},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        // add takes every one of these points, the negative one included, because the design area
        // depends on the window and is not known while the text is being read.
        ASSERT_TRUE(script.add(c.option, c.value, error)) << error;
        EXPECT_EQ(script.checkPoints(c.design, error), c.inside) << c.value;
        if (!c.inside) {
            EXPECT_NE(error.find("outside the design area"), std::string::npos) << error;
        }
    }
}

// --- the command line ---

DesktopOptions parsed(std::vector<std::string> args, std::string* error = nullptr) {
    // The program name takes the place of argv[0]. It has to go in before the pointers are
    // gathered below, as an insert can move the strings and leave earlier pointers dangling.
    args.insert(args.begin(), "fishgame");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    DesktopOptions o;
    std::string e;
    const bool ok = parseDesktopOptions(static_cast<int>(argv.size()), argv.data(), o, e);
    // An empty error means the line was accepted. A caller that passes no pointer is not told of a
    // refusal and gets the options as far as they were read, which the --help checks make use of.
    if (error) *error = ok ? "" : e;
    return o;
}

TEST(DesktopCommandLine, RefusesWhatItDoesNotKnow) {
    struct Case {
        std::vector<std::string> args;
        const char* message; // empty: accepted
    };
    // A value may follow its option as the next argument or be joined to it with '='. An option
    // that takes no value refuses one, and --quit is special in that its time is part of the
    // option itself.
    const std::vector<Case> cases = {
        {{"--frames", "3", "--window=1024x768", "--login-port", "9400", "--verbose"}, ""},
        {{"--touch=1,2@3", "--quit@4", "--offscreen", "--demo", "--after", "2.5"}, ""},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "many"}, "--frames many: needs a frame count"},
        {{"--window", "12"}, "--window 12: needs WIDTHxHEIGHT"},
        {{"--after", "-1"}, "--after -1: needs seconds"},
        {{"--demo=yes"}, "--demo takes no value"},
        {{"--quit=@3"}, "--quit needs its time joined to it"},
        {{"--quit@3=x"}, "--quit@3 takes no value"},
        {{"--touch"}, "--touch needs a value"},
        {{"--touch", "1,2@3", "--touch", "1,2@1"}, "before the step given before it"},
        {{"--screenshot", "a.png", "--quit@1"}, "would follow --quit@1"}, // --after is 3 by default
        {{"--opt_music=50"}, "unknown option --opt_music"},               // saved options are not options
    };
    for (const auto& c : cases) {
        std::string error;
        parsed(c.args, &error);
        std::string all;
        for (const auto& a : c.args)
            all += a + " ";
        // Accepted rows need a check of their own: an empty string is found in every message, so
        // the search would pass even when the line was refused.
        if (*c.message)
            EXPECT_NE(error.find(c.message), std::string::npos) << all << "-> " << error;
        else
            EXPECT_EQ(error, "") << all;
    }
    const DesktopOptions o =
        parsed({"--frames", "3", "--window=1024x768", "--login-port", "9400", "--verbose"});
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.window, eng::Size(1024, 768));
    // --login-port is handed on under its own name, while --verbose is short for the setting
    // log_level=debug.
    const Settings::Overrides expected = {{"login-port", "9400"}, {"log_level", "debug"}};
    EXPECT_EQ(o.overrides, expected);
    // Arguments are read from left to right. An unknown option ends the reading before a later
    // --help is seen, whereas a --help in front of it already counts.
    EXPECT_TRUE(parsed({"--bogus", "--help"}).help == false);
    EXPECT_TRUE(parsed({"--help", "--bogus"}).help);
}

TEST(DesktopCommandLine, HelpListsEveryOptionAndExample) {
    const std::string help = desktopUsage();
    for (const char* part : {"--touch X,Y@T",     "--touch X,Y@T+H",  "--drag X1,Y1:X2,Y2@T+H",
                             "--key back@T",      "--type TEXT@T",    "--screenshot FILE@T",
                             "--quit@T",          "--after S",        "--tap X,Y",
                             "--verbose",         "--offscreen",      "--window WxH",
                             "--frames N",        "--demo",           "--config FILE",
                             "game's clock",      "Example",          "fishgame --touch",
                             "--login_host=HOST", "--log_level=LEVEL"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    // The example in the help is itself a good command line.
    const size_t from = help.find("  fishgame --touch");
    // The example ends at the first blank line after it, so it must not contain one.
    std::string example = help.substr(from, help.find("\n\n", from) - from);
    std::vector<std::string> args;
    std::string word;
    for (char c : example) {
        if (c == ' ' || c == '\n' || c == '\\') {
            if (!word.empty()) args.push_back(word);
            word.clear();
        } else if (c != '\'') {
            word += c;
        }
    }
    // The text stops right before the blank line, so no separator follows the last word and it is
    // still waiting to be stored.
    if (!word.empty()) args.push_back(word);
    ASSERT_EQ(args.front(), "fishgame");
    // parsed puts the program name in front itself; left in, it would be read as a stray argument.
    args.erase(args.begin());
    std::string error;
    const DesktopOptions o = parsed(args, &error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(o.script.checkPoints(eng::Size(1152, 648), error)) << error;
    EXPECT_GE(o.script.steps().size(), 7u);
}

// --- playing a script ---

class ScriptPlayerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        view = eng::OffscreenView::create("test", eng::Size(1152, 648));
        ASSERT_NE(view, nullptr);
        // The fixture keeps a reference of its own until TearDown, so the pointer stays good when
        // the last test resets the director and hands it the same view again.
        view->retain();
        // The design size equals the view's size, so the scale is 1 and a point in a script is the
        // same point in the scene and in a picture.
        view->setDesignResolutionSize(1152, 648, eng::ResolutionPolicy::NO_BORDER);
        eng::Director::getInstance()->setOpenGLView(view);
        scene = runScene();
        auto* touches = eng::EventListenerTouchOneByOne::create();
        // Returning true claims the touch; without that the listener would get neither its moves
        // nor its end.
        touches->onTouchBegan = [this](eng::Touch* t, eng::Event*) {
            record("began", t);
            return true;
        };
        touches->onTouchMoved = [this](eng::Touch* t, eng::Event*) { record("moved", t); };
        touches->onTouchEnded = [this](eng::Touch* t, eng::Event*) { record("ended", t); };
        auto* dispatcher = eng::Director::getInstance()->getEventDispatcher();
        // Both listeners are tied to this scene. A scene made later, as in the last test, has
        // none, and its input is not noted in `events`.
        dispatcher->addEventListenerWithSceneGraphPriority(touches, scene);
        auto* keys = eng::EventListenerKeyboard::create();
        // Noted on release only, so one press of Back gives one entry. It has no finger and no
        // place, hence the 0 and the empty point.
        keys->onKeyReleased = [this](eng::EventKeyboard::KeyCode k, eng::Event*) {
            if (k == eng::EventKeyboard::KeyCode::KEY_BACK) events.push_back({"back", clock, 0, {}});
        };
        dispatcher->addEventListenerWithSceneGraphPriority(keys, scene);
    }
    // The engine is taken down first, while the view is still held, and the fixture's reference is
    // given back afterwards. The view is null when SetUp stopped at its failed creation.
    void TearDown() override {
        EngineFixture::TearDown();
        if (view) view->release();
    }
    // One noted event: its name, the clock in seconds when it arrived, the touch's id, and its
    // place in design coordinates.
    struct Seen {
        std::string what;
        double at;
        int id;
        eng::Vec2 where;
    };
    void record(const char* what, eng::Touch* t) {
        events.push_back({what, clock, t->getID(), t->getLocation()});
    }

    // The desktop loop on a stepped clock of 1/60 s, as off-screen runs of the demo go.
    int play(std::vector<std::string> args) {
        std::string error;
        const DesktopOptions o = parsed(std::move(args), &error);
        // EXPECT and not ASSERT, because a fatal gtest check cannot be used in a function that
        // returns a value.
        EXPECT_EQ(error, "");
        // The frame loop's clock, mirrored for the listeners: every frame advances 1/60 s.
        scene->schedule([this](float dt) { clock += dt; }, "clock");
        // The result is the run's exit status: 0, or 1 when a picture could not be written. The
        // stepped clock makes the times depend on the count of frames and not on the speed of the
        // machine.
        return runDesktopLoop(view, o, /*steppedClock=*/true);
    }
    std::vector<std::string> whats() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            out.push_back(e.what);
        return out;
    }

    eng::OffscreenView* view = nullptr;
    // Borrowed and not retained. The end of a run takes the scene down, so it must not be used
    // after play; a test that needs one of its nodes later has to hold that node itself.
    eng::Scene* scene = nullptr;
    std::vector<Seen> events;
    // Runs on from where it stands, so a second run in the same test has to set it back to 0.
    double clock = 0;
};

TEST_F(ScriptPlayerTest, TouchesHoldsDragsAndKeysAtTheirTimes) {
    EXPECT_EQ(play({"--touch", "100,100@0.5", "--touch", "200,200@1+0.5", "--drag", "0,0:600,300@2+1",
                    "--key", "back@3.5"}),
              0);
    // Tap down and up, held touch down and up, then the start of the drag. The number of moves
    // after that depends on the frames, so only these five are compared as a list.
    const std::vector<std::string> expected = {"began", "ended", "began", "ended", "began"};
    // The five above and at least one move, the drag's end and the Back key make 8; fewer would
    // put the reads below out of range.
    ASSERT_GE(events.size(), 8u);
    const std::vector<std::string> seen = whats();
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 5), expected);
    // A step is played in the first frame that reaches its time, so it can be one frame off; the
    // tiny extra absorbs the rounding of the summed frame times.
    constexpr double kFrame = 1.0 / 60 + 1e-9;
    // A tap: down and up together, at its time.
    EXPECT_NEAR(events[0].at, 0.5, kFrame);
    EXPECT_EQ(events[0].where, eng::Vec2(100, 100));
    EXPECT_EQ(events[0].id, events[1].id);
    // A held touch stays down for its hold.
    EXPECT_NEAR(events[2].at, 1, kFrame);
    EXPECT_NEAR(events[3].at - events[2].at, 0.5, kFrame);
    EXPECT_NE(events[2].id, events[0].id) << "every touch is a finger of its own";
    EXPECT_NE(events[2].id, 0) << "touch 0 is the window's mouse";
    // A drag moves evenly from one point to the other and ends there.
    size_t i = 4;
    EXPECT_EQ(events[i].where, eng::Vec2(0, 0));
    eng::Vec2 last = events[i].where;
    for (++i; i < events.size() && events[i].what == "moved"; ++i) {
        const eng::Vec2 p = events[i].where;
        EXPECT_GE(p.x, last.x);
        // The drag covers 600 in x within one second from time 2, so at 2.5 it should be at 300.
        // The min keeps the last frame from expecting a point beyond the target.
        const double expectedX = 600 * std::min(1.0, (events[i].at - 2) / 1);
        // One frame moves the finger by 600 / 60 = 10, and the clock read here may be a frame
        // apart from the player's, so 10 and 1 for rounding are allowed.
        EXPECT_NEAR(p.x, expectedX, 600.0 / 60 + 1) << "at " << events[i].at;
        // The target is (600, 300), so on a straight line y is half of x all the way.
        EXPECT_NEAR(p.y * 2, p.x, 1);
        last = p;
    }
    // The loop also stops when the events run out, so this guards the reads of events[i] below.
    ASSERT_LT(i, events.size());
    EXPECT_EQ(events[i].what, "ended");
    EXPECT_EQ(events[i].where, eng::Vec2(600, 300));
    EXPECT_NEAR(events[i].at, 3, kFrame);
    ASSERT_EQ(events.back().what, "back");
    EXPECT_NEAR(events.back().at, 3.5, kFrame);
    // The run ends with the frame after its last step.
    EXPECT_TRUE(eng::Director::getInstance()->isEnded());
    EXPECT_NEAR(clock, 3.5, 3 * kFrame);
}

TEST_F(ScriptPlayerTest, TypedTextReachesTheFocusedEditBox) {
    eng::ui::EditBox* box = eng::ui::EditBox::create(eng::Size(400, 60), "");
    // The same point as the touch in the script, which gives the box its focus.
    box->setPosition(eng::Vec2(576, 324));
    scene->addChild(box);
    eng::RefPtr<eng::ui::EditBox> keep(box); // the end of the run takes the scene down
    // The text goes from 海豚ab to 海豚a by the Backspace and to 海豚ac by the "c". Text typed without a
    // focused box is dropped with a warning and does not fail the run, so the result is still 0.
    EXPECT_EQ(play({"--type", "lost@0.2", "--touch", "576,324@0.5", "--type", "海豚ab\\b@1", "--type",
                    "c\\n@1.5", "--type", "late@2"}),
              0);
    EXPECT_EQ(box->getText(), "海豚ac") << "Backspace took the b; Return ended editing before \"late\"";
    EXPECT_FALSE(box->isEditing());
    EXPECT_TRUE(logged(eng::Warn, "ScriptedInput", "--type lost@0.2: no edit box has the focus"));
    EXPECT_TRUE(logged(eng::Warn, "ScriptedInput", "--type late@2: no edit box has the focus"));
}

TEST_F(ScriptPlayerTest, PicturesShowWhatTheStepsBeforeThemDid) {
    // The scene turns red when touched.
    eng::LayerColor* layer = eng::LayerColor::create(eng::Color4B(0, 0, 255, 255));
    scene->addChild(layer);
    auto* listener = eng::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [layer](eng::Touch*, eng::Event*) {
        layer->setColor(eng::Color3B(255, 0, 0));
        return true;
    };
    // A fixed priority below zero is served before the listeners tied to a scene, so this one sees
    // the touch ahead of the fixture's.
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
    const std::string before = tempDir() + "before.png", same = tempDir() + "same.png",
                      first = tempDir() + "first.png";
    // Three steps share the time 1 and are played in the order given: picture, touch, picture. The
    // two pictures can differ only if the first is taken before the touch is delivered.
    EXPECT_EQ(play({"--screenshot", first + "@0", "--screenshot", before + "@1", "--touch", "10,10@1",
                    "--screenshot", same + "@1"}),
              0);
    // The layer has one colour and fills the view, so the first pixel speaks for the picture: byte
    // 0 is its red and byte 2 its blue. The width shows that the view was saved at full size.
    auto red = [](const std::string& file) {
        eng::Image* img = eng::Image::create();
        EXPECT_TRUE(img->initWithImageFile(file)) << file;
        return img->getWidth() == 1152 && img->getData()[0] == 255 && img->getData()[2] == 0;
    };
    EXPECT_FALSE(red(first)) << "a picture at 0 waits for the first frame";
    EXPECT_FALSE(red(before));
    EXPECT_TRUE(red(same)) << "the touch given before it at the same time is in the picture";
}

TEST_F(ScriptPlayerTest, QuitEndsTheRunAtItsTimeAndAFailedPictureFailsIt) {
    EXPECT_EQ(play({"--touch", "1,1@0.5", "--quit@1"}), 0);
    EXPECT_NEAR(clock, 1, 2.0 / 60);
    // The first run has ended the director, so a second one needs it reset and then given the
    // view, a new scene and a clock at 0 again.
    eng::Director::getInstance()->reset();
    eng::Director::getInstance()->setOpenGLView(view);
    scene = runScene();
    clock = 0;
    // The folder does not exist, so the file cannot be written. The failure must show both in the
    // exit status and in the log.
    EXPECT_EQ(play({"--screenshot", tempDir() + "no/such/dir/x.png@0.1"}), 1);
    EXPECT_TRUE(logged(eng::Error, "ScriptedInput", "could not write the screenshot"));
}

} // namespace
