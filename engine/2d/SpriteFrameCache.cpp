/*
 * Loads sprite sheets: it parses an XML property list into a small tree of PValue nodes, turns the
 * entries of its "frames" dictionary into SpriteFrames on one shared texture, and keeps them in a
 * map by name. The file overloads find the text and the texture, then hand both to
 * addSpriteFramesWithFileContent, which parses, checks and registers. The cache holds one
 * reference per name in _frames, taken in addSpriteFrame and given back when the name is replaced
 * or removed. _framesByFile remembers which names came from which sheet, so that a sheet can be
 * dropped as a whole.
 */
#include "engine/2d/SpriteFrameCache.h"

#include <tinyxml2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "engine/2d/SpriteFrame.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace eng {

namespace {

// Created on the first getInstance() and again after destroyInstance(), so a pointer kept across
// destroyInstance() dangles.
SpriteFrameCache* s_instance = nullptr;

// A property-list value: what the sheets use of the format.
struct PValue {
    // Says which of the fields below carries the value. NONE marks an unknown element or one
    // nested too deeply, and the typed readers below treat it like a missing key.
    enum class T { NONE, STRING, NUMBER, BOOL, DICT, ARRAY } type = T::NONE;
    std::string str;
    double num = 0;
    bool b = false;
    std::map<std::string, PValue> dict;
    std::vector<PValue> array;

    // The pointer refers into this value's own map, so it is valid as long as the tree it was read
    // from.
    const PValue* get(const std::string& k) const {
        auto it = dict.find(k);
        return it == dict.end() ? nullptr : &it->second;
    }
};

PValue parseValue(const tinyxml2::XMLElement* e, int depth);

// Keys and values are siblings in a property list: the value of a <key> is the element right after
// it. A key that appears twice keeps its last value, and a trailing key without a value ends the
// reading.
PValue parseDict(const tinyxml2::XMLElement* e, int depth) {
    PValue v;
    v.type = PValue::T::DICT;
    for (const tinyxml2::XMLElement* k = e->FirstChildElement("key"); k; k = k->NextSiblingElement("key")) {
        const tinyxml2::XMLElement* val = k->NextSiblingElement();
        if (!val) break;
        v.dict[k->GetText() ? k->GetText() : ""] = parseValue(val, depth + 1);
    }
    return v;
}

PValue parseValue(const tinyxml2::XMLElement* e, int depth) {
    PValue v;
    // Each dict or array level adds one to the depth, so this bounds the recursion. Anything
    // deeper than 32 comes back as NONE and the rest of the tree is still read.
    if (depth > 32) return v; // hostile nesting
    std::string n = e->Name();
    if (n == "dict") return parseDict(e, depth);
    if (n == "array") {
        v.type = PValue::T::ARRAY;
        for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            v.array.push_back(parseValue(c, depth + 1));
    } else if (n == "string") {
        v.type = PValue::T::STRING;
        v.str = e->GetText() ? e->GetText() : "";
    } else if (n == "integer" || n == "real") {
        v.type = PValue::T::NUMBER;
        v.num = e->GetText() ? std::atof(e->GetText()) : 0;
    } else if (n == "true" || n == "false") {
        v.type = PValue::T::BOOL;
        v.b = n == "true";
    }
    return v;
}

// "{x,y}" / "{{x,y},{w,h}}": the numbers in order.
bool parseNumbers(const std::string& s, float* out, int count) {
    int found = 0;
    const char* p = s.c_str();
    // Braces, commas and blanks are stepped over, so the nesting does not matter:
    // "{{2,3},{40,50}}" with count 4 gives 2, 3, 40, 50. Reading stops after count numbers, and
    // too few make the result false.
    while (*p && found < count) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            out[found++] = std::strtof(p, &end);
            // strtof consumed nothing, as for a lone "-". Without this exit p would stay where it
            // is and the same character would fill the remaining slots.
            if (end == p) return false;
            p = end;
        } else {
            ++p;
        }
    }
    return found == count;
}

