#pragma once
// The game's sounds are made here, not recorded: short tones, sweeps and arpeggios written
// as 16-bit mono PCM. The generator tool stores them as WAV files in assets/sounds/; the
// player makes them in memory when a file is missing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform::audio {

inline constexpr int kToneSampleRate = 22050;

// Samples of a clip; an error for a name that is not in clip_names().
Result<std::vector<std::int16_t>> synthesize(std::string_view clip, int sample_rate = kToneSampleRate);

// A RIFF/WAVE file of 16-bit mono PCM.
std::string wav_bytes(const std::vector<std::int16_t>& samples, int sample_rate);

struct WavData {
    int sample_rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;  // 16-bit only
};
// Reads what wav_bytes writes (PCM, 16-bit); an error for anything else.
Result<WavData> parse_wav(std::string_view bytes);

}  // namespace platform::audio
