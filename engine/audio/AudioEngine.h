// Background music and sound effects. The game talks to this interface only; the backend behind it is
// SDL_mixer on a real device, or the recording null backend (tests, machines without an audio device).
// Volumes are 0..1; anything outside is clamped. A file that cannot be found is logged once per name
// and plays nothing. Main thread only.
#pragma once

#include <memory>
#include <set>
#include <string>

namespace eng {

class AudioEngine {
public:
    // The current backend; on first use the SDL_mixer one, which falls back to the null one (one log
    // line) when no audio device can be opened.
    static AudioEngine* getInstance();
    // Replaces the backend (tests install a NullAudio); returns the new one.
    static AudioEngine* setInstance(std::unique_ptr<AudioEngine> engine);
    // Stops everything and closes the device; the next getInstance() opens a new backend.
    static void end();

    virtual ~AudioEngine() = default;

    // --- background music: one track at a time ---
    virtual void preloadBackgroundMusic(const std::string& file) = 0;
    virtual void playBackgroundMusic(const std::string& file, bool loop = false) = 0;
    virtual void stopBackgroundMusic(bool releaseData = false) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual void rewindBackgroundMusic() = 0;
    // False while paused or stopped.
    virtual bool isBackgroundMusicPlaying() const = 0;
    virtual float getBackgroundMusicVolume() const = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;

    // --- effects: many at once, each known by the id playEffect returned (0: nothing played) ---
    virtual float getEffectsVolume() const = 0;
    virtual void setEffectsVolume(float volume) = 0;
    virtual unsigned int playEffect(const std::string& file, bool loop = false, float pitch = 1.0f,
                                    float pan = 0.0f, float gain = 1.0f) = 0;
    virtual void pauseEffect(unsigned int id) = 0;
    virtual void resumeEffect(unsigned int id) = 0;
    virtual void stopEffect(unsigned int id) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;
    virtual void preloadEffect(const std::string& file) = 0;
    virtual void unloadEffect(const std::string& file) = 0;

    // Clamps to 0..1; NaN counts as 0.
    static float clampVolume(float volume);

protected:
    // The full path of a sound file, or "" (logged the first time for each name).
    std::string resolve(const std::string& file);

private:
    std::set<std::string> _reportedMissing;
};

} // namespace eng
