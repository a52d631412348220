/*
 * Reads the manifest text, one asset description per line, into a Manifest. Loader splits the text
 * into Line records, stores the fish first, then takes the other lines in file order; the handlers
 * check the attributes, expand %d patterns into single assets and append them. Trouble goes
 * through one error string, with a line number where a line is to blame, and the first problem
 * ends the load. A last pass rejects output paths and frame names that occur twice. The functions
 * at the end also give the generator its key for shared pictures and its list of output files.
 */
#include "Manifest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace artgen {

namespace {

// One manifest line after splitting: the first word is the kind, bare words before any attribute
// are names, and key=value words are attributes. `number` counts from 1 and includes skipped
// lines, so messages match a text editor.
struct Line {
    int number = 0;
    std::string kind;
    std::vector<std::string> args;
    Attrs attrs;
};

// Splits one line into words; double quotes keep spaces inside a word and are dropped.
bool splitWords(const std::string& text, std::vector<std::string>& words, std::string& error) {
    std::string cur;
    // `any` records that a word has begun even if it is still empty, so a quoted empty word is
    // kept while a run of blanks adds none.
    bool inQuote = false, any = false;
    for (char c : text) {
        // Quotes may open inside a word: caption="Start game" becomes the single word
        // caption=Start game. There is no escape for a quote itself.
        if (c == '"') {
            inQuote = !inQuote;
            any = true;
        } else if (!inQuote && (c == ' ' || c == '\t' || c == '\r')) {
            if (any) words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (inQuote) {
        error = "unterminated quote";
        return false;
    }
    if (any) words.push_back(cur);
    return true;
}

bool parseSize(const std::string& text, int& w, int& h) {
    char extra = 0;
    // The extra %c catches trailing text: "120x80" fills two fields and passes, "120x80px" fills
    // three and fails. On failure `w` and `h` may already have changed, so callers must not use
    // them then.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2) return false;
    return w > 0 && h > 0 && w <= 8192 && h <= 8192;
}

bool parseFloat(const std::string& text, float& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    // The number has to use up the whole text: "1.5" passes, "1.5s" stops at the s and fails.
    return end && *end == 0;
}

// Empty parts are kept, including a last one, so the result has one entry more than there are
// bars: "A||C" gives "A", "" and "C". That lets a caption in the middle be left blank without
// shifting the others.
std::vector<std::string> splitBar(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '|') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// The attribute `key` as a number, `fallback` when the line has none.
int attrInt(const Line& l, const char* key, int fallback) {
    auto it = l.attrs.find(key);
    // The fallback is for a missing key only. Text that is no number reads as 0, so count=x is
    // turned down by the range check in frames.
    return it == l.attrs.end() ? fallback : std::atoi(it->second.c_str());
}

// Must count exactly what expandPattern replaces, the plain "%d". A form such as "%02d" is not
// counted here and is copied as ordinary text there.
int countConversions(const std::string& pattern) {
    int n = 0;
    for (size_t i = 0; i + 1 < pattern.size(); ++i)
        if (pattern[i] == '%' && pattern[i + 1] == 'd') ++n;
    return n;
}

class Loader {
public:
    Loader(Manifest& m, std::string& error) : _m(m), _error(error) {}

    // Fish lines may stand anywhere because they are read in a pass of their own, but a sheet has
    // to come before the frames that name it. On failure the Manifest keeps what was added up to
    // then.
    bool run(const std::string& text) {
        std::vector<Line> lines;
        if (!tokenize(text, lines)) return false;
        // The fish catalogue first: frames and outlines take their sizes from it.
        for (const Line& l : lines)
            if (l.kind == "fish" && !fish(l)) return false;
        for (const Line& l : lines) {
            bool ok = true;
            if (l.kind == "fish") continue;
            if (l.kind == "image")
                ok = image(l, false);
            else if (l.kind == "button")
                ok = image(l, true);
            else if (l.kind == "digits")
                ok = digits(l);
            else if (l.kind == "sheet")
                ok = sheet(l);
            else if (l.kind == "frames")
                ok = frames(l);
            else if (l.kind == "outline")
                ok = outline(l);
            else if (l.kind == "particles")
                ok = particles(l);
            else if (l.kind == "sound")
                ok = sound(l);
            else if (l.kind == "text")
                ok = textAsset(l);
            else
                ok = fail(l, "unknown kind '" + l.kind + "'");
            if (!ok) return false;
        }
        return checkUnique();
    }

private:
    Manifest& _m;
    std::string& _error;

    // Returns false so that a handler can report and leave in one statement.
    bool fail(const Line& l, const std::string& what) {
        _error = "manifest line " + std::to_string(l.number) + ": " + what;
        return false;
    }

    bool tokenize(const std::string& text, std::vector<Line>& lines) {
        std::istringstream in(text);
        std::string raw;
        int number = 0;
        while (std::getline(in, raw)) {
            ++number;
            size_t start = raw.find_first_not_of(" \t\r");
            // A # starts a comment only as the first visible character of a line; later on it
            // belongs to a value, as in color=#ff8000.
            if (start == std::string::npos || raw[start] == '#') continue;
            std::vector<std::string> words;
            std::string err;
            Line l;
            l.number = number;
            if (!splitWords(raw, words, err)) return fail(l, err);
            // A first word exists, because the line has at least one character that is not blank.
            l.kind = words[0];
            for (size_t i = 1; i < words.size(); ++i) {
                const std::string& w = words[i];
                size_t eq = w.find('=');
                if (eq == 0) return fail(l, "'" + w + "' has no key");
                // These two words may stand without a value and are stored as "1". Any other bare
                // word is a name.
                bool flag = w == "on" || w == "pressed";
                // Splits at the first = sign, so the value may contain more of them. A repeated
                // key keeps its last value.
                if (eq != std::string::npos)
                    l.attrs[w.substr(0, eq)] = w.substr(eq + 1);
                else if (flag)
                    l.attrs[w] = "1";
                else if (l.attrs.empty())
                    l.args.push_back(w); // names come before the attributes
                else
                    return fail(l, "'" + w + "' after the attributes");
            }
            lines.push_back(std::move(l));
        }
        return true;
    }

    // The number of names must match exactly, which lets the handlers index `args` without further
    // checks.
    bool needArgs(const Line& l, size_t n) {
        if (l.args.size() == n) return true;
        return fail(l, "expected " + std::to_string(n) + " name(s), found " + std::to_string(l.args.size()));
    }

    // `out` is set to the fallback when the key is missing, so that counts as success; just a
    // malformed colour fails.
    bool color(const Line& l, const char* key, Color& out, const Color& fallback) {
        auto it = l.attrs.find(key);
        if (it == l.attrs.end()) {
            out = fallback;
            return true;
        }
        if (!parseColor(it->second, out)) return fail(l, std::string("bad colour ") + key + "=" + it->second);
        return true;
    }

    bool size(const Line& l, int& w, int& h) {
        auto it = l.attrs.find("size");
        if (it == l.attrs.end()) return fail(l, "missing size=WxH");
        if (!parseSize(it->second, w, h)) return fail(l, "bad size " + it->second);
        return true;
    }

    // Without range= the list holds a single 0 so that the callers' loops run once. They test for
    // the attribute separately, which keeps this 0 out of the file name.
    bool range(const Line& l, std::vector<int>& out) {
        auto it = l.attrs.find("range");
        if (it == l.attrs.end()) {
            out = {0};
            return true;
        }
        if (!parseList(it->second, out)) return fail(l, "bad range " + it->second);
        return true;
    }

    bool fish(const Line& l) {
        if (!needArgs(l, 1)) return false;
        FishSpec f;
        std::vector<int> t;
        // parseList also takes ranges and lists, so the size test is what turns down "3,4" or
        // "12-14" as a type.
        if (!parseList(l.args[0], t) || t.size() != 1) return fail(l, "bad fish type " + l.args[0]);
        f.type = t[0];
        if (!size(l, f.w, f.h) || !color(l, "color", f.color, Color{})) return false;
        f.shape = l.attrs.count("shape") ? l.attrs.at("shape") : "fish";
        f.name = l.attrs.count("name") ? l.attrs.at("name") : "";
        // Tested before storing, since the assignment below would silently replace the earlier
        // fish.
        if (_m.fish.count(f.type)) return fail(l, "fish type listed twice");
        _m.fish[f.type] = f;
        return true;
    }

    // Builds one asset for each index and state. A button with pattern b_%d_%d.png and range=1-2
    // gives b_1_0.png, b_1_1.png, b_2_0.png and b_2_1.png, the last number being the state.
    bool image(const Line& l, bool button) {
        if (!needArgs(l, 1)) return false;
        ImageAsset base;
        if (!size(l, base.w, base.h)) return false;
        if (!color(l, "color", base.color, Color{0.5f, 0.5f, 0.5f, 1}) ||
            !color(l, "color2", base.color2, Color{1, 1, 1, 1}))
            return false;
        base.style = l.attrs.count("style") ? l.attrs.at("style") : (button ? "button" : "panel");
        base.caption = l.attrs.count("caption") ? l.attrs.at("caption") : "";
        base.on = l.attrs.count("on") > 0;
        base.attrs = l.attrs;
        std::vector<int> indices;
        if (!range(l, indices)) return false;
        // These lists go by position in range=, not by its values: with range=5-7 the second
        // caption belongs to 5 + 1 = 6. All states of a button share the entry.
        std::vector<std::string> captions, colors;
        if (l.attrs.count("captions")) captions = splitBar(l.attrs.at("captions"));
        if (l.attrs.count("colors")) colors = splitBar(l.attrs.at("colors"));
        if (!captions.empty() && captions.size() != indices.size())
            return fail(l, "captions= lists " + std::to_string(captions.size()) + " texts for " +
                               std::to_string(indices.size()) + " pictures");
        if (!colors.empty() && colors.size() != indices.size())
            return fail(l, "colors= does not match range=");
        std::vector<std::string> states = {"normal"};
        if (button) {
            states = {"normal", "pressed"};
            // variants= replaces both default states. The names go into `state`, while the file
            // name gets their position, counted from 0.
            if (l.attrs.count("variants")) {
                states.clear();
                std::stringstream ss(l.attrs.at("variants"));
                std::string part;
                while (std::getline(ss, part, ','))
                    states.push_back(part);
            }
        }
        const std::string& pattern = l.args[0];
        int conv = countConversions(pattern);
        bool ranged = l.attrs.count("range") > 0;
        // One %d for range= and one for the button state. A pattern with too few would give
        // several pictures the same path.
        int wanted = (ranged ? 1 : 0) + (button ? 1 : 0);
        if (conv != wanted)
            return fail(l, pattern + ": expected " + std::to_string(wanted) + " %d conversion(s), found " +
                               std::to_string(conv));
        for (size_t i = 0; i < indices.size(); ++i) {
            for (size_t s = 0; s < states.size(); ++s) {
                ImageAsset a = base;
                a.index = indices[i];
                // A plain image has no list of states to choose from, so the bare word "pressed"
                // on its line sets it.
                a.state = !button && l.attrs.count("pressed") ? "pressed" : states[s];
                if (!captions.empty()) a.caption = captions[i];
                if (!colors.empty() && !parseColor(colors[i], a.color))
                    return fail(l, "bad colour " + colors[i]);
                std::vector<int> values;
                // The order of the values fixes what the conversions mean: range value first,
                // state second.
                if (ranged) values.push_back(indices[i]);
                if (button) values.push_back(static_cast<int>(s));
                if (!expandPattern(pattern, values, a.path)) return fail(l, "cannot expand " + pattern);
                _m.images.push_back(a);
            }
        }
        return true;
    }

    bool digits(const Line& l) {
        if (!needArgs(l, 1)) return false;
        DigitAsset d;
        d.path = l.args[0];
        auto g = l.attrs.find("glyph");
        if (g == l.attrs.end() || !parseSize(g->second, d.glyphW, d.glyphH)) return fail(l, "bad glyph=WxH");
        std::string first = l.attrs.count("first") ? l.attrs.at("first") : "0";
        std::string last = l.attrs.count("last") ? l.attrs.at("last") : "9";
        // Both ends must be single characters, and the last may not come before the first in
        // character code; equal ends are allowed.
        if (first.size() != 1 || last.size() != 1 || last[0] < first[0]) return fail(l, "bad first=/last=");
        d.first = first[0];
        d.last = last[0];
        if (!color(l, "color", d.color, Color{})) return false;
        if (l.attrs.count("extra")) d.extra = splitBar(l.attrs.at("extra"));
        _m.digits.push_back(d);
        return true;
    }

    bool sheet(const Line& l) {
        if (!needArgs(l, 1)) return false;
        // `frames` finds a sheet by this name, so it has to be unique.
        if (_m.sheet(l.args[0])) return fail(l, "sheet listed twice");
        SheetAsset s;
        s.base = l.args[0];
        s.maxSize = attrInt(l, "max", s.maxSize);
        if (s.maxSize < 64 || s.maxSize > 8192) return fail(l, "bad max=");
        _m.sheets.push_back(s);
        return true;
    }

    const FishSpec* fishOf(const Line& l, int type) {
        auto it = _m.fish.find(type);
        // Reports the failure itself, so callers just return false on null. The catalogue is
        // complete by now because run loads all fish first.
        if (it == _m.fish.end()) {
            fail(l, "fish type " + std::to_string(type) + " is not in the catalogue");
            return nullptr;
        }
        return &it->second;
    }

    // The picture size of a frame drawn from the fish catalogue.
    bool fishFrameSize(const Line& l, const std::string& draw, int type, int& w, int& h) {
        if (draw == "morph") {
            const FishSpec* a = fishOf(l, attrInt(l, "from", -1));
            const FishSpec* b = fishOf(l, attrInt(l, "to", -1));
            if (!a || !b) return false;
            // The frame must hold both fish: 100 × 60 and 80 × 90 give 100 × 90.
            w = std::max(a->w, b->w);
            h = std::max(a->h, b->h);
            return true;
        }
        const FishSpec* f = fishOf(l, type);
        if (!f) return false;
        w = f->w;
        h = f->h;
        if (draw == "glow" || draw == "dieglow") {
            // Room for the light around the fish: 130% of the width and 120% of the height, cut to
            // whole pixels and then raised to an even number, so the centre falls between two
            // pixels. A width of 47 gives 61 and then 62; 45 gives 58 and stays.
            w = (f->w * 13 / 10 + 1) & ~1;
            h = (f->h * 12 / 10 + 1) & ~1;
        }
        return true;
    }

    // Makes count frames for each fish in the list. With pattern f%d_%d.png, fish=1,2 and count=3
    // it adds six, from f1_0.png to f2_2.png.
    bool frames(const Line& l) {
        if (!needArgs(l, 2)) return false;
        // Points into the sheet vector and stays valid here because this method adds frames but no
        // sheets.
        SheetAsset* s = nullptr;
        for (auto& sh : _m.sheets)
            if (sh.base == l.args[0]) s = &sh;
        if (!s) return fail(l, "frames for unknown sheet " + l.args[0]);
        const std::string& pattern = l.args[1];
        std::string draw = l.attrs.count("draw") ? l.attrs.at("draw") : "";
        if (draw.empty()) return fail(l, "missing draw=");
        // A single -1 makes the loop below run once when the line has no fish= list.
        std::vector<int> types = {-1};
        bool byFish = l.attrs.count("fish") > 0;
        if (byFish && !parseList(l.attrs.at("fish"), types)) return fail(l, "bad fish= list");
        int count = attrInt(l, "count", 1);
        if (count < 1 || count > 1000) return fail(l, "bad count=");
        // Fewer poses than frames means that the animation repeats. Keeping the value between 1
        // and count also keeps drawFrame from dividing by zero.
        int poses = attrInt(l, "poses", count);
        if (poses < 1 || poses > count) return fail(l, "bad poses=");
        int conv = countConversions(pattern);
        // count= asks for its own %d even when it is 1, because the test is for the attribute and
        // not its value.
        int wanted = (byFish ? 1 : 0) + (l.attrs.count("count") ? 1 : 0);
        if (conv != wanted)
            return fail(l, pattern + ": expected " + std::to_string(wanted) + " %d conversion(s)");
        Color c;
        if (!color(l, "color", c, Color{})) return false;
        for (int type : types) {
            int fishType = type;
            // fishtype= chooses a fish for the drawing without putting its number into the frame
            // name, unlike fish=.
            if (!byFish) fishType = attrInt(l, "fishtype", fishType);
            int w = 0, h = 0;
            // An explicit size wins over the catalogue; morph takes its size from from= and to=
            // instead of a fish type.
            if (l.attrs.count("size")) {
                if (!size(l, w, h)) return false;
            } else if (fishType >= 0 || draw == "morph") {
                if (!fishFrameSize(l, draw, fishType, w, h)) return false;
            } else {
                return fail(l, "frames without a fish need size=");
            }
            // With size= given, the catalogue has not been asked yet, so an unknown type is caught
            // here.
            if (fishType >= 0 && !fishOf(l, fishType)) return false;
            for (int i = 0; i < count; ++i) {
                FrameSpec f;
                std::vector<int> values;
                if (byFish) values.push_back(type);
                if (l.attrs.count("count")) values.push_back(i);
                if (!expandPattern(pattern, values, f.name)) return fail(l, "cannot expand " + pattern);
                f.w = w;
                f.h = h;
                f.draw = draw;
                f.fishType = fishType;
                f.index = i;
                f.poses = poses;
                // With count=6 and poses=3 this runs 0, 1, 2, 0, 1, 2, so the second half shares
                // the pictures of the first.
                f.pose = i % poses;
                f.color = c;
                f.morphFrom = attrInt(l, "from", -1);
                f.morphTo = attrInt(l, "to", -1);
                f.attrs = l.attrs;
                // The remaining attributes become part of pictureKey. fish= and count= are dropped
                // because fishType and pose already carry what matters: otherwise fish=1 and
                // fish=1-3 would get separate pictures of the same fish.
                f.attrs.erase("fish");
                f.attrs.erase("count");
                s->frames.push_back(f);
            }
        }
        return true;
    }

    bool outline(const Line& l) {
        if (!needArgs(l, 2)) return false;
        // Lines with the same path add to one outline file, so the path enters the list of files
        // once and passes checkUnique.
        OutlineAsset* o = nullptr;
        for (auto& ol : _m.outlines)
            if (ol.path == l.args[0]) o = &ol;
        if (!o) {
            _m.outlines.push_back(OutlineAsset{l.args[0], {}});
            // Taken after the push, which may move the vector's elements.
            o = &_m.outlines.back();
        }
        if (l.attrs.count("fish")) {
            std::vector<int> types;
            if (!parseList(l.attrs.at("fish"), types)) return fail(l, "bad fish= list");
            for (int t : types) {
                const FishSpec* f = fishOf(l, t);
                if (!f) return false;
                BodySpec b;
                // The pattern needs exactly one %d here, as expandPattern fails on an unused
                // value. The branch for bodies without a fish takes the name as it stands.
                if (!expandPattern(l.args[1], {t}, b.name)) return fail(l, "cannot expand " + l.args[1]);
                b.fishType = t;
                b.w = f->w;
                b.h = f->h;
                b.shape = f->shape;
                o->bodies.push_back(b);
            }
        } else {
            BodySpec b;
            b.name = l.args[1];
            if (!size(l, b.w, b.h)) return false;
            b.shape = l.attrs.count("shape") ? l.attrs.at("shape") : "box";
            o->bodies.push_back(b);
        }
        return true;
    }

    bool particles(const Line& l) {
        if (!needArgs(l, 1)) return false;
        ParticleAsset p;
        p.path = l.args[0];
        p.style = l.attrs.count("style") ? l.attrs.at("style") : "burst";
        // "embedded" is the word writeParticles looks for to draw the dot itself.
        p.texture = l.attrs.count("texture") ? l.attrs.at("texture") : "embedded";
        if (!color(l, "color", p.color, Color{})) return false;
        _m.particles.push_back(p);
        return true;
    }

    bool sound(const Line& l) {
        if (!needArgs(l, 1)) return false;
        SoundAsset base;
        base.kind = l.attrs.count("kind") ? l.attrs.at("kind") : "effect";
        base.tone = l.attrs.count("tone") ? l.attrs.at("tone") : "pop";
        if (l.attrs.count("seconds") && !parseFloat(l.attrs.at("seconds"), base.seconds))
            return fail(l, "bad seconds=");
        // Checked even when seconds= is missing, so the default has to lie above 0 and up to 30 as
        // well.
        if (base.seconds <= 0 || base.seconds > 30) return fail(l, "seconds= out of range");
        if (l.attrs.count("freq") && !parseFloat(l.attrs.at("freq"), base.freq)) return fail(l, "bad freq=");
        float step = 0;
        if (l.attrs.count("step") && !parseFloat(l.attrs.at("step"), step)) return fail(l, "bad step=");
        std::vector<int> indices;
        if (!range(l, indices)) return false;
        bool ranged = l.attrs.count("range") > 0;
        if (countConversions(l.args[0]) != (ranged ? 1 : 0))
            return fail(l, "%d conversions do not match range=");
        for (size_t i = 0; i < indices.size(); ++i) {
            SoundAsset s = base;
            // The pitch rises with the position in the list, not with the index: range=5-7
            // freq=400 step=50 gives 400, 450 and 500.
            s.freq = base.freq + step * static_cast<float>(i);
            std::vector<int> values;
            if (ranged) values.push_back(indices[i]);
            if (!expandPattern(l.args[0], values, s.path)) return fail(l, "cannot expand " + l.args[0]);
            _m.sounds.push_back(s);
        }
        return true;
    }

    bool textAsset(const Line& l) {
        if (!needArgs(l, 1)) return false;
        // Only the attribute is checked here; the source file is opened when it is copied.
        if (!l.attrs.count("source")) return fail(l, "missing source=");
        _m.texts.push_back(TextAsset{l.args[0], l.attrs.at("source")});
        return true;
    }

    // Paths are compared across all kinds of asset, since the jobs run in parallel and two with
    // one path would write the same file. Frame names need to differ just within their sheet.
    bool checkUnique() {
        std::set<std::string> seen;
        for (const auto& f : _m.allFiles()) {
            if (!seen.insert(f).second) {
                _error = "manifest: " + f + " is listed twice";
                return false;
            }
        }
        for (const auto& s : _m.sheets) {
            std::set<std::string> names;
            for (const auto& f : s.frames) {
                if (!names.insert(f.name).second) {
                    _error = "manifest: frame " + f.name + " is listed twice in " + s.base;
                    return false;
                }
            }
        }
        return true;
    }
};

} // namespace

bool parseColor(const std::string& text, Color& out) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    // Alpha starts at 255, so the six-digit form is opaque. "#ff8000" gives 1, about 0.5, 0 and 1.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (text.size() - 1) / 2; ++i) {
        unsigned x = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[1 + i * 2 + k];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) return false;
            x = x * 16 + static_cast<unsigned>(d);
        }
        v[i] = x;
    }
    // Assigned at the very end, so a bad colour leaves `out` as it was.
    out = Color{v[0] / 255.f, v[1] / 255.f, v[2] / 255.f, v[3] / 255.f};
    return true;
}

