/*
 * Plays sound by passing each command to the page's `fishAudio` object, while the null backend
 * underneath keeps the state that is read back. The overrides call the base first, then the page,
 * so that ids and volumes sent on are the ones the base settled. Music is one track without an id;
 * effects are addressed by the id the base gave them. Without `fishAudio` the calls into the page
 * do nothing, and the state is still kept.
 */
#include "engine/web/PageAudio.h"

#include <emscripten.h>

#include "engine/audio/NullAudio.h"
#include "engine/platform/FileUtils.h"

// The page side (web/shell.html's fishAudio) takes the file's bytes once per name and makes a blob URL.
// clang-format off
EM_JS(void, page_audio_music, (const char* path, int loop, double volume), {
    if (window.fishAudio) window.fishAudio.music(UTF8ToString(path), !!loop, volume);
});
// `volume` means something only with the Volume state; the other commands pass 0 for it.
EM_JS(void, page_audio_music_state, (int state, double volume), {
    if (window.fishAudio) window.fishAudio.musicState(state, volume);
});
// UTF8ToString makes a JavaScript string of the path, so the C++ buffer need only live for the
// call.
EM_JS(void, page_audio_effect, (unsigned id, const char* path, int loop, double volume), {
    if (window.fishAudio) window.fishAudio.effect(id, UTF8ToString(path), !!loop, volume);
});
EM_JS(void, page_audio_effect_state, (unsigned id, int state), {
    if (window.fishAudio) window.fishAudio.effectState(id, state);
});
// clang-format on

namespace eng {

namespace {

// These cross into the page's script as bare numbers, so a value changed here must change there
// too. Effects use only the first three.
enum State { Stop = 0, Pause = 1, Resume = 2, Volume = 3, Rewind = 4 };
// Shares the value that playEffect takes for "no effect started", so it cannot be mistaken for the
// id of a playing one.
constexpr unsigned kAllEffects = 0;

class PageAudio final : public NullAudio {
public:
    // A file that does not resolve is still recorded by the base, but the page is not told, so
    // music it was already playing is not replaced.
    void playBackgroundMusic(const std::string& file, bool loop) override {
        NullAudio::playBackgroundMusic(file, loop);
        if (std::string path = resolve(file); !path.empty())
            page_audio_music(path.c_str(), loop, getBackgroundMusicVolume());
    }
    void stopBackgroundMusic(bool releaseData) override {
        NullAudio::stopBackgroundMusic(releaseData);
        page_audio_music_state(Stop, 0);
    }
    void pauseBackgroundMusic() override {
        NullAudio::pauseBackgroundMusic();
        page_audio_music_state(Pause, 0);
    }
    void resumeBackgroundMusic() override {
        NullAudio::resumeBackgroundMusic();
        page_audio_music_state(Resume, 0);
    }
    void rewindBackgroundMusic() override {
        NullAudio::rewindBackgroundMusic();
        page_audio_music_state(Rewind, 0);
    }
    // The volume is read back from the base rather than passed straight on, so that the page plays
    // at the value the game will read.
    void setBackgroundMusicVolume(float volume) override {
        NullAudio::setBackgroundMusicVolume(volume);
        page_audio_music_state(Volume, getBackgroundMusicVolume());
    }
    // The page gets one volume: with effects at 0.5 and a gain of 0.5 it is 0.25. Pitch and pan
    // reach only the base. The id is returned even when the file does not resolve and nothing
    // sounds.
    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override {
        unsigned id = NullAudio::playEffect(file, loop, pitch, pan, gain);
        clearCalls(); // a page plays for hours: the null backend's record of calls would only grow
        std::string path = resolve(file);
        if (id && !path.empty())
            page_audio_effect(id, path.c_str(), loop, getEffectsVolume() * clampVolume(gain));
        return id;
    }
    void pauseEffect(unsigned int id) override {
        NullAudio::pauseEffect(id);
        page_audio_effect_state(id, Pause);
    }
    void resumeEffect(unsigned int id) override {
        NullAudio::resumeEffect(id);
        page_audio_effect_state(id, Resume);
    }
    void stopEffect(unsigned int id) override {
        NullAudio::stopEffect(id);
        page_audio_effect_state(id, Stop);
    }
    void pauseAllEffects() override {
        NullAudio::pauseAllEffects();
        page_audio_effect_state(kAllEffects, Pause);
    }
    void resumeAllEffects() override {
        NullAudio::resumeAllEffects();
        page_audio_effect_state(kAllEffects, Resume);
    }
    void stopAllEffects() override {
        NullAudio::stopAllEffects();
        page_audio_effect_state(kAllEffects, Stop);
    }
};

} // namespace

// The reason string is left unnamed because creation has no failure to report.
std::unique_ptr<AudioEngine> createPageAudio(std::string*) {
    return std::make_unique<PageAudio>();
}

} // namespace eng
