#pragma once
// Preset sound clips played by name ("click", "coin", ...). The game holds an AudioPlayer&;
// the app gives it an SdlAudioPlayer, tests a RecordingAudioPlayer.

#include <string>
#include <string_view>
#include <vector>

namespace platform::audio {

// Every clip the game plays. Each is a short tone made by tones.h, stored in
// assets/sounds/<name>.wav.
const std::vector<std::string>& clip_names();

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // Starts the clip and returns at once; clips overlap. An unknown name plays nothing.
    virtual void play(std::string_view clip) = 0;
    virtual void set_muted(bool muted) = 0;
    virtual bool muted() const = 0;
};

// Plays nothing and writes down what would have played.
class RecordingAudioPlayer final : public AudioPlayer {
public:
    void play(std::string_view clip) override {
        if (!muted_) played.emplace_back(clip);
    }
    void set_muted(bool muted) override { muted_ = muted; }
    bool muted() const override { return muted_; }

    std::vector<std::string> played;
    std::size_t count(std::string_view clip) const {
        std::size_t n = 0;
        for (const auto& p : played) n += p == clip;
        return n;
    }

private:
    bool muted_ = false;
};

}  // namespace platform::audio
