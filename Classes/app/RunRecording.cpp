/*
 * Records a run's connections, packets and input to a text file with their game times, and replays
 * such a file while comparing what the game sends. prepareRunSession picks a Recorder or a
 * Replayer from the options; both tap the sockets and drive the millisecond clock from _now, which
 * frameStarts moves once a frame. The Recorder buffers formatted events and writes them at the
 * next frame. The Replayer feeds states and packets back at their recorded times and ends the run
 * at the first difference. Parser and formatter mirror each other, so a change to one needs the
 * other.
 */
#include "app/RunRecording.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "base/FromChars.h"
#include "app/SettingsTable.h"
#include "common/MachineId.h"
#include "common/QVHelpers.h"
#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/renderer/TextureCache.h"
#include "net/CTCPSocket.h"
#include "protocol/PacketCodec.h"

namespace {

using Kind = RecordedEvent::Kind;
using InputKind = eng::InputEvent::Kind;

constexpr const char* kMagic = "fishgame-recording";
constexpr int64_t kLongestRun = int64_t(24) * 3600 * 1000000; // microseconds
// The millisecond clock's reading at game time 0: any fixed day will do, only differences count.
constexpr int64_t kEpochMs = int64_t(1700000000) * 1000;
constexpr int kLastKey = static_cast<int>(eng::EventKeyboard::KeyCode::KEY_F12);

struct InputWord {
    InputKind kind;
    const char* word;
};
// Read in both directions: inputWord writes the word of a kind and parseEvent finds the kind of a
// word. A kind left out here would be written as "?", which parseEvent refuses as an unknown
// event.
constexpr InputWord kInputWords[] = {
    {InputKind::TouchBegan, "touch-began"},
    {InputKind::TouchMoved, "touch-moved"},
    {InputKind::TouchEnded, "touch-ended"},
    {InputKind::TouchCancelled, "touch-cancelled"},
    {InputKind::KeyPressed, "key-pressed"},
    {InputKind::KeyReleased, "key-released"},
    {InputKind::Text, "text"},
    {InputKind::Backspace, "backspace"},
    {InputKind::Return, "return"},
    {InputKind::Tab, "tab"},
    {InputKind::Wheel, "wheel"},
};

bool isTouch(InputKind k) {
    return k == InputKind::TouchBegan || k == InputKind::TouchMoved || k == InputKind::TouchEnded ||
           k == InputKind::TouchCancelled;
}

const char* inputWord(InputKind k) {
    for (const InputWord& w : kInputWords)
        if (w.kind == k) return w.word;
    return "?";
}

std::string hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
    return out;
}