// Takes numbers and ascending ranges in the order given: "1-3,7" yields 1, 2, 3, 7. Repeats are
// kept. An empty text or an empty part between commas fails.
bool parseList(const std::string& text, std::vector<int>& out) {
    out.clear();
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ',')) {
        int a = 0, b = 0;
        char extra = 0;
        // The range form is tried first; for a plain "5" it fills one field and the next test
        // takes over. The %c turns down trailing text in both.
        if (std::sscanf(part.c_str(), "%d-%d%c", &a, &b, &extra) == 2) {
            // The limit stops a mistyped range from filling memory; a part can yield 10001 numbers
            // at most.
            if (b < a || b - a > 10000) return false;
        } else if (std::sscanf(part.c_str(), "%d%c", &a, &extra) == 1) {
            b = a;
        } else {
            return false;
        }
        for (int i = a; i <= b; ++i)
            out.push_back(i);
    }
    return !out.empty();
}

// Values fill the conversions from left to right: "a%d_b%d" with 3 and 0 gives "a3_b0". Too few
// values fail in the loop, left-over ones at the end.
bool expandPattern(const std::string& pattern, const std::vector<int>& values, std::string& out) {
    out.clear();
    size_t used = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            if (used >= values.size()) return false;
            out += std::to_string(values[used++]);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return used == values.size();
}

