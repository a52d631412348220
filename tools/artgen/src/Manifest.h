// The placeholder-art manifest: every file of the client's art folder, read from manifest.txt and
// expanded into concrete assets (one per output file, frames grouped by sheet).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace artgen {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

// "#rrggbb" or "#rrggbbaa"; false for anything else.
bool parseColor(const std::string& text, Color& out);

// "0-9", "0-4,6-9", "5" → the numbers in order; false on junk or a reversed range.
bool parseList(const std::string& text, std::vector<int>& out);

// Replaces the "%d" conversions of `pattern` one by one with `values`; false when the counts differ.
bool expandPattern(const std::string& pattern, const std::vector<int>& values, std::string& out);

using Attrs = std::map<std::string, std::string>;

struct FishSpec {
    int type = 0;
    int w = 0, h = 0;
    Color color;
    std::string shape;
    std::string name;
};

// One picture file drawn in a named style.
struct ImageAsset {
    std::string path;
    int w = 0, h = 0;
    std::string style;
    std::string caption;
    Color color, color2;
    bool on = false;   // ticked check boxes and toggles
    std::string state; // "normal", "pressed", "selected", "muted"
    int index = 0;     // position in a range= expansion
    Attrs attrs;
};

// A strip of equally sized glyphs for the characters first..last in ASCII order.
struct DigitAsset {
    std::string path;
    int glyphW = 0, glyphH = 0;
    char first = '0', last = '9';
    Color color;
    std::vector<std::string> extra; // what the glyphs after '9' show, in order
    int glyphCount() const { return last - first + 1; }
};

// One frame of a sprite sheet. Frames with the same picture key share one rectangle.
struct FrameSpec {
    std::string name;
    int w = 0, h = 0;
    std::string draw;
    int fishType = -1;
    int index = 0;
    int pose = 0, poses = 1;
    int morphFrom = -1, morphTo = -1; // the fish types a "morph" frame blends, -1 when not given
    Color color;
    Attrs attrs;
    std::string pictureKey() const;
};

struct SheetAsset {
    std::string base; // "game_res/fish_yd_0": writes base + ".png" and base + ".plist"
    int maxSize = 2048;
    std::vector<FrameSpec> frames;
    std::string texturePath() const { return base + ".png"; }
    std::string plistPath() const { return base + ".plist"; }
};

struct BodySpec {
    std::string name;
    int fishType = -1; // -1: a plain shape of the given size
    int w = 0, h = 0;
    std::string shape;
};

struct OutlineAsset {
    std::string path;
    std::vector<BodySpec> bodies;
};

struct ParticleAsset {
    std::string path;
    std::string style;
    std::string texture; // "embedded" or a file name beside the property list
    Color color;
};

struct SoundAsset {
    std::string path;
    std::string kind; // "effect" or "music"
    std::string tone;
    float seconds = 0.3f;
    float freq = 440;
};

struct TextAsset {
    std::string path;
    std::string source;
};

struct Manifest {
    std::vector<ImageAsset> images;
    std::vector<DigitAsset> digits;
    std::map<int, FishSpec> fish;
    std::vector<SheetAsset> sheets;
    std::vector<OutlineAsset> outlines;
    std::vector<ParticleAsset> particles;
    std::vector<SoundAsset> sounds;
    std::vector<TextAsset> texts;

    // Every file the art folder holds, sheets counted as their picture and property list.
    std::vector<std::string> allFiles() const;
    const SheetAsset* sheet(const std::string& base) const;
};

// Parses and expands the manifest text. On failure `error` names the line and the problem.
bool loadManifest(const std::string& text, Manifest& out, std::string& error);
bool loadManifestFile(const std::string& path, Manifest& out, std::string& error);

} // namespace artgen
