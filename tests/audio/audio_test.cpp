// Generated tones, the committed sound files, and the SDL player with and without a device.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/audio/sdl_audio_player.h"
#include "platform/audio/tones.h"

using namespace platform;
using namespace platform::audio;
using ::testing::HasSubstr;

namespace {

// A file that cannot be opened gives an empty string, which parse_wav() refuses, so a missing
// sound shows up as a parse error with its path.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Without the variable the tests have to be started from the source directory.
std::string source_dir() {
    const char* d = std::getenv("SKINS_SOURCE_DIR");
    return d ? d : ".";
}

TEST(Tones, EveryClipIsShortAudibleAndStartsAndEndsQuiet) {
    for (const std::string& name : clip_names()) {
        auto samples = synthesize(name);
        ASSERT_TRUE(samples) << name << ": " << samples.error();
        ASSERT_GT(samples->size(), 100u) << name;
        EXPECT_LT(samples->size(), static_cast<std::size_t>(kToneSampleRate)) << name;  // under a second
        int peak = 0;
        // Widened to int first, because the magnitude of -32768 does not fit into 16 bits.
        for (auto v : *samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
        // About a tenth of the full 16-bit scale, enough to tell a tone from near silence.
        EXPECT_GT(peak, 3000) << name;
        // No step at either end, which would be heard as a click.
        EXPECT_LT(std::abs(samples->front()), 200) << name;
        EXPECT_LT(std::abs(samples->back()), 200) << name;
    }
    // An unknown name is an error, not an empty clip.
    EXPECT_FALSE(synthesize("fanfare"));
}

TEST(Tones, CommittedSoundFilesAreTheGeneratorsOutput) {
    for (const std::string& name : clip_names()) {
        std::string path = source_dir() + "/assets/sounds/" + name + ".wav";
        auto wav = parse_wav(read_file(path));
        ASSERT_TRUE(wav) << path << ": " << wav.error();
        EXPECT_EQ(wav->sample_rate, kToneSampleRate) << name;
        EXPECT_EQ(wav->channels, 1) << name;
        auto made = synthesize(name);
        ASSERT_TRUE(made);
        // The sizes must match before the loop, which indexes both arrays by the generated length.
        ASSERT_EQ(wav->samples.size(), made->size()) << name << ": run make_sounds again";
        // Within one step, so a different maths library does not count as a change.
        for (std::size_t i = 0; i < made->size(); ++i)
            ASSERT_LE(std::abs(wav->samples[i] - (*made)[i]), 1) << name << " sample " << i;
    }
}

TEST(Tones, WavRoundTripAndBrokenFiles) {
    // Both ends of the 16-bit range are included, where a slip in sign or byte order would show.
    std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
    auto back = parse_wav(wav_bytes(samples, 8000));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->samples, samples);
    EXPECT_EQ(back->sample_rate, 8000);

    std::string good = wav_bytes(samples, 8000);
    std::string long_chunk = good;
    // Byte 40 is the low byte of the little-endian data size. Six samples take 12 bytes; the
    // header now claims 127.
    long_chunk[40] = static_cast<char>(0x7F);  // data size past the end
    for (const std::string& bad : {std::string(), std::string("RIFF"), good.substr(0, 30), long_chunk})
        EXPECT_FALSE(parse_wav(bad));
}

struct SdlPlayerTest : ::testing::Test {
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    Log log;
    // The sink is attached before a test builds its player, so lines logged while the clips load
    // are caught too.
    void SetUp() override { log.add_sink(sink); }
};

TEST_F(SdlPlayerTest, PlaysEveryClipOnADummyDevice) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL's dummy driver opens without sound hardware. Each test sets the variable itself,
    // overwriting the old value, so their order does not matter.
    SdlAudioPlayer player(source_dir() + "/assets/sounds", log);
    ASSERT_FALSE(player.silent());
    EXPECT_EQ(player.clips_loaded(), clip_names().size());
    // Zero made in memory means that every clip came from its file.
    EXPECT_EQ(player.clips_made(), 0u);
    for (const std::string& name : clip_names()) player.play(name);
    // Running out of voices has no result to check; the calls only have to return.
    for (int i = 0; i < 40; ++i) player.play("roll");  // more than there are voices
    player.play("fanfare");
    player.play("fanfare");
    // An unknown clip is reported the first time and stays quiet on the second play.
    EXPECT_EQ(std::count_if(sink->lines.begin(), sink->lines.end(),
                            [](const std::string& l) { return l.find("fanfare") != std::string::npos; }),
              1);
}

TEST_F(SdlPlayerTest, MissingFilesAreMadeInMemory) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudioPlayer player("/nonexistent/sounds", log);
    ASSERT_FALSE(player.silent());
    EXPECT_EQ(player.clips_loaded(), clip_names().size());
    // Every clip had to be made, and the player is still not silent.
    EXPECT_EQ(player.clips_made(), clip_names().size());
    EXPECT_TRUE(sink->contains("made in memory"));
    player.play("coin");
}

TEST_F(SdlPlayerTest, WithoutADeviceItIsSilentAfterOneLine) {
    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    SdlAudioPlayer player(source_dir() + "/assets/sounds", log);
    EXPECT_TRUE(player.silent());
    player.play("click");
    player.play("fanfare");
    // The one line comes from opening the device. Neither play() adds another, not even for the
    // unknown clip.
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_THAT(sink->lines[0], HasSubstr("sounds are off"));
}

}  // namespace
