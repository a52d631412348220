// The audio backend that plays nothing and remembers what it was asked, in order. It keeps the state a
// real player would have (track, loop flag, paused, volumes), so tests can check both the calls and the
// outcome. A missing file is treated as by a real player: logged once, nothing starts.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"

namespace eng {

class NullAudio : public AudioEngine {
public:
    struct Call {
        std::string op; // the method name, e.g. "playBackgroundMusic"
        std::string file;
        bool loop = false;
        float value = 0; // volume, or pitch for playEffect
        unsigned int id = 0;
    };

    // Installs a fresh NullAudio as the engine's audio and returns it.
    static NullAudio* install();

    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop = false) override;
    void stopBackgroundMusic(bool releaseData = false) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void rewindBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    float getBackgroundMusicVolume() const override { return _musicVolume; }
    void setBackgroundMusicVolume(float volume) override;

    float getEffectsVolume() const override { return _effectsVolume; }
    void setEffectsVolume(float volume) override;
    unsigned int playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                            float gain = 1.0f) override;
    void pauseEffect(unsigned int id) override;
    void resumeEffect(unsigned int id) override;
    void stopEffect(unsigned int id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;

    const std::vector<Call>& calls() const { return _calls; }
    // The calls of one kind, in order.
    std::vector<Call> callsOf(const std::string& op) const;
    void clearCalls() { _calls.clear(); }
    // The track that plays (or is paused); "" when none.
    const std::string& currentMusic() const { return _music; }
    bool isMusicLooping() const { return _musicLoop; }
    bool isMusicPaused() const { return _musicPaused; }
    // Effects started and not stopped (looping ones stay until stopped; others count as playing).
    size_t activeEffectCount() const { return _activeEffects.size(); }

private:
    void record(const char* op, const std::string& file = {}, bool loop = false, float value = 0,
                unsigned int id = 0);

    std::vector<Call> _calls;
    std::string _music;
    bool _musicLoop = false;
    bool _musicPaused = false;
    float _musicVolume = 1.0f;
    float _effectsVolume = 1.0f;
    unsigned int _nextEffectId = 1;
    std::vector<unsigned int> _activeEffects;
};

} // namespace eng
