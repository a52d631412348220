// Independent readers for the art folder's formats: PNG, property lists, gzip/base64, Ogg Vorbis.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace arttest {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba; // straight alpha, rows top first
    // Pixels with alpha above 32 inside the rectangle.
    int inked(int x, int y, int w, int h) const;
    // Mean of r+g+b over the inked pixels.
    double meanBrightness() const;
};

bool readPngFile(const std::string& path, Picture& out, std::string& error);
bool readPngBytes(const std::vector<uint8_t>& bytes, Picture& out, std::string& error);

// The value element that follows <key>name</key> inside a plist <dict>, or null.
const tinyxml2::XMLElement* dictValue(const tinyxml2::XMLElement* dict, const std::string& name);
// All key → value pairs of a plist <dict>, in order.
std::vector<std::pair<std::string, const tinyxml2::XMLElement*>>
dictEntries(const tinyxml2::XMLElement* dict);
// The root <dict> of a property list document, or null.
const tinyxml2::XMLElement* plistRoot(const tinyxml2::XMLDocument& doc);

// "{{x,y},{w,h}}" and "{w,h}".
bool parseRect(const std::string& s, int& x, int& y, int& w, int& h);
bool parseSize(const std::string& s, int& w, int& h);

bool base64Decode(const std::string& s, std::vector<uint8_t>& out);
bool gunzip(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

struct SoundInfo {
    int channels = 0;
    long rate = 0;
    double seconds = 0;
    double peak = 0; // largest absolute sample
};
bool readVorbis(const std::string& path, SoundInfo& out, std::string& error);

std::string readText(const std::string& path);

} // namespace arttest
