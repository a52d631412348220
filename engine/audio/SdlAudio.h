// The SDL_mixer backend. Kept apart from AudioEngine.h so that nothing outside the engine sees SDL.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/AudioEngine.h"

namespace eng {

// Opens the audio device; nullptr when there is none (the reason goes to *error).
std::unique_ptr<AudioEngine> createSdlAudio(std::string* error = nullptr);

} // namespace eng
