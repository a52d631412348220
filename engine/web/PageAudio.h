// Sound in a page: the page's own audio elements play the art folder's files (music as one looping
// element, each effect as an element of its own). The state the game reads back (track, paused,
// volumes) is kept as the null backend keeps it. Browsers hold sound back until the player's first
// touch; what starts before it is silent.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/AudioEngine.h"

namespace eng {

std::unique_ptr<AudioEngine> createPageAudio(std::string* why);

} // namespace eng