// Accepts digits of either case and refuses an odd length. Each pair must be used up: for "0x",
// from_chars reads the 0 and stops at the x, so p falls short. Empty text gives an empty result
// and true, so callers that need bytes check for them. On false, out may be partly filled.
bool unhex(std::string_view text, std::vector<uint8_t>& out) {
    if (text.size() % 2) return false;
    out.resize(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const std::string_view pair = text.substr(2 * i, 2);
        unsigned v = 0;
        auto [p, ec] = std::from_chars(pair.data(), pair.data() + 2, v, 16);
        if (ec != std::errc() || p != pair.data() + 2) return false;
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

// Splits off the next word (up to a space) of `line`.
std::string_view word(std::string_view& line) {
    // Moves line past the word and one space: "open 1 2" gives "open" and leaves "1 2". Without a
    // space the whole rest is the word and line becomes empty. Two spaces in a row give an empty
    // word, which number refuses.
    const size_t sp = line.find(' ');
    std::string_view w = line.substr(0, sp);
    line = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    return w;
}

// Parses the whole text and checks its range; a NaN fails the comparisons and is refused. lo, hi
// and out must have one type for T to be deduced, hence the casts and the u suffixes at the calls.
// out may be changed even on false.
template <class T> bool number(std::string_view text, T lo, T hi, T& out) {
    auto [p, ec] = eng::fromChars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size() && out >= lo && out <= hi;
}

bool point(std::string_view x, std::string_view y, eng::Vec2& out) {
    float fx = 0, fy = 0;
    if (!number(x, -1e6f, 1e6f, fx) || !number(y, -1e6f, 1e6f, fy)) return false;
    out = eng::Vec2(fx, fy);
    return true;
}

// A whole packet: at least the header, at most the largest packet, its size field its length.
bool packetHex(std::string_view text, std::vector<uint8_t>& out) {
    if (!unhex(text, out)) return false;
    // The length is checked first, so a text shorter than a header never reaches the read at
    // offset 2. A size equal to that field fits 16 bits, which the Replayer's cast to uint16_t
    // relies on.
    return out.size() >= packet::kHeaderSize && out.size() <= packet::kMaxPacketSize &&
           packet::readU16(out.data() + 2) == out.size();
}

// Reads one event line: time, word, then the fields of that kind. connections is the number of
// open lines so far and bounds the connection numbers, so the Replayer can index its list with
// them unchecked. The form "return why = ..., false" sets the message and returns false, because
// assignment binds tighter than the comma.
bool parseEvent(std::string_view line, int connections, RecordedEvent& e, std::string& why) {
    if (!number(word(line), int64_t(0), kLongestRun, e.at))
        return why = "a time in microseconds first", false;
    const std::string_view what = word(line);
    auto connection = [&](std::string_view w) {
        if (!number(w, 1, connections, e.connection)) {
            why = "no opened connection " + std::string(w);
            return false;
        }
        return true;
    };
    if (what == "open") {
        e.kind = Kind::Open;
        // Demanding the next number keeps the list free of gaps and repeats: after two open lines
        // only 3 is taken.
        if (!number(word(line), 1, 1 << 20, e.connection) || e.connection != connections + 1)
            return why = "connections are opened in order 1, 2, ...", false;
        if (!number(word(line), 1, 2, e.value)) return why = "the kind is 1 or 2", false;
        if (!number(word(line), uint16_t(0), uint16_t(65535), e.port)) return why = "a port", false;
        e.host = std::string(line);
        return true;
    }
    if (what == "state") {
        e.kind = Kind::State;
        if (!connection(word(line))) return false;
        if (!number(line, 0, 4, e.value)) return why = "a state 0 to 4", false;
        return true;
    }
    if (what == "recv" || what == "send") {
        e.kind = what == "recv" ? Kind::Recv : Kind::Send;
        if (!connection(word(line))) return false;
        if (e.kind == Kind::Recv && !number(word(line), 0, 1, e.value))
            return why = "the background mark is 0 or 1", false;
        if (!packetHex(line, e.packet))
            return why = "a packet of 8 to 16384 bytes in hex whose size field is its length", false;
        return true;
    }
    if (what == "end") {
        e.kind = Kind::End;
        return line.empty() || (why = "nothing follows end", false);
    }
    for (const InputWord& w : kInputWords) {
        if (what != w.word) continue;
        e.kind = Kind::Input;
        e.input.kind = w.kind;
        if (isTouch(w.kind)) {
            // Separate declarators run in order, which matters because each word call moves line
            // on; as arguments of one call their order would be open.
            const std::string_view id = word(line), x = word(line);
            if (!number(id, -(1 << 20), 1 << 20, e.input.id) || !point(x, line, e.input.point))
                return why = "a touch id and a point X Y", false;
        } else if (w.kind == InputKind::KeyPressed || w.kind == InputKind::KeyReleased) {
            int code = 0;
            if (!number(line, 0, kLastKey, code)) return why = "a key code", false;
            e.input.key = static_cast<eng::EventKeyboard::KeyCode>(code);
        } else if (w.kind == InputKind::Wheel) {
            const std::string_view x = word(line), y = word(line);
            if (!point(x, y, e.input.point) || !number(line, -1e4f, 1e4f, e.input.notches))
                return why = "a point X Y and the wheel's steps", false;
        } else if (w.kind == InputKind::Text) {
            std::vector<uint8_t> bytes;
            if (!unhex(line, bytes) || bytes.empty()) return why = "typed text in hex", false;
            e.input.text.assign(bytes.begin(), bytes.end());
        } else if (!line.empty()) {
            return why = "nothing follows " + std::string(what), false;
        }
        return true;
    }
    why = "unknown event \"" + std::string(what) + "\"";
    return false;
}

bool parseHeaderLine(std::string_view line, Recording& out, std::string& why) {
    const std::string_view what = word(line);
    if (what == "seed") return number(line, 0u, 0xFFFFFFFFu, out.seed) || (why = "a 32-bit seed", false);
    if (what == "machine") {
        if (line.size() != 32 || line.find_first_not_of("0123456789ABCDEF") != std::string_view::npos)
            return why = "32 upper-case hexadecimal digits", false;
        out.machineId = std::string(line);
        return true;
    }
    if (what == "size") {
        const size_t x = line.find('x');
        if (x == std::string_view::npos || !number(line.substr(0, x), 64, 8192, out.width) ||
            !number(line.substr(x + 1), 64, 8192, out.height))
            return why = "WxH, each 64 to 8192", false;
        return true;
    }
    if (what == "setting") {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) return why = "KEY=VALUE", false;
        out.settings.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
        return true;
    }
    why = "unknown header line \"" + std::string(what) + "\"";
    return false;
}

std::string seconds(int64_t us) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", static_cast<double>(us) / 1e6);
    return buf;
}

