// The shared log on its own: threshold, level names, line format, hook and concurrent writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "support/LogCapture.h"

namespace {

using eng::LogLevel;

// The test relies on the order of the enum: a level passes when its value is not above the
// threshold, so lower values are more severe. With the threshold at Warn, the five calls must
// leave just the texts for error and warn, in call order. The same comparison is then held against
// logEnabled, so the query and the actual filtering cannot drift apart.
TEST(LogTest, ALineIsWrittenWhenItsLevelIsWithinTheThreshold) {
    const LogLevel levels[] = {eng::Error, eng::Warn, eng::Info, eng::Debug, eng::Trace};
    for (LogLevel threshold : levels) {
        SCOPED_TRACE(eng::logLevelName(threshold));
        test::LogCapture log(/*quiet=*/true, threshold);
        for (LogLevel level : levels)
            eng::log(level, "sys", "at %s", eng::logLevelName(level));
        std::vector<std::string> expected;
        for (LogLevel level : levels)
            if (level <= threshold) expected.push_back(std::string("at ") + eng::logLevelName(level));
        std::vector<std::string> got;
        for (const eng::LogEntry& e : log.entries())
            got.push_back(e.text);
        EXPECT_EQ(got, expected);
        for (LogLevel level : levels)
            EXPECT_EQ(eng::logEnabled(level), level <= threshold);
    }
}

// Captures nest like scopes. While the inner one lives, its threshold and hook replace those of
// the outer one, which is why the outer capture ends up with one entry and not two.
TEST(LogTest, ThresholdAndHookComeBackWhenACaptureEnds) {
    const LogLevel before = eng::getLogLevel();
    {
        test::LogCapture outer(/*quiet=*/true, eng::Warn);
        {
            test::LogCapture inner(/*quiet=*/true, eng::Trace);
            eng::log(eng::Trace, "sys", "inner");
            EXPECT_EQ(inner.count(eng::Trace, "sys", "inner"), 1);
        }
        EXPECT_EQ(eng::getLogLevel(), eng::Warn);
        eng::log(eng::Warn, "sys", "outer");
        EXPECT_EQ(outer.entries().size(), 1u);
        EXPECT_TRUE(outer.has(eng::Warn, "sys", "outer"));
    }
    EXPECT_EQ(eng::getLogLevel(), before);
}

TEST(LogTest, LevelNamesParseInAnyCaseAndNothingElseDoes) {
    // For a refused name, level holds Info, the value out starts with below. The second
    // expectation therefore checks that a failed parse leaves the caller's variable untouched.
    struct Case {
        const char* name;
        bool ok;
        LogLevel level;
    } cases[] = {
        {"error", true, eng::Error}, {"warn", true, eng::Warn},    {"info", true, eng::Info},
        {"debug", true, eng::Debug}, {"trace", true, eng::Trace},  {"DEBUG", true, eng::Debug},
        {"Warn", true, eng::Warn},   {"", false, eng::Info},       {"warning", false, eng::Info},
        {"deb", false, eng::Info},   {"debug ", false, eng::Info}, {"3", false, eng::Info},
    };
    for (const Case& c : cases) {
        LogLevel out = eng::Info;
        EXPECT_EQ(eng::parseLogLevel(c.name, out), c.ok) << '"' << c.name << '"';
        EXPECT_EQ(out, c.level) << '"' << c.name << '"';
    }
    // Every name the log writes reads back as its level.
    for (LogLevel level : {eng::Error, eng::Warn, eng::Info, eng::Debug, eng::Trace}) {
        LogLevel out = eng::Error;
        EXPECT_TRUE(eng::parseLogLevel(eng::logLevelName(level), out));
        EXPECT_EQ(out, level);
    }
}

TEST(LogTest, LinesCarryLevelAndSystemAndWholeLongTexts) {
    test::LogCapture log(/*quiet=*/true);
    // At 3000 characters, any cut made by a fixed-size formatting buffer would lose the closing
    // "|end".
    const std::string longText(3000, 'x');
    eng::log(eng::Warn, "net", "接收长度%d", 12);
    eng::log(eng::Error, "TextureCache", "%s|end", longText.c_str());
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The level is padded to five characters, so "warn" is followed by two spaces and "error" by
    // one, and the system names line up.
    EXPECT_EQ(lines[0], "warn  net: 接收长度12");
    EXPECT_EQ(lines[1], "error TextureCache: " + longText + "|end");
    // Without quiet the line goes to stderr too, exactly once.
    test::LogCapture loud(/*quiet=*/false);
    // GetCapturedStderr ends the capture and returns everything written since this call. Comparing
    // the whole string rules out a second copy of the line.
    testing::internal::CaptureStderr();
    eng::log(eng::Info, "settings", "login_port \"%s\" is not a port number", "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "info  settings: login_port \"x\" is not a port number\n");
}

TEST(LogTest, ConcurrentWritersNeverMixTheirLines) {
    test::LogCapture log(/*quiet=*/true, eng::Debug);
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                eng::log(i % 2 ? eng::Debug : eng::Warn, "thread", "%d:%d:%s", t, i,
                         std::string(40, 'a' + t).c_str());
        });
    // The threshold moves while they write: a line is either whole or not there.
    for (int i = 0; i < 50; ++i)
        eng::setLogLevel(i % 2 ? eng::Warn : eng::Debug);
    // All writers must be finished before the entries are read, and destroying a thread that is
    // still joinable would end the program.
    for (std::thread& w : writers)
        w.join();
    std::vector<int> next(kThreads, 0);
    for (const eng::LogEntry& e : log.entries()) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(e.text.c_str(), "%d:%d:", &t, &i), 2) << e.text;
        // This has to be an ASSERT, since t is used as an index into next just below.
        ASSERT_TRUE(t >= 0 && t < kThreads) << e.text;
        EXPECT_EQ(e.text, std::to_string(t) + ":" + std::to_string(i) + ":" + std::string(40, 'a' + t));
        EXPECT_GE(i, next[t]) << "lines of one thread keep their order";
        next[t] = i + 1;
        EXPECT_EQ(e.level, i % 2 ? eng::Debug : eng::Warn);
    }
}

} // namespace
