/*
 * Keeps one audio backend in a slot that getInstance() fills on first use, setInstance() replaces
 * and end() empties. The last two destroy the old backend, so pointers to it die. Volume clamping
 * and file lookup serve whichever backend is installed.
 */
#include "engine/audio/AudioEngine.h"

#include <cmath>

#include "engine/audio/NullAudio.h"
#ifdef __EMSCRIPTEN__
#include "engine/web/PageAudio.h"
#else
#include "engine/audio/SdlAudio.h"
#endif
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace eng {

namespace {
std::unique_ptr<AudioEngine>& instanceSlot() {
    static std::unique_ptr<AudioEngine> slot;
    return slot;
}
} // namespace

AudioEngine* AudioEngine::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) {
        std::string why;
#ifdef __EMSCRIPTEN__
        slot = createPageAudio(&why);
#else
        slot = createSdlAudio(&why);
#endif
        // The null backend stays in the slot, so the device is not tried again until the slot is
        // emptied.
        if (!slot) {
            log(Info, "AudioEngine", "no audio device (%s), sound is off", why.c_str());
            slot = std::make_unique<NullAudio>();
        }
    }
    return slot.get();
}

AudioEngine* AudioEngine::setInstance(std::unique_ptr<AudioEngine> engine) {
    auto& slot = instanceSlot();
    // The old backend must close its device before a new one may open it.
    slot.reset();
    slot = std::move(engine);
    return slot.get();
}

void AudioEngine::end() {
    instanceSlot().reset();
}

float AudioEngine::clampVolume(float volume) {
    // NaN fails both comparisons below and would be returned as it is.
    if (std::isnan(volume)) return 0.0f;
    return volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

std::string AudioEngine::resolve(const std::string& file) {
    std::string path = file.empty() ? std::string() : FileUtils::getInstance()->fullPathForFilename(file);
    // The set belongs to this backend, so a new one logs the same name again.
    if (path.empty() && _reportedMissing.insert(file).second)
        log(Warn, "AudioEngine", "sound file not found: %s", file.c_str());
    return path;
}

} // namespace eng