// Both sessions turn the engine's clock into whole microseconds here, so times can be compared for
// equality. Rounding also undoes the division by 1e6 in steps(): 16667 becomes 0.016667 and comes
// back as 16667.
int64_t microseconds(double clock) {
    return std::llround(clock * 1e6);
}

const char* serverName(int kind) {
    return kind == 2 ? "game server" : "login server";
}

std::string command(const std::vector<uint8_t>& p) {
    if (p.size() < packet::kHeaderSize) return "a short packet";
    return "main " + std::to_string(packet::readU16(p.data() + 4)) + "/sub " +
           std::to_string(packet::readU16(p.data() + 6));
}

// Keeps a reference to nowUs, so the session must take the clock away before it goes, as both
// destructors do. The division drops what is below a millisecond: 1500999 reads as 1500 after the
// epoch. HTTP is turned off because the recording has no event for an HTTP answer, so a replay
// could not give one back.
void useGameClock(const int64_t& nowUs) {
    setMillisecondClock([&nowUs] { return kEpochMs + nowUs / 1000; });
    eng::TextureCache::getInstance()->setDecodeAtOnce(true);
    eng::HttpClient::getInstance()->setOffline(true);
}

// --- recording ---

class Recorder : public RunSession, public ChannelTap {
public:
    Recorder(std::string path, Recording header) : _path(std::move(path)), _rec(std::move(header)) {}
    // Takes down the hooks that point into this object before its members go. _fd is still open
    // here only when runEnds did not run.
    ~Recorder() override {
        CTCPSocket::setTap(nullptr);
        eng::setInputTap(nullptr);
        setMillisecondClock(nullptr);
        if (_fd >= 0) ::close(_fd);
    }

    bool start() override {
        _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (_fd < 0) {
            std::fprintf(stderr, "fishgame: cannot write the recording %s\n", _path.c_str());
            return false;
        }
        // The packets carry it; a replay on another installation sends the same.
        _rec.machineId = QVMachineId();
        // Formatted after the machine ID is set, or its line would be left out. The text waits in
        // _out until the first flush.
        _out = formatRecordingHeader(_rec);
        // The Replayer seeds with the same number, so the drand48 family gives both runs the same
        // sequence.
        srand48(_rec.seed);
        useGameClock(_now);
        CTCPSocket::setTap(this);
        eng::setInputTap([this](const eng::InputEvent& e) {
            RecordedEvent r;
            r.kind = Kind::Input;
            r.at = _now;
            r.input = e;
            add(r);
        });
        return true;
    }

    void frameStarts(double clock) override {
        // Writes the events of the frame just ended, then moves the time. All events within a
        // frame carry the same _now, which lets the replay compare times exactly.
        flush();
        _now = microseconds(clock);
    }
    void runEnds(double clock) override {
        RecordedEvent e;
        e.at = microseconds(clock);
        e.kind = Kind::End;
        add(e);
        flush();
        if (_fd >= 0 && ::close(_fd) != 0) fail();
        _fd = -1;
        if (_status == 0) std::printf("recording written to %s\n", _path.c_str());
    }
    bool paced() const override { return true; }
    int status() const override { return _status; }
    std::vector<ScriptStep> steps(const InputScript& script) const override { return script.steps(); }

