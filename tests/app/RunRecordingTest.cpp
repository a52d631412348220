// The recording file of fishgame --record / --replay: what it reads back, and what it refuses with the
// line that is wrong.
#include <gtest/gtest.h>

#include <string>

#include "app/RunRecording.h"

namespace {

const std::string kHead = "fishgame-recording 1\nseed 7\nsize 800x600\nsetting auto_login=visitor\n";

TEST(RunRecordingTest, EveryEventIsReadBackAsWritten) {
    const std::string events = "0 open 1 2 8500 127.0.0.1\n"
                               "16667 state 1 2\n"
                               "16667 send 1 014d0f0064000500fb010100070640\n"
                               "33333 recv 1 1 01d308006500c800\n"
                               "33333 touch-began 0 576.5 78.25\n"
                               "33333 touch-moved 0 580 80\n"
                               "33333 touch-ended 0 580 80\n"
                               "33333 touch-cancelled 3 1 2\n"
                               "50000 key-pressed 1\n"
                               "50000 key-released 1\n"
                               "50000 text e6b5b7e8b19a\n"
                               "50000 backspace\n"
                               "50000 return\n"
                               "50000 tab\n"
                               "50000 wheel 300 420.5 -1.5\n"
                               "66667 end\n";
    Recording r;
    std::string error;
    // The comment and the blank line are passed over: they make no event, and they are left out of
    // the text compared at the end of the test.
    ASSERT_TRUE(parseRecording(kHead + "# a comment\n\n" + events, r, error)) << error;
    EXPECT_EQ(r.seed, 7u);
    EXPECT_EQ(r.width, 800);
    EXPECT_EQ(r.height, 600);
    ASSERT_EQ(r.settings.size(), 1u);
    EXPECT_EQ(r.settings[0], (std::pair<std::string, std::string>("auto_login", "visitor")));
    ASSERT_EQ(r.events.size(), 16u);
    EXPECT_EQ(r.events[0].host, "127.0.0.1");
    // For an opened connection the value is its kind, the second number of "open 1 2 8500"; for a
    // received packet it is the background mark, the second number of "recv 1 1".
    EXPECT_EQ(r.events[0].value, 2);
    // Sixteen hex digits make 8 bytes. The third and fourth, 0800, are the packet's own size with
    // the low byte first, and must agree with that count.
    EXPECT_EQ(r.events[3].packet.size(), 8u);
    EXPECT_EQ(r.events[3].value, 1);
    // Both coordinates are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(r.events[4].input.point, eng::Vec2(576.5f, 78.25f));
    EXPECT_EQ(r.events[10].input.text, "海豚");
    EXPECT_EQ(r.events[14].input.point, eng::Vec2(300, 420.5f));
    EXPECT_EQ(r.events[14].input.notches, -1.5f);
    // Writing everything out again also covers the fields not checked one by one, and pins the
    // number format: 576.5 and 580 must come back without added zeros.
    std::string written = formatRecordingHeader(r);
    for (const RecordedEvent& e : r.events)
        written += formatRecordedEvent(e);
    EXPECT_EQ(written, kHead + events);
}

TEST(RunRecordingTest, AnythingElseIsRefusedWithItsLine) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "an empty file"},
        {"fishgame-recording 2\n", "line 1: a recording of version 2, this game reads version 1"},
        {"some other file\n", "line 1: not a recording"},
        {kHead + "0 state 1 2\n", "line 5: no opened connection 1"},
        {kHead + "0 open 2 1 8400 h\n", "line 5: connections are opened in order"},
        {kHead + "0 open 1 3 8400 h\n", "line 5: the kind is 1 or 2"},
        {kHead + "0 open 1 1 8400 h\n5 state 1 9\n", "line 6: a state 0 to 4"},
        {kHead + "0 open 1 1 8400 h\n5 send 1 014d\n", "line 6: a packet of 8 to 16384 bytes"},
        {kHead + "0 open 1 1 8400 h\n5 send 1 014d0f006400050\n", "line 6: a packet"},
        {kHead + "0 open 1 1 8400 h\n5 recv 1 0 01d309006500c800\n", "line 6: a packet"}, // size field 9
        {kHead + "0 open 1 1 8400 h\n5 recv 1 2 01d308006500c800\n", "line 6: the background mark"},
        {kHead + "9 end\n5 end\n", "line 6: nothing follows the end"},
        {kHead + "9 return\n5 return\n", "line 6: the time goes back"},
        {kHead + "99999999999999 return\n", "line 5: a time in microseconds first"},
        {kHead + "1 return now\n", "line 5: nothing follows return"},
        {kHead + "1 touch-began 1 nan 3\n", "line 5: a touch id and a point X Y"},
        {kHead + "1 touch-began 1 5\n", "line 5: a touch id and a point X Y"},
        {kHead + "1 key-pressed 999\n", "line 5: a key code"},
        {kHead + "1 wheel 3 4\n", "line 5: a point X Y and the wheel's steps"},
        {kHead + "1 wheel 3 4 1e9\n", "line 5: a point X Y and the wheel's steps"},
        {kHead + "1 text zz\n", "line 5: typed text in hex"},
        {kHead + "1 jump 3\n", "line 5: unknown event \"jump\""},
        {kHead + "1 return\nseed 3\n", "line 6: header lines come before the events"},
        {kHead + "size 10x10\n", "line 5: WxH, each 64 to 8192"},
        {kHead + "setting =x\n", "line 5: KEY=VALUE"},
        {kHead + "volume 3\n", "line 5: unknown header line \"volume\""},
        {kHead + "setting a=b\r\r\n", "line 5: a carriage return inside the line"},
    };
    for (const auto& c : cases) {
        Recording r;
        std::string error;
        EXPECT_FALSE(parseRecording(c.text, r, error)) << c.text;
        // rfind with position 0 can match only at the very start, so this is a "begins with" test,
        // and the rest of the message may change freely.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\ngave: " << error;
    }
}

} // namespace
