// The property-list and sound files of the art folder.
#pragma once

#include "Canvas.h"
#include "Manifest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

struct PackedFrame {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
};

// Places the distinct pictures of a sheet (frames with the same picture share one rectangle).
// `sizes` are the picture sizes in order; returns false when they do not fit into maxSize².
bool packSheet(const std::vector<std::pair<int, int>>& sizes, int maxSize, int padding, int& sheetW,
               int& sheetH, std::vector<std::pair<int, int>>& positions);

// Texture-packer property list, format 2 (frame, offset, rotated, sourceColorRect, sourceSize).
std::string sheetPlist(const std::vector<PackedFrame>& frames, const std::string& textureFile, int w, int h);

// Physics-editor body list: metadata first, then the bodies, one polygon fixture each. Points are
// relative to the picture's centre, y up.
struct BodyPolygons {
    std::string name;
    std::vector<std::vector<P>> polygons;
};
std::string outlinePlist(const std::vector<BodyPolygons>& bodies);

// Particle-designer property list. `embeddedPng` empty: the texture is the file `textureFile` beside it.
std::string particlePlist(const ParticleAsset& a, const std::string& textureFile,
                          const std::vector<uint8_t>& embeddedPng);

// A generated mono sound, encoded as Ogg Vorbis.
bool synthesize(const SoundAsset& s, std::vector<float>& pcm, int& rate);
bool encodeVorbis(const std::vector<float>& pcm, int rate, uint32_t serial, std::vector<uint8_t>& out,
                  std::string& error);

} // namespace artgen