    // Numbers connections 1, 2, ... in the order they are opened. A channel that opens again
    // replaces its entry in _connections, so its later packets count for the new number. The
    // result is false, where the Replayer gives true, and the real connection goes ahead.
    bool opened(CTCPSocket* channel, int kind, const std::string& host, unsigned short port) override {
        RecordedEvent e;
        e.kind = Kind::Open;
        e.at = _now;
        e.connection = ++_opened;
        e.value = kind == 2 ? 2 : 1;
        e.port = port;
        e.host = host;
        _connections[channel] = {e.connection, Connect_None};
        add(e);
        return false;
    }
    int frameState(CTCPSocket* channel, int reached) override {
        auto it = _connections.find(channel);
        // Adds a line only when the state changes; the same state reported again each frame writes
        // nothing. A new entry starts at Connect_None.
        if (it != _connections.end() && it->second.state != reached) {
            it->second.state = reached;
            RecordedEvent e;
            e.kind = Kind::State;
            e.at = _now;
            e.connection = it->second.number;
            e.value = reached;
            add(e);
        }
        return reached;
    }
    void sent(CTCPSocket* channel, const uint8_t* p, uint16_t size) override {
        addPacket(Kind::Send, channel, p, size, false);
    }
    void delivered(CTCPSocket* channel, const uint8_t* p, uint16_t size, bool inBackground) override {
        addPacket(Kind::Recv, channel, p, size, inBackground);
    }

private:
    struct Connection {
        int number;
        int state;
    };
    void addPacket(Kind kind, CTCPSocket* channel, const uint8_t* p, uint16_t size, bool inBackground) {
        auto it = _connections.find(channel);
        if (it == _connections.end()) return;
        RecordedEvent e;
        e.kind = kind;
        e.at = _now;
        e.connection = it->second.number;
        e.value = inBackground ? 1 : 0;
        e.packet.assign(p, p + size);
        add(e);
    }
    void add(const RecordedEvent& e) { _out += formatRecordedEvent(e); }
    void flush() {
        size_t done = 0;
        // write may take only part of the text, so the loop goes on from done: of 5000 bytes with
        // 4096 taken, the next call offers the last 904.
        while (_fd >= 0 && done < _out.size()) {
            const ssize_t n = ::write(_fd, _out.data() + done, _out.size() - done);
            if (n <= 0) {
                fail();
                break;
            }
            done += static_cast<size_t>(n);
        }
        _out.clear();
    }
    // Prints the message for the first failure only. With _fd at -1 later flushes throw their text
    // away, so the game plays on and status() tells of the failure.
    void fail() {
        if (_status == 0) std::fprintf(stderr, "fishgame: cannot write the recording %s\n", _path.c_str());
        _status = 1;
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }

    int _fd = -1;
    std::string _path;
    Recording _rec;
    std::string _out;
    int64_t _now = 0;
    int _status = 0;
    int _opened = 0;
    // The channel's current connection (a channel object, or its address, may carry several in turn).
    std::map<CTCPSocket*, Connection> _connections;
};

// --- replay ---

class Replayer : public RunSession, public ChannelTap {
public:
    // Sorts the events by connection. The pointers lead into _rec.events, which must not change
    // after this. An open event adds its Conn before _conns is indexed, and c is looked up anew
    // for each event because emplace_back may move the list. parseEvent gives state, recv and send
    // events a connection of at least 1, so c is not null for them.
    explicit Replayer(Recording rec) : _rec(std::move(rec)) {
        for (const RecordedEvent& e : _rec.events) {
            if (e.kind == Kind::Open) _conns.emplace_back().open = &e;
            if (e.kind == Kind::End) _endAt = e.at;
            _lastAt = e.at;
            Conn* c = e.connection > 0 ? &_conns[static_cast<size_t>(e.connection) - 1] : nullptr;
            if (e.kind == Kind::State) c->states.push_back(&e);
            if (e.kind == Kind::Recv) c->recvs.push_back(&e);
            if (e.kind == Kind::Send) c->sends.push_back(&e);
        }
        // A recording without an end line, as a run that was cut off leaves it, ends at its last
        // event.
        if (_endAt < 0) _endAt = _lastAt;
    }
    ~Replayer() override {
        CTCPSocket::setTap(nullptr);
        setMillisecondClock(nullptr);
        QVReplayMachineId("");
    }