// On a missing key or a wrong type `out` keeps its value. readFrame relies on this by setting
// defaults first and ignoring the result for optional keys.
bool numberOf(const PValue& d, const char* key, float& out) {
    const PValue* v = d.get(key);
    if (!v || v->type != PValue::T::NUMBER) return false;
    out = static_cast<float>(v->num);
    return true;
}

bool stringOf(const PValue& d, const char* key, std::string& out) {
    const PValue* v = d.get(key);
    if (!v || v->type != PValue::T::STRING) return false;
    out = v->str;
    return true;
}

// A missing key or a value of another type counts as false.
bool boolOf(const PValue& d, const char* key) {
    const PValue* v = d.get(key);
    return v && v->type == PValue::T::BOOL && v->b;
}

bool rectOf(const PValue& d, const char* key, Rect& r) {
    std::string s;
    float n[4];
    if (!stringOf(d, key, s) || !parseNumbers(s, n, 4)) return false;
    r = Rect(n[0], n[1], n[2], n[3]);
    return true;
}

// Like numberOf, leaves a and b untouched on failure, so the caller's defaults survive.
bool pairOf(const PValue& d, const char* key, float& a, float& b) {
    std::string s;
    float n[2];
    if (!stringOf(d, key, s) || !parseNumbers(s, n, 2)) return false;
    a = n[0];
    b = n[1];
    return true;
}

// One frame entry of the given format; false when keys are missing.
bool readFrame(const PValue& f, int format, Rect& rect, bool& rotated, Vec2& offset, Size& original) {
    rotated = false;
    // Format 0 stores every number under its own key. Position and size are required, the offset
    // falls back to 0 and the original size to the frame size, which means an untrimmed frame.
    if (format == 0) {
        float x, y, w, h, ox = 0, oy = 0, ow = 0, oh = 0;
        if (!numberOf(f, "x", x) || !numberOf(f, "y", y) || !numberOf(f, "width", w) ||
            !numberOf(f, "height", h))
            return false;
        numberOf(f, "offsetX", ox);
        numberOf(f, "offsetY", oy);
        if (!numberOf(f, "originalWidth", ow)) ow = w;
        if (!numberOf(f, "originalHeight", oh)) oh = h;
        rect = Rect(x, y, w, h);
        offset = Vec2(ox, oy);
        // The sign of the original size is dropped, so -64 is read as 64.
        original = Size(std::fabs(ow), std::fabs(oh));
        return true;
    }
    // Formats 1 and 2 pack the numbers into strings such as "{{x,y},{w,h}}" and differ here only
    // in the "rotated" flag, which is read for format 2 alone. Without "sourceSize" the original
    // size is that of the frame.
    if (format == 1 || format == 2) {
        if (!rectOf(f, "frame", rect)) return false;
        if (format == 2) rotated = boolOf(f, "rotated");
        float ox = 0, oy = 0, sw = rect.size.width, sh = rect.size.height;
        pairOf(f, "offset", ox, oy);
        pairOf(f, "sourceSize", sw, sh);
        offset = Vec2(ox, oy);
        original = Size(std::fabs(sw), std::fabs(sh));
        return true;
    }
    // Format 3 uses other key names and, unlike the formats above, requires the original size.
    if (format == 3) {
        float sw, sh, ox = 0, oy = 0;
        if (!rectOf(f, "textureRect", rect) || !pairOf(f, "spriteSourceSize", sw, sh)) return false;
        rotated = boolOf(f, "textureRotated");
        pairOf(f, "spriteOffset", ox, oy);
        offset = Vec2(ox, oy);
        original = Size(std::fabs(sw), std::fabs(sh));
        return true;
    }
    return false;
}

