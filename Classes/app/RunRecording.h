// A recorded run of the game (fishgame --record FILE) and its replay (fishgame --replay FILE).
//
// The recording holds what came into the client from outside: every packet received on either
// connection and every input (touches, the wheel, keys, typed text), each with the game-clock time of the
// frame it entered in; and what went out: every packet sent. A replay runs without any server: its channels
// open no sockets, the received packets are queued at their times as the receive thread would have
// queued them and delivered by the channel's per-frame update, the inputs are played at their times,
// and every packet the client sends is compared with the recorded one, byte for byte and time for
// time. The first difference ends the replay with one line and exit status 1.
//
// Both runs step the game clock by the frame interval; the millisecond clock follows it, the random
// numbers start from the recorded seed, pictures load at once (their callbacks still come a frame
// later) and HTTP requests fail at the next frame without a transfer, as with an unreachable server.
// So the same inputs and packets lead to the same frames.
//
// File format (text, UTF-8, one item a line; version 1):
//
//   fishgame-recording 1              first line: the name and the format version
//   seed N                            the random seed (decimal, 32 bits)
//   size WxH                          the view's size in pixels when the recording began
//   machine ID                        the installation's machine ID the packets carry (optional)
//   setting KEY=VALUE                 a setting of the recording's command line (never a secret one);
//                                     the replay applies them before its own, any number of lines
//   then the events, in time order; T is the game time in microseconds since the start:
//   T open C KIND PORT HOST           connection C (1, 2, ... in order) opened; KIND 1 login server,
//                                     2 game server
//   T state C S                       the state the connection's update worked with from T on
//                                     (1 connecting, 2 connected, 3 failed, 4 broken)
//   T recv C B HEX                    a packet the update delivered; B 1 when it came in the background
//   T send C HEX                      a packet the client sent
//   T touch-began|touch-moved|touch-ended|touch-cancelled ID X Y     a touch at a design point
//   T key-pressed|key-released CODE   a key (eng::EventKeyboard::KeyCode as a number)
//   T text HEX                        typed text (UTF-8 as hex)
//   T wheel X Y N                     the mouse wheel turned N steps (positive: away) over a point
//   T backspace | T return | T tab    the typing keys
//   T end                             the last frame of the run
//
// Packets are whole packets in hexadecimal: the 8-byte header as it travels (kind byte, check code,
// size, main, sub) and the payload before the sender's mapping, so their commands and records read as
// they are. The file holds the packets as sent and the text as typed (a typed password too), so it is
// written readable by its owner only. Lines starting with '#' and empty lines are skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/DesktopOptions.h"
#include "engine/base/InputTap.h"

struct RecordedEvent {
    enum class Kind { Open, State, Recv, Send, Input, End };
    Kind kind = Kind::End;
    int64_t at = 0;     // microseconds of game time
    int connection = 0; // 1-based
    int value = 0;      // Open: the kind; State: the state; Recv: the background mark
    uint16_t port = 0;
    std::string host;
    std::vector<uint8_t> packet;
    eng::InputEvent input;
};

struct Recording {
    static constexpr int kVersion = 1;
    uint32_t seed = 0;
    int width = 1152, height = 648;
    std::string machineId; // of the recorded installation, which its packets carry
    Settings::Overrides settings;
    std::vector<RecordedEvent> events;
};

// False with `error` ("line N: ...") for anything that is not a recording of this version: unknown
// words, bad numbers, times going back, packets whose size field is not their length, events of
// connections never opened.
bool parseRecording(std::string_view text, Recording& out, std::string& error);
// The header lines, and one event line each (with its newline).
std::string formatRecordingHeader(const Recording& r);
std::string formatRecordedEvent(const RecordedEvent& e);

// What a recorded or replayed run adds to the desktop frame loop.
class RunSession {
public:
    virtual ~RunSession() = default;
    // Once the settings are applied and before the game starts: the clocks, the seed, the taps (and
    // the recording's file). False with the reason on stderr when the run cannot go on.
    virtual bool start() = 0;
    // Before the frame's input, with the game time the frame starts at (seconds).
    virtual void frameStarts(double clock) = 0;
    // The loop ends after the frame that starts at `clock`.
    virtual void runEnds(double clock) = 0;
    // Whether frames keep to real time (a recording talks to live servers).
    virtual bool paced() const = 0;
    // The run's exit status so far: 0, or 1 after a difference or a write error.
    virtual int status() const = 0;
    // The steps the script player plays (a replay: the recorded input and the run's own pictures).
    virtual std::vector<ScriptStep> steps(const InputScript& script) const = 0;
};

// For --record FILE or --replay FILE: false with the reason on stderr when the run cannot start (an
// unreadable or malformed recording, inputs given to a replay).
// Prepares the options (a replay takes the recorded settings before its own and runs off screen).
bool prepareRunSession(DesktopOptions& o, std::unique_ptr<RunSession>& out);