    bool start() override {
        srand48(_rec.seed);
        useGameClock(_now);
        // Sent packets carry the machine ID, so without the recorded one the comparison in sent()
        // would fail on another installation.
        QVReplayMachineId(_rec.machineId);
        CTCPSocket::setTap(this);
        return true;
    }

    void frameStarts(double clock) override { _now = microseconds(clock); }
    void runEnds(double clock) override {
        // A run stopped early, for example by --frames, is no difference: the status stays 0 and
        // the events still to come are not looked at.
        if (_status == 0 && microseconds(clock) < _endAt) {
            std::printf("replay stopped at %s, before the recording's end at %s: it matched so far\n",
                        seconds(microseconds(clock)).c_str(), seconds(_endAt).c_str());
            return;
        }
        for (size_t i = 0; i < _conns.size() && _status == 0; ++i) {
            const Conn& c = _conns[i];
            const std::string name = connectionName(static_cast<int>(i) + 1, c.open->value);
            // A connection whose channel was taken over by a later one has no channel either;
            // closedOnce tells it from one that was never opened.
            if (!c.channel && !c.closedOnce) {
                differ(name + ": opened at " + seconds(c.open->at) +
                       " in the recording, never in the replay");
            } else if (c.nextSend < c.sends.size()) {
                const RecordedEvent& s = *c.sends[c.nextSend];
                differ(name + ", sent packet " + std::to_string(c.nextSend + 1) + " (" + command(s.packet) +
                       ") at " + seconds(s.at) + " in the recording: the replay did not send it");
            } else if (c.nextRecv < c.recvs.size()) {
                const RecordedEvent& r = *c.recvs[c.nextRecv];
                differ(name + ", received packet " + std::to_string(c.nextRecv + 1) + " (" +
                       command(r.packet) + ") due at " + seconds(r.at) + " was never delivered");
            }
        }
        if (_status == 0) std::printf("replay matched the recording: %zu connections\n", _conns.size());
    }
    bool paced() const override { return false; }
    int status() const override { return _status; }
    std::vector<ScriptStep> steps(const InputScript& script) const override {
        // The recorded input first among steps of the same time: a picture shows what came before it.
        std::vector<ScriptStep> out;
        auto own = script.steps().begin();
        for (const RecordedEvent& e : _rec.events) {
            if (e.kind != Kind::Input) continue;
            // Takes over the script's own steps with a time before this input. own is kept between
            // rounds, so each step is looked at in turn and none is taken twice.
            for (; own != script.steps().end() && microseconds(own->at) < e.at; ++own)
                out.push_back(*own);
            ScriptStep s;
            s.kind = ScriptStep::Kind::Recorded;
            s.at = static_cast<double>(e.at) / 1e6;
            s.input = e.input;
            s.source = "the recorded " + std::string(inputWord(e.input.kind));
            out.push_back(std::move(s));
        }
        // Steps exactly at the end are still taken, ahead of the quit step added below.
        for (; own != script.steps().end() && microseconds(own->at) <= _endAt; ++own)
            out.push_back(*own);
        ScriptStep quit;
        quit.kind = ScriptStep::Kind::Quit;
        quit.at = static_cast<double>(_endAt) / 1e6;
        quit.source = "the recording's end";
        out.push_back(quit);
        for (; own != script.steps().end(); ++own)
            std::fprintf(stderr, "fishgame: %s comes after the recording's end (%s); not taken\n",
                         own->source.c_str(), seconds(_endAt).c_str());
        return out;
    }