// Finds the picture that belongs to a sheet. For "ui/menu.plist" a metadata name "menu_a.png"
// gives "ui/menu_a.png", a name that has a slash is used as it stands, and no name at all gives
// "ui/menu.png".
std::string textureNameFor(const std::string& plist, const PValue& root) {
    std::string tex;
    if (const PValue* meta = root.get("metadata"); meta && meta->type == PValue::T::DICT) {
        if (!stringOf(*meta, "realTextureFileName", tex)) stringOf(*meta, "textureFileName", tex);
    }
    std::string dir;
    if (auto slash = plist.rfind('/'); slash != std::string::npos) dir = plist.substr(0, slash + 1);
    if (!tex.empty()) return tex.find('/') == std::string::npos ? dir + tex : tex;
    std::string base = plist;
    if (auto dot = base.rfind('.'); dot != std::string::npos) base = base.substr(0, dot);
    return base + ".png";
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!s_instance) s_instance = new SpriteFrameCache();
    return s_instance;
}

void SpriteFrameCache::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() {
    removeSpriteFrames();
}

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    return addSpriteFramesWithFile(plist, std::string());
}

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    std::string content = FileUtils::getInstance()->getStringFromFile(plist);
    if (content.empty()) {
        log(Warn, "SpriteFrameCache", "cannot read \"%s\"", plist.c_str());
        return 0;
    }
    // The list is parsed here just to learn the picture's name, so a given textureFile skips that
    // step. The frames themselves are read later, by addSpriteFramesWithFileContent.
    std::string texName = textureFile;
    if (texName.empty()) {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement() ||
            !doc.RootElement()->FirstChildElement("dict")) {
            log(Warn, "SpriteFrameCache", "\"%s\" is not a property list", plist.c_str());
            return 0;
        }
        texName = textureNameFor(plist, parseDict(doc.RootElement()->FirstChildElement("dict"), 0));
    }
    Texture2D* tex = TextureCache::getInstance()->addImage(texName);
    if (!tex) {
        log(Warn, "SpriteFrameCache", "no picture \"%s\" for \"%s\"", texName.c_str(), plist.c_str());
        return 0;
    }
    return addSpriteFramesWithFileContent(content, tex, plist);
}

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    std::string content = FileUtils::getInstance()->getStringFromFile(plist);
    if (content.empty()) {
        log(Warn, "SpriteFrameCache", "cannot read \"%s\"", plist.c_str());
        return 0;
    }
    return addSpriteFramesWithFileContent(content, texture, plist);
}

