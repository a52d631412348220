/*
 * Tests the audio engine through its common interface, once with the null player that records
 * calls and once with the SDL player. The fixture supplies sound files in a temporary folder, and
 * each test installs a player or lets the engine choose one. Both players must clamp volumes and
 * treat a file that cannot be played as a single warning and silence. The last two tests force the
 * SDL driver through the environment to reach the fallback to the null player. That choice is made
 * when an instance is first requested, so the old one has to be ended before.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/NullAudio.h"
#include "engine/audio/SdlAudio.h"
#include "support/EngineFixture.h"

namespace {

using eng::AudioEngine;
using eng::NullAudio;

// Sound files in a temp folder that is put first on the search path.
class AudioTest : public test::EngineFixture {
protected:
    // The search paths are saved before the temporary folder is added, so that teardown can
    // restore the list as it was.
    void SetUp() override {
        EngineFixture::SetUp();
        _savedPaths = eng::FileUtils::getInstance()->getSearchPaths();
        eng::FileUtils::getInstance()->addSearchPath(tempDir(), true);
    }
    // The steps undo the setup in reverse. The player goes first, while its files and search paths
    // still exist, and no test inherits the player of another.
    void TearDown() override {
        AudioEngine::end();
        eng::FileUtils::getInstance()->setSearchPaths(_savedPaths);
        EngineFixture::TearDown();
    }
    // The stream is a temporary, so it is flushed and closed when the statement ends and the file
    // is complete on return. The name is appended directly, so the folder path has to end with a
    // separator.
    void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(tempDir() + name, std::ios::binary) << bytes;
    }
    // A valid 0.1 s mono 8 kHz 16-bit WAV of silence, which every SDL_mixer build decodes.
    void writeWav(const std::string& name) {
        // 800 samples at 8000 per second make 0.1 s, and at two bytes each they take 1600 bytes.
        const uint32_t samples = 800, dataBytes = samples * 2;
        std::string w;
        // RIFF numbers are stored low byte first. Shifting the value writes them that way whatever
        // the byte order of the host.
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                w.push_back(static_cast<char>(v >> (8 * i)));
        };
        auto u16 = [&](uint16_t v) {
            w.push_back(static_cast<char>(v));
            w.push_back(static_cast<char>(v >> 8));
        };
        w += "RIFF";
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data header make 36, plus 1600 of samples. The file is 1644 bytes long.
        u32(36 + dataBytes);
        w += "WAVEfmt ";
        u32(16);
        // The format chunk must agree with itself: PCM, one channel, 8000 samples per second, 8000
        // * 2 = 16000 bytes per second, 2 bytes per sample frame and 16 bits per sample.
        u16(1);
        u16(1);
        u32(8000);
        u32(16000);
        u16(2);
        u16(16);
        w += "data";
        u32(dataBytes);
        w.append(dataBytes, '\0');
        writeFile(name, w);
    }
    int logCount(const std::string& fragment) const {
        return loggedCount(eng::Warn, "AudioEngine", fragment);
    }

private:
    std::vector<std::string> _savedPaths;
};

TEST_F(AudioTest, NullAudioRecordsCallsAndKeepsPlayerState) {
    // One byte is enough, because the null player needs the file to exist but does not decode it.
    writeFile("back.ogg", "x");
    writeFile("shot.ogg", "x");
    NullAudio* audio = NullAudio::install();
    ASSERT_EQ(AudioEngine::getInstance(), audio);

    audio->playBackgroundMusic("back.ogg", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio->isMusicLooping());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    // Playing the same file twice must give two different IDs, so that each sound can be stopped
    // on its own. Zero is reserved for "nothing was played".
    unsigned a = audio->playEffect("shot.ogg");
    unsigned b = audio->playEffect("shot.ogg");
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(audio->activeEffectCount(), 2u);
    audio->stopAllEffects();
    EXPECT_EQ(audio->activeEffectCount(), 0u);
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(audio->currentMusic(), "");

    // The recorded names must match in order as well as in number. Queries such as
    // isBackgroundMusicPlaying leave no entry, so the checks in between do not disturb the list.
    std::vector<std::string> ops;
    for (const auto& c : audio->calls())
        ops.push_back(c.op);
    EXPECT_EQ(
        ops, (std::vector<std::string>{"playBackgroundMusic", "pauseBackgroundMusic", "resumeBackgroundMusic",
                                       "playEffect", "playEffect", "stopAllEffects", "stopBackgroundMusic"}));
    EXPECT_EQ(audio->calls()[0].file, "back.ogg");
    EXPECT_TRUE(audio->calls()[0].loop);
    EXPECT_EQ(audio->callsOf("playEffect")[1].id, b);
}

TEST_F(AudioTest, VolumesAreClampedToZeroToOne) {
    // NaN needs its own row because every ordered comparison with it is false, so a plain minimum
    // and maximum could let it through. It must come out as 0, while infinity becomes 1.
    struct Case {
        float in, out;
    } cases[] = {{0.5f, 0.5f},
                 {0.0f, 0.0f},
                 {1.0f, 1.0f},
                 {-0.25f, 0.0f},
                 {1.7f, 1.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f}};
    NullAudio* audio = NullAudio::install();
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 1.0f); // the player's own default before any setting
    EXPECT_EQ(audio->getEffectsVolume(), 1.0f);
    for (const Case& c : cases) {
        audio->setBackgroundMusicVolume(c.in);
        audio->setEffectsVolume(c.in);
        EXPECT_EQ(audio->getBackgroundMusicVolume(), c.out) << c.in;
        EXPECT_EQ(audio->getEffectsVolume(), c.out) << c.in;
    }
    // Every setting is recorded, including those that had to be clamped.
    EXPECT_EQ(audio->callsOf("setEffectsVolume").size(), std::size(cases));
}

TEST_F(AudioTest, MissingFileIsLoggedOnceAndPlaysNothing) {
    writeFile("back.ogg", "x");
    NullAudio* audio = NullAudio::install();
    audio->playBackgroundMusic("back.ogg", true);
    audio->playBackgroundMusic("sound_res/none.ogg", true);
    audio->playBackgroundMusic("sound_res/none.ogg", true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying()); // the old track stopped, the new one never started
    EXPECT_EQ(audio->playEffect("sound_res/gone.ogg"), 0u);
    EXPECT_EQ(audio->playEffect("sound_res/gone.ogg"), 0u);
    EXPECT_EQ(audio->activeEffectCount(), 0u);
    EXPECT_EQ(logCount("sound_res/none.ogg"), 1);
    EXPECT_EQ(logCount("sound_res/gone.ogg"), 1);
    // What was asked is still on record.
    EXPECT_EQ(audio->callsOf("playBackgroundMusic").size(), 3u);
}

TEST_F(AudioTest, SdlBackendPlaysAndSurvivesBrokenFiles) {
    // CI runs with the dummy driver, which is a real device as far as SDL_mixer is concerned.
    std::string why;
    // Creation can fail, and then the pointer is null and the reason is in the string. That skips
    // the test, as the machine is at fault and not the player.
    std::unique_ptr<AudioEngine> sdl = eng::createSdlAudio(&why);
    if (!sdl) GTEST_SKIP() << "no SDL audio device: " << why;
    AudioEngine* audio = AudioEngine::setInstance(std::move(sdl));
    writeWav("tone.wav");
    // The length is given because the text contains zero bytes. Built from the pointer alone, the
    // string would end after "OggS".
    writeFile("broken.ogg", std::string("OggS\0\0garbage", 13));

    audio->setBackgroundMusicVolume(3.0f);
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 1.0f);
    audio->playBackgroundMusic("tone.wav", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());

    unsigned id = audio->playEffect("tone.wav", true);
    EXPECT_NE(id, 0u);
    audio->stopEffect(id);
    audio->unloadEffect("tone.wav");

    // The broken file is tried four times, twice as an effect and twice as music, yet may be
    // logged once. The two kinds of playback therefore have to share what has already been
    // reported.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(audio->playEffect("broken.ogg"), 0u);
        audio->playBackgroundMusic("broken.ogg");
        EXPECT_EQ(audio->playEffect("missing.ogg"), 0u);
    }
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(logCount("broken.ogg"), 1);
    EXPECT_EQ(logCount("missing.ogg"), 1);
    audio->stopBackgroundMusic(true);
}

TEST_F(AudioTest, NoSoundCardSaysSoOnceAndAlsaKeepsItsErrorsToTheDebugLog) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // The value is copied because setenv may overwrite the memory getenv returned. The pointer
    // itself then only tells whether the variable was set, so an unset one is removed again rather
    // than left empty.
    const std::string saved = old ? old : "";
    AudioEngine::end();
    // The log is captured from debug level up, since that is where the messages of ALSA are
    // expected.
    captureLog(eng::Debug);
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    // ALSA prints its errors straight to stderr by default. The capture spans just the creation of
    // the player, which is when SDL tries the device.
    testing::internal::CaptureStderr();
    AudioEngine* audio = AudioEngine::getInstance();
    const std::string err = testing::internal::GetCapturedStderr();
    if (old)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    if (!dynamic_cast<NullAudio*>(audio)) GTEST_SKIP() << "this machine has a sound card";
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(loggedCount(eng::Info, "AudioEngine", "sound is off"), 1);
    // This counts the entries that are neither debug output nor an info line of the engine itself.
    // None may remain, so a missing sound card raises no warning.
    int others = 0;
    for (const eng::LogEntry& e : logEntries())
        others += e.level != eng::Debug && !(e.system == "AudioEngine" && e.level == eng::Info);
    EXPECT_EQ(others, 0);
    // Where ALSA is installed SDL tried it, and its own complaints went to the debug log.
    if (dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so the check
        // applies where ALSA was loaded and does not load it by itself.
        EXPECT_TRUE(logged(eng::Debug, "ALSA"));
    }
}

TEST_F(AudioTest, NoAudioDeviceFallsBackToNullWithOneLogLine) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    // Without an instance, the next request has to create one, and it does so under the driver
    // name set below. No SDL driver has that name, so the fallback is reached even on a machine
    // with a sound card and no skip is needed.
    AudioEngine::end();
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioEngine* audio = AudioEngine::getInstance();
    if (old)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_NE(dynamic_cast<NullAudio*>(audio), nullptr);
    // One line in total, not just one that matches, so the failed attempt may not add messages of
    // its own.
    EXPECT_EQ(logLines().size(), 1u);
    EXPECT_TRUE(logged(eng::Info, "AudioEngine", "sound is off"));
    // The fallback still answers like a player.
    audio->setEffectsVolume(0.25f);
    EXPECT_EQ(audio->getEffectsVolume(), 0.25f);
}

} // namespace