    // The n-th opening in the replay must match the n-th in the recording in kind and game time;
    // host and port are not compared. Returns true in every case, even after a difference, so the
    // tap keeps the connection in its own hands.
    bool opened(CTCPSocket* channel, int kind, const std::string&, unsigned short) override {
        const int number = ++_opened;
        if (_status) return true;
        const std::string name = connectionName(number, kind);
        if (number > static_cast<int>(_conns.size())) {
            differ(name + ": opened at " + seconds(_now) + ", the recording has " +
                   std::to_string(_conns.size()) + " connections");
            return true;
        }
        Conn& c = _conns[static_cast<size_t>(number) - 1];
        if (c.open->value != (kind == 2 ? 2 : 1)) {
            differ(name + ": opened at " + seconds(_now) + ", the recording opened its " +
                   serverName(c.open->value) + " connection there");
        } else if (c.open->at != _now) {
            differ(name + ": opened at " + seconds(_now) + ", the recording at " + seconds(c.open->at));
        }
        // Releases the connection this channel carried before, so that find() gives the new one.
        // This has to come before c.channel is set, or the loop would release the new one too.
        for (Conn& other : _conns)
            if (other.channel == channel) {
                other.channel = nullptr;
                other.closedOnce = true;
            }
        c.channel = channel;
        return true;
    }
    // Gives the game the recorded state instead of the socket's own and queues the packets due in
    // this frame. An event dated before _now means no update ran in the frame where it was due,
    // which counts as a difference. Calls after a difference only repeat the last state.
    int frameState(CTCPSocket* channel, int) override {
        Conn* c = find(channel);
        if (!c || _status) return c ? c->state : Connect_None;
        const std::string name = connectionName(c->number(*this), c->open->value);
        for (; c->nextState < c->states.size() && c->states[c->nextState]->at <= _now; ++c->nextState) {
            const RecordedEvent& s = *c->states[c->nextState];
            if (s.at < _now)
                differ(name + ": its update did not run at " + seconds(s.at) +
                       ", where the recording's state became " + std::to_string(s.value));
            c->state = s.value;
        }
        for (; c->nextRecv < c->recvs.size() && c->recvs[c->nextRecv]->at <= _now; ++c->nextRecv) {
            const RecordedEvent& r = *c->recvs[c->nextRecv];
            if (r.at < _now) {
                differ(name + ", received packet " + std::to_string(c->nextRecv + 1) + " (" +
                       command(r.packet) + ") due at " + seconds(r.at) +
                       ": the connection's update did not run then");
                break;
            }
            channel->tapQueue(r.packet.data(), static_cast<uint16_t>(r.packet.size()), r.value != 0);
        }
        return c->state;
    }
    // Compares the n-th packet sent on a connection with the n-th recorded: first that there is
    // one, then its time, then its bytes. n counts from 0, the messages from 1.
    void sent(CTCPSocket* channel, const uint8_t* p, uint16_t size) override {
        Conn* c = find(channel);
        if (!c || _status) return;
        const size_t n = c->nextSend++;
        const std::string name =
            connectionName(c->number(*this), c->open->value) + ", sent packet " + std::to_string(n + 1);
        const std::vector<uint8_t> got(p, p + size);
        if (n >= c->sends.size()) {
            differ(name + " (" + command(got) + ") at " + seconds(_now) + ": the recording sent no more");
            return;
        }
        const RecordedEvent& want = *c->sends[n];
        if (want.at != _now) {
            differ(name + " (" + command(got) + ") at " + seconds(_now) + ", the recording's (" +
                   command(want.packet) + ") at " + seconds(want.at));
            return;
        }
        // Stops at the first unequal byte or at the shorter end. Bytes count from 0: 08 00 against
        // 08 01 stops at i = 1. If one packet is the start of the other, the lengths are reported
        // instead.
        size_t i = 0;
        while (i < got.size() && i < want.packet.size() && got[i] == want.packet[i])
            ++i;
        if (i == got.size() && i == want.packet.size()) return;
        char what[96];
        if (i < got.size() && i < want.packet.size())
            std::snprintf(what, sizeof what, "byte %zu is 0x%02x, the recording's 0x%02x", i, got[i],
                          want.packet[i]);
        else
            std::snprintf(what, sizeof what, "%zu bytes, the recording's %zu", got.size(),
                          want.packet.size());
        differ(name + " (" + command(got) + ") at " + seconds(_now) + ": " + what);
    }
    void delivered(CTCPSocket*, const uint8_t*, uint16_t, bool) override {}

private:
    struct Conn {
        const RecordedEvent* open = nullptr;
        // In recorded order; the indexes below mark the first entry of each list not yet used.
        std::vector<const RecordedEvent*> states, recvs, sends;
        size_t nextState = 0, nextRecv = 0, nextSend = 0;
        int state = Connect_None;
        CTCPSocket* channel = nullptr;
        bool closedOnce = false;
        // The place in the list gives the number, so this works only on an element of r._conns,
        // not on a copy.
        int number(const Replayer& r) const { return static_cast<int>(this - r._conns.data()) + 1; }
    };
    Conn* find(CTCPSocket* channel) {
        for (Conn& c : _conns)
            if (c.channel == channel) return &c;
        return nullptr;
    }
    static std::string connectionName(int number, int kind) {
        return std::string(serverName(kind)) + " connection " + std::to_string(number);
    }
    // Reports the first difference and asks the engine to end. _status then silences later ones
    // and makes opened, frameState and sent stop comparing.
    void differ(const std::string& line) {
        if (_status) return;
        _status = 1;
        std::fprintf(stderr, "fishgame: replay differs: %s\n", line.c_str());
        std::fflush(stderr);
        eng::Director::getInstance()->end();
    }