int SpriteFrameCache::addSpriteFramesWithFileContent(const std::string& content, Texture2D* texture,
                                                     const std::string& sourceName) {
    const char* src = sourceName.empty() ? "(memory)" : sourceName.c_str();
    if (!texture) {
        log(Warn, "SpriteFrameCache", "no texture for \"%s\"", src);
        return 0;
    }
    tinyxml2::XMLDocument doc;
    if (doc.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) {
        log(Warn, "SpriteFrameCache", "\"%s\" is not a property list", src);
        return 0;
    }
    const tinyxml2::XMLElement* top = doc.RootElement();
    // Accepts both a bare <dict> as root and one wrapped in an outer element such as <plist>.
    if (std::string(top->Name()) != "dict") top = top->FirstChildElement("dict");
    if (!top) {
        log(Warn, "SpriteFrameCache", "\"%s\" has no dictionary", src);
        return 0;
    }
    PValue root = parseDict(top, 0);
    const PValue* frames = root.get("frames");
    if (!frames || frames->type != PValue::T::DICT) {
        log(Warn, "SpriteFrameCache", "\"%s\" has no frames", src);
        return 0;
    }
    // A sheet without metadata or without a format number is read as format 0.
    int format = 0;
    if (const PValue* meta = root.get("metadata"); meta && meta->type == PValue::T::DICT) {
        float f = 0;
        if (numberOf(*meta, "format", f)) format = static_cast<int>(f);
    }
    if (format < 0 || format > 3) {
        log(Warn, "SpriteFrameCache", "\"%s\" has the unknown format %d", src, format);
        return 0;
    }
    int added = 0;
    for (const auto& [name, entry] : frames->dict) {
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
        if (entry.type != PValue::T::DICT || !readFrame(entry, format, rect, rotated, offset, original)) {
            log(Warn, "SpriteFrameCache", "frame \"%s\" of \"%s\" lacks keys; skipped", name.c_str(), src);
            continue;
        }
        // A frame reaching outside the picture would sample garbage: keep it inside. Written so that
        // every comparison with a NaN ("<real>nan</real>") fails the check too.
        float rw = rotated ? rect.size.height : rect.size.width;
        // The rectangle has the size as shown, so a rotated frame swaps its sides in the sheet. A
        // rotated 100x40 frame at x = 200 covers 40 columns and ends at 240, which fits a picture
        // 256 wide, while 200 + 100 would not.
        float rh = rotated ? rect.size.width : rect.size.height;
        // The half pixel of slack lets through sizes that are off by a fraction: in a picture 256
        // wide a right edge of 256.4 passes and one of 257 does not.
        if (!(rect.origin.x >= 0 && rect.origin.y >= 0 && rw >= 0 && rh >= 0 &&
              rect.origin.x + rw <= texture->getPixelsWide() + 0.5f &&
              rect.origin.y + rh <= texture->getPixelsHigh() + 0.5f)) {
            log(Warn, "SpriteFrameCache", "frame \"%s\" of \"%s\" lies outside its %dx%d picture; skipped",
                name.c_str(), src, texture->getPixelsWide(), texture->getPixelsHigh());
            continue;
        }
        SpriteFrame* frame = SpriteFrame::createWithTexture(texture, rect, rotated, offset, original);
        addSpriteFrame(frame, name);
        // Content from memory without a source name is not recorded, so its frames can't be
        // removed by file.
        if (!sourceName.empty()) _framesByFile[sourceName].insert(name);
        // Counts frame entries; the aliases registered below do not add to it.
        ++added;
        // Aliases are further names for the same SpriteFrame object, and each one takes its own
        // reference through addSpriteFrame.
        if (format == 3) {
            if (const PValue* aliases = entry.get("aliases"); aliases && aliases->type == PValue::T::ARRAY)
                for (const PValue& a : aliases->array)
                    if (a.type == PValue::T::STRING) addSpriteFrame(frame, a.str);
        }
    }
    return added;
}

// Becomes true once at least one frame of the sheet was accepted; a sheet whose entries were all
// skipped does not count as loaded.
bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return _framesByFile.count(plist) > 0;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Must come before the release of the old entry: when the same frame is added again under its
    // name, releasing first could free it while it is still needed.
    frame->retain();
    auto it = _frames.find(name);
    if (it != _frames.end()) {
        it->second->release();
        it->second = frame;
    } else {
        _frames[name] = frame;
    }
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    SpriteFrame* f = findSpriteFrame(name);
    if (!f) log(Warn, "SpriteFrameCache", "no frame \"%s\"", name.c_str());
    return f;
}

// The pointer is borrowed, with no reference taken for the caller. Whoever keeps it must retain
// it, or a later removal here may free it.
SpriteFrame* SpriteFrameCache::findSpriteFrame(const std::string& name) const {
    auto it = _frames.find(name);
    return it == _frames.end() ? nullptr : it->second;
}

void SpriteFrameCache::removeSpriteFrames() {
    // The map is emptied before any frame is released, so code that runs during a release and
    // looks into the cache finds no half-removed entries.
    auto all = std::move(_frames);
    _frames.clear();
    _framesByFile.clear();
    for (auto& [n, f] : all)
        f->release();
}

// Touches _frames alone. removeSpriteFramesFromFile depends on this, since it calls here while it
// walks a name set inside _framesByFile.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = _frames.find(name);
    if (it == _frames.end()) return;
    it->second->release();
    _frames.erase(it);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = _framesByFile.find(plist);
    if (it == _framesByFile.end()) return;
    for (const std::string& n : it->second)
        removeSpriteFrameByName(n);
    _framesByFile.erase(it);
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    for (auto it = _frames.begin(); it != _frames.end();) {
        // A count of 1 is the cache's own reference, so nobody else has retained the frame.
        // Callers that hold a bare pointer from a lookup are not seen by this test.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _frames.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace eng
