/*
 * Plays music and effects through SDL_mixer, behind the AudioEngine interface. createSdlAudio()
 * opens the device before handing the object out, so the other methods can assume a working mixer.
 * Files are decoded on first use and cached under the requested name until they are unloaded,
 * released or the object goes. Music has a single stream, while each effect takes a mixer channel
 * and gets an id that later calls translate back to that channel.
 */
#include "engine/audio/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine/base/Log.h"

namespace eng {

namespace {

// Both the number of mixer channels allocated in open() and the length of the per-channel arrays.
// The two must stay equal, because a channel number from the mixer indexes those arrays directly.
constexpr int kChannels = 32;

// ALSA prints its own errors through a handler of its own: on a machine without a sound card about ten
// of them, before SDL reports the one failure that matters. They go to the log at debug level instead.
// SDL loads ALSA at run time, so it is reached the same way and needs no link dependency.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);

// The format attribute lets the compiler check the arguments: the format is parameter 5 and its
// values begin at 6. Longer messages are cut to the buffer, and err may have either sign, so -2
// and 2 both print the text of errno 2.
__attribute__((format(printf, 5, 6))) void alsaToLog(const char* file, int line, const char* function,
                                                     int err, const char* fmt, ...) {
    if (!logEnabled(Debug)) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    log(Debug, "ALSA", "%s:%d:(%s) %s%s%s", file, line, function, text, err != 0 ? ": " : "",
        err != 0 ? std::strerror(err < 0 ? -err : err) : "");
}

// Has to run before SDL starts audio, as the messages come while the device is being opened. The
// driver test stands outside the static, so an open with another driver does not use up the single
// attempt.
void routeAlsaErrorsToLog() {
    // Only when SDL may pick ALSA: a chosen other driver never loads it.
    const char* driver = SDL_getenv("SDL_AUDIODRIVER");
    if (driver && *driver && !SDL_strcasestr(driver, "alsa")) return;
    static const bool routed = [] {
        // Kept loaded for good: ALSA calls the handler for as long as the process runs.
        void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        // Without the library or the symbol nothing is routed, and audio start goes on regardless.
        if (!alsa) return false;
        using SetHandler = int (*)(AlsaErrorHandler);
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set && set(alsaToLog) == 0;
    }();
    (void)routed;
}

class SdlAudio : public AudioEngine {
public:
    bool open(std::string& error);
    ~SdlAudio() override;

    void preloadBackgroundMusic(const std::string& file) override { loadMusic(file); }
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override { Mix_PauseMusic(); }
    void resumeBackgroundMusic() override { Mix_ResumeMusic(); }
    void rewindBackgroundMusic() override {
        if (Mix_PlayingMusic()) Mix_RewindMusic();
    }
    // SDL_mixer counts paused music as playing, hence the second test.
    bool isBackgroundMusicPlaying() const override { return Mix_PlayingMusic() && !Mix_PausedMusic(); }
    float getBackgroundMusicVolume() const override { return _musicVolume; }
    void setBackgroundMusicVolume(float volume) override;

    float getEffectsVolume() const override { return _effectsVolume; }
    void setEffectsVolume(float volume) override;
    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void pauseEffect(unsigned int id) override;
    void resumeEffect(unsigned int id) override;
    void stopEffect(unsigned int id) override;
    void pauseAllEffects() override { Mix_Pause(-1); }
    void resumeAllEffects() override { Mix_Resume(-1); }
    void stopAllEffects() override { Mix_HaltChannel(-1); }
    void preloadEffect(const std::string& file) override { loadChunk(file); }
    void unloadEffect(const std::string& file) override;

private:
    Mix_Music* loadMusic(const std::string& file);
    Mix_Chunk* loadChunk(const std::string& file);
    // The channel that still plays effect `id`, or -1.
    int channelOf(unsigned int id) const;
    void applyChannelVolume(int channel);
    void reportBroken(const std::string& file);