    Recording _rec;
    std::vector<Conn> _conns;
    int64_t _endAt = -1, _lastAt = 0;
    int64_t _now = 0;
    int _opened = 0;
    int _status = 0;
};

// An empty file gives an empty string and true; parseRecording is what refuses it.
bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return !in.bad();
}

} // namespace

// Reads the magic line, then header lines, then events. A line that starts with a digit is an
// event, so no header word may start with one. The Replayer relies on what is checked here:
// connection numbers without gaps, times that do not go back and no event after the end. A missing
// end line is accepted.
bool parseRecording(std::string_view text, Recording& out, std::string& error) {
    out = Recording{};
    int lineNo = 0;
    bool first = true;
    int connections = 0;
    bool ended = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto refuse = [&](const std::string& why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        // The magic must be on the very first line; even a comment or blank line before it is
        // refused.
        if (first) {
            std::string_view rest = line;
            int version = 0;
            if (word(rest) != kMagic || !number(rest, 1, 1 << 20, version))
                return refuse(std::string("not a recording (it starts with \"") + kMagic + " 1\")");
            if (version != Recording::kVersion)
                return refuse("a recording of version " + std::to_string(version) +
                              ", this game reads version " + std::to_string(Recording::kVersion));
            first = false;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        // Only a line's end may carry one (a file saved on another system).
        if (line.find('\r') != std::string_view::npos) return refuse("a carriage return inside the line");
        std::string why;
        if (line.front() < '0' || line.front() > '9') {
            if (!out.events.empty()) return refuse("header lines come before the events");
            if (!parseHeaderLine(line, out, why)) return refuse(why);
            continue;
        }
        if (ended) return refuse("nothing follows the end");
        RecordedEvent e;
        if (!parseEvent(line, connections, e, why)) return refuse(why);
        // Equal times are allowed, as the events of one frame share theirs.
        if (!out.events.empty() && e.at < out.events.back().at) return refuse("the time goes back");
        if (e.kind == Kind::Open) ++connections;
        ended = e.kind == Kind::End;
        out.events.push_back(std::move(e));
    }
    if (first) {
        error = "an empty file";
        return false;
    }
    return true;
}

// Writes what parseHeaderLine reads. An empty machine ID gets no line, because the parser demands
// 32 digits. Setting values must have no line breaks; prepareRunSession leaves such values out.
std::string formatRecordingHeader(const Recording& r) {
    std::string out = std::string(kMagic) + " " + std::to_string(Recording::kVersion) + "\n";
    out += "seed " + std::to_string(r.seed) + "\n";
    out += "size " + std::to_string(r.width) + "x" + std::to_string(r.height) + "\n";
    if (!r.machineId.empty()) out += "machine " + r.machineId + "\n";
    for (const auto& [key, value] : r.settings)
        out += "setting " + key + "=" + value + "\n";
    return out;
}

std::string formatRecordedEvent(const RecordedEvent& e) {
    std::string out = std::to_string(e.at) + " ";
    const std::string c = std::to_string(e.connection);
    switch (e.kind) {
    case Kind::Open:
        out += "open " + c + " " + std::to_string(e.value) + " " + std::to_string(e.port) + " " + e.host;
        break;
    case Kind::State:
        out += "state " + c + " " + std::to_string(e.value);
        break;
    case Kind::Recv:
        out += "recv " + c + " " + std::to_string(e.value) + " " + hex(e.packet.data(), e.packet.size());
        break;
    case Kind::Send:
        out += "send " + c + " " + hex(e.packet.data(), e.packet.size());
        break;
    case Kind::End:
        out += "end";
        break;
    case Kind::Input: {
        out += inputWord(e.input.kind);
        char buf[80];
        if (isTouch(e.input.kind)) {
            // Nine significant digits bring a float back exactly: 0.1f is written as 0.100000001.
            // The replayed touch then has the very same point.
            std::snprintf(buf, sizeof buf, " %d %.9g %.9g", e.input.id, e.input.point.x, e.input.point.y);
            out += buf;
        } else if (e.input.kind == InputKind::KeyPressed || e.input.kind == InputKind::KeyReleased) {
            out += " " + std::to_string(static_cast<int>(e.input.key));
        } else if (e.input.kind == InputKind::Wheel) {
            std::snprintf(buf, sizeof buf, " %.9g %.9g %.9g", e.input.point.x, e.input.point.y,
                          e.input.notches);
            out += buf;
        } else if (e.input.kind == InputKind::Text) {
            // Hex keeps spaces and line breaks in typed text from splitting the event line.
            out += " " + hex(reinterpret_cast<const uint8_t*>(e.input.text.data()), e.input.text.size());
        }
        break;
    }
    }
    return out + "\n";
}

// With neither option given, out stays as it was and the result is true. For a replay it rewrites
// the overrides and the window from the recording, so it has to run before those are put to use.
bool prepareRunSession(DesktopOptions& o, std::unique_ptr<RunSession>& out) {
    if (!o.replayFile.empty()) {
        for (const ScriptStep& s : o.script.steps())
            if (s.kind != ScriptStep::Kind::Screenshot && s.kind != ScriptStep::Kind::Quit) {
                std::fprintf(stderr,
                             "fishgame: %s: a replay plays the recorded input; only --screenshot is taken\n",
                             s.source.c_str());
                return false;
            }
        std::string text, error;
        Recording rec;
        if (!readWholeFile(o.replayFile, text)) {
            std::fprintf(stderr, "fishgame: cannot read the recording %s\n", o.replayFile.c_str());
            return false;
        }
        if (!parseRecording(text, rec, error)) {
            std::fprintf(stderr, "fishgame: %s: %s\n", o.replayFile.c_str(), error.c_str());
            return false;
        }
        // Recorded settings come first, then those of this command line, and the off-screen view
        // last.
        Settings::Overrides settings = rec.settings;
        settings.insert(settings.end(), o.overrides.begin(), o.overrides.end());
        settings.emplace_back("view", "offscreen");
        o.overrides = std::move(settings);
        // The size is read before rec is moved into the Replayer below.
        o.window = eng::Size(static_cast<float>(rec.width), static_cast<float>(rec.height));
        out = std::make_unique<Replayer>(std::move(rec));
        return true;
    }
    if (o.recordFile.empty()) return true;
    Recording header;
    // Keeps the low 32 bits of the clock's count, so runs started at different times get different
    // seeds in practice.
    header.seed = static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    header.width = static_cast<int>(o.window.width);
    header.height = static_cast<int>(o.window.height);
    for (const auto& [key, value] : o.overrides) {
        // Left out are unknown keys, secret ones, the view, which a replay sets itself, and values
        // with a line break, which would split the setting line in two. The key is written as the
        // table spells it, not as it was typed.
        const SettingDef* def = findDeploymentSetting(key);
        if (!def || def->secret() || std::string(def->key) == "view" ||
            value.find_first_of("\r\n") != std::string::npos)
            continue;
        header.settings.emplace_back(def->key, value);
    }
    out = std::make_unique<Recorder>(o.recordFile, std::move(header));
    return true;
}
