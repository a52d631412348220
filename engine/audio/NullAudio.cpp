/*
 * Keeps the state of a player in plain fields and logs each request through record(), so the
 * outcome of a sequence of calls can be read back without sound. Playing calls pass the name to
 * resolve() first, and an empty path means nothing starts. Music state is one track name plus a
 * paused flag, where an empty name stands for no track. Effects are a list of ids that only the
 * two stop calls shorten, since nothing here ends by itself.
 */
#include "engine/audio/NullAudio.h"

#include <algorithm>

namespace eng {

// Ownership moves to the engine, so the returned pointer must not be deleted. The cast relies on
// setInstance handing back the object it was just given.
NullAudio* NullAudio::install() {
    return static_cast<NullAudio*>(AudioEngine::setInstance(std::make_unique<NullAudio>()));
}

void NullAudio::record(const char* op, const std::string& file, bool loop, float value, unsigned int id) {
    _calls.push_back(Call{op, file, loop, value, id});
}

std::vector<NullAudio::Call> NullAudio::callsOf(const std::string& op) const {
    std::vector<Call> out;
    std::copy_if(_calls.begin(), _calls.end(), std::back_inserter(out),
                 [&](const Call& c) { return c.op == op; });
    return out;
}

void NullAudio::preloadBackgroundMusic(const std::string& file) {
    record("preloadBackgroundMusic", file);
    // The path is dropped; the lookup is made only for what resolve() does about a missing file.
    resolve(file);
}

void NullAudio::playBackgroundMusic(const std::string& file, bool loop) {
    record("playBackgroundMusic", file, loop);
    // A new track replaces the old one even when it cannot be found, as a real player stops first.
    _music.clear();
    _musicPaused = false;
    if (resolve(file).empty()) return;
    _music = file;
    _musicLoop = loop;
}

void NullAudio::stopBackgroundMusic(bool releaseData) {
    record("stopBackgroundMusic", {}, false, releaseData ? 1.0f : 0.0f);
    _music.clear();
    _musicPaused = false;
}

void NullAudio::pauseBackgroundMusic() {
    record("pauseBackgroundMusic");
    if (!_music.empty()) _musicPaused = true;
}

void NullAudio::resumeBackgroundMusic() {
    record("resumeBackgroundMusic");
    _musicPaused = false;
}

void NullAudio::rewindBackgroundMusic() {
    record("rewindBackgroundMusic", _music);
}

bool NullAudio::isBackgroundMusicPlaying() const {
    return !_music.empty() && !_musicPaused;
}

void NullAudio::setBackgroundMusicVolume(float volume) {
    // Clamped before recording, so the logged value equals what the getter returns.
    _musicVolume = clampVolume(volume);
    record("setBackgroundMusicVolume", {}, false, _musicVolume);
}

void NullAudio::setEffectsVolume(float volume) {
    _effectsVolume = clampVolume(volume);
    record("setEffectsVolume", {}, false, _effectsVolume);
}

unsigned int NullAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    (void)pan;
    (void)gain;
    if (resolve(file).empty()) {
        // A failed start is still logged, with id 0, and adds no active effect.
        record("playEffect", file, loop, pitch, 0);
        return 0;
    }
    unsigned int id = _nextEffectId++;
    // Id 0 means failure, so when the counter wraps past 4294967295 it goes on at 1.
    if (_nextEffectId == 0) _nextEffectId = 1;
    record("playEffect", file, loop, pitch, id);
    _activeEffects.push_back(id);
    return id;
}

void NullAudio::pauseEffect(unsigned int id) {
    record("pauseEffect", {}, false, 0, id);
}
void NullAudio::resumeEffect(unsigned int id) {
    record("resumeEffect", {}, false, 0, id);
}

void NullAudio::stopEffect(unsigned int id) {
    record("stopEffect", {}, false, 0, id);
    // An unknown or already stopped id removes nothing.
    std::erase(_activeEffects, id);
}

void NullAudio::pauseAllEffects() {
    record("pauseAllEffects");
}
void NullAudio::resumeAllEffects() {
    record("resumeAllEffects");
}

void NullAudio::stopAllEffects() {
    record("stopAllEffects");
    _activeEffects.clear();
}

void NullAudio::preloadEffect(const std::string& file) {
    record("preloadEffect", file);
    resolve(file);
}

void NullAudio::unloadEffect(const std::string& file) {
    record("unloadEffect", file);
}

} // namespace eng