    bool _opened = false;
    bool _sdlInitialised = false;
    // Owns the decoded music. Pointers handed out by loadMusic() die when stopBackgroundMusic()
    // releases the data.
    std::map<std::string, Mix_Music*> _music;
    std::map<std::string, Mix_Chunk*> _chunks;
    std::set<std::string> _reportedBroken;
    float _musicVolume = 1.0f;
    float _effectsVolume = 1.0f;
    unsigned int _nextId = 1;
    // The id last started on each channel, 0 if none yet. It is not cleared when an effect ends,
    // so a match alone does not prove that the effect still plays.
    unsigned int _channelEffect[kChannels] = {};
    float _channelGain[kChannels] = {};
};

// Each finished stage sets its flag, and the destructor undoes only flagged stages, so returning
// false halfway needs no cleanup here.
bool SdlAudio::open(std::string& error) {
    routeAlsaErrorsToLog();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    _sdlInitialised = true;
    // Not fatal: files in other formats can still be played without Ogg support.
    if ((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) == 0)
        log(Warn, "AudioEngine", "Ogg Vorbis support missing: %s", Mix_GetError());
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        error = Mix_GetError();
        return false;
    }
    _opened = true;
    Mix_AllocateChannels(kChannels);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    return true;
}

SdlAudio::~SdlAudio() {
    if (_opened) {
        // Playback stops before anything is freed, since the mixer reads chunks and music while
        // they play. The device is closed after that, and SDL audio is shut down last.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (auto& [name, m] : _music)
            Mix_FreeMusic(m);
        for (auto& [name, c] : _chunks)
            Mix_FreeChunk(c);
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (_sdlInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::reportBroken(const std::string& file) {
    // insert() reports whether the name is new, so a broken file that is asked for every frame
    // gives one warning.
    if (_reportedBroken.insert(file).second)
        log(Warn, "AudioEngine", "cannot decode %s: %s", file.c_str(), Mix_GetError());
}

// Returns the cached music or decodes it now; nullptr if the file is missing or unreadable.
// Failures are not cached, so a later call tries again.
Mix_Music* SdlAudio::loadMusic(const std::string& file) {
    if (auto it = _music.find(file); it != _music.end()) return it->second;
    std::string path = resolve(file);
    if (path.empty()) return nullptr;
    Mix_Music* m = Mix_LoadMUS(path.c_str());
    if (!m) {
        reportBroken(file);
        return nullptr;
    }
    _music[file] = m;
    return m;
}

Mix_Chunk* SdlAudio::loadChunk(const std::string& file) {
    if (auto it = _chunks.find(file); it != _chunks.end()) return it->second;
    std::string path = resolve(file);
    if (path.empty()) return nullptr;
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) {
        reportBroken(file);
        return nullptr;
    }
    _chunks[file] = c;
    return c;
}

void SdlAudio::playBackgroundMusic(const std::string& file, bool loop) {
    // The old track stops first, so it is silent even when the new file cannot be loaded.
    Mix_HaltMusic();
    Mix_Music* m = loadMusic(file);
    if (!m) return;
    // Adding 0.5 makes the cast round to nearest: volume 0.7 gives 0.7 * 128 + 0.5 = 90.1, so 90.
    Mix_VolumeMusic(static_cast<int>(_musicVolume * MIX_MAX_VOLUME + 0.5f));
    if (Mix_PlayMusic(m, loop ? -1 : 1) != 0)
        log(Warn, "AudioEngine", "cannot play %s: %s", file.c_str(), Mix_GetError());
}

void SdlAudio::stopBackgroundMusic(bool releaseData) {
    // Must precede the freeing below, which also covers the current track. Clearing the map then
    // makes the next play decode the file again instead of using a dead pointer.
    Mix_HaltMusic();
    if (!releaseData) return;
    for (auto& [name, m] : _music)
        Mix_FreeMusic(m);
    _music.clear();
}

void SdlAudio::setBackgroundMusicVolume(float volume) {
    _musicVolume = clampVolume(volume);
    Mix_VolumeMusic(static_cast<int>(_musicVolume * MIX_MAX_VOLUME + 0.5f));
}

// The mixer has one volume per channel, so the overall effects volume and the effect's own gain
// are multiplied: 0.5 and 0.5 give 32 of 128. The channel must be a valid array index.
void SdlAudio::applyChannelVolume(int channel) {
    Mix_Volume(channel, static_cast<int>(_effectsVolume * _channelGain[channel] * MIX_MAX_VOLUME + 0.5f));
}

void SdlAudio::setEffectsVolume(float volume) {
    _effectsVolume = clampVolume(volume);
    for (int ch = 0; ch < kChannels; ++ch)
        applyChannelVolume(ch);
}

unsigned int SdlAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    (void)pitch; // SDL_mixer plays at the recorded rate only; the game always asks for pitch 1
    Mix_Chunk* chunk = loadChunk(file);
    if (!chunk) return 0;
    // The loop argument counts extra repeats, so 0 plays once and -1 repeats until halted.
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) return 0; // every channel busy: the effect is skipped
    // Ids rather than channel numbers go to the caller, because a channel is reused once its
    // effect ends and an old handle would then reach a different sound.
    unsigned int id = _nextId++;
    if (_nextId == 0) _nextId = 1;
    _channelEffect[ch] = id;
    // The gain must be stored before applyChannelVolume() reads it, otherwise the previous
    // effect's gain on this channel would be used.
    _channelGain[ch] = clampVolume(gain);
    applyChannelVolume(ch);
    // NaN is the one value unequal to itself and becomes centre; the rest is limited to -1..1.
    // Panning only lowers the far side: 0.5 gives left 127 and right 255.
    float p = pan != pan ? 0.0f : (pan < -1 ? -1 : (pan > 1 ? 1 : pan));
    Mix_SetPanning(ch, static_cast<Uint8>(255 * (p > 0 ? 1 - p : 1)),
                   static_cast<Uint8>(255 * (p < 0 ? 1 + p : 1)));
    return id;
}

// Needs both a matching id and a busy channel, so an ended effect yields -1 and the pause, resume
// and stop calls do nothing. A paused channel counts as busy in SDL_mixer, which lets
// resumeEffect() find it.
int SdlAudio::channelOf(unsigned int id) const {
    if (id == 0) return -1;
    for (int ch = 0; ch < kChannels; ++ch)
        if (_channelEffect[ch] == id && Mix_Playing(ch)) return ch;
    return -1;
}

void SdlAudio::pauseEffect(unsigned int id) {
    if (int ch = channelOf(id); ch >= 0) Mix_Pause(ch);
}

void SdlAudio::resumeEffect(unsigned int id) {
    if (int ch = channelOf(id); ch >= 0) Mix_Resume(ch);
}

void SdlAudio::stopEffect(unsigned int id) {
    if (int ch = channelOf(id); ch >= 0) Mix_HaltChannel(ch);
}

void SdlAudio::unloadEffect(const std::string& file) {
    auto it = _chunks.find(file);
    if (it == _chunks.end()) return;
    // A chunk must not be freed while a channel still mixes it.
    for (int ch = 0; ch < kChannels; ++ch)
        if (Mix_GetChunk(ch) == it->second) Mix_HaltChannel(ch);
    Mix_FreeChunk(it->second);
    _chunks.erase(it);
}

} // namespace

// On failure the reason is already copied into the local string when the half-opened object is
// destroyed on return. A null error pointer simply discards it.
std::unique_ptr<AudioEngine> createSdlAudio(std::string* error) {
    auto audio = std::make_unique<SdlAudio>();
    std::string why;
    if (!audio->open(why)) {
        if (error) *error = why;
        return nullptr;
    }
    return audio;
}

} // namespace eng
