// Writes the game's sounds as WAV files: make_sounds <folder> (the repository keeps them in
// assets/sounds/). Run it again after changing a tone in tones.cpp.

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/audio/audio_player.h"
#include "platform/audio/tones.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const std::string& name : platform::audio::clip_names()) {
        auto samples = platform::audio::synthesize(name);
        if (!samples) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), samples.error().c_str());
            return 1;
        }
        std::string path = std::string(argv[1]) + "/" + name + ".wav";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::string bytes = platform::audio::wav_bytes(*samples, platform::audio::kToneSampleRate);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu samples\n", path.c_str(), samples->size());
    }
    return 0;
}