// Frames with equal keys are drawn once, so an attribute that alters the drawing has to show up in
// the key. Name and index are left out, which is what lets repeated poses share a picture.
std::string FrameSpec::pictureKey() const {
    std::string key = draw + "|" + std::to_string(fishType) + "|" + std::to_string(pose) + "/" +
                      std::to_string(poses) + "|" + std::to_string(w) + "x" + std::to_string(h);
    char c[64];
    // Three decimals are enough to tell colours apart, as one step of an 8-bit channel is about
    // 0.004.
    std::snprintf(c, sizeof c, "|%.3f,%.3f,%.3f,%.3f", color.r, color.g, color.b, color.a);
    key += c;
    for (const auto& [k, v] : attrs)
        if (k != "poses") key += "|" + k + "=" + v;
    return key;
}

// A sheet adds two names, the other assets one each. The check for doubles, the clean-up of old
// files and the report's count all rely on this list, so a new kind of asset has to be added here
// too.
std::vector<std::string> Manifest::allFiles() const {
    std::vector<std::string> out;
    for (const auto& i : images)
        out.push_back(i.path);
    for (const auto& d : digits)
        out.push_back(d.path);
    for (const auto& s : sheets) {
        out.push_back(s.texturePath());
        out.push_back(s.plistPath());
    }
    for (const auto& o : outlines)
        out.push_back(o.path);
    for (const auto& p : particles)
        out.push_back(p.path);
    for (const auto& s : sounds)
        out.push_back(s.path);
    for (const auto& t : texts)
        out.push_back(t.path);
    return out;
}

// Null when there is no such sheet. The pointer goes into the vector and must not be kept while
// sheets are being added.
const SheetAsset* Manifest::sheet(const std::string& base) const {
    for (const auto& s : sheets)
        if (s.base == base) return &s;
    return nullptr;
}

bool loadManifest(const std::string& text, Manifest& out, std::string& error) {
    // Clears what an earlier load left behind, so that its assets do not mix with the new ones or
    // count as doubles.
    out = Manifest{};
    Loader loader(out, error);
    return loader.run(text);
}

bool loadManifestFile(const std::string& path, Manifest& out, std::string& error) {
    // Binary mode may leave a carriage return at the end of a line; the tokenizer treats it as a
    // blank. When the file cannot be opened, `out` is not touched.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return loadManifest(ss.str(), out, error);
}

} // namespace artgen
