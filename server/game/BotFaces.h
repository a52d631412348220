// The custom faces of the bots: 48 x 48 pictures drawn here, in the byte order of an uploaded face
// (blue, green, red, 255 for every pixel), so that the web service serves them like a player's.
#pragma once

#include <cstdint>
#include <vector>

namespace server {

// A round face on a coloured ground; `seed` picks the colours.
std::vector<uint8_t> botFacePixels(uint32_t seed);

} // namespace server
