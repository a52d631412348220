// Sprite frames by name, read from texture-packer property lists (formats 0 to 3) or added by hand.
#pragma once

#include <map>
#include <set>
#include <string>

namespace eng {

class SpriteFrame;
class Texture2D;

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // Reads the sheet; its picture is the plist's metadata textureFileName, else the plist's name with
    // ".png". Frames with missing keys are skipped with a log line; a broken file adds nothing.
    // Returns the number of frames added.
    int addSpriteFramesWithFile(const std::string& plist);
    int addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    int addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // Parses a property list already in memory (tests, packed resources).
    int addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture,
                                       const std::string& sourceName = "");
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // nullptr with a log line when there is no such frame.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // Quiet variant for "is there such a frame" checks.
    SpriteFrame* findSpriteFrame(const std::string& name) const;

    void removeSpriteFrames();
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    // Frames not used anywhere but here.
    void removeUnusedSpriteFrames();
    size_t getSpriteFrameCount() const { return _frames.size(); }

    ~SpriteFrameCache();

private:
    SpriteFrameCache() = default;
    std::map<std::string, SpriteFrame*> _frames;
    std::map<std::string, std::set<std::string>> _framesByFile;
};

} // namespace eng
