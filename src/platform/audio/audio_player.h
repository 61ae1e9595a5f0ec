#pragma once
// Preset sound clips played by name ("click", "coin", ...). The game holds an AudioPlayer&;
// the app gives it an SdlAudioPlayer, tests a RecordingAudioPlayer.
//
// Muted, or at volume 0, nothing plays at all (audible() is false): the settings modal's
// sound switch and volume slider set these.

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
    // 0..1 (clamped; not-a-number reads as 0) for every clip, the next ones and those playing.
    virtual void set_volume(float volume) = 0;
    virtual float volume() const = 0;
    bool audible() const { return !muted() && volume() > 0; }

    static float clamp_volume(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
};

// Plays nothing and writes down what would have played.
class RecordingAudioPlayer final : public AudioPlayer {
public:
    void play(std::string_view clip) override {
        if (audible()) played.emplace_back(clip);
    }
    void set_muted(bool muted) override { muted_ = muted; }
    bool muted() const override { return muted_; }
    void set_volume(float volume) override { volume_ = clamp_volume(volume); }
    float volume() const override { return volume_; }

    std::vector<std::string> played;
    std::size_t count(std::string_view clip) const {
        std::size_t n = 0;
        for (const auto& p : played) n += p == clip;
        return n;
    }

private:
    bool muted_ = false;
    float volume_ = 1;
};

}  // namespace platform::audio
